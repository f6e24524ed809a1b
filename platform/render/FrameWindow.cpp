#include "render/FrameWindow.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>

struct FrameWindow::SDL {
  SDL_Window* window = nullptr;
  ~SDL() {
    if (window) SDL_DestroyWindow(window);
    // The video subsystem stays up until the process ends: quitting it unloads the
    // window system's libraries, whose caches leak-checkers then cannot name.
  }
};

// A signal handler may only do what is async-signal-safe: it writes a byte to a pipe,
// which the wait for events watches beside the window system's connection.
namespace {
int signalPipe[2] = {-1, -1};

void signalled(int) {
  const int saved = errno;
  const char byte = 's';
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

struct FrameWindow::SignalWatch {
  std::vector<std::pair<int, struct sigaction>> previous;
  int connection = -1;  // the X server's socket; -1 for another window system
  ~SignalWatch() {
    for (const auto& [signal, action] : previous) ::sigaction(signal, &action, nullptr);
  }
};

void FrameWindow::closeOnSignals(std::initializer_list<int> signals) {
  if (signals_) return;
  // Both ends never block: a handler does not wait for a reader, nor the window for a byte.
  if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signals_ = std::make_unique<SignalWatch>();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl_->window, &info) && info.subsystem == SDL_SYSWM_X11)
    signals_->connection = ConnectionNumber(info.info.x11.display);
  for (int signal : signals) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = signalled;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signal, &action, &previous) == 0)
      signals_->previous.emplace_back(signal, previous);
  }
}

bool FrameWindow::takeSignal() {
  if (!signals_) return false;
  char bytes[16];
  bool any = false;
  while (::read(signalPipe[0], bytes, sizeof bytes) > 0) any = true;
  if (any) closeRequested_ = true;
  return any;
}

std::unique_ptr<FrameWindow> FrameWindow::open(const std::string& title, int width, int height,
                                               std::string* error) {
  // Signals are the caller's to handle (closeOnSignals), not the toolkit's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own pixels, shared with the window system where it can (X11's shared
  // memory images): a frame's changed box goes to the screen alone, with no texture
  // upload of the whole frame and no GL draw of it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // Without a window system SDL settles on a driver that shows nothing, unless that was
  // asked for by name; a window nobody sees would wait for input that never comes.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    if (error) *error = "no display";
    return nullptr;
  }
  std::unique_ptr<FrameWindow> w(new FrameWindow());
  w->sdl_ = std::make_unique<SDL>();
  w->sdl_->window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->sdl_->window || !SDL_GetWindowSurface(w->sdl_->window)) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  return w;
}

FrameWindow::~FrameWindow() = default;

int FrameWindow::pixelWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(sdl_->window, &w, &h);
  return w;
}

int FrameWindow::pixelHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(sdl_->window, &w, &h);
  return h;
}

double FrameWindow::refreshRate() const {
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(sdl_->window, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

bool FrameWindow::waitForEvents(double seconds) {
  if (SDL_PollEvent(nullptr) || takeSignal()) return true;
  if (!(seconds > 0)) return false;
  const int ms = std::max(static_cast<int>(std::min(seconds, 3600.0) * 1000 + 0.5), 1);
  if (!signals_) return SDL_WaitEventTimeout(nullptr, ms) != 0;
  if (signals_->connection >= 0) {
    // What the X server had sent is handled by the poll above; anything more arrives on
    // its socket, as a signal arrives on the pipe.
    pollfd watched[2] = {{signals_->connection, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    ::poll(watched, 2, ms);
    return takeSignal() || SDL_PollEvent(nullptr);
  }
  // Another window system's connection is out of reach: its wait is cut into slices,
  // with the pipe looked at between them.
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(ms);
  for (Uint64 now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
    if (SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<Uint64>(end - now, 100))) ||
        takeSignal())
      return true;
  }
  return false;
}

void FrameWindow::present(const Bitmap& frame) {
  present(frame, CGRectMake(0, 0, frame.width(), frame.height()));
}

void FrameWindow::present(const Bitmap& frame, CGRect changed) {
  if (frame.empty()) return;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
  if (!surface) return;
  // A frame as large as the window, or a pixel larger or smaller (its size is rounded
  // up from points), shows pixel for pixel, centred; any other is scaled to fit.
  Placement place;
  place.frameWidth = frame.width();
  place.frameHeight = frame.height();
  place.windowWidth = surface->w;
  place.windowHeight = surface->h;
  const double fit =
      std::min(double(surface->w) / frame.width(), double(surface->h) / frame.height());
  const int dw = surface->w - frame.width(), dh = surface->h - frame.height();
  place.oneToOne = std::min(dw, dh) >= -1 && std::min(dw, dh) <= 1;
  place.scale = place.oneToOne ? 1 : fit;
  const int shownWidth = static_cast<int>(std::lround(frame.width() * place.scale));
  const int shownHeight = static_cast<int>(std::lround(frame.height() * place.scale));
  place.x = (surface->w - shownWidth) / 2;
  place.y = (surface->h - shownHeight) / 2;
  const bool whole =
      needsPresent_ || !place.oneToOne || place.frameWidth != placement_.frameWidth ||
      place.frameHeight != placement_.frameHeight || place.windowWidth != placement_.windowWidth ||
      place.windowHeight != placement_.windowHeight;
  placement_ = place;

  // The box to copy, in frame pixels, within the frame and the window.
  int x0 = 0, y0 = 0, x1 = frame.width(), y1 = frame.height();
  if (!whole) {
    if (CGRectIsEmpty(changed)) return;
    x0 = std::max(0, static_cast<int>(std::floor(CGRectGetMinX(changed))));
    y0 = std::max(0, static_cast<int>(std::floor(CGRectGetMinY(changed))));
    x1 = std::min(frame.width(), static_cast<int>(std::ceil(CGRectGetMaxX(changed))));
    y1 = std::min(frame.height(), static_cast<int>(std::ceil(CGRectGetMaxY(changed))));
  }
  if (place.oneToOne) {
    x0 = std::max(x0, -place.x);
    y0 = std::max(y0, -place.y);
    x1 = std::min(x1, surface->w - place.x);
    y1 = std::min(y1, surface->h - place.y);
  }
  if (x1 <= x0 || y1 <= y0) {
    if (!whole) return;
    x0 = y0 = x1 = y1 = 0;
  }

  // One picture per refresh at most, as a display would take them.
  const double now = static_cast<double>(SDL_GetPerformanceCounter()) /
                     static_cast<double>(SDL_GetPerformanceFrequency());
  const double due = lastPresent_ + 1 / refreshRate();
  if (now < due) SDL_Delay(static_cast<Uint32>((due - now) * 1000));

  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (place.oneToOne && x1 > x0) {
    // ARGB8888 in SDL is the same 32-bit word, alpha high, as the bitmap's.
    auto* to = static_cast<unsigned char*>(surface->pixels) +
               std::ptrdiff_t(place.y + y0) * surface->pitch +
               std::ptrdiff_t(place.x + x0) * surface->format->BytesPerPixel;
    // The screen is opaque: to a window's pixels without alpha, or with one it does not
    // use, the words are copied as they are.
    const Uint32 into = surface->format->format;
    const Uint32 from = into == SDL_PIXELFORMAT_RGB888 ? into : Uint32{SDL_PIXELFORMAT_ARGB8888};
    SDL_ConvertPixels(x1 - x0, y1 - y0, from,
                      frame.data() + std::ptrdiff_t(y0) * frame.width() + x0, frame.stride(), into,
                      to, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!place.oneToOne) {
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(frame.data()), frame.width(), frame.height(), 32, frame.stride(),
        SDL_PIXELFORMAT_ARGB8888);
    if (from) {
      SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
      SDL_Rect to{place.x, place.y, shownWidth, shownHeight};
      SDL_BlitScaled(from, nullptr, surface, &to);
      SDL_FreeSurface(from);
    }
  }
  if (whole) {
    SDL_UpdateWindowSurface(sdl_->window);
  } else {
    const SDL_Rect box{place.x + x0, place.y + y0, x1 - x0, y1 - y0};
    SDL_UpdateWindowSurfaceRects(sdl_->window, &box, 1);
  }
  lastPresent_ = static_cast<double>(SDL_GetPerformanceCounter()) /
                 static_cast<double>(SDL_GetPerformanceFrequency());
  needsPresent_ = false;
}

Bitmap FrameWindow::shown() const {
  SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
  if (!surface) return {};
  Bitmap out(surface->w, surface->h);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                    surface->pitch, SDL_PIXELFORMAT_ARGB8888, out.data(), out.stride());
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  for (int i = 0; i < surface->w * surface->h; ++i) out.data()[i] |= 0xff000000u;
  return out;
}

double FrameWindow::frameX(int windowX) const {
  int points = 0, h = 0;
  SDL_GetWindowSize(sdl_->window, &points, &h);
  const double pixels = points > 0 ? double(windowX) * placement_.windowWidth / points : windowX;
  return (pixels - placement_.x) / placement_.scale;
}

double FrameWindow::frameY(int windowY) const {
  int w = 0, points = 0;
  SDL_GetWindowSize(sdl_->window, &w, &points);
  const double pixels = points > 0 ? double(windowY) * placement_.windowHeight / points : windowY;
  return (pixels - placement_.y) / placement_.scale;
}

namespace {

std::optional<FrameKeyEvent> keyEvent(const SDL_Keysym& sym) {
  FrameKeyEvent k;
  k.shift = (sym.mod & KMOD_SHIFT) != 0;
  static constexpr struct {
    SDL_Keycode code;
    FrameKeyEvent::Key key;
  } kNamed[] = {
      {SDLK_BACKSPACE, FrameKeyEvent::Backspace},
      {SDLK_ESCAPE, FrameKeyEvent::Escape},
      {SDLK_TAB, FrameKeyEvent::Tab},
      {SDLK_UP, FrameKeyEvent::Up},
      {SDLK_DOWN, FrameKeyEvent::Down},
      {SDLK_LEFT, FrameKeyEvent::Left},
      {SDLK_RIGHT, FrameKeyEvent::Right},
      {SDLK_RETURN, FrameKeyEvent::Enter},
      {SDLK_KP_ENTER, FrameKeyEvent::Enter},
      {SDLK_F1, FrameKeyEvent::F1},
  };
  // Named keys are looked up first; what is left becomes a character or, failing that, no event.
  for (const auto& named : kNamed) {
    if (named.code == sym.sym) {
      k.key = named.key;
      return k;
    }
  }
  // Keycodes of printable keys are their (unshifted) ASCII character; the keypad's
  // digits count as digits.
  if (sym.sym >= SDLK_KP_1 && sym.sym <= SDLK_KP_9) {
    // The keypad codes 1 to 9 are consecutive, with 0 after them: SDLK_KP_5 gives '1' + 4, which
    // is '5'.
    k.character = static_cast<char>('1' + (sym.sym - SDLK_KP_1));
  } else if (sym.sym == SDLK_KP_0) {
    k.character = '0';
  } else if (sym.sym == SDLK_SLASH && k.shift) {
    k.character = '?';
  } else if (sym.sym >= 0x20 && sym.sym < 0x7f) {
    // Shift is not applied to the character: Shift+A arrives as 'a' with `shift` set.
    k.character = static_cast<char>(sym.sym);
  } else {
    return std::nullopt;
  }
  return k;
}

}  // namespace

std::vector<FramePointerEvent> FrameWindow::poll() {
  std::vector<FramePointerEvent> events;
  SDL_Event e;
  takeSignal();
  // The mouse is reported in the window's coordinates; the finger goes where it points
  // on the frame.
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && !pressed_) {
          pressed_ = true;
          events.push_back({FramePointerEvent::Began, frameX(e.button.x), frameY(e.button.y)});
        }
        break;
      case SDL_MOUSEMOTION:
        if (pressed_)
          events.push_back({FramePointerEvent::Moved, frameX(e.motion.x), frameY(e.motion.y)});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && pressed_) {
          pressed_ = false;
          events.push_back({FramePointerEvent::Ended, frameX(e.button.x), frameY(e.button.y)});
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_ESCAPE) closeRequested_ = true;
        if (auto key = keyEvent(e.key.keysym)) keys_.push_back(*key);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_EXPOSED)
          needsPresent_ = true;
        break;
      default:
        break;
    }
  }
  return events;
}
