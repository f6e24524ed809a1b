#include "springboard/sim/SimReplay.h"

#include <cstdio>
#include <fstream>

#include "foundation/NSString.h"
#include "objc/runtime.h"
#include "substrate/CydiaSubstrate.h"
#include "uikit/UIDevice.h"
#include "uikit/UIView.h"

namespace springboard {

namespace trace = koravel::trace;

namespace {

std::string points(double v) {
  // Screen sizes and scales are whole numbers or short fractions; six digits show them.
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string screen(double w, double h) { return points(w) + "x" + points(h); }

}  // namespace

trace::DeviceSettings deviceSettings(const SimOptions& o, const std::string& systemVersion,
                                     bool pluginsOpened) {
  return {o.width, o.height, o.scale, systemVersion, pluginsOpened};
}

namespace {

std::vector<EntryStep> entrySteps(const trace::DialTraceDecoder& decoder) {
  std::vector<EntryStep> steps;
  for (const trace::DialReport& r : decoder.reports())
    appendEntryStep(steps, r.kind == trace::DialReport::Kind::Clear
                               ? EntryStep{EntryStep::Clear, 0}
                               : EntryStep{EntryStep::Digit, r.index});
  return steps;
}

}  // namespace

std::vector<std::string> adoptRecordedDevice(SimOptions& o, const trace::DeviceSettings& d,
                                             std::string* error) {
  std::vector<std::string> warnings;
  auto given = [&](const char* name) { return o.given.count(name) > 0; };
  auto refuse = [&](std::string why) {
    if (error) *error = std::move(why);
    return std::vector<std::string>{};
  };
  auto differs = [&](const std::string& what, const std::string& recorded, const std::string& now,
                     bool kept) {
    warnings.push_back("recorded " + what + " " + recorded + ", " +
                       (kept ? "replaying with " + now +
                                   " as the command line says: the "
                                   "touches may not land where they did"
                             : "not " + now + ": replaying with the recording's"));
  };

  if (d.width != o.width || d.height != o.height) {
    const bool kept = given("--size");
    std::string why;
    if (!kept && !isSimulatedScreen(d.width, d.height, &why))
      return refuse("the recording's screen " + screen(d.width, d.height) + " " + why);
    differs("on a screen of", screen(d.width, d.height) + " points", screen(o.width, o.height),
            kept);
    if (!kept) o.width = d.width, o.height = d.height;
  }
  if (d.scale != o.scale) {
    const bool kept = given("--scale");
    if (!kept && !isSimulatedScale(d.scale))
      return refuse("the recording's scale " + points(d.scale) + " is not from 0.25 to 4");
    differs("at scale", points(d.scale), points(o.scale), kept);
    if (!kept) o.scale = d.scale;
  }
  const std::string version =
      o.systemVersion.empty() ? UIDevice::currentDevice()->systemVersion()->str() : o.systemVersion;
  if (d.systemVersion != version) {
    const bool kept = given("--system-version");
    if (!kept && !isSystemVersion(d.systemVersion))
      return refuse("the recording's system version is not one like 9.3 or 10.3.1");
    differs("on system", d.systemVersion, version, kept);
    if (!kept) o.systemVersion = d.systemVersion;
  }
  const bool pluginsNow = !o.noPlugins;
  if (d.plugins != pluginsNow) {
    const bool kept = given("--plugins") || given("--no-plugins");
    warnings.push_back(
        std::string("recorded ") + (d.plugins ? "with" : "without") + " plug-ins, " +
        (kept ? std::string("replaying ") + (pluginsNow ? "with" : "without") +
                    " them as the command line says: the touches may not do "
                    "what they did"
              : std::string("replaying ") + (d.plugins ? "with" : "without") + " them too"));
    if (!kept) o.noPlugins = !d.plugins;
  }
  return warnings;
}

std::optional<Recording> readRecording(SimOptions& o, std::istream& in, std::ostream& err) {
  trace::TraceReader reader(in);
  Recording recording;
  std::optional<trace::DialTraceDecoder> decoder;
  bool headerTaken = false;
  // The header can only be the first line, so it is known once the first sample is.
  auto takeHeader = [&] {
    headerTaken = true;
    recording.dial = reader.dial();
    recording.device = reader.device();
    if (o.check && recording.dial) decoder.emplace(*recording.dial);
  };
  for (trace::TouchSample sample; reader.next(sample);) {
    if (!headerTaken) takeHeader();
    if (decoder) decoder->feed(sample);
  }
  if (!headerTaken) takeHeader();
  if (reader.failed()) {
    err << "koravel-sim: --replay: " << o.replay << ": " << reader.error() << "\n";
    return std::nullopt;
  }
  std::string why;
  if (recording.device) {
    for (const std::string& warning : adoptRecordedDevice(o, *recording.device, &why))
      err << "koravel-sim: --replay: " << warning << "\n";
    if (!why.empty()) {
      err << "koravel-sim: --replay: " << o.replay << ": " << why << "\n";
      return std::nullopt;
    }
  }
  if (o.check && !recording.dial) {
    err << "koravel-sim: --check: " << o.replay
        << " has no dial header line, so the decoder has no dial to read it on\n";
    return std::nullopt;
  }
  if (decoder) recording.decoded = entrySteps(*decoder);
  return recording;
}

void appendEntryStep(std::vector<EntryStep>& steps, EntryStep step) {
  if (step.kind == EntryStep::Clear && !steps.empty() && steps.back().kind == EntryStep::Clear)
    return;
  steps.push_back(step);
}

std::vector<EntryStep> decodedEntrySteps(const trace::DialGeometry& dial,
                                         const std::vector<trace::TouchSample>& samples) {
  trace::DialTraceDecoder decoder(dial);
  for (const trace::TouchSample& s : samples) decoder.feed(s);
  return entrySteps(decoder);
}

EntryComparison compareEntrySteps(const std::vector<EntryStep>& received,
                                  const std::vector<EntryStep>& decoded, bool unlocked) {
  // Once unlocked the lock view takes nothing more, so what the decoder reads after the
  // entry that unlocked it has nothing to be compared with.
  if (unlocked && decoded.size() > received.size()) {
    std::vector<EntryStep> before(decoded.begin(), decoded.begin() + received.size());
    EntryComparison c = compareEntrySteps(received, before, false);
    if (c.agree) {
      const std::size_t after = decoded.size() - received.size();
      c.line += " up to the unlock (the decoder read " + std::to_string(after) +
                (after == 1 ? " entry" : " entries") + " after it)";
    }
    return c;
  }
  auto count = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); };
  const std::string totals = "the lock view received " + count(received.size()) +
                             ", the decoder read " + count(decoded.size());
  for (std::size_t i = 0; i < std::min(received.size(), decoded.size()); ++i) {
    if (received[i] == decoded[i]) continue;
    std::string what;
    if (received[i].kind != decoded[i].kind)
      what = received[i].kind == EntryStep::Clear
                 ? "the lock view received a clear where the decoder read a digit"
                 : "the lock view received a digit where the decoder read a clear";
    else
      what = "the lock view received another digit than the decoder read";
    return {false, "plug-in and decoder differ at entry " + std::to_string(i + 1) + ": " + what +
                       " (" + totals + ")"};
  }
  if (received.size() == decoded.size()) return {true, "plug-in and decoder agree"};
  const std::size_t at = std::min(received.size(), decoded.size()) + 1;
  return {false, "plug-in and decoder differ at entry " + std::to_string(at) + ": " +
                     (received.size() > decoded.size() ? "the lock view received more"
                                                       : "the decoder read more") +
                     " (" + totals + ")"};
}

namespace {

std::vector<EntryStep>& log() {
  static std::vector<EntryStep> steps;
  return steps;
}

IMP previousKeyUp = nullptr;
IMP previousBackspace = nullptr;

// What reaches a lock view that no longer takes keys (unlocked, locked out) is not
// entered: a finger lifting from a dial that moves away with the unlocked screen may
// dial once more, and nothing comes of it.
bool takesKeys(id lockView) {
  return !send<BOOL>(lockView, "isUnlocked"_sel) && !send<BOOL>(lockView, "isLockedOut"_sel);
}

void keyUp(id self, SEL cmd, id numberPad, id key) {
  if (auto* view = objc_cast<UIView>(key);
      view && takesKeys(self) && view->respondsToSelector("stringCharacter"_sel)) {
    NSString* character = send<NSString*>(view, "stringCharacter"_sel);
    if (character && character->str().size() == 1 && character->str()[0] >= '0' &&
        character->str()[0] <= '9')
      appendEntryStep(log(), {EntryStep::Digit, static_cast<unsigned>(character->str()[0] - '0')});
  }
  callIMP<void>(previousKeyUp, self, cmd, numberPad, key);
}

void backspace(id self, SEL cmd, id numberPad) {
  if (takesKeys(self)) appendEntryStep(log(), {EntryStep::Clear, 0});
  callIMP<void>(previousBackspace, self, cmd, numberPad);
}

}  // namespace

bool LockViewReceipts::install(std::string* error) {
  if (previousKeyUp) return true;
  Class cls = objc_getClass("SBUIPasscodeLockViewBase");
  if (!cls) {
    if (error) *error = "the host has no passcode lock view to watch";
    return false;
  }
  MSHookMessageEx(cls, "passcodeLockNumberPad:keyUp:"_sel, imp_implementationWithFunction<&keyUp>(),
                  &previousKeyUp);
  MSHookMessageEx(cls, "passcodeLockNumberPadBackspaceButtonHit:"_sel,
                  imp_implementationWithFunction<&backspace>(), &previousBackspace);
  if (!previousKeyUp || !previousBackspace) {
    if (error) *error = "the passcode lock view takes no keys to watch";
    return false;
  }
  return true;
}

const std::vector<EntryStep>& LockViewReceipts::received() { return log(); }

}  // namespace springboard
