// The command line of koravel-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace springboard {

// When a --png picture is taken.
struct PictureMoment {
  enum Kind {
    End,           // once the run has settled
    BeforeUnlock,  // just before the digit that completed the entry that unlocked
    At,            // `seconds` after the run started (the end, for a run shorter than that)
  };
  Kind kind = End;
  double seconds = 0;
};

struct PictureRequest {
  std::string path;
  PictureMoment when;
};

// A calendar date and time of day in the local zone; what the lock screen's clock shows.
struct ShownClock {
  std::optional<int> hour, minute;      // --time HH:MM
  std::optional<int> year, month, day;  // --date YYYY-MM-DD
};

struct SimOptions {
  SimOptions() = default;
  // Copied, never moved: a move leaves a short string's bytes behind in the source,
  // and every copy overwrites the passcode and the sequence when it goes.
  SimOptions(const SimOptions&) = default;
  SimOptions& operator=(const SimOptions&) = default;
  ~SimOptions();

  std::string passcode = "1234";
  std::optional<std::string> dial;       // default: the passcode
  std::vector<PictureRequest> pictures;  // --png, each with its --png-at
  std::string gif, record, replay;
  ShownClock clock;
  bool window = false;
  bool screenReader = false;           // speaks on standard error; needed by 'a' steps of --dial
  std::optional<std::string> plugins;  // default: next to the executable
  bool noPlugins = false;
  std::set<std::string> withoutClasses;
  std::string systemVersion;  // empty: the platform's default
  double width = 390, height = 844;
  double scale = 3;
  int gifWidth = 320;  // pixels
  std::string wallpaper;
  bool showTouches = false;       // the finger marker in the GIF too
  bool check = false;             // --replay: compare the lock view's entries with the decoder's
  std::string finger = "script";  // or "person", or a person's behaviour by name
  std::uint64_t seed = 1;         // the person's

  bool help = false;
  bool version = false;
  std::set<std::string> given;  // the options named on the command line
};

// Whether the lock screen can be simulated on a screen of `width` × `height` points;
// when not, `why` says so (landscape, too small or too large).
bool isSimulatedScreen(double width, double height, std::string* why);
// 1 to 3 dot-separated runs of up to 3 digits: "7", "9.3", "10.3.1".
bool isSystemVersion(const std::string& version);
bool isSimulatedScale(double scale);

// Nothing, with `error` saying which argument is wrong and why, for a bad command line.
// The error never repeats the value given to --passcode, nor anything of an unknown
// option but its name.
std::optional<SimOptions> parseSimOptions(const std::vector<std::string>& args, std::string* error);

struct SimFlagState;

// One flag of the command line: its name, what its value is called in the usage text
// (nullptr: it takes none), whether that value is a secret to keep out of the process's
// argument list, its line of help, and what it does to the options; `apply` answers
// why the value is refused, or nothing.
struct SimFlag {
  using Apply = std::string (*)(SimFlagState&, const std::string& value);
  const char* name;
  const char* value;
  bool secret;
  const char* help;
  Apply apply;
  const char* alias = nullptr;  // another name for it ("-h")
};

// Every flag, in the order the usage text lists them.
const std::vector<SimFlag>& simFlags();
// The flag called `name` ("--size", or an alias), or nullptr.
const SimFlag* findSimFlag(std::string_view name);

std::string simUsage();
// Overwrites, in the process's own argument list, every value given to a secret flag
// ("--passcode 2580", "--dial=2580"), so that no process listing shows it.
void scrubSecretArguments(int argc, char** argv);
// "koravel-sim 0.1.0": the project's version.
std::string simVersion();

}  // namespace springboard
