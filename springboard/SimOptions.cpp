#include "springboard/SimOptions.h"

#include <charconv>
#include <cmath>

#include "springboard/SBPasscodePolicy.h"
#include "springboard/ScriptedFinger.h"

namespace springboard {
namespace {

// The whole text has to be the number: "3x" stops early and is refused, as are a leading space or
// plus sign, which from_chars does not skip. The finite test is needed because from_chars accepts
// "inf" and "nan". The output may have been written even when the answer is false, so use it only
// on success.
bool parseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool isVersion(const std::string& v) {
  // 1 to 3 dot-separated runs of digits: "7", "9.3", "10.3.1".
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

}  // namespace

// The defaults and limits in this text are written by hand. A change to the range checks for size,
// scale or GIF width has to be made here too.
std::string simUsage() {
  return R"(usage: koravel-sim [options]

Runs the lock screen with the plug-ins of a DynamicLibraries folder, lets a scripted
finger (or you, with --window) enter a passcode, and reports what happened.

  --passcode CODE       the device passcode, 4 or 6 digits (default 1234)
  --dial SEQ            what the scripted finger does (default: the passcode): each
                        digit is entered, 'c' clears the entry, 'tD' taps digit D
  --png FILE            write the final screen as a PNG
  --gif FILE            write the whole run as an animated GIF
  --gif-width PX        the GIF's width in pixels, 16 to 2000 (default 320)
  --window              an interactive window; the mouse is the finger
  --record FILE         write every touch sample as a JSON line, after a line with
                        the dial's geometry when a dial shows (koravel-decode reads it)
  --replay FILE         play the touch samples of FILE instead of the scripted finger
  --plugins DIR         open the plug-ins in DIR (default: the build's
                        Library/MobileSubstrate/DynamicLibraries)
  --no-plugins          open no plug-ins
  --without-class NAME  leave the host class NAME out, as another system version
                        would (repeatable)
  --system-version V    the system version the device reports, e.g. 9.3
  --size WxH            the screen in points (default 390x844)
  --scale S             pixels per point of the pictures (default 3)
  --wallpaper PNG       the wallpaper (default: a gradient made at start-up)
  --help                this text

Exit status: 0 unlocked, 1 still locked, 2 bad arguments.
)";
}

std::optional<SimOptions> parseSimOptions(const std::vector<std::string>& args,
                                          std::string* error) {
  SimOptions o;
  auto fail = [&](std::string why) -> std::optional<SimOptions> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  static const std::set<std::string> withValue = {
      "--passcode",       "--dial",   "--png",     "--gif",
      "--record",         "--replay", "--plugins", "--without-class",
      "--system-version", "--size",   "--scale",   "--wallpaper",
      "--gif-width"};
  static const std::set<std::string> flags = {"--window", "--no-plugins", "--help", "-h"};
  bool dialGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool inlineValue = false;
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    if (flags.count(name)) {
      if (inlineValue) return fail(name + " takes no value");
      if (name == "--window")
        o.window = true;
      else if (name == "--no-plugins")
        o.noPlugins = true;
      else
        o.help = true;
      continue;
    }
    if (!withValue.count(name))
      return fail(name.rfind("-", 0) == 0 ? "unknown option " + name
                                          : "unexpected argument " + name);
    if (!inlineValue) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    if (name == "--passcode") {
      // The value is a secret: say what is wrong without repeating it.
      if (!PasscodeVerifier::isValidPasscode(value))
        return fail("--passcode must be 4 or 6 digits");
      o.passcode = value;
    } else if (name == "--dial") {
      std::string why;
      if (!parseDialSequence(value, &why)) return fail("--dial: " + why);
      o.dial = value;
      dialGiven = true;
    } else if (name == "--png") {
      if (value.empty()) return fail("--png needs a file name");
      o.png = value;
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
      if (!isVersion(value))
        return fail("--system-version must look like 9.3 or 10.3.1, not '" + value + "'");
      o.systemVersion = value;
    } else if (name == "--size") {
      auto x = value.find('x');
      double w = 0, h = 0;
      if (x == std::string::npos || !parseNumber(value.substr(0, x), w) ||
          !parseNumber(value.substr(x + 1), h))
        return fail("--size must be WIDTHxHEIGHT in points, e.g. 390x844, not '" + value + "'");
      if (w < 300 || h < 480 || w > 2000 || h > 4000)
        return fail("--size must be between 300x480 and 2000x4000 points for the keypad to fit");
      o.width = w;
      o.height = h;
    } else if (name == "--scale") {
      double s = 0;
      if (!parseNumber(value, s) || s < 0.25 || s > 4)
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
    }
  }
  if (o.noPlugins && o.plugins) return fail("--plugins and --no-plugins contradict each other");
  if (!o.replay.empty() && dialGiven) return fail("--replay and --dial contradict each other");
  if (!o.replay.empty() && o.window) return fail("--replay cannot be combined with --window");
  if (o.window && dialGiven) return fail("--dial cannot be combined with --window");
  return o;
}

}  // namespace springboard
