#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TraceTestSupport.h"
#include "trace/TraceFormat.h"

namespace koravel::trace {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

const char* kHeader =
    R"({"dial":{"centerX":187.5,"centerY":420,"diameter":280,"innerDiameter":126,)"
    R"("needleWidth":38.5,"needleHeight":19.25,"needleAngle":1.5707963267948966,)"
    R"("items":10,"itemWidth":40,"itemHeight":97,"wheelRotation":-1.5707963267948966}})";

std::string headerWith(const std::string& from, const std::string& to) {
  std::string h = kHeader;
  auto at = h.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return h.replace(at, from.size(), to);
}

struct BadLine {
  std::string line;
  std::string message;  // a part of what the error says
};
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.line; }

class TraceLineErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(TraceLineErrors, NamesTheProblem) {
  try {
    parseTraceLine(GetParam().line);
    FAIL() << "accepted: " << GetParam().line;
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos)
        << "line: " << GetParam().line << "\nerror: " << e.what();
  }
}

// A sample line with one thing changed, so each case shows one fault.
const char* kSample = R"({"time":0,"phase":"began","x":1,"y":2,"force":0})";
std::string sampleWith(const std::string& from, const std::string& to) {
  std::string s = kSample;
  auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    NotJson, TraceLineErrors,
    ::testing::Values(BadLine{"", "not valid JSON"}, BadLine{"{", "not valid JSON"},
                      BadLine{sampleWith("}", "} x"), "not valid JSON"},
                      BadLine{sampleWith("}", ",}"), "not valid JSON"},
                      BadLine{sampleWith("began", "be\xffgan"), "not valid JSON"},
                      BadLine{sampleWith("\"x\":1", "\"x\":NaN"), "not valid JSON"},
                      BadLine{sampleWith("\"x\":1", "\"x\":+1"), "not valid JSON"},
                      BadLine{sampleWith("\"x\":1", "\"x\":0x1"), "not valid JSON"},
                      BadLine{"[1,2]", "not a JSON object"}, BadLine{"[1, 2]", "not a JSON object"},
                      BadLine{"42", "not a JSON object"},
                      BadLine{R"("began")", "not a JSON object"}));

INSTANTIATE_TEST_SUITE_P(
    Samples, TraceLineErrors,
    ::testing::Values(
        BadLine{"{}", "missing \"phase\""},
        BadLine{sampleWith("\"phase\":\"began\",", ""), "missing \"phase\""},
        BadLine{sampleWith("\"time\":0,", ""), "missing \"time\""},
        BadLine{sampleWith(",\"y\":2", ""), "missing \"y\""},
        BadLine{sampleWith(",\"force\":0", ""), "missing \"force\""},
        BadLine{sampleWith("began", "hover"), "unknown phase \"hover\""},
        BadLine{sampleWith("began", "Began"), "unknown phase \"Began\""},
        BadLine{sampleWith("began", "push"),
                "unknown phase \"push\" (began, moved, stationary, ended, cancelled)"},
        BadLine{sampleWith("\"began\"", "3"), "\"phase\" is not text"},
        BadLine{sampleWith("\"x\":1", "\"x\":\"1\""), "\"x\" is not a number"},
        BadLine{sampleWith("\"x\":1", "\"x\":null"), "\"x\" is not a number"},
        BadLine{sampleWith("\"x\":1", "\"x\":true"), "\"x\" is not a number"},
        BadLine{sampleWith("\"x\":1", "\"x\":{\"x\":1}"), "\"x\" is not a number"},
        BadLine{sampleWith("\"y\":2", "\"y\":[2]"), "\"y\" is not a number"},
        BadLine{sampleWith("\"time\":0", "\"time\":\"0\""), "\"time\" is not a number"},
        BadLine{sampleWith("\"force\":0", "\"force\":\"hard\""), "\"force\" is not a number"},
        BadLine{sampleWith("\"x\":1", "\"x\":1e999"), "number overflow"},
        BadLine{sampleWith("\"y\":2", "\"y\":-1e999"), "number overflow"},
        BadLine{sampleWith("\"time\":0", "\"time\":1e400"), "number overflow"},
        BadLine{sampleWith("\"force\":0", "\"force\":1e999"), "number overflow"},
        BadLine{sampleWith("\"time\":0", "\"time\":-1"), "the time is negative"},
        BadLine{sampleWith("\"time\":0", "\"time\":86400.001"), "later than a day (86400 s)"},
        BadLine{sampleWith("\"time\":0", "\"time\":1e300"), "later than a day"},
        BadLine{sampleWith("\"time\":0", "\"time\":-5e-324"), "the time is negative"},
        BadLine{sampleWith("\"force\":0", "\"force\":-0.5"), "the force is negative"},
        BadLine{sampleWith("\"x\":1", "\"x\":1,\"x\":5"), "\"x\" stands twice"},
        BadLine{sampleWith("\"time\":0", "\"time\":0,\"time\":1"), "\"time\" stands twice"},
        BadLine{sampleWith("\"phase\":\"began\"", "\"phase\":\"began\",\"phase\":\"ended\""),
                "\"phase\" stands twice"},
        BadLine{sampleWith("}", ",\"z\":3}"), "unknown key \"z\""},
        BadLine{sampleWith("}", ",\"note\":\"kept out\"}"), "unknown key \"note\""},
        // The key this format had before: time is "time".
        BadLine{sampleWith("\"time\"", "\"t\""), "unknown key \"t\""}));

INSTANTIATE_TEST_SUITE_P(
    Headers, TraceLineErrors,
    ::testing::Values(
        BadLine{R"({"dial":5})", "\"dial\" is not an object"},
        BadLine{R"({"dial":{"centerX":1}})", "missing \"centerY\""},
        BadLine{headerWith(R"("diameter":280,)", ""), "missing \"diameter\""},
        BadLine{headerWith(R"("innerDiameter":126)", R"("innerDiameter":"126")"),
                "\"innerDiameter\" is not a number"},
        BadLine{headerWith(R"("needleAngle":1.5707963267948966)", R"("needleAngle":1e500)"),
                "number overflow"},
        BadLine{headerWith(R"("items":10)", R"("items":2.5)"), "\"items\" is not a whole number"},
        BadLine{headerWith(R"("items":10)", R"("items":-1)"), "\"items\" is not a whole number"},
        BadLine{headerWith(R"("items":10)", R"("items":1001)"), "\"items\" is not a whole number"},
        BadLine{headerWith(R"("items":10)", R"("items":10,"items":11)"), "\"items\" stands twice"},
        BadLine{headerWith(R"("diameter":280)", R"("diameter":0)"),
                "no dial can have: the diameter is not above 0"},
        BadLine{headerWith(R"("diameter":280)", R"("diameter":-280)"),
                "the diameter is not above 0"},
        BadLine{headerWith(R"("innerDiameter":126)", R"("innerDiameter":280)"),
                "the inner diameter is not below the diameter"},
        BadLine{headerWith(R"("innerDiameter":126)", R"("innerDiameter":-1)"),
                "the inner diameter is negative"},
        BadLine{headerWith(R"("items":10)", R"("items":0)"), "the dial has no items"},
        BadLine{headerWith(R"("needleWidth":38.5)", R"("needleWidth":-38.5)"),
                "the needle's size is negative"},
        BadLine{headerWith(R"("itemHeight":97)", R"("itemHeight":-97)"),
                "the items' size is negative"},
        BadLine{headerWith(R"("items":10)", R"("items":10,"size":3)"),
                "unknown key \"size\" in \"dial\""},
        BadLine{headerWith(R"({"dial")", R"({"time":0,"phase":"began","x":1,"y":2,"dial")"),
                "nothing beside \"dial\""},
        BadLine{headerWith(R"("items":10)", R"("items":10,"tolerances":3)"),
                "\"tolerances\" is not an object"},
        BadLine{headerWith(R"("items":10)", R"("items":10,"tolerances":{"restSpeed":1})"),
                "missing \"reversalHysteresis\""},
        BadLine{headerWith(R"("items":10)",
                           R"("items":10,"tolerances":{"reversalHysteresis":-0.1,)"
                           R"("filterMinCutoff":1,"filterBeta":1,"filterDerivativeCutoff":1,)"
                           R"("restSpeed":1})"),
                "\"reversalHysteresis\" is negative"},
        BadLine{headerWith(R"("items":10)", R"("items":10,"tolerances":{"slack":1})"),
                "unknown key \"slack\" in \"tolerances\""}));

const char* kDevice =
    R"({"device":{"width":320,"height":568,"scale":2,"systemVersion":"9.3","plugins":true}})";

std::string deviceWith(const std::string& from, const std::string& to) {
  std::string h = kDevice;
  auto at = h.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return h.replace(at, from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceHeaders, TraceLineErrors,
    ::testing::Values(BadLine{R"({"device":[]})", "\"device\" is not an object"},
                      BadLine{deviceWith(R"("scale":2,)", ""), "missing \"scale\""},
                      BadLine{deviceWith(R"("width":320)", R"("width":0)"), "not all above 0"},
                      BadLine{deviceWith(R"("height":568)", R"("height":-568)"), "not all above 0"},
                      BadLine{deviceWith(R"("systemVersion":"9.3")", R"("systemVersion":9.3)"),
                              "\"systemVersion\" is not text"},
                      BadLine{deviceWith(R"(,"plugins":true)", ""), "missing \"plugins\""},
                      BadLine{deviceWith(R"("plugins":true)", R"("plugins":1)"),
                              "\"plugins\" is not true or false"},
                      BadLine{
                          deviceWith(R"("plugins":true)", R"("plugins":true,"passcode":"1234")"),
                          "unknown key \"passcode\" in \"device\""},
                      BadLine{deviceWith(R"({"device")", R"({"note":1,"device")"),
                              "nothing beside \"dial\" and \"device\""}));

TEST(TraceLine, ReadsEveryPhaseWithTheKeysInAnyOrder) {
  const std::pair<const char*, TouchPhase> phases[] = {{"began", TouchPhase::Began},
                                                       {"moved", TouchPhase::Moved},
                                                       {"stationary", TouchPhase::Stationary},
                                                       {"ended", TouchPhase::Ended},
                                                       {"cancelled", TouchPhase::Cancelled}};
  for (const auto& [name, phase] : phases) {
    std::string text = std::string(R"( {"y": 4.25, "force": 0.5, "x": -3, "phase": ")") + name +
                       R"(", "time": 1.5}	)";
    TraceLine line = parseTraceLine(text);
    ASSERT_TRUE(line.sample) << text;
    EXPECT_FALSE(line.dial);
    EXPECT_EQ(*line.sample, (TouchSample{1.5, phase, -3, 4.25, 0.5})) << text;
  }
}

TEST(TraceLine, ReadsTheDialHeader) {
  TraceLine line = parseTraceLine(kHeader);
  ASSERT_TRUE(line.dial);
  EXPECT_FALSE(line.sample);
  const DialGeometry& g = *line.dial;
  EXPECT_EQ(g.centerX, 187.5);
  EXPECT_EQ(g.centerY, 420);
  EXPECT_EQ(g.diameter, 280);
  EXPECT_EQ(g.innerDiameter, 126);
  EXPECT_EQ(g.needleWidth, 38.5);
  EXPECT_EQ(g.needleHeight, 19.25);
  EXPECT_EQ(g.needleAngle, testing::kPi / 2);
  EXPECT_EQ(g.items, 10u);
  EXPECT_EQ(g.itemWidth, 40);
  EXPECT_EQ(g.itemHeight, 97);
  EXPECT_EQ(g.wheelRotation, -testing::kPi / 2);
}

// Written lines read back bit for bit, awkward doubles included.
TEST(TraceLine, SamplesRoundTrip) {
  const double values[] = {0.0,
                           -0.0,
                           0.1,
                           1.0 / 3,
                           -123456.789,
                           1e-310,  // subnormal
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::min(),
                           9007199254740993.0,
                           187.50000000000003};
  const TouchPhase phases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary,
                               TouchPhase::Ended, TouchPhase::Cancelled};
  // Times and forces are never negative; -0.0 is not below zero and keeps its sign.
  // Times lie within a day: the largest values go to the other fields.
  auto notNegative = [](double v) { return v < 0 ? -v : v; };
  auto time = [&](double v) { return notNegative(v) > 86400 ? 86400 : notNegative(v); };
  int i = 0;
  for (double v : values) {
    for (TouchPhase phase : phases) {
      TouchSample s{time(v), phase, -v, v * 0.5, notNegative(values[i++ % std::size(values)])};
      std::string text = formatTraceLine(s);
      EXPECT_EQ(text.find('\n'), std::string::npos);
      TraceLine back = parseTraceLine(text);
      ASSERT_TRUE(back.sample) << text;
      EXPECT_EQ(back.sample->phase, phase) << text;
      EXPECT_EQ(bits(back.sample->time), bits(s.time)) << text;
      EXPECT_EQ(bits(back.sample->x), bits(s.x)) << text;
      EXPECT_EQ(bits(back.sample->y), bits(s.y)) << text;
      EXPECT_EQ(bits(back.sample->force), bits(s.force)) << text;
    }
  }
}

TEST(TraceLine, HeadersRoundTrip) {
  for (DialGeometry g : {testing::lockScreenDial(), testing::largeDial()}) {
    g.needleAngle = 0.1 + g.diameter * 1e-17;
    g.wheelRotation = -0.0;
    TraceLine back = parseTraceLine(formatDialHeader(g));
    ASSERT_TRUE(back.dial);
    const DialGeometry& h = *back.dial;
    EXPECT_EQ(bits(h.centerX), bits(g.centerX));
    EXPECT_EQ(bits(h.centerY), bits(g.centerY));
    EXPECT_EQ(bits(h.diameter), bits(g.diameter));
    EXPECT_EQ(bits(h.innerDiameter), bits(g.innerDiameter));
    EXPECT_EQ(bits(h.needleWidth), bits(g.needleWidth));
    EXPECT_EQ(bits(h.needleHeight), bits(g.needleHeight));
    EXPECT_EQ(bits(h.needleAngle), bits(g.needleAngle));
    EXPECT_EQ(h.items, g.items);
    EXPECT_EQ(bits(h.itemWidth), bits(g.itemWidth));
    EXPECT_EQ(bits(h.itemHeight), bits(g.itemHeight));
    EXPECT_EQ(bits(h.wheelRotation), bits(g.wheelRotation));
    EXPECT_EQ(h.tolerances, DialTolerances{});
  }
  // Tolerances stand in the header only when the dial has some, and come back whole.
  DialGeometry g = testing::lockScreenDial();
  EXPECT_EQ(formatDialHeader(g).find("tolerances"), std::string::npos);
  g.tolerances = {0.025, 1.5, 0.5, 4, 0.1 + 1e-17};
  TraceLine back = parseTraceLine(formatDialHeader(g));
  ASSERT_TRUE(back.dial);
  EXPECT_EQ(back.dial->tolerances, g.tolerances);
  g.tolerances.filterBeta = -1;
  EXPECT_THROW(formatDialHeader(g), std::invalid_argument);
}

TEST(TraceLine, DeviceHeadersRoundTripWithOrWithoutTheDial) {
  const DeviceSettings device{320, 568, 2, "10.3.1", true};
  const DeviceSettings keypad{390, 844, 3, "9.3", false};
  const DialGeometry dial = testing::lockScreenDial();
  struct Row {
    std::optional<DeviceSettings> device;
    std::optional<DialGeometry> dial;
  };
  for (const Row& row : {Row{device, dial}, Row{keypad, std::nullopt}, Row{std::nullopt, dial}}) {
    const std::string line = formatHeader(row.device, row.dial);
    TraceLine back = parseTraceLine(line);
    EXPECT_FALSE(back.sample) << line;
    EXPECT_EQ(back.device, row.device) << line;
    EXPECT_EQ(back.dial, row.dial) << line;
  }
  EXPECT_THROW(formatHeader(std::nullopt, std::nullopt), std::invalid_argument);
  EXPECT_THROW(formatHeader(DeviceSettings{0, 568, 2, "9.3", true}, dial), std::invalid_argument);
  // The version is written as JSON text, so a quote in it cannot break the line.
  const DeviceSettings odd{320, 568, 2, "9.3\"}", false};
  EXPECT_EQ(parseTraceLine(formatHeader(odd, std::nullopt)).device, odd);
}

// JSON cannot hold the non-finite ones ("null" would not read back), and the reader
// refuses a negative time or force: writing any of them would give a trace that fails.
TEST(TraceLine, RefusesToWriteWhatCannotBeRead) {
  const double bad[] = {std::nan(""), INFINITY, -INFINITY};
  for (double v : bad) {
    EXPECT_THROW(formatTraceLine({v, TouchPhase::Began, 1, 2, 0}), std::invalid_argument);
    EXPECT_THROW(formatTraceLine({0, TouchPhase::Began, v, 2, 0}), std::invalid_argument);
    EXPECT_THROW(formatTraceLine({0, TouchPhase::Began, 1, v, 0}), std::invalid_argument);
    EXPECT_THROW(formatTraceLine({0, TouchPhase::Began, 1, 2, v}), std::invalid_argument);
    EXPECT_THROW(formatTraceLine({-1, TouchPhase::Began, 1, 2, 0}), std::invalid_argument);
    EXPECT_THROW(formatTraceLine({0, TouchPhase::Began, 1, 2, -1}), std::invalid_argument);
    DialGeometry g = testing::lockScreenDial();
    g.wheelRotation = v;
    EXPECT_THROW(formatDialHeader(g), std::invalid_argument);
  }
  DialGeometry many = testing::lockScreenDial();
  many.items = 1001;
  EXPECT_THROW(formatDialHeader(many), std::invalid_argument);
  DialGeometry none = testing::lockScreenDial();
  none.items = 0;
  EXPECT_THROW(formatDialHeader(none), std::invalid_argument);
  EXPECT_THROW(formatTraceLine({86400.5, TouchPhase::Began, 1, 2, 0}), std::invalid_argument);
  EXPECT_THROW(formatTraceLine({0, static_cast<TouchPhase>(5), 1, 2, 0}), std::invalid_argument);
}

// --- Whole traces ----------------------------------------------------------------------

TEST(Trace, ReadsTheHeaderAndTheSamplesInOrder) {
  DialGeometry g = testing::lockScreenDial();
  const std::vector<TouchSample> samples = {{0, TouchPhase::Began, 10.5, 20.25, 0},
                                            {0.1, TouchPhase::Moved, 11, 22, 0.5},
                                            {0.1, TouchPhase::Stationary, 11, 22, 0.5},
                                            {0.3, TouchPhase::Ended, 12, 23, 0},
                                            {0.5, TouchPhase::Cancelled, 1, 2, 0}};
  // Blank lines may stand anywhere, the header after them; lines may end in CR LF.
  std::string text = "\n  \n" + formatDialHeader(g) + "\r\n";
  for (const TouchSample& s : samples) text += formatTraceLine(s) + "\n\t\n";
  std::istringstream in(text);
  std::string error;
  auto trace = readTrace(in, &error);
  ASSERT_TRUE(trace) << error;
  ASSERT_TRUE(trace->dial);
  EXPECT_EQ(*trace->dial, g);
  EXPECT_EQ(trace->samples, samples);

  const DeviceSettings device{375, 667, 2, "9.3", true};
  std::istringstream withDevice(formatHeader(device, g) + "\n" + formatTraceLine(samples[0]));
  trace = readTrace(withDevice, &error);
  ASSERT_TRUE(trace) << error;
  EXPECT_EQ(trace->device, device);
  EXPECT_EQ(trace->dial, g);
  EXPECT_EQ(trace->samples.size(), 1u);

  std::istringstream headless(formatTraceLine(samples[0]));
  trace = readTrace(headless, &error);
  ASSERT_TRUE(trace) << error;
  EXPECT_FALSE(trace->dial);
  EXPECT_EQ(trace->samples.size(), 1u);

  std::istringstream empty("");
  trace = readTrace(empty, &error);
  ASSERT_TRUE(trace) << error;
  EXPECT_FALSE(trace->dial);
  EXPECT_TRUE(trace->samples.empty());
}

TEST(Trace, NamesTheFirstBadLine) {
  const std::string header = kHeader;
  const std::string began = R"({"time": 0.5, "phase": "began", "x": 1, "y": 2, "force": 0})";
  const std::string moved = R"({"time": 0.75, "phase": "moved", "x": 1, "y": 2, "force": 0})";
  const std::string early = R"({"time": 0.25, "phase": "moved", "x": 1, "y": 2, "force": 0})";
  struct Case {
    std::string text;
    std::string error;  // all of it
  } cases[] = {
      {began + "\n\n{\"time\": 1, \"phase\": \"push\", \"x\": 1, \"y\": 2, \"force\": 0}\n" + moved,
       "line 3: unknown phase \"push\" (began, moved, stationary, ended, cancelled)"},
      {"{\n" + began,
       "line 1: not valid JSON at column 2: syntax error while parsing object key - unexpected "
       "end of input; expected string literal"},
      {began + "\n" + early, "line 2: the time goes back, from 0.5 to 0.25"},
      {header + "\n" + began + "\n" + moved + "\n" + early,
       "line 4: the time goes back, from 0.75 to 0.25"},
      {began + "\n" + header, "line 2: a dial header stands only on the first line"},
      {header + "\n\n" + header + "\n" + began,
       "line 3: a dial header stands only on the first line"},
      {header + "\n" + R"({"t": 0.5, "phase": "began", "x": 1, "y": 2, "force": 0})",
       "line 2: unknown key \"t\" (a sample has \"time\", \"phase\", \"x\", \"y\", \"force\")"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    std::string error;
    EXPECT_FALSE(readTrace(in, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// What a hostile file puts in a line comes back in the error cut short, and a line
// beyond the limit is refused without being read to its end.
TEST(Trace, LongLinesAreRefusedAndLongTextIsCut) {
  const std::string longWord(100'000, 'w');
  struct Case {
    std::string text;
    std::string error;  // all of it
  } cases[] = {
      {"\n" + std::string(4097, ' ') + "\n", "line 2: longer than 4096 bytes"},
      {R"({"time": 0, "phase": ")" + longWord + R"(", "x": 1, "y": 2, "force": 0})",
       "line 1: longer than 4096 bytes"},
      {R"({"time": 0, "phase": ")" + std::string(4000, 'p') + R"(", "x": 1, "y": 2, "force": 0})",
       "line 1: unknown phase \"" + std::string(39, 'p') +
           "…\" (began, moved, stationary, "
           "ended, cancelled)"},
      {R"({"time": 0, "phase": "began", ")" + std::string(4000, 'k') + R"(": 1})",
       "line 1: unknown key \"" + std::string(39, 'k') +
           "…\" (a sample has \"time\", "
           "\"phase\", \"x\", \"y\", \"force\")"},
      {R"({"time": )" + std::string(4000, '7') + "}",
       "line 1: not valid JSON: number overflow parsing '" + std::string(40, '7') + "…'"},
      {R"({"time": ")" + std::string(4000, 's') + "\x01\"}",
       "line 1: not valid JSON at column 4011: syntax error while parsing value - invalid "
       "string: control character U+0001 (SOH) must be escaped to \\u0001; last read: '\"" +
           std::string(39, 's') + "…'"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    std::string error;
    EXPECT_FALSE(readTrace(in, &error)) << c.text.substr(0, 80);
    EXPECT_EQ(error, c.error);
  }
  // Exactly the limit is still a line.
  std::string padded = formatTraceLine({0, TouchPhase::Began, 1, 2, 0});
  padded += std::string(4096 - padded.size(), ' ');
  std::istringstream in(padded + "\n" + padded);
  std::string error;
  auto trace = readTrace(in, &error);
  ASSERT_TRUE(trace) << error;
  EXPECT_EQ(trace->samples.size(), 2u);
}

TEST(Trace, TheReaderGivesOneSampleAtATimeAndKnowsTheHeaderAfterTheFirst) {
  const DialGeometry g = testing::lockScreenDial();
  std::istringstream in("\n" + formatDialHeader(g) + "\n" +
                        formatTraceLine({0.5, TouchPhase::Began, 1, 2, 0}) + "\n" +
                        formatTraceLine({0.25, TouchPhase::Ended, 1, 2, 0}) + "\n");
  TraceReader reader(in);
  TouchSample s;
  ASSERT_TRUE(reader.next(s));
  EXPECT_EQ(s, (TouchSample{0.5, TouchPhase::Began, 1, 2, 0}));
  ASSERT_TRUE(reader.dial());
  EXPECT_EQ(*reader.dial(), g);
  EXPECT_FALSE(reader.next(s));
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.error(), "line 4: the time goes back, from 0.5 to 0.25");
  EXPECT_FALSE(reader.next(s)) << "a failed reader stays failed";
}

}  // namespace
}  // namespace koravel::trace
