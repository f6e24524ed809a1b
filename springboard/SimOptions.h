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
  std::optional<std::string> plugins;  // default: next to the executable
  bool noPlugins = false;
  std::set<std::string> withoutClasses;
  std::string systemVersion;  // empty: the platform's default
  double width = 390, height = 844;
  double scale = 3;
  int gifWidth = 320;  // pixels
  std::string wallpaper;
  bool help = false;
};

// Nothing, with `error` saying which argument is wrong and why, for a bad command line.
// The error never repeats the value given to --passcode.
std::optional<SimOptions> parseSimOptions(const std::vector<std::string>& args, std::string* error);

std::string simUsage();

}  // namespace springboard
