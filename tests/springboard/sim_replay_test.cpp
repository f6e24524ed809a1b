// What a replay takes from a recording's device line, and how the lock view's entries
// are compared with the decoder's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "springboard/sim/SimReplay.h"
#include "uikit/UIDevice.h"

using namespace springboard;

namespace {

// "25c7": digits and clears, as the tests write them.
std::vector<EntryStep> steps(const std::string& text) {
  // The text must hold nothing but digits and 'c': whatever is not 'c' goes through the digit
  // arithmetic, '7' - '0' giving 7. The result may be shorter than the text, because
  // appendEntryStep folds a clear that follows a clear: "2ccc5c" has six characters and gives four
  // steps.
  std::vector<EntryStep> out;
  for (char c : text)
    appendEntryStep(out, c == 'c' ? EntryStep{EntryStep::Clear, 0}
                                  : EntryStep{EntryStep::Digit, unsigned(c - '0')});
  return out;
}

// The equality alone would also hold if clears were dropped altogether, as both sides go through
// the same helper. The size rules that out: digit, clear, digit, clear make four.
TEST(EntrySteps, ARunOfClearsIsOneClear) {
  EXPECT_EQ(steps("2ccc5c"), steps("2c5c"));
  EXPECT_EQ(steps("2ccc5c").size(), 4u);
  EXPECT_EQ(steps("22").size(), 2u);  // a digit twice is two entries
}

// One row: two sequences in the notation of steps() and the verdict expected for them. The line is
// compared whole, so a change of wording in compareEntrySteps has to be repeated in the rows.
struct Comparison {
  const char* received;
  const char* decoded;
  // True when the last entry received is the one that unlocked, which changes how a longer decoded
  // sequence is judged.
  bool unlocked;
  bool agree;
  const char* line;
};
// GoogleTest finds this through the namespace of its argument, so it has to stay beside
// Comparison. Without it a failed row would be shown as raw bytes.
void PrintTo(const Comparison& c, std::ostream* os) {
  *os << c.received << " / " << c.decoded << (c.unlocked ? " unlocked" : "");
}

class EntryComparisonTest : public ::testing::TestWithParam<Comparison> {};

// The lines name positions and counts only: the digits of these rows (7, 8, 9) never
// stand where a position or count would put the same figure.
TEST_P(EntryComparisonTest, SaysWhereTheyFirstDiffer) {
  const Comparison& c = GetParam();
  // The lock view's sequence comes first and the decoder's second; exchanged, "received more" and
  // "read more" would trade places.
  EntryComparison verdict = compareEntrySteps(steps(c.received), steps(c.decoded), c.unlocked);
  EXPECT_EQ(verdict.agree, c.agree);
  EXPECT_EQ(verdict.line, c.line);
  // This works while positions and counts stay below 7. The longest sequence, 798998, has six
  // entries; one of seven would put a 7 into the line by its count.
  for (char d : {'7', '8', '9'}) EXPECT_EQ(verdict.line.find(d), std::string::npos) << d;
}

// Positions count from 1, so "799" against "79" differs at 3, one past the shorter sequence. With
// unlocked set, decoded entries beyond the number received are set aside: "798998" against "7989"
// leaves 6 - 4 = 2 after the unlock, and "7999c", five steps, is counted as 4 in its line. A
// decoded sequence that ends before the unlock, "79", still differs.
INSTANTIATE_TEST_SUITE_P(
    Rows, EntryComparisonTest,
    ::testing::Values(
        Comparison{"", "", false, true, "plug-in and decoder agree"},
        Comparison{"79c9", "79cc9", false, true, "plug-in and decoder agree"},
        Comparison{"797", "798", false, false,
                   "plug-in and decoder differ at entry 3: the lock view received another "
                   "digit than the decoder read (the lock view received 3 entries, the decoder "
                   "read 3 entries)"},
        Comparison{"7c", "79", false, false,
                   "plug-in and decoder differ at entry 2: the lock view received a clear where "
                   "the decoder read a digit (the lock view received 2 entries, the decoder read "
                   "2 entries)"},
        Comparison{"79", "7c", false, false,
                   "plug-in and decoder differ at entry 2: the lock view received a digit where "
                   "the decoder read a clear (the lock view received 2 entries, the decoder read "
                   "2 entries)"},
        Comparison{"799", "79", false, false,
                   "plug-in and decoder differ at entry 3: the lock view received more (the lock "
                   "view received 3 entries, the decoder read 2 entries)"},
        Comparison{"", "7", false, false,
                   "plug-in and decoder differ at entry 1: the decoder read more (the lock view "
                   "received 0 entries, the decoder read 1 entry)"},
        // Unlocked: what the decoder reads after the entry that unlocked is not compared,
        // but what came before still is.
        Comparison{"7989", "798998", true, true,
                   "plug-in and decoder agree up to the unlock (the decoder read 2 entries after "
                   "it)"},
        Comparison{"7989", "7999c", true, false,
                   "plug-in and decoder differ at entry 3: the lock view received another digit "
                   "than the decoder read (the lock view received 4 entries, the decoder read 4 "
                   "entries)"},
        Comparison{"7989", "79", true, false,
                   "plug-in and decoder differ at entry 3: the lock view received more (the lock "
                   "view received 4 entries, the decoder read 2 entries)"}));

// --- The device a recording was made on ------------------------------------------------

const std::string kDefaultVersion = UIDevice::currentDevice()->systemVersion()->str();

// Goes through the real parser, because adoptRecordedDevice depends on which options were given
// and not just on their values. EXPECT is used since ASSERT cannot leave a function that returns a
// value; value_or then supplies default options, so an empty optional is not read.
SimOptions optionsGiven(const std::vector<std::string>& args) {
  std::string why;
  auto o = parseSimOptions(args, &why);
  EXPECT_TRUE(o) << why;
  return o.value_or(SimOptions{});
}

// Size and scale come from the options, while the version and the use of plug-ins are passed in by
// the caller: the command line here names no version, yet 9.3 is in the result.
TEST(RecordedDevice, IsWhatTheRunUsed) {
  SimOptions o = optionsGiven({"--size", "375x667", "--scale", "2"});
  EXPECT_EQ(deviceSettings(o, "9.3", true),
            (koravel::trace::DeviceSettings{375, 667, 2, "9.3", true}));
}

// A screen of 390x844 at scale 3, the current version and plug-ins in use are what an empty
// command line gives, so no setting differs.
TEST(RecordedDevice, AReplayOnTheSameDeviceSaysNothing) {
  SimOptions o = optionsGiven({});
  std::string error;
  EXPECT_TRUE(adoptRecordedDevice(o, {390, 844, 3, kDefaultVersion, true}, &error).empty());
  EXPECT_TRUE(error.empty());
}

// One row: a command line, a recording's device line and the outcome. Where the command line
// leaves a setting alone, `replayed` repeats `recorded`.
struct Adoption {
  const char* name;
  std::vector<std::string> args;
  koravel::trace::DeviceSettings recorded;
  koravel::trace::DeviceSettings replayed;  // what the options say afterwards
  std::vector<std::string> warnings;        // a part of each, in order
};
void PrintTo(const Adoption& a, std::ostream* os) { *os << a.name; }

class AdoptionTest : public ::testing::TestWithParam<Adoption> {};

TEST_P(AdoptionTest, TakesTheRecordingsUnlessTheCommandLineSaysOtherwise) {
  const Adoption& a = GetParam();
  SimOptions o = optionsGiven(a.args);
  std::string error;
  // Changes the options in place, so the settings compared below must be read from them after this
  // call.
  std::vector<std::string> warnings = adoptRecordedDevice(o, a.recorded, &error);
  EXPECT_TRUE(error.empty()) << error;
  // An empty systemVersion is resolved to the current device's version before comparing, and
  // noPlugins is turned round, because DeviceSettings says whether plug-ins were used.
  EXPECT_EQ(
      deviceSettings(o, o.systemVersion.empty() ? kDefaultVersion : o.systemVersion, !o.noPlugins),
      a.replayed);
  // Stops the test when the counts differ: the loop below runs over the warnings received and uses
  // the same index on the expected ones.
  ASSERT_EQ(warnings.size(), a.warnings.size()) << ::testing::PrintToString(warnings);
  for (std::size_t i = 0; i < warnings.size(); ++i)
    EXPECT_NE(warnings[i].find(a.warnings[i]), std::string::npos) << warnings[i];
}

// A setting that differs gives one warning, size before scale: OtherScreen gets two, ScreenGiven
// one, because its scale is 3 on both sides. The row's name ends the test's name, so it must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, AdoptionTest,
    ::testing::Values(
        Adoption{"OtherScreen",
                 {},
                 {320, 568, 2, kDefaultVersion, true},
                 {320, 568, 2, kDefaultVersion, true},
                 {"recorded on a screen of 320x568 points, not 390x844: replaying with the "
                  "recording's",
                  "recorded at scale 2, not 3: replaying with the recording's"}},
        Adoption{"ScreenGiven",
                 {"--size", "375x667"},
                 {320, 568, 3, kDefaultVersion, true},
                 {375, 667, 3, kDefaultVersion, true},
                 {"recorded on a screen of 320x568 points, replaying with 375x667 as the command "
                  "line says"}},
        Adoption{"OtherSystem",
                 {},
                 {390, 844, 3, "7.1", true},
                 {390, 844, 3, "7.1", true},
                 {"recorded on system 7.1, not " + kDefaultVersion}},
        Adoption{"SystemGiven",
                 {"--system-version", "9.3"},
                 {390, 844, 3, "7.1", true},
                 {390, 844, 3, "9.3", true},
                 {"recorded on system 7.1, replaying with 9.3 as the command line says"}},
        Adoption{"WithoutPlugins",
                 {},
                 {390, 844, 3, kDefaultVersion, false},
                 {390, 844, 3, kDefaultVersion, false},
                 {"recorded without plug-ins, replaying without them too"}},
        Adoption{"PluginsRefused",
                 {"--no-plugins"},
                 {390, 844, 3, kDefaultVersion, true},
                 {390, 844, 3, kDefaultVersion, false},
                 {"recorded with plug-ins, replaying without them as the command line says"}},
        Adoption{"PluginsGiven",
                 {"--plugins", "elsewhere"},
                 {390, 844, 3, kDefaultVersion, false},
                 {390, 844, 3, kDefaultVersion, true},
                 {"recorded without plug-ins, replaying with them as the command line says"}}),
    [](const auto& row) { return std::string(row.param.name); });

// What the recording says is held to the command line's limits, unless the command line
// overrides it.
TEST(RecordedDevice, RefusesWhatCannotBeSimulated) {
  struct Row {
    koravel::trace::DeviceSettings recorded;
    const char* says;
  };
  // Apart from the setting under test, each row holds values of the default device, so the error
  // can come from that setting alone.
  for (const Row& r : {Row{{844, 390, 3, kDefaultVersion, true}, "landscape is not simulated"},
                       Row{{300, 480, 3, kDefaultVersion, true}, "between 320x568"},
                       Row{{390, 844, 9, kDefaultVersion, true}, "scale 9 is not from 0.25 to 4"},
                       Row{{390, 844, 3, "x", true}, "system version is not one like"}}) {
    // Fresh options for each row, since adoptRecordedDevice works on them in place.
    SimOptions o = optionsGiven({});
    std::string error;
    adoptRecordedDevice(o, r.recorded, &error);
    EXPECT_NE(error.find(r.says), std::string::npos) << error;
  }
  // The size equals the default, but it was given, and that is what counts: the recorded 844x390,
  // refused in the loop above, is now overridden and causes no error.
  SimOptions o = optionsGiven({"--size", "390x844"});
  std::string error;
  adoptRecordedDevice(o, {844, 390, 3, kDefaultVersion, true}, &error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(o.width, 390);
}

}  // namespace
