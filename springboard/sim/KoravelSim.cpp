// koravel-sim: the lock-screen process. It registers the host's classes, opens the
// plug-ins (so their constructors run before any number pad exists), builds the lock
// screen and lets a scripted finger, a replay or the mouse enter the passcode.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string_view>
#include <thread>

#include "foundation/CFLog.h"
#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "render/FrameWindow.h"
#include "render/GifRecorder.h"
#include "render/LayerRenderer.h"
#include "springboard/finger/DialPlanner.h"
#include "springboard/finger/ScriptedFinger.h"
#include "springboard/finger/TouchRecording.h"
#include "springboard/host/SBHostClasses.h"
#include "springboard/host/SBLockScreen.h"
#include "springboard/host/SHA256.h"
#include "springboard/sim/SBScreenReader.h"
#include "springboard/sim/SimOptions.h"
#include "springboard/sim/SimOutputs.h"
#include "springboard/sim/SimReplay.h"
#include "springboard/sim/WindowKeyboard.h"
#include "substrate/DynamicLibraries.h"
#include "trace/PersonFinger.h"
#include "uikit/UIDevice.h"

namespace fs = std::filesystem;
using namespace springboard;

namespace {

constexpr double kGifFramesPerSecond = 15;
constexpr double kFinalSettle = 1.2;
// Seconds from 1970 to 2001, the clock's reference date.
constexpr double kReferenceDate = 978307200;

// Overwrites all a string ever held in its buffer, not only its current length.
void wipe(std::string& s) {
  secureWipe(s.data(), s.capacity());
  s.clear();
}

// Where the virtual clock starts: now, with the parts --time and --date fix replaced.
// Nothing when that time of day does not exist on that day in the local zone (the hour
// skipped when the clocks go forward): the clock would show another without a word.
std::optional<double> clockStart(const ShownClock& shown) {
  const double now = Clock::now();
  if (!shown.hour && !shown.year) return now;
  std::time_t t = static_cast<std::time_t>(std::floor(now + kReferenceDate));
  std::tm parts{};
  localtime_r(&t, &parts);
  if (shown.year) {
    parts.tm_year = *shown.year - 1900;
    parts.tm_mon = *shown.month - 1;
    parts.tm_mday = *shown.day;
  }
  if (shown.hour) {
    parts.tm_hour = *shown.hour;
    parts.tm_min = *shown.minute;
    parts.tm_sec = 0;
  }
  parts.tm_isdst = -1;
  std::tm asked = parts;
  const std::time_t start = std::mktime(&parts);
  if (start == static_cast<std::time_t>(-1) || parts.tm_hour != asked.tm_hour ||
      parts.tm_min != asked.tm_min || parts.tm_mday != asked.tm_mday)
    return std::nullopt;
  return static_cast<double>(start) - kReferenceDate;
}

// "390x844", or "390.5x844.25": the screen as it was given.
std::string sizeText(double width, double height) {
  std::ostringstream text;
  text << width << "x" << height;
  return text.str();
}

// Runs `open` with standard error going to a file of its own, and leaves what was
// written there in `held`.
template <typename Open>
auto withStandardErrorHeld(std::string* held, Open open) {
  std::fflush(stderr);
  std::FILE* file = std::tmpfile();
  const int saved = file ? dup(STDERR_FILENO) : -1;
  if (saved < 0) return open();
  dup2(fileno(file), STDERR_FILENO);
  auto result = open();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(file);
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    held->append(buffer, n);
  std::fclose(file);
  return result;
}

// Asked before anything is loaded, so that a run whose window nobody could see stops
// at once; a display that is named but not there, FrameWindow::open refuses later.
bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

fs::path defaultPluginFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path() / "Library" / "MobileSubstrate" / "DynamicLibraries";
}

std::string dots(std::size_t entered, std::size_t length) {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s += i < entered ? "\u25cf" : "\u25cb";
  return s;
}

// A --png picture: where it goes, when it is taken, and once taken, the picture.
struct PendingPicture {
  PictureRequest request;
  OutputFile file;
  std::optional<Bitmap> picture;
};

class Sim {
 public:
  // `script` is what the scripted finger dials; the options hold no passcode.
  Sim(const SimOptions& o, PasscodeVerifier verifier, const std::string& script)
      : options_(o), verifier_(std::move(verifier)), script_(script) {}
  ~Sim() { wipe(script_); }

  int run();

 private:
  void say(const std::string& line) { std::cout << line << std::endl; }
  // CFLog already writes every line to standard error as it is logged, in order with
  // what is said here; echoing the sink as well would print each line twice.
  void printLog() { CFLogSink::clear(); }
  bool checkPluginFolder();
  bool openOutputs();
  void openPlugins();
  void deliver(const TouchSample& sample);
  void advanceTo(double time);
  void captureGifFrame();
  void capturePicturesDue();
  void play(const std::vector<TouchSample>& samples);
  void playPerson();
  int runWindow();
  bool finish();
  // The phases of a run, in order; each answers the exit status to stop with, or
  // nothing to go on.
  std::optional<int> readInputs();
  std::optional<int> prepareRun();
  void startHost();
  std::optional<int> startRecordings();
  std::optional<int> drive();
  int conclude();
  void record(const std::string& line);

  SimOptions options_;
  std::optional<double> clockStart_;  // where the virtual clock starts
  std::shared_ptr<UIImage> wallpaper_;
  std::ifstream replay_;
  std::optional<Recording> recording_;  // the replay's, read whole before the run
  PasscodeVerifier verifier_;
  std::string script_;
  std::unique_ptr<LockScreenHost> host_;
  std::unique_ptr<ScreenReader> reader_;  // with --screen-reader; let go of before the host
  LayerRenderer renderer_;
  LayerRenderer pictureRenderer_;  // at the pictures' scale, beside the GIF's
  std::unique_ptr<GifRecorder> gif_;
  // The GIF's frames are drawn at its size, by a renderer of their own that redraws
  // only what changed since the last one.
  LayerRenderer gifRenderer_;
  Bitmap gifFrame_;
  Bitmap gifMarked_;  // gifFrame_ with the finger drawn over it
  double gifScale_ = 1;
  double nextGifFrame_ = 0;
  double start_ = 0;
  std::optional<OutputFile> record_;
  std::optional<OutputFile> gifFile_;
  std::vector<PendingPicture> pictures_;
  std::size_t entered_ = 0, length_ = 0;
  bool unlockedOnce_ = false;
  bool pluginsOpened_ = false;
  TouchMarker marker_;
};

bool Sim::checkPluginFolder() {
  // A folder named on the command line that cannot be read is a mistake in the command,
  // not a lock screen without plug-ins: the run would pass for one that checked nothing.
  const std::string& folder = *options_.plugins;
  std::error_code ec;
  auto status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    std::cerr << "koravel-sim: --plugins: there is no folder " << folder << "\n";
    return false;
  }
  if (!fs::is_directory(status)) {
    std::cerr << "koravel-sim: --plugins: " << folder << " is not a folder\n";
    return false;
  }
  fs::directory_iterator probe(folder, ec);
  if (ec) {
    std::cerr << "koravel-sim: --plugins: cannot read " << folder << ": " << ec.message() << "\n";
    return false;
  }
  return true;
}

bool Sim::openOutputs() {
  // An output is never one of the inputs, nor another output: it would be replaced
  // with what is written, or written twice.
  struct Named {
    const char* flag;
    std::string path;
  };
  std::vector<Named> inputs, outputs;
  if (!options_.wallpaper.empty()) inputs.push_back({"--wallpaper", options_.wallpaper});
  if (!options_.replay.empty()) inputs.push_back({"--replay", options_.replay});
  for (const PictureRequest& p : options_.pictures) outputs.push_back({"--png", p.path});
  if (!options_.gif.empty()) outputs.push_back({"--gif", options_.gif});
  if (!options_.record.empty()) outputs.push_back({"--record", options_.record});
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const Named& in : inputs) {
      if (sameFile(outputs[i].path, in.path)) {
        std::cerr << "koravel-sim: " << outputs[i].flag << ": " << outputs[i].path
                  << " is the file given to " << in.flag << "\n";
        return false;
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (sameFile(outputs[i].path, outputs[j].path)) {
        std::cerr << "koravel-sim: " << outputs[i].flag << ": " << outputs[i].path
                  << " is written by " << outputs[j].flag << " already\n";
        return false;
      }
    }
  }
  // Unwritable outputs are found before the run, as bad arguments; what is written goes
  // to a file beside each, renamed into place once the run has succeeded.
  auto create = [](const std::string& path, mode_t mode) -> std::optional<OutputFile> {
    std::string why;
    auto file = OutputFile::create(path, mode, &why);
    if (!file) std::cerr << "koravel-sim: cannot write " << path << ": " << why << "\n";
    return file;
  };
  for (const PictureRequest& p : options_.pictures) {
    auto file = create(p.path, 0666);
    if (!file) return false;
    pictures_.push_back({p, std::move(*file), std::nullopt});
  }
  if (!options_.gif.empty() && !(gifFile_ = create(options_.gif, 0666))) return false;
  // A recording shows where the finger went, and so what it dialled: for the owner only.
  if (!options_.record.empty() && !(record_ = create(options_.record, 0600))) return false;
  return true;
}

void Sim::record(const std::string& line) {
  if (record_) record_->append(line + "\n");
}

void Sim::capturePicturesDue() {
  for (PendingPicture& p : pictures_) {
    // Compared as clock times, as advanceTo() steps to them: exactly.
    if (p.picture || p.request.when.kind != PictureMoment::At ||
        Clock::now() < start_ + p.request.when.seconds)
      continue;
    p.picture = pictureRenderer_.render(host_->window()->layer(), options_.scale);
  }
}

void Sim::openPlugins() {
  if (options_.noPlugins) {
    say("plug-ins: none (--no-plugins)");
    return;
  }
  fs::path folder = options_.plugins ? fs::path(*options_.plugins) : defaultPluginFolder();
  std::error_code ec;
  if (!options_.plugins && !fs::is_directory(folder, ec)) {
    say("plug-ins: none (no folder " + folder.string() + ")");
    return;
  }
  // Reported here, once, with the full path; the loader says nothing of its own.
  DynamicLibrariesReport report = loadDynamicLibraries(folder, /*reportFailures=*/false);
  pluginsOpened_ = !report.opened.empty();
  for (const auto& p : report.opened) say("plug-in opened: " + p.filename().string());
  // One that fails leaves the others, and the stock keypad where none took over.
  for (const auto& f : report.failed)
    std::cerr << "koravel-sim: plug-in failed: " << fs::absolute(f.path).string() << ": "
              << f.reason << std::endl;
  if (report.opened.empty() && report.failed.empty()) say("plug-ins: none in " + folder.string());
  printLog();
}

void Sim::captureGifFrame() {
  // gifFrame_ must stay what the renderer drew, which it redraws only in part next time:
  // a mark drawn over the picture goes into a copy of it.
  gifRenderer_.render(host_->window()->layer(), gifScale_, gifFrame_);
  const double now = Clock::now();
  if (options_.showTouches && marker_.showsAt(now)) {
    gifMarked_ = gifFrame_;
    marker_.draw(gifMarked_, gifScale_, now);
    gif_->addFrame(gifMarked_, now - start_);
  } else {
    gif_->addFrame(gifFrame_, now - start_);
  }
}

void Sim::advanceTo(double time) {
  NSRunLoop* loop = NSRunLoop::mainRunLoop();
  while (Clock::now() < time) {
    double step = time;
    if (gif_) step = std::min(step, nextGifFrame_);
    for (const PendingPicture& p : pictures_) {
      if (!p.picture && p.request.when.kind == PictureMoment::At)
        step = std::min(step, std::max(Clock::now(), start_ + p.request.when.seconds));
    }
    loop->runFor(std::max(0.0, step - Clock::now()));
    if (Clock::isVirtual()) Clock::advanceTo(step);
    if (gif_ && Clock::now() >= nextGifFrame_) {
      captureGifFrame();
      nextGifFrame_ += 1.0 / kGifFramesPerSecond;
    }
    capturePicturesDue();
  }
  loop->runUntilIdle();
  printLog();
}

void Sim::deliver(const TouchSample& sample) {
  // Touch delivery hands out autoreleased snapshots (touch sets, recogniser lists); outside
  // a run-loop turn nothing else would release them.
  AutoreleasePool pool;
  // The screen as it stands before the sample that may enter the last digit: once the
  // lock screen unlocks, the latest of these is the picture just before the unlock.
  if (!unlockedOnce_ && length_ > 0 && entered_ + 1 == length_) {
    for (PendingPicture& p : pictures_) {
      if (p.request.when.kind != PictureMoment::BeforeUnlock) continue;
      if (!p.picture) p.picture.emplace();
      pictureRenderer_.render(host_->window()->layer(), options_.scale, *p.picture);
    }
  }
  host_->window()->sendTouch(sample.phase, sample.location, Clock::now(), sample.force,
                             sample.force > 0 ? 6.666667 : 0);
  marker_.touch(sample.phase, sample.location, Clock::now());
  if (record_) {
    TouchSample recorded = sample;
    recorded.time = Clock::now() - start_;
    record(formatTouchSample(recorded));
  }
  NSRunLoop::mainRunLoop()->runUntilIdle();
  printLog();
}

// A person's hand enters the digits: the whole entry planned from the dial as it stands,
// then played as the clock reaches each touch.
void Sim::playPerson() {
  using koravel::trace::PersonBehaviour;
  std::optional<PersonBehaviour> behaviour = koravel::trace::personBehaviourNamed(options_.finger);
  if (!behaviour)
    behaviour = koravel::trace::kPersonBehaviours[options_.seed %
                                                  std::size(koravel::trace::kPersonBehaviours)];
  say(std::string("finger: a person's hand (") + koravel::trace::personBehaviourName(*behaviour) +
      "), seed " + std::to_string(options_.seed));
  const std::optional<koravel::trace::DialGeometry> dial =
      DialPlanner::readGeometry(DialPlanner::dialInWindow(host_->window()));
  std::string why = "the screen shows no dial";
  std::optional<koravel::trace::PersonEntry> entry;
  // The model's own reason may name a digit of the code: it is not repeated.
  if (dial) entry = koravel::trace::personEntry(*dial, script_, *behaviour, options_.seed, nullptr);
  if (dial && !entry) why = "the person cannot enter the code on this dial";
  wipe(script_);
  if (!entry) {
    say("finger stopped: " + why);
    return;
  }
  std::vector<TouchSample> samples;
  samples.reserve(entry->samples.size());
  for (const auto& t : entry->samples) samples.push_back(fromTraceSample(t));
  play(samples);
  advanceTo(Clock::now() + ScriptedFinger::kSettle);
  secureWipe(entry->intended.data(), entry->intended.size());
}

void Sim::play(const std::vector<TouchSample>& samples) {
  const double base = Clock::now();
  for (const TouchSample& s : samples) {
    advanceTo(base + s.time);
    deliver(s);
  }
}

bool Sim::finish() {
  advanceTo(Clock::now() + kFinalSettle);
  // Every output is written whole to its file beside the path first; only when all of
  // them are does any replace what the path held.
  std::vector<std::string> failures;
  for (PendingPicture& p : pictures_) {
    const PictureMoment& when = p.request.when;
    if (when.kind == PictureMoment::BeforeUnlock && !unlockedOnce_) {
      std::cerr << "koravel-sim: --png-at before-unlock: the lock screen never unlocked; "
                << p.request.path << " is not written\n";
      p.file.discard();
      p.picture.reset();
      continue;
    }
    if (when.kind == PictureMoment::At && !p.picture)
      std::cerr << "koravel-sim: --png-at " << when.seconds << ": the run ended at "
                << Clock::now() - start_ << " s; " << p.request.path << " shows its end\n";
    if (!p.picture) p.picture = pictureRenderer_.render(host_->window()->layer(), options_.scale);
    std::string why;
    if (!p.picture->writePNG(p.file.writePath(), &why))
      failures.push_back("cannot write " + p.request.path + ": " + why);
  }
  if (gif_) {
    captureGifFrame();
    std::string why;
    if (!gif_->finish(&why)) failures.push_back("cannot write " + options_.gif + ": " + why);
  }
  if (record_ && record_->failed()) {
    std::string why;
    record_->commit(&why);  // answers the first failed write, and removes the file
    failures.push_back("cannot write " + options_.record + ": " + why);
  }
  if (failures.empty()) {
    auto commit = [&](OutputFile& file) {
      std::string why;
      if (!file.commit(&why)) failures.push_back("cannot write " + file.path() + ": " + why);
      return failures.empty();
    };
    for (PendingPicture& p : pictures_) {
      if (!p.picture || !commit(p.file)) continue;
      say("wrote " + p.request.path + " (" + std::to_string(p.picture->width()) + "x" +
          std::to_string(p.picture->height()) + ")");
    }
    if (gif_ && commit(*gifFile_)) {
      say("wrote " + options_.gif + " (" + std::to_string(gif_->frameCount()) + " frames, " +
          std::to_string(gif_->width()) + "x" + std::to_string(gif_->height()) + ")");
    }
    if (record_ && commit(*record_)) say("wrote " + options_.record);
  }
  if (failures.empty()) return true;
  for (const std::string& f : failures) std::cerr << "koravel-sim: " << f << "\n";
  for (PendingPicture& p : pictures_) p.file.discard();
  if (gifFile_) gifFile_->discard();
  if (record_) record_->discard();
  return false;
}

int Sim::runWindow() {
  // The window opens at the screen's size in points, shrunk to fit a laptop's display;
  // it draws at the display's pixel density, up to --scale pixels per point, and keeps
  // doing so as it is resized.
  const double fit = std::min(1.0, 900.0 / options_.height);
  std::string why, libraryWords;
  // What the video library writes to standard error while it looks for the display
  // comes after our own word on it, not before.
  auto window = withStandardErrorHeld(&libraryWords, [&] {
    return FrameWindow::open("Koravel", static_cast<int>(options_.width * fit),
                             static_cast<int>(options_.height * fit), &why);
  });
  if (!window) {
    std::cerr << "koravel-sim: cannot open a window: " << why
              << (why == "no display" ? " (set DISPLAY, or run without --window)" : "") << "\n";
    std::cerr << libraryWords;
    return kExitBadArguments;
  }
  std::cerr << libraryWords;
  // Ctrl-C, a kill or a closed terminal end the session as closing the window does, at
  // once however still the screen; once the window is gone they remove what is unfinished.
  window->closeOnSignals({SIGINT, SIGTERM, SIGHUP});
  say("window open: the mouse is the finger, digit keys dial, ? lists the keys; close the "
      "window or press q or Escape to finish");
  if (reader_)
    say("screen reader: Tab / Shift-Tab move the focus, Up / Down adjust, Enter activates, "
        "c runs the element's action");
  // Where the dial stands, in the window's pixels, so that whoever drives the mouse
  // (a person reading along, or a script) knows where to put the finger.
  if (auto g = DialPlanner::readGeometry(DialPlanner::dialInWindow(host_->window()))) {
    for (double* v : {&g->centerX, &g->centerY, &g->diameter, &g->innerDiameter, &g->needleWidth,
                      &g->needleHeight, &g->itemWidth, &g->itemHeight})
      *v *= fit;
    // A script reading along takes the line as data; a person at a terminal, in words.
    if (isatty(STDOUT_FILENO))
      say("the dial: its centre at " + std::to_string(std::lround(g->centerX)) + ", " +
          std::to_string(std::lround(g->centerY)) + " pixels of the window, " +
          std::to_string(std::lround(g->diameter)) + " across");
    else
      say("dial " + koravel::trace::formatDialHeader(*g));
  }
  renderer_.setIncremental(true);
  Bitmap picture;
  WindowKeyboard keyboard(host_.get(), [this](const std::string& line) { say(line); });
  auto pixelsPerPoint = [&] {
    double s = std::min({options_.scale, window->pixelWidth() / options_.width,
                         window->pixelHeight() / options_.height});
    return s > 0 ? s : fit;
  };
  double scale = pixelsPerPoint();   // of the frame shown, which the mouse positions are in
  Bitmap shown;                      // the picture with the marker and the list of keys over it
  bool overlaidBefore = false;       // the last frame shown had them
  CGRect markerBefore = CGRectNull;  // where the marker was in the last frame shown
  std::vector<FramePointerEvent> waitingPointer;  // while the keys' finger is busy
  bool saidMouseWaits = false;
  while (!window->closeRequested()) {
    AutoreleasePool frame;  // what this frame's events and drawing autoreleased
    std::vector<FramePointerEvent> pointer = window->poll();
    std::vector<FrameKeyEvent> keys = window->takeKeys();
    // The screen reader's keys are its own while it runs; the rest drive the finger.
    if (reader_)
      std::erase_if(keys, [this](const FrameKeyEvent& key) {
        if (!ScreenReader::ownsKey(key)) return false;
        reader_->handleKey(key);
        return true;
      });
    if (!keyboard.handle(keys, Clock::now())) break;
    for (const TouchSample& s : keyboard.due(Clock::now())) deliver(s);
    // The mouse waits while the keyboard's finger is on the screen, two fingers at once
    // would cancel each other's touch: what it did meanwhile is played once the finger is
    // done, an event a frame, about the pace it was made at.
    if (keyboard.busy() || !waitingPointer.empty()) {
      waitingPointer.insert(waitingPointer.end(), pointer.begin(), pointer.end());
      pointer.clear();
      if (keyboard.busy() && !waitingPointer.empty() && !saidMouseWaits) {
        say("the mouse waits for the keys' finger to finish");
        saidMouseWaits = true;
      } else if (!keyboard.busy()) {
        pointer.push_back(waitingPointer.front());
        waitingPointer.erase(waitingPointer.begin());
        saidMouseWaits = false;
      }
    }
    for (const FramePointerEvent& e : pointer) {
      UITouchPhase phase = e.phase == FramePointerEvent::Began   ? UITouchPhaseBegan
                           : e.phase == FramePointerEvent::Moved ? UITouchPhaseMoved
                                                                 : UITouchPhaseEnded;
      deliver({0, phase, {e.x / scale, e.y / scale}, 0});
    }
    NSRunLoop::mainRunLoop()->runUntilIdle();
    printLog();
    capturePicturesDue();
    scale = pixelsPerPoint();
    renderer_.render(host_->window()->layer(), scale, picture);
    if (gif_ && Clock::now() >= nextGifFrame_ &&
        (renderer_.changed() || renderer_.animating() ||
         (options_.showTouches && marker_.showsAt(Clock::now())))) {
      captureGifFrame();
      nextGifFrame_ = Clock::now() + 1.0 / kGifFramesPerSecond;
    }
    // The renderer redraws only what changed in `picture` next time, so the marker and the
    // list of keys go on a copy of it.
    const double now = Clock::now();
    const bool marked = marker_.showsAt(now);
    const bool overlaid = marked || keyboard.helpShown();
    // Nothing drawn, nothing shown: a still screen costs no work until an event, a timer
    // or a running animation asks for the next frame, one per refresh.
    const bool show = renderer_.changed() || window->needsPresent() || marked ||
                      overlaid != overlaidBefore || !keys.empty();
    // The window shows anew only what differs from what it showed: what the renderer
    // redrew, and the marker where it is and where it was; everything when the list of
    // keys comes or goes, or at a key.
    const CGRect markerBox = marked ? marker_.bounds(scale) : CGRectNull;
    CGRect changed = renderer_.changed() ? renderer_.damageBounds() : CGRectNull;
    changed = CGRectUnion(CGRectUnion(changed, markerBox), markerBefore);
    if (overlaid != overlaidBefore || !keys.empty())
      changed = CGRectMake(0, 0, picture.width(), picture.height());
    if (show && overlaid) {
      // The list of keys is drawn over all of the copy, the marker over its box alone.
      if (keyboard.helpShown())
        shown = picture;
      else
        copyBox(shown, picture, changed);
      marker_.draw(shown, scale, now);
      keyboard.drawHelp(shown, scale);
      window->present(shown, changed);  // which waits for the refresh
    } else if (show) {
      window->present(picture, changed);
    }
    overlaidBefore = overlaid;
    if (show) markerBefore = markerBox;
    double wait = NSRunLoop::mainRunLoop()->nextDueTime() - now;
    // The keyboard's finger plays its samples as the clock reaches them.
    if (renderer_.animating() || keyboard.busy() || marked || !waitingPointer.empty())
      wait = show ? 0 : std::min(wait, 1 / window->refreshRate());
    window->waitForEvents(std::max(0.0, wait));
  }
  return 0;
}

// A --time/--date that the local clocks skip is refused with what was asked for.
void sayClockSkipped(const ShownClock& c) {
  std::ostringstream what;
  what << std::setfill('0');
  if (c.hour)
    what << "--time " << std::setw(2) << *c.hour << ":" << std::setw(2) << *c.minute;
  else
    what << "--date: the time of day now";
  what << " does not exist on " << (c.year ? "that day" : "today")
       << " in the local time zone (the clocks skip it): give another time";
  std::cerr << "koravel-sim: " << what.str() << "\n";
}

int Sim::run() {
  if (auto stop = readInputs()) return *stop;
  if (auto stop = prepareRun()) return *stop;
  startHost();
  if (auto stop = startRecordings()) return *stop;
  if (auto stop = drive()) return *stop;
  return conclude();
}

std::optional<int> Sim::readInputs() {
  if (options_.window && !displayAvailable()) {
    std::cerr << "koravel-sim: cannot open a window: no display (set DISPLAY, or run without "
                 "--window)\n";
    return kExitBadArguments;
  }
  if (options_.plugins && !checkPluginFolder()) return kExitBadArguments;
  clockStart_ = clockStart(options_.clock);
  if (!clockStart_) {
    sayClockSkipped(options_.clock);
    return kExitBadArguments;
  }
  // Inputs are read before any output is made, so that a refused run changes no file.
  if (!options_.wallpaper.empty()) {
    std::string problem;
    wallpaper_ = UIImage::imageFromPNGFile(options_.wallpaper, &problem);
    if (!wallpaper_) {
      std::cerr << "koravel-sim: --wallpaper: " << options_.wallpaper << " " << problem << "\n";
      return kExitBadArguments;
    }
  }
  // Read to the end now, replayed from the start later: a trace of any length costs the
  // same memory.
  if (!options_.replay.empty()) {
    const std::string problem = koravel::trace::traceFileProblem(options_.replay);
    if (!problem.empty()) {
      std::cerr << "koravel-sim: --replay: " << options_.replay << " " << problem << "\n";
      return kExitBadArguments;
    }
    replay_.open(options_.replay);
    if (!replay_) {
      std::cerr << "koravel-sim: --replay: cannot read " << options_.replay << "\n";
      return kExitBadArguments;
    }
    recording_ = readRecording(options_, replay_, std::cerr);
    if (!recording_) return kExitBadArguments;
    replay_.clear();
    replay_.seekg(0);
  }
  return std::nullopt;
}

// The host's classes, the outputs, then the plug-ins and the device.
std::optional<int> Sim::prepareRun() {
  std::string why;
  if (!registerHostClasses(options_.withoutClasses, &why)) {
    std::cerr << "koravel-sim: --without-class: " << why << "\n";
    return kExitBadArguments;
  }
  removeUnfinishedOutputsOnSignals();
  if (!openOutputs()) return kExitBadArguments;
  // Plug-ins are opened after the outputs, and their constructors may end the process.
  treatExitAsFailureUntilRunEnds();
  if (record_) {
    // A passcode is always set on the simulated device.
    std::cerr << "koravel-sim: the recording reveals what was dialled; " << options_.record
              << " is readable by its owner only" << std::endl;
  }
  if (options_.check && !LockViewReceipts::install(&why)) {
    std::cerr << "koravel-sim: --check: " << why << "\n";
    return kExitBadArguments;
  }

  if (options_.window)
    Clock::useReal();
  else
    Clock::useVirtual(*clockStart_);
  if (!options_.systemVersion.empty())
    UIDevice::currentDevice()->setSystemVersion(
        NSString::stringWithUTF8String(options_.systemVersion.c_str()));
  say("koravel-sim: system " + UIDevice::currentDevice()->systemVersion()->str() + ", screen " +
      sizeText(options_.width, options_.height) + " points");
  for (const auto& name : options_.withoutClasses) say("without class " + name);

  openPlugins();
  return std::nullopt;
}

// The lock screen, with what it reports said as it happens.
void Sim::startHost() {
  HostOptions hostOptions;
  hostOptions.screenSize = {options_.width, options_.height};
  hostOptions.scale = options_.scale;
  hostOptions.wallpaper = wallpaper_;
  host_ = std::make_unique<LockScreenHost>(hostOptions, std::move(verifier_));
  SBPasscodeEvents events;
  events.entryChanged = [this](std::size_t entered, std::size_t length) {
    entered_ = entered;
    length_ = length;
    say("entry " + dots(entered, length));
  };
  events.unlocked = [this] {
    unlockedOnce_ = true;
    say("unlocked");
  };
  events.wrongPasscode = [this](unsigned failures) {
    say("wrong passcode (" + std::to_string(failures) +
        (failures == 1 ? " failure)" : " failures)"));
  };
  events.lockedOut = [this](const std::string& title, const std::string& subtitle) {
    say("locked out: " + title + (subtitle.empty() ? "" : ", " + subtitle));
  };
  events.lockoutEnded = [this] { say("lockout over"); };
  host_->setEvents(std::move(events));
  NSRunLoop::mainRunLoop()->runUntilIdle();
  printLog();
  if (options_.screenReader) reader_ = std::make_unique<ScreenReader>(host_->window(), std::cerr);
}

// The recording's header and the GIF, from the run's first moment.
std::optional<int> Sim::startRecordings() {
  start_ = Clock::now();
  // A recording starts with the device it is made on, for a replay to use, and the dial
  // as it stands now, in window points, so that it can be decoded on its own.
  if (record_) {
    auto g = DialPlanner::readGeometry(DialPlanner::dialInWindow(host_->window()));
    if (g && koravel::trace::dialGeometryFault(*g)) g.reset();
    record(koravel::trace::formatHeader(
        deviceSettings(options_, UIDevice::currentDevice()->systemVersion()->str(), pluginsOpened_),
        g));
  }
  if (!options_.gif.empty()) {
    GifRecorderOptions gifOptions;
    gifOptions.framesPerSecond = kGifFramesPerSecond;
    gifOptions.maxWidth = options_.gifWidth;
    gif_ = std::make_unique<GifRecorder>(gifOptions);
    std::string gifError;
    if (!gif_->open(gifFile_->writePath(), &gifError)) {
      std::cerr << "koravel-sim: cannot write " << options_.gif << ": " << gifError << "\n";
      return kExitFailed;
    }
    gifRenderer_.setIncremental(true);
    gifScale_ = options_.gifWidth / options_.width;
    nextGifFrame_ = start_;
  }
  return std::nullopt;
}

// The run's input: the window's person, a replay, the person model or the scripted finger.
std::optional<int> Sim::drive() {
  if (options_.window) {
    if (int status = runWindow(); status != 0) return status;
  } else if (!options_.replay.empty()) {
    TouchSampleReader samples(replay_);
    for (TouchSample s; samples.next(s);) {
      advanceTo(start_ + s.time);
      deliver(s);
    }
    if (samples.failed()) say("replay stopped: " + samples.error());
  } else if (options_.finger != "script") {
    playPerson();
  } else {
    auto steps = parseDialSequence(script_, nullptr);
    wipe(script_);
    ScriptedFinger finger(
        host_->window(), [this](const std::vector<TouchSample>& s) { play(s); },
        [this](double seconds) { advanceTo(Clock::now() + seconds); });
    finger.addPlanner(std::make_unique<DialPlanner>());
    finger.addPlanner(std::make_unique<KeypadPlanner>());
    if (reader_)
      finger.setAccessibilityStep([this](char digit, std::string* reason) {
        return reader_->dialDigit(
            digit, [this](double seconds) { advanceTo(Clock::now() + seconds); }, reason);
      });
    std::string fingerError;
    if (steps && !finger.perform(*steps, &fingerError)) say("finger stopped: " + fingerError);
    if (steps) secureWipe(steps->data(), steps->size() * sizeof(DialStep));
  }
  return std::nullopt;
}

// The outputs written, the result said, and the exit status.
int Sim::conclude() {
  const bool written = finish();
  const bool unlocked = host_->isUnlocked();
  say(unlocked ? "result: unlocked" : "result: still locked");
  if (!unlocked && !options_.replay.empty() && !options_.given.count("--passcode"))
    std::cerr << "koravel-sim: the replay ended locked, against the default passcode: a "
                 "recording never keeps the passcode, so give the one it was made with "
                 "(--passcode CODE)\n";
  if (!written) {
    std::cerr << "koravel-sim: the run failed (exit status 3): an output could not be written, "
                 "so none was\n";
    return kExitFailed;
  }
  if (options_.check) {
    EntryComparison verdict =
        compareEntrySteps(LockViewReceipts::received(), recording_->decoded, unlocked);
    say(verdict.line);
    return verdict.agree ? kExitUnlocked : kExitStillLocked;
  }
  return unlocked ? kExitUnlocked : kExitStillLocked;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string why;
  auto options = parseSimOptions(args, &why);
  for (auto& a : args) wipe(a);
  // The passcode and the sequence that may spell it leave the process's own argument
  // list too, so that they do not show in a process listing while the run goes on.
  scrubSecretArguments(argc, argv);
  if (!options) {
    std::cerr << "koravel-sim: " << why << "\n(see koravel-sim --help)\n";
    return kExitBadArguments;
  }
  if (options->help) {
    std::cout << simUsage();
    return kExitUnlocked;
  }
  if (options->version) {
    std::cout << simVersion() << "\n";
    return kExitUnlocked;
  }
  // From here on the passcode is its digest. The one copy the run keeps is what the
  // scripted finger dials (by default the passcode), until it has planned the turns.
  auto verifier = PasscodeVerifier::make(options->passcode);
  std::string script;
  if (!options->window && options->replay.empty())
    script = options->dial ? *options->dial : options->passcode;
  wipe(options->passcode);
  if (options->dial) wipe(*options->dial);
  if (!verifier) {
    wipe(script);
    std::cerr << "koravel-sim: --passcode must be 4 or 6 digits\n";
    return kExitBadArguments;
  }
  AutoreleasePool pool;
  int status = kExitFailed;
  try {
    Sim sim(*options, std::move(*verifier), script);
    wipe(script);
    status = sim.run();
  } catch (const std::exception& e) {
    std::cerr << "koravel-sim: the run failed (exit status 3): " << e.what() << "\n";
  }
  runEnded();
  return status;
}
