#include "springboard/sim/SimOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>

#include "springboard/finger/ScriptedFinger.h"
#include "springboard/host/SBPasscodePolicy.h"
#include "springboard/host/SHA256.h"
#include "trace/PersonFinger.h"

namespace springboard {
namespace {

bool parseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

}  // namespace

bool isSystemVersion(const std::string& v) {
  int parts = 0;
  std::size_t i = 0;
  while (i < v.size()) {
    std::size_t start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == start || i - start > 3) return false;
    ++parts;
    if (i == v.size()) break;
    if (v[i] != '.') return false;
    ++i;
    if (i == v.size()) return false;
  }
  return parts >= 1 && parts <= 3;
}

bool isSimulatedScale(double scale) { return scale >= 0.25 && scale <= 4; }

bool isSimulatedScreen(double w, double h, std::string* why) {
  auto refuse = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (w > h) return refuse("is landscape, and landscape is not simulated: give the portrait size");
  // Below a 4-inch phone's screen the lock screen cannot show all of itself.
  if (w < 320 || h < 568 || w > 2000 || h > 4000)
    return refuse("must be between 320x568 and 2000x4000 points for the lock screen to fit");
  return true;
}

namespace {

// A run of exactly `digits` decimal digits.
bool parseDigits(std::string_view text, std::size_t digits, int& out) {
  if (text.size() != digits) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

constexpr double kLongestMoment = 24 * 60 * 60;

bool parseMoment(const std::string& text, PictureMoment& out) {
  if (text == "end") {
    out = {PictureMoment::End, 0};
    return true;
  }
  if (text == "before-unlock") {
    out = {PictureMoment::BeforeUnlock, 0};
    return true;
  }
  double seconds = 0;
  if (!parseNumber(text, seconds) || seconds < 0 || seconds > kLongestMoment) return false;
  out = {PictureMoment::At, seconds};
  return true;
}

// Options that take a value, and flags, by name.
const std::set<std::string>& optionsWithValue() {
  static const std::set<std::string> names = {
      "--passcode",  "--dial",   "--png",       "--png-at",        "--gif",
      "--record",    "--replay", "--plugins",   "--size",          "--scale",
      "--time",      "--date",   "--wallpaper", "--without-class", "--system-version",
      "--gif-width", "--finger", "--seed"};
  return names;
}
const std::set<std::string>& optionFlags() {
  static const std::set<std::string> names = {
      "--window", "--no-plugins", "--screen-reader", "--show-touches", "--check",
      "--help",   "-h",           "--version"};
  return names;
}

// What to say about an argument that is no option: its name at most, never what may be
// a value glued to it ("--passcode904718", "-passcode=904718"), which may be a secret.
std::string unknownOptionMessage(const std::string& arg) {
  if (arg.rfind("-", 0) != 0) return "unexpected argument (a value with no option before it)";
  const std::size_t dashes = arg.find_first_not_of('-');
  if (dashes == std::string::npos) return "unexpected argument " + arg;
  const std::string stem = arg.substr(dashes, arg.find('=') - dashes);
  // A known option run together with its value, or written with one dash.
  std::string known;
  for (const auto* names : {&optionsWithValue(), &optionFlags()}) {
    for (const std::string& name : *names) {
      std::string word = name.substr(name.find_first_not_of('-'));
      if (stem.rfind(word, 0) == 0 && word.size() > known.size()) known = word;
    }
  }
  if (!known.empty()) {
    const bool takesValue = optionsWithValue().count("--" + known) != 0;
    return "unknown option " + arg.substr(0, dashes) + known +
           (stem.size() > known.size() || arg.find('=') != std::string::npos ? "…" : "") +
           " (did you mean --" + known + (takesValue ? " VALUE" : "") + "?)";
  }
  // Otherwise the leading letters and dashes: a name, whatever follows it is dropped.
  std::size_t end = dashes;
  while (end < arg.size() && end < dashes + 40 &&
         (std::isalpha(static_cast<unsigned char>(arg[end])) || arg[end] == '-'))
    ++end;
  return "unknown option " + arg.substr(0, end) + (end < arg.size() ? "…" : "");
}

}  // namespace

std::string simUsage() {
  return R"(usage: koravel-sim [options]

Runs the lock screen with the plug-ins of a DynamicLibraries folder, lets a scripted
finger (or you, with --window) enter a passcode, and reports what happened.

  --passcode CODE       the device passcode, 4 or 6 digits (default 1234)
  --dial SEQ            what the scripted finger does (default: the passcode): each
                        digit is entered, 'c' clears the entry, 'tD' taps digit D,
                        'aD' reaches digit D by adjusting the dial through the
                        screen reader, then activates it (needs --screen-reader)
  --finger WHO          who turns the dial for --dial: script (the default, an ideal
                        finger), person (a person's hand, trembling, easing in,
                        overshooting, pausing or re-grabbing as --seed picks), or
                        one such way by name: smooth, trembling, fast, slow, pause,
                        overshoot, regrab, off-ring, wrong-cleared; a person enters
                        digits only
  --seed N              the person's seed (default 1): the same seed, the same hand
  --png FILE            write the screen as a PNG (repeatable)
  --png-at WHEN         when the --png before it is taken: end (the default),
                        before-unlock (the dial just before the last digit), or a
                        time in seconds from the start of the run
  --gif FILE            write the whole run as an animated GIF
  --gif-width PX        the GIF's width in pixels, 16 to 2000 (default 320)
  --window              an interactive window; the mouse is the finger, digit keys
                        dial, Backspace clears ('?' in the window lists the keys)
  --screen-reader       run a stand-in screen reader; what it would say is written
                        to standard error as 'speaks: ...' lines, which reveal the
                        digits under the needle. In --window: Tab / Shift-Tab move
                        the focus, Up / Down adjust, Enter activates, c runs the
                        element's action
  --record FILE         write every touch sample as a JSON line, after a line with
                        the device and, when a dial shows, the dial's geometry
                        (koravel-decode reads it)
  --replay FILE         play the touch samples of FILE instead of the scripted finger,
                        on the device FILE was recorded on unless told otherwise
  --check               with --replay: compare what the lock view received with what
                        the decoder reads from the touches (exit 0 when they agree)
  --show-touches        draw the finger (a translucent dot) into the GIF too
  --plugins DIR         open the plug-ins in DIR (default: the build's
                        Library/MobileSubstrate/DynamicLibraries)
  --no-plugins          open no plug-ins
  --without-class NAME  leave the host class NAME out, as another system version
                        would (repeatable)
  --system-version V    the system version the device reports, e.g. 9.3
  --size WxH            the screen in points, portrait, from 320x568 (default 390x844)
  --scale S             pixels per point of the pictures (default 3)
  --wallpaper PNG       the wallpaper (default: a gradient made at start-up)
  --time HH:MM          the time of day the lock screen shows (default: now)
  --date YYYY-MM-DD     the date the lock screen shows (default: today)
  --version             the version of koravel-sim
  --help                this text

Exit status: 0 unlocked, 1 still locked, 2 bad arguments, 3 failed while running
(an output could not be written, an error was raised); with --check, 0 when the
lock view and the decoder agree and 1 when they differ.
)";
}

SimOptions::~SimOptions() {
  secureWipe(passcode.data(), passcode.capacity());
  if (dial) secureWipe(dial->data(), dial->capacity());
}

std::string simVersion() { return std::string("koravel-sim ") + KORAVEL_VERSION; }

std::optional<SimOptions> parseSimOptions(const std::vector<std::string>& args,
                                          std::string* error) {
  SimOptions o;
  auto fail = [&](std::string why) -> std::optional<SimOptions> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const auto& withValue = optionsWithValue();
  const auto& flags = optionFlags();
  bool dialGiven = false;
  bool adjustSteps = false;
  bool momentGiven = false;  // for the latest --png
  std::string name, value;
  // The argument being read may hold the passcode; so do what it was split into.
  struct WipeOnExit {
    std::string &a, &b;
    ~WipeOnExit() {
      secureWipe(a.data(), a.capacity());
      secureWipe(b.data(), b.capacity());
    }
  } wipe{name, value};
  for (std::size_t i = 0; i < args.size(); ++i) {
    secureWipe(name.data(), name.capacity());
    secureWipe(value.data(), value.capacity());
    name = args[i];
    value.clear();
    bool inlineValue = false;
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value.assign(name, eq + 1);
      name.resize(eq);
      inlineValue = true;
    }
    if (flags.count(name)) {
      if (inlineValue) return fail(name + " takes no value");
      if (name == "--window")
        o.window = true;
      else if (name == "--screen-reader")
        o.screenReader = true;
      else if (name == "--no-plugins")
        o.noPlugins = true;
      else if (name == "--show-touches")
        o.showTouches = true;
      else if (name == "--check")
        o.check = true;
      else if (name == "--version")
        o.version = true;
      else
        o.help = true;
      o.given.insert(name);
      continue;
    }
    if (!withValue.count(name)) return fail(unknownOptionMessage(args[i]));
    if (!inlineValue) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    o.given.insert(name);
    if (name == "--passcode") {
      // The value is a secret: say what is wrong without repeating it.
      if (!PasscodeVerifier::isValidPasscode(value))
        return fail("--passcode must be 4 or 6 digits");
      o.passcode = value;
    } else if (name == "--dial") {
      std::string why;
      auto steps = parseDialSequence(value, &why);
      if (!steps) return fail("--dial: " + why);
      adjustSteps = std::any_of(steps->begin(), steps->end(),
                                [](const DialStep& s) { return s.kind == DialStep::Adjust; });
      o.dial = value;
      dialGiven = true;
    } else if (name == "--png") {
      if (value.empty()) return fail("--png needs a file name");
      o.pictures.push_back({value, {}});
      momentGiven = false;
    } else if (name == "--png-at") {
      if (o.pictures.empty()) return fail("--png-at needs a --png before it");
      if (momentGiven) return fail("--png-at is given twice for " + o.pictures.back().path);
      if (!parseMoment(value, o.pictures.back().when))
        return fail("--png-at must be end, before-unlock or a time in seconds from 0 to 86400");
      momentGiven = true;
    } else if (name == "--time") {
      int hour = 0, minute = 0;
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos || colon < 1 || colon > 2 ||
          !parseDigits(std::string_view(value).substr(0, colon), colon, hour) ||
          !parseDigits(std::string_view(value).substr(colon + 1), 2, minute) || hour > 23 ||
          minute > 59)
        return fail("--time must be HH:MM from 00:00 to 23:59");
      o.clock.hour = hour;
      o.clock.minute = minute;
    } else if (name == "--date") {
      int year = 0, month = 0, day = 0;
      std::string_view v(value);
      if (v.size() != 10 || v[4] != '-' || v[7] != '-' || !parseDigits(v.substr(0, 4), 4, year) ||
          !parseDigits(v.substr(5, 2), 2, month) || !parseDigits(v.substr(8, 2), 2, day) ||
          year < 2001 || month < 1 || month > 12 || day < 1 || day > 31)
        return fail("--date must be YYYY-MM-DD, from 2001-01-01 on");
      // A day the month does not have (31 April) comes back from timegm as another.
      std::tm t{};
      t.tm_year = year - 1900;
      t.tm_mon = month - 1;
      t.tm_mday = day;
      t.tm_hour = 12;
      std::time_t seconds = timegm(&t);
      std::tm back{};
      gmtime_r(&seconds, &back);
      if (back.tm_mday != day || back.tm_mon != month - 1)
        return fail("--date: " + value + " is not a day of the calendar");
      o.clock.year = year;
      o.clock.month = month;
      o.clock.day = day;
    } else if (name == "--gif") {
      if (value.empty()) return fail("--gif needs a file name");
      o.gif = value;
    } else if (name == "--record") {
      if (value.empty()) return fail("--record needs a file name");
      o.record = value;
    } else if (name == "--replay") {
      if (value.empty()) return fail("--replay needs a file name");
      o.replay = value;
    } else if (name == "--plugins") {
      if (value.empty()) return fail("--plugins needs a folder");
      o.plugins = value;
    } else if (name == "--without-class") {
      if (value.empty()) return fail("--without-class needs a class name");
      o.withoutClasses.insert(value);
    } else if (name == "--system-version") {
      if (!isSystemVersion(value))
        return fail("--system-version must look like 9.3 or 10.3.1, not '" + value + "'");
      o.systemVersion = value;
    } else if (name == "--size") {
      auto x = value.find('x');
      double w = 0, h = 0;
      if (x == std::string::npos || !parseNumber(value.substr(0, x), w) ||
          !parseNumber(value.substr(x + 1), h))
        return fail("--size must be WIDTHxHEIGHT in points, e.g. 390x844, not '" + value + "'");
      std::string why;
      if (!isSimulatedScreen(w, h, &why)) return fail("--size " + value + " " + why);
      o.width = w;
      o.height = h;
    } else if (name == "--scale") {
      double s = 0;
      if (!parseNumber(value, s) || !isSimulatedScale(s))
        return fail("--scale must be a number from 0.25 to 4, not '" + value + "'");
      o.scale = s;
    } else if (name == "--gif-width") {
      double px = 0;
      if (!parseNumber(value, px) || px != std::floor(px) || px < 16 || px > 2000)
        return fail("--gif-width must be a whole number of pixels from 16 to 2000, not '" + value +
                    "'");
      o.gifWidth = static_cast<int>(px);
    } else if (name == "--wallpaper") {
      if (value.empty()) return fail("--wallpaper needs a PNG file");
      o.wallpaper = value;
    } else if (name == "--finger") {
      if (value != "script" && value != "person" && !koravel::trace::personBehaviourNamed(value))
        return fail(
            "--finger must be script, person or one of smooth, trembling, fast, slow, "
            "pause, overshoot, regrab, off-ring, wrong-cleared");
      o.finger = value;
    } else if (name == "--seed") {
      if (value.empty() || value.size() > 19 ||
          value.find_first_not_of("0123456789") != std::string::npos)
        return fail("--seed must be a whole number");
      o.seed = std::stoull(value);
    }
  }
  if (o.finger != "script" && o.dial &&
      o.dial->find_first_not_of("0123456789") != std::string::npos)
    return fail("--finger " + o.finger + " enters digits only: no c, t or a steps in --dial");
  if (o.finger != "script" && (o.window || !o.replay.empty()))
    return fail("--finger goes with neither --window nor --replay");
  if (o.noPlugins && o.plugins) return fail("--plugins and --no-plugins contradict each other");
  if (!o.replay.empty() && dialGiven) return fail("--replay and --dial contradict each other");
  if (!o.replay.empty() && o.window) return fail("--replay cannot be combined with --window");
  if (o.window && dialGiven) return fail("--dial cannot be combined with --window");
  if (adjustSteps && !o.screenReader) return fail("--dial: 'a' steps need --screen-reader");
  if (o.check && o.replay.empty()) return fail("--check needs --replay FILE");
  if (o.window && (o.clock.hour || o.clock.year))
    return fail(
        "--time and --date fix the clock of a scripted run; the window shows the real time");
  return o;
}

}  // namespace springboard
