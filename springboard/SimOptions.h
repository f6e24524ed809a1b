// The command line of koravel-sim.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace springboard {

struct SimOptions {
  std::string passcode = "1234";
  std::optional<std::string> dial;  // default: the passcode
  std::string png, gif, record, replay;
  bool window = false;
  bool screenReader = false;           // speaks on standard error; needed by 'a' steps of --dial
  std::optional<std::string> plugins;  // default: next to the executable
  bool noPlugins = false;
  std::set<std::string> withoutClasses;
  std::string systemVersion;  // empty: the platform's default
  double width = 390, height = 844;
  double scale = 3;
  std::string wallpaper;
  bool showTouches = false;  // the finger marker in the GIF too
  bool check = false;        // --replay: compare the lock view's entries with the decoder's
  bool help = false;
  std::set<std::string> given;  // the options named on the command line
};

// Whether the lock screen can be simulated on a screen of `width` × `height` points;
// when not, `why` says so (landscape, too small or too large).
bool isSimulatedScreen(double width, double height, std::string* why);
// 1 to 3 dot-separated runs of up to 3 digits: "7", "9.3", "10.3.1".
bool isSystemVersion(const std::string& version);
bool isSimulatedScale(double scale);

// Nothing, with `error` saying which argument is wrong and why, for a bad command line.
// The error never repeats the value given to --passcode.
std::optional<SimOptions> parseSimOptions(const std::vector<std::string>& args, std::string* error);

std::string simUsage();

}  // namespace springboard
