// koravel-soak: the real lock screen with the real plug-in, worked by a restless finger.
//
// It registers the host's classes, opens the plug-ins with the platform's loader (so their
// constructors hook the host before any number pad exists), builds the lock screen, finds
// the dial on it and reads its geometry from the screen. Then it plays random gestures
// through the window on a virtual clock and, after each, checks:
//  - what the lock view was sent (key presses and backspaces, caught by hooking its three
//    key methods, as any plug-in could) equals what an independent model of the dial reads
//    from the same touches: each dialled digit, and six backspaces for each clear, in
//    order, with nothing extra;
//  - the lock view holds as many characters and shows as many dots as those keys leave;
//  - the wheel stands where the model says;
//  - nothing printed or logged during the gesture shows digits entered since the entry was
//    last empty (no two of them in a row, in the order entered), and no line about the
//    entry holds a digit.
// On the first failure it prints the gesture's index and seeds and its touches as a trace
// the model reads back, and exits 1.
//
// The entry never reaches the passcode's length, so the lock screen neither unlocks nor
// locks out however long the run: before a key-up that would complete the entry, the
// hook empties the entry with the lock view's own backspace (these backspaces are not
// counted as sent). The passcode itself is random and never shown.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OutputCapture.h"
#include "SoakGestures.h"
#include "foundation/CFLog.h"
#include "foundation/Clock.h"
#include "foundation/NSArray.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "objc/runtime.h"
#include "springboard/finger/DialPlanner.h"
#include "springboard/host/SBHostClasses.h"
#include "springboard/host/SBLockScreen.h"
#include "springboard/host/SHA256.h"
#include "substrate/CydiaSubstrate.h"
#include "substrate/DynamicLibraries.h"
#include "trace/PersonFinger.h"

namespace fs = std::filesystem;
using koravel::trace::DialGeometry;
using koravel::trace::DialReport;
using koravel::trace::TouchPhase;
using koravel::trace::TouchSample;

namespace {

constexpr std::size_t kPasscodeLength = 6;
constexpr int kBackspacesPerClear = 6;
constexpr double kStartTime = 800000000;  // a fixed day on the virtual clock
constexpr double kSettle = 1.5;           // lets the screen come to rest after start-up
constexpr double kRotationTolerance = 1e-4;
constexpr const char* kUsage =
    "usage: koravel-soak [--gestures N] [--long-gestures N] [--seed S] [--plugins DIR]\n"
    "                    [--record FILE] [--people N]\n"
    "  --gestures N       random gestures to play (default 2000)\n"
    "  --long-gestures N  gestures to play instead when KORAVEL_LONG=1 (default 100000)\n"
    "  --seed S           the run's seed (default 1); each gesture's seed follows from it\n"
    "  --plugins DIR      the DynamicLibraries folder (default: the build tree's)\n"
    "  --record FILE      writes the whole run as a trace: the dial, then every touch\n"
    "  --people N         then N entries of a 4-digit code for each way a person's hand\n"
    "                     behaves; prints the share entered exactly right per behaviour\n"
    "                     and fails below 99% (100% for smooth turns)\n";

struct Options {
  std::uint64_t gestures = 2000;
  std::uint64_t longGestures = 100000;
  std::uint64_t people = 0;
  std::uint64_t seed = 1;
  std::optional<fs::path> plugins;
  std::optional<fs::path> record;
};

std::optional<std::uint64_t> number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
    return std::nullopt;
  return std::stoull(text);
}

std::optional<Options> parseOptions(int argc, char** argv, std::string* error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      *error = "";
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      *error = "koravel-soak: " + a + (a.rfind("--", 0) == 0 ? " needs a value" : ": unknown");
      return std::nullopt;
    }
    const std::string v = argv[++i];
    std::optional<std::uint64_t> n = number(v);
    if (a == "--plugins" || a == "--record") {
      (a == "--plugins" ? o.plugins : o.record) = fs::path(v);
      continue;
    }
    if (!n || (a != "--seed" && a != "--people" && a != "--gestures" && *n == 0)) {
      *error = "koravel-soak: " + a + ": not a " + (a == "--seed" ? "number" : "positive number") +
               ": " + v;
      return std::nullopt;
    }
    if (a == "--gestures")
      o.gestures = *n;
    else if (a == "--long-gestures")
      o.longGestures = *n;
    else if (a == "--seed")
      o.seed = *n;
    else if (a == "--people")
      o.people = *n;
    else {
      *error = "koravel-soak: unknown option " + a;
      return std::nullopt;
    }
  }
  if (const char* longRun = std::getenv("KORAVEL_LONG"); longRun && std::string(longRun) == "1")
    o.gestures = o.longGestures;
  return o;
}

fs::path defaultPluginFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path() / "Library" / "MobileSubstrate" / "DynamicLibraries";
}

// --- What the lock view is sent -----------------------------------------------------------

// The keys in the order the lock view received them: a digit for a key-up that follows
// the key-down of the same key, '<' for a backspace, '?' for a key event out of that order.
struct Received {
  std::string keys;
  std::weak_ptr<NSObject> down;  // the key pressed and not yet released
  bool pressed = false;
  std::uint64_t emptied = 0;  // times the hook emptied a nearly complete entry
};
Received received;
IMP previousKeyDown = nullptr, previousKeyUp = nullptr, previousBackspace = nullptr;

void keyDown(id self, SEL sel, id pad, id key) {
  if (received.pressed) received.keys += '?';  // a second press before a release
  received.pressed = true;
  received.down = key ? key->weak_from_this() : std::weak_ptr<NSObject>();
  callIMP<void>(previousKeyDown, self, sel, pad, key);
}

void keyUp(id self, SEL sel, id pad, id key) {
  const bool paired = received.pressed && key && received.down.lock().get() == key;
  received.pressed = false;
  received.down.reset();
  auto* character = key && key->respondsToSelector("stringCharacter"_sel)
                        ? send<NSString*>(key, "stringCharacter"_sel)
                        : nullptr;
  const std::string c = character ? character->str() : std::string();
  if (!paired || c.size() != 1 || c[0] < '0' || c[0] > '9') {
    received.keys += '?';
  } else {
    received.keys += c;
    auto* lockView = objc_cast<SBUIPasscodeLockViewBase>(self);
    if (lockView && lockView->numberOfEnteredCharacters() + 1 >= kPasscodeLength) {
      while (lockView->numberOfEnteredCharacters() > 0)
        callIMP<void>(previousBackspace, self, "passcodeLockNumberPadBackspaceButtonHit:"_sel, pad);
      ++received.emptied;
    }
  }
  callIMP<void>(previousKeyUp, self, sel, pad, key);
}

void backspace(id self, SEL sel, id pad) {
  received.keys += '<';
  callIMP<void>(previousBackspace, self, sel, pad);
}

void hookLockView(NSObject* lockView) {
  Class cls = object_getClass(lockView);
  MSHookMessageEx(cls, "passcodeLockNumberPad:keyDown:"_sel,
                  imp_implementationWithFunction<&keyDown>(), &previousKeyDown);
  MSHookMessageEx(cls, "passcodeLockNumberPad:keyUp:"_sel, imp_implementationWithFunction<&keyUp>(),
                  &previousKeyUp);
  MSHookMessageEx(cls, "passcodeLockNumberPadBackspaceButtonHit:"_sel,
                  imp_implementationWithFunction<&backspace>(), &previousBackspace);
  if (!previousKeyDown || !previousKeyUp || !previousBackspace)
    throw std::runtime_error("the lock view lacks a key method to hook");
}

// --- The run ---------------------------------------------------------------------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Soak {
 public:
  Soak(const Options& options, soak::OutputCapture& capture)
      : options_(options), capture_(capture), out_(capture.console()) {}
  int run();

 private:
  int people();
  bool setUp();
  void advanceTo(double time);
  void play(const soak::Gesture& gesture, std::vector<TouchSample>* played);
  std::string expectedKeys(std::size_t from) const;
  std::vector<std::string> printedLines();
  std::optional<std::string> leak(const std::vector<std::string>& lines,
                                  const std::string& digits) const;
  void reproducer(std::uint64_t index, const soak::Gesture& gesture,
                  const std::vector<TouchSample>& played, const DialGeometry& before,
                  const std::string& why);
  void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), out_);
    std::fflush(out_);
  }

  Options options_;
  soak::OutputCapture& capture_;
  FILE* out_;
  std::unique_ptr<springboard::LockScreenHost> host_;
  UIView* dial_ = nullptr;
  DialGeometry geometry_;
  std::vector<std::string> itemKeys_;  // the character each item of the dial stands for
  std::unique_ptr<koravel::trace::DialTraceDecoder> decoder_;
  std::size_t printedDuringRun_ = 0;
  std::size_t reportsSeen_ = 0, keysSeen_ = 0;  // of the decoder's reports, the keys sent
  std::ofstream record_;
};

void Soak::advanceTo(double time) {
  NSRunLoop* loop = NSRunLoop::mainRunLoop();
  while (Clock::now() < time) {
    loop->runFor(std::max(0.0, time - Clock::now()));
    Clock::advanceTo(time);
  }
  loop->runUntilIdle();
}

std::vector<std::string> Soak::printedLines() {
  std::vector<std::string> lines = capture_.takeLines();
  for (const std::string& line : CFLogSink::lines()) lines.push_back("log: " + line);
  CFLogSink::clear();
  return lines;
}

bool Soak::setUp() {
  std::string why;
  if (!springboard::registerHostClasses({}, &why)) {
    say("koravel-soak: cannot register the host's classes: " + why);
    return false;
  }
  Clock::useVirtual(kStartTime);

  const fs::path folder = options_.plugins ? *options_.plugins : defaultPluginFolder();
  DynamicLibrariesReport report = loadDynamicLibraries(folder);
  bool opened = false;
  for (const auto& p : report.opened) {
    say("plug-in opened: " + p.filename().string());
    opened = opened || p.filename() == "Koravel.dylib";
  }
  for (const auto& f : report.failed)
    say("plug-in failed: " + f.path.filename().string() + ": " + f.reason);
  if (!opened) {
    say("koravel-soak: Koravel.dylib was not opened from " + folder.string());
    return false;
  }

  // A passcode no one knows; the entry never gets long enough to be checked against it.
  std::random_device entropy;
  std::string code;
  for (std::size_t i = 0; i < kPasscodeLength; ++i) code += static_cast<char>('0' + entropy() % 10);
  auto verifier = springboard::PasscodeVerifier::make(code);
  springboard::secureWipe(code.data(), code.size());
  springboard::HostOptions hostOptions;
  hostOptions.passcodeLength = kPasscodeLength;
  host_ = std::make_unique<springboard::LockScreenHost>(hostOptions, std::move(*verifier));
  hookLockView(host_->lockView());
  advanceTo(Clock::now() + kSettle);

  dial_ = springboard::DialPlanner::dialInWindow(host_->window());
  std::optional<DialGeometry> g = springboard::DialPlanner::readGeometry(dial_);
  if (!g) {
    say("koravel-soak: no dial on the lock screen, or one whose geometry cannot be read");
    return false;
  }
  geometry_ = *g;
  auto* items = objc_cast<NSArray>(send<id>(dial_, "wheelCombinationItems"_sel));
  for (id item : *items) {
    auto* identifier = objc_cast<NSString>(send<id>(item, "identifier"_sel));
    itemKeys_.push_back(identifier ? identifier->str() : std::string("?"));
  }
  decoder_ = std::make_unique<koravel::trace::DialTraceDecoder>(geometry_);
  std::ostringstream line;
  line << "dial: centre (" << g->centerX << ", " << g->centerY << "), diameter " << g->diameter
       << ", hole " << g->innerDiameter << ", needle " << g->needleWidth << "x" << g->needleHeight
       << " at " << g->needleAngle << ", " << g->items << " items";
  say(line.str());
  if (options_.record) {
    record_.open(*options_.record, std::ios::trunc);
    if (!record_) {
      say("koravel-soak: cannot write " + options_.record->string());
      return false;
    }
    record_ << koravel::trace::formatDialHeader(geometry_) << '\n';
  }
  return true;
}

void Soak::play(const soak::Gesture& gesture, std::vector<TouchSample>* played) {
  const double start = Clock::now();
  for (const TouchSample& s : gesture.samples) {
    advanceTo(start + s.time);
    TouchSample at = s;
    at.time = Clock::now();
    host_->window()->sendTouch(springboard::hostPhase(s.phase), CGPointMake(s.x, s.y), at.time, 0,
                               0);
    decoder_->feed(at);
    played->push_back(at);
    if (record_.is_open()) record_ << koravel::trace::formatTraceLine(at) << '\n';
    NSRunLoop::mainRunLoop()->runUntilIdle();
  }
}

std::string Soak::expectedKeys(std::size_t from) const {
  std::string keys;
  const auto& reports = decoder_->reports();
  for (std::size_t i = from; i < reports.size(); ++i) {
    if (reports[i].kind == DialReport::Kind::Clear)
      keys.append(kBackspacesPerClear, '<');
    else if (reports[i].index < itemKeys_.size())
      keys += itemKeys_[reports[i].index];
    else
      keys += '?';
  }
  return keys;
}

std::optional<std::string> Soak::leak(const std::vector<std::string>& lines,
                                      const std::string& digits) const {
  // Digits spread over several lines leak as well as digits on one line.
  std::string digitsPrinted;
  for (const std::string& line : lines)
    for (char c : line)
      if (isDigit(c)) digitsPrinted += c;
  for (std::size_t i = 0; i + 1 < digits.size(); ++i) {
    if (digitsPrinted.find(digits.substr(i, 2)) == std::string::npos) continue;
    std::string shown = "what was printed shows two entered digits in a row:";
    for (std::size_t k = 0; k < lines.size() && k < 20; ++k) shown += "\n    " + lines[k];
    return shown;
  }
  for (const std::string& line : lines) {
    const bool aboutEntry = line.find("entry") != std::string::npos ||
                            line.find("passcode") != std::string::npos ||
                            line.find("Passcode") != std::string::npos;
    if (aboutEntry)
      for (char c : line)
        if (isDigit(c)) return "a line about the entry holds a digit: " + line;
  }
  return std::nullopt;
}

void Soak::reproducer(std::uint64_t index, const soak::Gesture& gesture,
                      const std::vector<TouchSample>& played, const DialGeometry& before,
                      const std::string& why) {
  say("koravel-soak: FAILED at gesture " + std::to_string(index) + " (" + gesture.kind +
      "): " + why);
  say("  run: koravel-soak --seed " + std::to_string(options_.seed) + " --gestures " +
      std::to_string(index + 1) + "  (gesture seed " +
      std::to_string(soak::GestureMaker::gestureSeed(options_.seed, index)) + ")");
  say("  the gesture as a trace (the dial as it stood before it, then its touches):");
  say(koravel::trace::formatDialHeader(before));
  for (const TouchSample& s : played) say(koravel::trace::formatTraceLine(s));
}

int Soak::run() {
  if (!setUp()) return 2;
  for (const std::string& line : printedLines()) say("start-up printed: " + line);

  const koravel::trace::GestureRules rules;
  UIWindow* window = host_->window();
  Class backspaceClass = objc_getClass("SBUIPasscodeBackspaceButton");
  soak::GestureMaker maker(geometry_, rules, [window, backspaceClass](double x, double y) {
    // Touches that miss the dial fall through to the screen behind it; keep them off the
    // Delete button, whose backspaces the dial's model cannot know of.
    for (UIView* v = window->hitTestWithEvent(CGPointMake(x, y), nullptr); v; v = v->superview())
      if (backspaceClass && v->isKindOfClass(backspaceClass)) return false;
    return true;
  });

  std::map<std::string, std::uint64_t> kinds;
  std::uint64_t digits = 0, clears = 0, samples = 0, cancels = 0;
  std::size_t entered = 0;  // characters the lock view should hold
  std::string sinceEmpty;   // digits entered since the entry was last empty
  const auto wallStart = std::chrono::steady_clock::now();
  const double virtualStart = Clock::now();
  const std::uint64_t progressEvery = std::max<std::uint64_t>(1, options_.gestures / 10);

  for (std::uint64_t index = 0; index < options_.gestures; ++index) {
    // What the harness's own calls hand out is let go after each gesture, as the run loop
    // lets go of what its turns hand out.
    AutoreleasePool pool;
    const std::uint64_t seed = soak::GestureMaker::gestureSeed(options_.seed, index);
    const soak::Gesture gesture = maker.make(seed);
    DialGeometry before = geometry_;
    before.wheelRotation = decoder_->wheelRotation();
    std::vector<TouchSample> played;
    try {
      play(gesture, &played);
      // A pause before the next gesture, in which queued key presses arrive and the
      // wheel may or may not have finished snapping.
      std::mt19937_64 pauseRng(seed ^ 0x5eed);
      advanceTo(Clock::now() + std::uniform_real_distribution<double>(0.02, 1.5)(pauseRng));
    } catch (const std::exception& e) {
      reproducer(index, gesture, played, before, std::string("exception: ") + e.what());
      return 1;
    }
    ++kinds[gesture.kind];
    samples += played.size();
    if (played.back().phase == TouchPhase::Cancelled) ++cancels;

    const std::string expected = expectedKeys(reportsSeen_);
    const std::string got = received.keys.substr(keysSeen_);
    for (std::size_t i = reportsSeen_; i < decoder_->reports().size(); ++i)
      (decoder_->reports()[i].kind == DialReport::Kind::Clear ? clears : digits) += 1;
    reportsSeen_ = decoder_->reports().size();
    keysSeen_ = received.keys.size();
    if (got != expected) {
      reproducer(index, gesture, played, before,
                 "the model read \"" + expected + "\" but the lock view was sent \"" + got +
                     "\" ('<' is a backspace, '?' a key event out of order)");
      return 1;
    }

    std::string digitsShown = sinceEmpty;
    for (char c : got) {
      if (isDigit(c)) {
        entered = entered + 1 >= kPasscodeLength ? 1 : entered + 1;
        if (entered == 1) sinceEmpty.clear();
        sinceEmpty += c;
        digitsShown += c;
      } else if (entered > 0 && --entered == 0) {
        sinceEmpty.clear();
      }
    }
    SBUIPasscodeLockViewBase* lockView = host_->lockView();
    std::string why;
    if (lockView->isUnlocked() || lockView->isLockedOut())
      why = "the lock screen unlocked or locked out";
    else if (lockView->numberOfEnteredCharacters() != entered)
      why = "the lock view holds " + std::to_string(lockView->numberOfEnteredCharacters()) +
            " characters; the keys it was sent leave " + std::to_string(entered);
    else if (lockView->entryField()->numberOfFilledDots() != entered)
      why = "the lock view shows " + std::to_string(lockView->entryField()->numberOfFilledDots()) +
            " dots for " + std::to_string(entered) + " characters";
    if (why.empty()) {
      std::optional<DialGeometry> now = springboard::DialPlanner::readGeometry(dial_);
      const double off =
          now ? std::remainder(now->wheelRotation - decoder_->wheelRotation(), 2 * std::numbers::pi)
              : NAN;
      if (!(std::fabs(off) <= kRotationTolerance))
        why = "the wheel stands " + std::to_string(off) + " radians from where the model has it";
    }
    const std::vector<std::string> lines = printedLines();
    printedDuringRun_ += lines.size();
    if (why.empty())
      if (std::optional<std::string> leaked = leak(lines, digitsShown)) why = *leaked;
    if (!why.empty()) {
      reproducer(index, gesture, played, before, why);
      return 1;
    }
    if ((index + 1) % progressEvery == 0 && index + 1 < options_.gestures)
      say("  " + std::to_string(index + 1) + " gestures, " + std::to_string(digits) + " digits, " +
          std::to_string(clears) + " clears");
  }

  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  std::ostringstream summary;
  summary << "koravel-soak: " << options_.gestures << " gestures (seed " << options_.seed << "), "
          << samples << " touch samples, " << cancels << " cancelled; the lock view got " << digits
          << " digits and " << clears << " clears (" << received.emptied
          << " times the entry was emptied before it was complete), as the model read them; "
          << printedDuringRun_ << " lines printed during the run, none with an entered digit; "
          << Clock::now() - virtualStart << " s on the virtual clock, " << wall << " s wall";
  say(summary.str());
  std::string mix = "  gestures:";
  for (const auto& [kind, n] : kinds) mix += " " + kind + " " + std::to_string(n) + ",";
  mix.pop_back();
  say(mix);
  if (options_.people == 0) return 0;
  SBUIPasscodeLockViewBase* lockView = host_->lockView();
  while (lockView->numberOfEnteredCharacters() > 0)
    callIMP<void>(previousBackspace, lockView, "passcodeLockNumberPadBackspaceButtonHit:"_sel,
                  static_cast<id>(nullptr));
  return people();
}

// Entries of a person's hand, each behaviour in turn, through the same lock screen: what
// the lock view is sent must be what the model reads (as for every gesture), and it is
// counted right when it is what the person meant, a clear as its six backspaces.
int Soak::people() {
  using koravel::trace::PersonBehaviour;
  say("person entries, " + std::to_string(options_.people) + " of a 4-digit code per behaviour:");
  say("  behaviour        right   seconds per digit");
  bool short_ = false;
  for (PersonBehaviour behaviour : koravel::trace::kPersonBehaviours) {
    std::uint64_t right = 0;
    double seconds = 0;
    std::size_t digitsMeant = 0;
    for (std::uint64_t i = 0; i < options_.people; ++i) {
      AutoreleasePool pool;
      const std::uint64_t seed = soak::GestureMaker::gestureSeed(
          options_.seed ^ 0x9e3779b97f4a7c15ULL, i * 16 + static_cast<std::uint64_t>(behaviour));
      std::mt19937_64 pick(seed);
      std::string code;
      for (int k = 0; k < 4; ++k) code += static_cast<char>('0' + pick() % geometry_.items);
      DialGeometry now = geometry_;
      now.wheelRotation = decoder_->wheelRotation();
      std::string error;
      std::optional<koravel::trace::PersonEntry> entry =
          koravel::trace::personEntry(now, code, behaviour, seed, &error);
      if (!entry) {
        say("koravel-soak: the person model cannot enter a code: " + error);
        return 1;
      }
      soak::Gesture gesture{koravel::trace::personBehaviourName(behaviour), entry->samples};
      std::vector<TouchSample> played;
      play(gesture, &played);
      advanceTo(Clock::now() + 1.0);
      const std::string expected = expectedKeys(reportsSeen_);
      const std::string got = received.keys.substr(keysSeen_);
      reportsSeen_ = decoder_->reports().size();
      keysSeen_ = received.keys.size();
      if (got != expected) {
        reproducer(
            i, gesture, played, now,
            "the model read \"" + expected + "\" but the lock view was sent \"" + got + "\"");
        return 1;
      }
      std::string meant;
      for (char c : entry->intended)
        meant += c == 'c' ? std::string(kBackspacesPerClear, '<') : std::string(1, c);
      right += got == meant;
      seconds += entry->turnSeconds;
      digitsMeant += entry->intended.size();
      // The next entry starts on an empty one; these backspaces are not the dial's.
      SBUIPasscodeLockViewBase* lockView = host_->lockView();
      while (lockView->numberOfEnteredCharacters() > 0)
        callIMP<void>(previousBackspace, lockView, "passcodeLockNumberPadBackspaceButtonHit:"_sel,
                      static_cast<id>(nullptr));
      capture_.takeLines();
      CFLogSink::clear();
    }
    const double share = 100.0 * static_cast<double>(right) / static_cast<double>(options_.people);
    char row[120];
    std::snprintf(row, sizeof row, "  %-14s %6.1f%%   %.2f",
                  koravel::trace::personBehaviourName(behaviour), share,
                  seconds / static_cast<double>(digitsMeant));
    say(row);
    const double bar = behaviour == PersonBehaviour::Smooth ? 100 : 99;
    short_ = short_ || share < bar;
  }
  if (short_) say("koravel-soak: a behaviour is entered exactly right less often than it must be");
  return short_ ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::optional<Options> options = parseOptions(argc, argv, &error);
  if (!options) {
    std::cerr << (error.empty() ? kUsage : error + "\n" + kUsage);
    return error.empty() ? 0 : 2;
  }
  int status = 0;
  {
    AutoreleasePool pool;
    soak::OutputCapture capture;
    try {
      Soak soak(*options, capture);
      status = soak.run();
    } catch (const std::exception& e) {
      std::fprintf(capture.console(), "koravel-soak: %s\n", e.what());
      status = 1;
    }
    for (const std::string& line : capture.finish())
      std::fprintf(capture.console(), "printed at the end: %s\n", line.c_str());
  }
  return status;
}
