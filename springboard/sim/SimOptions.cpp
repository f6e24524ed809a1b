#include "springboard/sim/SimOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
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

// What to say about an argument that is no option: its name at most, never what may be
// a value glued to it ("--passcode904718", "-passcode=904718"), which may be a secret.
std::string unknownOptionMessage(const std::string& arg) {
  if (arg.rfind("-", 0) != 0) return "unexpected argument (a value with no option before it)";
  const std::size_t dashes = arg.find_first_not_of('-');
  if (dashes == std::string::npos) return "unexpected argument " + arg;
  const std::string stem = arg.substr(dashes, arg.find('=') - dashes);
  // A known option run together with its value, or written with one dash.
  std::string known;
  bool takesValue = false;
  for (const SimFlag& flag : simFlags()) {
    const std::string_view name(flag.name);
    const std::string_view word = name.substr(name.find_first_not_of('-'));
    if (stem.rfind(word, 0) == 0 && word.size() > known.size()) {
      known = word;
      takesValue = flag.value != nullptr;
    }
  }
  if (!known.empty()) {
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

// What a flag's handler works on: the options, and what the checks after the last
// argument need to know.
struct SimFlagState {
  SimOptions& o;
  bool dialGiven = false;
  bool adjustSteps = false;
  bool momentGiven = false;  // for the latest --png
};

namespace {

using Apply = SimFlag::Apply;

std::string needsFile(const std::string& value, const char* flag, const char* what) {
  return value.empty() ? std::string(flag) + " needs " + what : std::string();
}

std::string readTime(SimFlagState& s, const std::string& value) {
  int hour = 0, minute = 0;
  const std::size_t colon = value.find(':');
  if (colon == std::string::npos || colon < 1 || colon > 2 ||
      !parseDigits(std::string_view(value).substr(0, colon), colon, hour) ||
      !parseDigits(std::string_view(value).substr(colon + 1), 2, minute) || hour > 23 ||
      minute > 59)
    return "--time must be HH:MM from 00:00 to 23:59";
  s.o.clock.hour = hour;
  s.o.clock.minute = minute;
  return {};
}

std::string readDate(SimFlagState& s, const std::string& value) {
  int year = 0, month = 0, day = 0;
  std::string_view v(value);
  if (v.size() != 10 || v[4] != '-' || v[7] != '-' || !parseDigits(v.substr(0, 4), 4, year) ||
      !parseDigits(v.substr(5, 2), 2, month) || !parseDigits(v.substr(8, 2), 2, day) ||
      year < 2001 || month < 1 || month > 12 || day < 1 || day > 31)
    return "--date must be YYYY-MM-DD, from 2001-01-01 on";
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
    return "--date: " + value + " is not a day of the calendar";
  s.o.clock.year = year;
  s.o.clock.month = month;
  s.o.clock.day = day;
  return {};
}

std::string readSize(SimFlagState& s, const std::string& value) {
  auto x = value.find('x');
  double w = 0, h = 0;
  if (x == std::string::npos || !parseNumber(value.substr(0, x), w) ||
      !parseNumber(value.substr(x + 1), h))
    return "--size must be WIDTHxHEIGHT in points, e.g. 390x844, not '" + value + "'";
  std::string why;
  if (!isSimulatedScreen(w, h, &why)) return "--size " + value + " " + why;
  s.o.width = w;
  s.o.height = h;
  return {};
}

std::string readDial(SimFlagState& s, const std::string& value) {
  std::string why;
  auto steps = parseDialSequence(value, &why);
  if (!steps) return "--dial: " + why;
  s.adjustSteps = std::any_of(steps->begin(), steps->end(),
                              [](const DialStep& step) { return step.kind == DialStep::Adjust; });
  s.o.dial = value;
  s.dialGiven = true;
  return {};
}

std::string readPngAt(SimFlagState& s, const std::string& value) {
  if (s.o.pictures.empty()) return "--png-at needs a --png before it";
  if (s.momentGiven) return "--png-at is given twice for " + s.o.pictures.back().path;
  if (!parseMoment(value, s.o.pictures.back().when))
    return "--png-at must be end, before-unlock or a time in seconds from 0 to 86400";
  s.momentGiven = true;
  return {};
}

std::string readGifWidth(SimFlagState& s, const std::string& value) {
  double px = 0;
  if (!parseNumber(value, px) || px != std::floor(px) || px < 16 || px > 2000)
    return "--gif-width must be a whole number of pixels from 16 to 2000, not '" + value + "'";
  s.o.gifWidth = static_cast<int>(px);
  return {};
}

// Every flag of the command line, in the order --help lists them. The parser, the usage
// text and the scrubbing of secrets from the process's arguments all read this table.
const std::vector<SimFlag> kFlags = {
    {"--passcode", "CODE", true, "the device passcode, 4 or 6 digits (default 1234)",
     [](SimFlagState& s, const std::string& v) -> std::string {
       // The value is a secret: say what is wrong without repeating it.
       if (!PasscodeVerifier::isValidPasscode(v)) return "--passcode must be 4 or 6 digits";
       s.o.passcode = v;
       return {};
     }},
    {"--dial", "SEQ", true,
     "what the scripted finger does (default: the passcode): each digit is entered, 'c' "
     "clears the entry, 'tD' taps digit D, 'aD' reaches digit D by adjusting the dial "
     "through the screen reader, then activates it (needs --screen-reader)",
     readDial},
    {"--finger", "WHO", false,
     "who turns the dial for --dial: script (the default, an ideal finger), person (a "
     "person's hand, trembling, easing in, overshooting, pausing or re-grabbing as --seed "
     "picks), or one such way by name: smooth, trembling, fast, slow, pause, overshoot, "
     "regrab, off-ring, wrong-cleared; a person enters digits only",
     [](SimFlagState& s, const std::string& v) {
       if (v != "script" && v != "person" && !koravel::trace::personBehaviourNamed(v))
         return std::string(
             "--finger must be script, person or one of smooth, trembling, fast, slow, pause, "
             "overshoot, regrab, off-ring, wrong-cleared");
       s.o.finger = v;
       return std::string();
     }},
    {"--seed", "N", false, "the person's seed (default 1): the same seed, the same hand",
     [](SimFlagState& s, const std::string& v) {
       if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos)
         return std::string("--seed must be a whole number");
       s.o.seed = std::stoull(v);
       return std::string();
     }},
    {"--png", "FILE", false, "write the screen as a PNG (repeatable)",
     [](SimFlagState& s, const std::string& v) {
       if (v.empty()) return std::string("--png needs a file name");
       s.o.pictures.push_back({v, {}});
       s.momentGiven = false;
       return std::string();
     }},
    {"--png-at", "WHEN", false,
     "when the --png before it is taken: end (the default), before-unlock (the dial just "
     "before the last digit), or a time in seconds from the start of the run",
     readPngAt},
    {"--gif", "FILE", false, "write the whole run as an animated GIF",
     [](SimFlagState& s, const std::string& v) {
       if (v.empty()) return std::string("--gif needs a file name");
       s.o.gif = v;
       return std::string();
     }},
    {"--gif-width", "PX", false, "the GIF's width in pixels, 16 to 2000 (default 320)",
     readGifWidth},
    {"--window", nullptr, false,
     "an interactive window; the mouse is the finger, digit keys dial, Backspace clears "
     "('?' in the window lists the keys)",
     [](SimFlagState& s, const std::string&) {
       s.o.window = true;
       return std::string();
     }},
    {"--screen-reader", nullptr, false,
     "run a stand-in screen reader; what it would say is written to standard error as "
     "'speaks: ...' lines, which reveal the digits under the needle. In --window: Tab / "
     "Shift-Tab move the focus, Up / Down adjust, Enter activates, c clears the entry",
     [](SimFlagState& s, const std::string&) {
       s.o.screenReader = true;
       return std::string();
     }},
    {"--record", "FILE", false,
     "write every touch sample as a JSON line, after a line with the device and, when a "
     "dial shows, the dial's geometry (koravel-decode reads it); never the passcode",
     [](SimFlagState& s, const std::string& v) {
       s.o.record = v;
       return needsFile(v, "--record", "a file name");
     }},
    {"--replay", "FILE", false,
     "play the touch samples of FILE instead of the scripted finger, on the device FILE "
     "was recorded on unless told otherwise; give --passcode again, as the recording does "
     "not keep it",
     [](SimFlagState& s, const std::string& v) {
       s.o.replay = v;
       return needsFile(v, "--replay", "a file name");
     }},
    {"--check", nullptr, false,
     "with --replay: compare what the lock view received with what the decoder reads from "
     "the touches (exit 0 when they agree)",
     [](SimFlagState& s, const std::string&) {
       s.o.check = true;
       return std::string();
     }},
    {"--show-touches", nullptr, false, "draw the finger (a translucent dot) into the GIF too",
     [](SimFlagState& s, const std::string&) {
       s.o.showTouches = true;
       return std::string();
     }},
    {"--plugins", "DIR", false,
     "open the plug-ins in DIR (default: the build's Library/MobileSubstrate/DynamicLibraries)",
     [](SimFlagState& s, const std::string& v) {
       if (v.empty()) return std::string("--plugins needs a folder");
       s.o.plugins = v;
       return std::string();
     }},
    {"--no-plugins", nullptr, false, "open no plug-ins",
     [](SimFlagState& s, const std::string&) {
       s.o.noPlugins = true;
       return std::string();
     }},
    {"--without-class", "NAME", false,
     "leave the host class NAME out, as another system version would (repeatable)",
     [](SimFlagState& s, const std::string& v) {
       if (v.empty()) return std::string("--without-class needs a class name");
       s.o.withoutClasses.insert(v);
       return std::string();
     }},
    {"--system-version", "V", false, "the system version the device reports, e.g. 9.3",
     [](SimFlagState& s, const std::string& v) {
       if (!isSystemVersion(v))
         return "--system-version must look like 9.3 or 10.3.1, not '" + v + "'";
       s.o.systemVersion = v;
       return std::string();
     }},
    {"--size", "WxH", false, "the screen in points, portrait, from 320x568 (default 390x844)",
     readSize},
    {"--scale", "S", false, "pixels per point of the pictures (default 3)",
     [](SimFlagState& s, const std::string& v) {
       double scale = 0;
       if (!parseNumber(v, scale) || !isSimulatedScale(scale))
         return "--scale must be a number from 0.25 to 4, not '" + v + "'";
       s.o.scale = scale;
       return std::string();
     }},
    {"--wallpaper", "PNG", false, "the wallpaper (default: a gradient made at start-up)",
     [](SimFlagState& s, const std::string& v) {
       s.o.wallpaper = v;
       return needsFile(v, "--wallpaper", "a PNG file");
     }},
    {"--time", "HH:MM", false, "the time of day the lock screen shows (default: now)", readTime},
    {"--date", "YYYY-MM-DD", false, "the date the lock screen shows (default: today)", readDate},
    {"--version", nullptr, false, "the version of koravel-sim",
     [](SimFlagState& s, const std::string&) {
       s.o.version = true;
       return std::string();
     }},
    {"--help", nullptr, false, "this text",
     [](SimFlagState& s, const std::string&) {
       s.o.help = true;
       return std::string();
     },
     "-h"},
};

// `text` in lines of at most `width` characters, each but the first after `column` spaces.
std::string wrapped(std::string_view text, std::size_t column, std::size_t width) {
  std::string out, line;
  auto flush = [&] {
    if (!out.empty()) out += "\n" + std::string(column, ' ');
    out += line;
    line.clear();
  };
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    if (!line.empty() && column + line.size() + 1 + word.size() > width) flush();
    if (!line.empty()) line += ' ';
    line += word;
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  flush();
  return out;
}

}  // namespace

const std::vector<SimFlag>& simFlags() { return kFlags; }

const SimFlag* findSimFlag(std::string_view name) {
  for (const SimFlag& flag : kFlags)
    if (name == flag.name || (flag.alias && name == flag.alias)) return &flag;
  return nullptr;
}

std::string simUsage() {
  constexpr std::size_t kColumn = 24, kWidth = 88;
  std::string text = R"(usage: koravel-sim [options]

Runs the lock screen with the plug-ins of a DynamicLibraries folder, lets a scripted
finger (or you, with --window) enter a passcode, and reports what happened.

)";
  for (const SimFlag& flag : kFlags) {
    std::string left =
        std::string("  ") + flag.name + (flag.value ? std::string(" ") + flag.value : "");
    if (left.size() + 2 > kColumn)
      left += "\n" + std::string(kColumn, ' ');
    else
      left.resize(kColumn, ' ');
    text += left + wrapped(flag.help, kColumn, kWidth) + "\n";
  }
  text += R"(
Exit status: 0 unlocked, 1 still locked, 2 bad arguments, 3 failed while running
(an output could not be written, an error was raised); with --check, 0 when the
lock view and the decoder agree and 1 when they differ.
)";
  return text;
}

void scrubSecretArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    const std::size_t eq = arg.find('=');
    const SimFlag* flag = findSimFlag(arg.substr(0, eq));
    if (!flag || !flag->secret) continue;
    if (eq != std::string_view::npos)
      secureWipe(argv[i] + eq + 1, arg.size() - eq - 1);
    else if (i + 1 < argc)
      secureWipe(argv[i + 1], std::strlen(argv[i + 1]));
  }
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
  SimFlagState state{o};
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
    const SimFlag* flag = findSimFlag(name);
    if (!flag) return fail(unknownOptionMessage(args[i]));
    if (!flag->value && inlineValue) return fail(name + " takes no value");
    if (flag->value && !inlineValue) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    o.given.insert(name);
    if (std::string why = flag->apply(state, value); !why.empty()) return fail(std::move(why));
  }
  const bool dialGiven = state.dialGiven;
  const bool adjustSteps = state.adjustSteps;
  if (o.noPlugins && o.plugins) return fail("--plugins and --no-plugins contradict each other");
  if (!o.replay.empty() && dialGiven) return fail("--replay and --dial contradict each other");
  if (o.finger != "script" && o.dial &&
      o.dial->find_first_not_of("0123456789") != std::string::npos)
    return fail("--finger " + o.finger + " enters digits only: no c, t or a steps in --dial");
  if (o.finger != "script" && (o.window || !o.replay.empty()))
    return fail("--finger goes with neither --window nor --replay");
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
