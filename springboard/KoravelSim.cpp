// koravel-sim: the lock-screen process. It registers the host's classes, opens the
// plug-ins (so their constructors run before any number pad exists), builds the lock
// screen and lets a scripted finger, a replay or the mouse enter the passcode.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <thread>

#include "foundation/CFLog.h"
#include "foundation/Clock.h"
#include "foundation/NSRunLoop.h"
#include "render/FrameWindow.h"
#include "render/GifRecorder.h"
#include "render/LayerRenderer.h"
#include "springboard/DialPlanner.h"
#include "springboard/SBHostClasses.h"
#include "springboard/SBLockScreen.h"
#include "springboard/SHA256.h"
#include "springboard/ScriptedFinger.h"
#include "springboard/SimOptions.h"
#include "springboard/TouchRecording.h"
#include "substrate/DynamicLibraries.h"
#include "uikit/UIDevice.h"

namespace fs = std::filesystem;
using namespace springboard;

namespace {

constexpr double kGifFramesPerSecond = 15;
constexpr double kFinalSettle = 1.2;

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

class Sim {
 public:
  explicit Sim(const SimOptions& o) : options_(o) {}

  int run();

 private:
  void say(const std::string& line) { std::cout << line << std::endl; }
  // CFLog already writes every line to standard error as it is logged, in order with
  // what is said here; echoing the sink as well would print each line twice.
  void printLog() { CFLogSink::clear(); }
  bool openOutputs();
  void openPlugins();
  void deliver(const TouchSample& sample);
  void advanceTo(double time);
  void captureGifFrame();
  void play(const std::vector<TouchSample>& samples);
  int runWindow();
  bool finish();

  SimOptions options_;
  std::unique_ptr<LockScreenHost> host_;
  LayerRenderer renderer_;
  std::unique_ptr<GifRecorder> gif_;
  double gifScale_ = 1;
  double nextGifFrame_ = 0;
  double start_ = 0;
  std::ofstream record_;
  Bitmap frame_;
};

bool Sim::openOutputs() {
  // Unwritable outputs are found before the run, as bad arguments.
  for (const std::string* path : {&options_.png, &options_.gif}) {
    if (path->empty()) continue;
    std::ofstream probe(*path, std::ios::binary | std::ios::app);
    if (!probe) {
      std::cerr << "koravel-sim: cannot write " << *path << "\n";
      return false;
    }
  }
  if (!options_.record.empty()) {
    record_.open(options_.record, std::ios::trunc);
    if (!record_) {
      std::cerr << "koravel-sim: cannot write " << options_.record << "\n";
      return false;
    }
  }
  return true;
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
  DynamicLibrariesReport report = loadDynamicLibraries(folder);
  for (const auto& p : report.opened) say("plug-in opened: " + p.filename().string());
  for (const auto& f : report.failed)
    say("plug-in failed: " + f.path.filename().string() + ": " + f.reason);
  if (report.opened.empty() && report.failed.empty()) say("plug-ins: none in " + folder.string());
  printLog();
}

void Sim::captureGifFrame() {
  renderer_.render(host_->window(), gifScale_, frame_);
  gif_->addFrame(frame_, Clock::now() - start_);
}

void Sim::advanceTo(double time) {
  NSRunLoop* loop = NSRunLoop::mainRunLoop();
  while (Clock::now() < time) {
    double step = time;
    if (gif_) step = std::min(step, nextGifFrame_);
    loop->runFor(std::max(0.0, step - Clock::now()));
    if (Clock::isVirtual()) Clock::advanceTo(step);
    if (gif_ && Clock::now() >= nextGifFrame_) {
      captureGifFrame();
      nextGifFrame_ += 1.0 / kGifFramesPerSecond;
    }
  }
  loop->runUntilIdle();
  printLog();
}

void Sim::deliver(const TouchSample& sample) {
  // Touch delivery hands out autoreleased snapshots (touch sets, recogniser lists); outside
  // a run-loop turn nothing else would release them.
  AutoreleasePool pool;
  host_->window()->sendTouch(sample.phase, sample.location, Clock::now(), sample.force,
                             sample.force > 0 ? 6.666667 : 0);
  if (record_) {
    TouchSample recorded = sample;
    recorded.time = Clock::now() - start_;
    writeTouchSample(record_, recorded);
  }
  NSRunLoop::mainRunLoop()->runUntilIdle();
  printLog();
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
  bool ok = true;
  if (!options_.png.empty()) {
    Bitmap picture = renderer_.render(host_->window(), options_.scale);
    std::string why;
    if (picture.writePNG(options_.png, &why)) {
      say("wrote " + options_.png + " (" + std::to_string(picture.width()) + "x" +
          std::to_string(picture.height()) + ")");
    } else {
      std::cerr << "koravel-sim: cannot write " << options_.png << ": " << why << "\n";
      ok = false;
    }
  }
  if (gif_) {
    captureGifFrame();
    const bool tty = isatty(STDERR_FILENO);
    std::size_t lastTenth = 0;
    std::string why;
    bool written = gif_->write(
        options_.gif,
        [&](std::size_t done, std::size_t total) {
          if (tty) {
            std::cerr << "\rencoding " << options_.gif << ": frame " << done << "/" << total
                      << std::flush;
            if (done == total) std::cerr << "\n";
          } else if (done * 10 / total > lastTenth || done == total) {
            lastTenth = done * 10 / total;
            std::cerr << "encoding " << options_.gif << ": frame " << done << "/" << total << "\n";
          }
        },
        &why);
    if (written) {
      say("wrote " + options_.gif + " (" + std::to_string(gif_->frameCount()) + " frames, " +
          std::to_string(gif_->width()) + "x" + std::to_string(gif_->height()) + ")");
    } else {
      std::cerr << "koravel-sim: cannot write " << options_.gif << ": " << why << "\n";
      ok = false;
    }
  }
  return ok;
}

int Sim::runWindow() {
  const double windowScale = std::min(1.0, 900.0 / options_.height);
  std::string why;
  auto window = FrameWindow::open("Koravel", static_cast<int>(options_.width * windowScale),
                                  static_cast<int>(options_.height * windowScale), &why);
  if (!window) {
    std::cerr << "koravel-sim: cannot open a window: " << why << "\n";
    return 2;
  }
  say("window open: the mouse is the finger; close the window or press Escape to finish");
  // Where the dial stands, in the window's pixels, so that whoever drives the mouse
  // (a person reading along, or a script) knows where to put the finger.
  if (auto g = DialPlanner::readGeometry(DialPlanner::dialInWindow(host_->window()))) {
    for (double* v : {&g->centerX, &g->centerY, &g->diameter, &g->innerDiameter, &g->needleWidth,
                      &g->needleHeight, &g->itemWidth, &g->itemHeight})
      *v *= windowScale;
    say("dial " + koravel::trace::formatDialHeader(*g));
  }
  Bitmap picture;
  while (!window->closeRequested()) {
    AutoreleasePool frame;  // what this frame's events and drawing autoreleased
    for (const FramePointerEvent& e : window->poll()) {
      UITouchPhase phase = e.phase == FramePointerEvent::Began   ? UITouchPhaseBegan
                           : e.phase == FramePointerEvent::Moved ? UITouchPhaseMoved
                                                                 : UITouchPhaseEnded;
      deliver({0, phase, {e.x / windowScale, e.y / windowScale}, 0});
    }
    NSRunLoop::mainRunLoop()->runOnce();
    printLog();
    renderer_.render(host_->window(), windowScale, picture);
    if (gif_ && Clock::now() >= nextGifFrame_) {
      captureGifFrame();
      nextGifFrame_ = Clock::now() + 1.0 / kGifFramesPerSecond;
    }
    window->present(picture);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  return 0;
}

int Sim::run() {
  if (!openOutputs()) return 2;
  std::shared_ptr<UIImage> wallpaper;
  if (!options_.wallpaper.empty()) {
    std::string problem;
    wallpaper = UIImage::imageFromPNGFile(options_.wallpaper, &problem);
    if (!wallpaper) {
      std::cerr << "koravel-sim: --wallpaper: " << options_.wallpaper << " " << problem << "\n";
      return 2;
    }
  }
  // Checked to the end now, replayed from the start later: a trace of any length costs
  // the same memory.
  std::ifstream replay;
  if (!options_.replay.empty()) {
    const std::string problem = koravel::trace::traceFileProblem(options_.replay);
    if (!problem.empty()) {
      std::cerr << "koravel-sim: --replay: " << options_.replay << " " << problem << "\n";
      return 2;
    }
    replay.open(options_.replay);
    if (!replay) {
      std::cerr << "koravel-sim: --replay: cannot read " << options_.replay << "\n";
      return 2;
    }
    TouchSampleReader check(replay);
    for (TouchSample s; check.next(s);) {
    }
    if (check.failed()) {
      std::cerr << "koravel-sim: --replay: " << options_.replay << ": " << check.error() << "\n";
      return 2;
    }
    replay.clear();
    replay.seekg(0);
  }
  std::string why;
  if (!registerHostClasses(options_.withoutClasses, &why)) {
    std::cerr << "koravel-sim: --without-class: " << why << "\n";
    return 2;
  }
  auto verifier = PasscodeVerifier::make(options_.passcode);
  std::string dial = options_.dial.value_or(options_.passcode);
  secureWipe(options_.passcode.data(), options_.passcode.size());
  options_.passcode.clear();

  if (options_.window)
    Clock::useReal();
  else
    Clock::useVirtual(Clock::now());
  if (!options_.systemVersion.empty())
    UIDevice::currentDevice()->setSystemVersion(
        NSString::stringWithUTF8String(options_.systemVersion.c_str()));
  say("koravel-sim: system " + UIDevice::currentDevice()->systemVersion()->str() + ", screen " +
      std::to_string(static_cast<int>(options_.width)) + "x" +
      std::to_string(static_cast<int>(options_.height)) + " points");
  for (const auto& name : options_.withoutClasses) say("without class " + name);

  openPlugins();

  HostOptions hostOptions;
  hostOptions.screenSize = {options_.width, options_.height};
  hostOptions.scale = options_.scale;
  hostOptions.wallpaper = wallpaper;
  host_ = std::make_unique<LockScreenHost>(hostOptions, std::move(*verifier));
  SBPasscodeEvents events;
  events.entryChanged = [this](std::size_t entered, std::size_t length) {
    say("entry " + dots(entered, length));
  };
  events.unlocked = [this] { say("unlocked"); };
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

  start_ = Clock::now();
  // A recording starts with the dial as it stands now, in window points, so that it can
  // be decoded on its own.
  if (record_) {
    auto g = DialPlanner::readGeometry(DialPlanner::dialInWindow(host_->window()));
    if (g && !koravel::trace::dialGeometryFault(*g))
      record_ << koravel::trace::formatDialHeader(*g) << '\n';
  }
  if (!options_.gif.empty()) {
    GifRecorderOptions gifOptions;
    gifOptions.framesPerSecond = kGifFramesPerSecond;
    gif_ = std::make_unique<GifRecorder>(gifOptions);
    gifScale_ = gifOptions.maxWidth / options_.width;
    nextGifFrame_ = start_;
  }

  int status = 0;
  if (options_.window) {
    status = runWindow();
    if (status != 0) return status;
  } else if (!options_.replay.empty()) {
    TouchSampleReader samples(replay);
    for (TouchSample s; samples.next(s);) {
      advanceTo(start_ + s.time);
      deliver(s);
    }
    if (samples.failed()) say("replay stopped: " + samples.error());
  } else {
    auto steps = parseDialSequence(dial, nullptr);
    secureWipe(dial.data(), dial.size());
    ScriptedFinger finger(
        host_->window(), [this](const std::vector<TouchSample>& s) { play(s); },
        [this](double seconds) { advanceTo(Clock::now() + seconds); });
    finger.addPlanner(std::make_unique<DialPlanner>());
    finger.addPlanner(std::make_unique<KeypadPlanner>());
    std::string fingerError;
    if (steps && !finger.perform(*steps, &fingerError)) say("finger stopped: " + fingerError);
  }
  if (!finish()) return 1;
  const bool unlocked = host_->isUnlocked();
  say(unlocked ? "result: unlocked" : "result: still locked");
  return unlocked ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string why;
  auto options = parseSimOptions(args, &why);
  for (auto& a : args) secureWipe(a.data(), a.size());
  // The passcode and the sequence that may spell it leave the process's own argument
  // list too, so that they do not show in a process listing while the run goes on.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    for (std::string_view secret : {"--passcode", "--dial"}) {
      if (arg == secret && i + 1 < argc) {
        secureWipe(argv[i + 1], std::strlen(argv[i + 1]));
      } else if (arg.size() > secret.size() && arg.substr(0, secret.size()) == secret &&
                 arg[secret.size()] == '=') {
        secureWipe(argv[i] + secret.size() + 1, arg.size() - secret.size() - 1);
      }
    }
  }
  if (!options) {
    std::cerr << "koravel-sim: " << why << "\n(see koravel-sim --help)\n";
    return 2;
  }
  if (options->help) {
    std::cout << simUsage();
    return 0;
  }
  AutoreleasePool pool;
  try {
    Sim sim(*options);
    secureWipe(options->passcode.data(), options->passcode.size());
    if (options->dial) secureWipe(options->dial->data(), options->dial->size());
    return sim.run();
  } catch (const std::exception& e) {
    std::cerr << "koravel-sim: " << e.what() << "\n";
    return 1;
  }
}
