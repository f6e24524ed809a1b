#include "render/FrameWindow.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>

struct FrameWindow::SDL {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~SDL() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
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
  // Presenting waits for the display's refresh where the driver can; elsewhere the
  // window paces itself to the refresh rate.
  if (w->sdl_->window) {
    w->sdl_->renderer = SDL_CreateRenderer(w->sdl_->window, -1, SDL_RENDERER_PRESENTVSYNC);
    w->vsync_ = w->sdl_->renderer != nullptr;
    if (w->sdl_->renderer) {
      SDL_RendererInfo info;
      w->vsync_ = SDL_GetRendererInfo(w->sdl_->renderer, &info) == 0 &&
                  (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    } else {
      w->sdl_->renderer = SDL_CreateRenderer(w->sdl_->window, -1, 0);
    }
  }
  if (!w->sdl_->window || !w->sdl_->renderer) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  return w;
}

FrameWindow::~FrameWindow() = default;

int FrameWindow::pixelWidth() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(sdl_->renderer, &w, &h) != 0)
    SDL_GetWindowSize(sdl_->window, &w, &h);
  return w;
}

int FrameWindow::pixelHeight() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(sdl_->renderer, &w, &h) != 0)
    SDL_GetWindowSize(sdl_->window, &w, &h);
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
  if (frame.empty()) return;
  if (!sdl_->texture || frame.width() != frameWidth_ || frame.height() != frameHeight_) {
    if (sdl_->texture) SDL_DestroyTexture(sdl_->texture);
    // ARGB8888 in SDL is the same 32-bit word, alpha high, as the bitmap's.
    sdl_->texture = SDL_CreateTexture(sdl_->renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, frame.width(), frame.height());
    frameWidth_ = frame.width();
    frameHeight_ = frame.height();
    SDL_RenderSetLogicalSize(sdl_->renderer, frameWidth_, frameHeight_);
  }
  if (!sdl_->texture) return;
  if (!vsync_) {
    // One picture per refresh at most, as a display would take them.
    const double now = static_cast<double>(SDL_GetPerformanceCounter()) /
                       static_cast<double>(SDL_GetPerformanceFrequency());
    const double due = lastPresent_ + 1 / refreshRate();
    if (now < due) SDL_Delay(static_cast<Uint32>((due - now) * 1000));
  }
  SDL_UpdateTexture(sdl_->texture, nullptr, frame.data(), frame.stride());
  SDL_RenderClear(sdl_->renderer);
  SDL_RenderCopy(sdl_->renderer, sdl_->texture, nullptr, nullptr);
  SDL_RenderPresent(sdl_->renderer);
  lastPresent_ = static_cast<double>(SDL_GetPerformanceCounter()) /
                 static_cast<double>(SDL_GetPerformanceFrequency());
  needsPresent_ = false;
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
  for (const auto& named : kNamed) {
    if (named.code == sym.sym) {
      k.key = named.key;
      return k;
    }
  }
  // Keycodes of printable keys are their (unshifted) ASCII character; the keypad's
  // digits count as digits.
  if (sym.sym >= SDLK_KP_1 && sym.sym <= SDLK_KP_9) {
    k.character = static_cast<char>('1' + (sym.sym - SDLK_KP_1));
  } else if (sym.sym == SDLK_KP_0) {
    k.character = '0';
  } else if (sym.sym == SDLK_SLASH && k.shift) {
    k.character = '?';
  } else if (sym.sym >= 0x20 && sym.sym < 0x7f) {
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
  // With a logical size set, SDL reports mouse positions in frame pixels already.
  takeSignal();
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && !pressed_) {
          pressed_ = true;
          events.push_back({FramePointerEvent::Began, double(e.button.x), double(e.button.y)});
        }
        break;
      case SDL_MOUSEMOTION:
        if (pressed_)
          events.push_back({FramePointerEvent::Moved, double(e.motion.x), double(e.motion.y)});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && pressed_) {
          pressed_ = false;
          events.push_back({FramePointerEvent::Ended, double(e.button.x), double(e.button.y)});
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
