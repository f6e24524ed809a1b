// What koravel-sim keeps of a run beside its touches, and what it checks when a run is
// played again: the device the recording was made on, and whether the lock view
// received what the independent decoder reads from the touches.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "springboard/sim/SimOptions.h"
#include "trace/DialTraceDecoder.h"
#include "trace/TraceFormat.h"

namespace springboard {

// The device settings of a run on these options; `pluginsOpened`: a plug-in was opened.
// The system version is the one the device reports.
koravel::trace::DeviceSettings deviceSettings(const SimOptions& options,
                                              const std::string& systemVersion, bool pluginsOpened);

// Takes the recording's settings into `options` where the command line did not name
// them. Answers a warning for each setting that differs from what the run would have
// used otherwise, saying which one the replay goes with; nothing when all agree. A
// recorded setting the simulator cannot take (a landscape screen, say) is refused,
// with `error` saying which.
std::vector<std::string> adoptRecordedDevice(SimOptions& options,
                                             const koravel::trace::DeviceSettings& recorded,
                                             std::string* error);

// One thing entered: a digit, or a clear (one run of backspaces).
struct EntryStep {
  enum Kind { Digit, Clear } kind = Digit;
  unsigned digit = 0;
  friend bool operator==(const EntryStep&, const EntryStep&) = default;
};

// Appends the step; a clear right after a clear adds nothing, as one clear of the dial
// is a run of backspaces and a second clear on an empty entry changes nothing.
void appendEntryStep(std::vector<EntryStep>& steps, EntryStep step);

// What a recording holds beside its touches, and, for --check, what the decoder reads
// from them.
struct Recording {
  std::optional<koravel::trace::DialGeometry> dial;
  std::optional<koravel::trace::DeviceSettings> device;
  std::vector<EntryStep> decoded;  // with --check only
};

// Reads the recording of --replay from `in` to its end, one line at a time (memory does
// not grow with its length), takes its device into `options` (with the warnings on
// `err`) and, for --check, makes sure it holds a dial and decodes the touches on it.
// Nothing, once `err` says why, when it cannot be replayed. `in` is left at its end.
std::optional<Recording> readRecording(SimOptions& options, std::istream& in, std::ostream& err);

// What the decoder reads from the touches, as entry steps.
std::vector<EntryStep> decodedEntrySteps(const koravel::trace::DialGeometry& dial,
                                         const std::vector<koravel::trace::TouchSample>& samples);

// The verdict of comparing what the lock view received with what the decoder read:
// "plug-in and decoder agree", or where they first differ (the entry's position, and
// which received more). It never holds a digit. `unlocked`: the lock view ended
// unlocked, so it took nothing after its last entry.
struct EntryComparison {
  bool agree = false;
  std::string line;
};
EntryComparison compareEntrySteps(const std::vector<EntryStep>& received,
                                  const std::vector<EntryStep>& decoded, bool unlocked);

// Watches what the host's passcode lock view is sent while it takes keys (neither
// unlocked nor locked out): each key it is given (the key's character) and each
// backspace. Install once, after the host's classes are registered
// and before anything is entered; it stays for the life of the process.
class LockViewReceipts {
 public:
  static bool install(std::string* error);
  static const std::vector<EntryStep>& received();
};

}  // namespace springboard
