#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "TraceTestSupport.h"
#include "trace/DialTraceDecoder.h"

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

INSTANTIATE_TEST_SUITE_P(
    Lines, TraceLineErrors,
    ::testing::Values(
        BadLine{"", "not valid JSON"}, BadLine{"{", "not valid JSON"},
        BadLine{R"({"t":0,"phase":"began","x":1,"y":2} x)", "not valid JSON"},
        BadLine{R"({"t":0,"phase":"began","x":1,"y":2,})", "not valid JSON"},
        BadLine{"{\"t\":0,\"phase\":\"be\xffgan\",\"x\":1,\"y\":2}", "not valid JSON"},
        BadLine{R"({"t":0,"phase":"began","x":NaN,"y":2})", "not valid JSON"},
        BadLine{"[1,2]", "not a JSON object"}, BadLine{"42", "not a JSON object"},
        BadLine{R"("began")", "not a JSON object"},
        BadLine{R"({"t":0,"x":1,"y":2})", "missing \"phase\""},
        BadLine{R"({"t":0,"phase":"hover","x":1,"y":2})", "unknown phase \"hover\""},
        BadLine{R"({"t":0,"phase":"Began","x":1,"y":2})", "unknown phase \"Began\""},
        BadLine{R"({"t":0,"phase":3,"x":1,"y":2})", "\"phase\" is not text"},
        BadLine{R"({"t":0,"phase":"began","x":"1","y":2})", "\"x\" is not a number"},
        BadLine{R"({"t":0,"phase":"began","x":null,"y":2})", "\"x\" is not a number"},
        BadLine{R"({"t":0,"phase":"began","x":true,"y":2})", "\"x\" is not a number"},
        BadLine{R"({"t":0,"phase":"began","x":1,"y":[2]})", "\"y\" is not a number"},
        BadLine{R"({"t":0,"phase":"began","x":1e999,"y":2})", "number overflow"},
        BadLine{R"({"t":0,"phase":"began","x":1,"y":-1e999})", "number overflow"},
        BadLine{R"({"t":1e400,"phase":"began","x":1,"y":2})", "number overflow"},
        BadLine{R"({"t":0,"phase":"began","x":1,"y":2,"force":1e999})", "number overflow"},
        BadLine{R"({"t":0,"phase":"began","x":1,"y":2,"force":"hard"})",
                "\"force\" is not a number"},
        BadLine{R"({"t":0,"phase":"began","x":1})", "missing \"y\""},
        BadLine{R"({"phase":"began","x":1,"y":2})", "missing \"t\""},
        BadLine{R"({"t":0,"phase":"began","x":1,"x":5,"y":2})", "stands twice"},
        BadLine{R"({"t":0,"phase":"began","phase":"ended","x":1,"y":2})", "stands twice"},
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
        BadLine{headerWith(R"("items":10)", R"("items":10,"items":11)"), "stands twice"},
        BadLine{headerWith(R"({"dial")", R"({"t":0,"phase":"began","x":1,"y":2,"dial")"),
                "nothing beside \"dial\""}));

TEST(TraceLine, ReadsASampleWithAndWithoutForce) {
  TraceLine line = parseTraceLine(R"({"t":1.5,"phase":"moved","x":-3,"y":4.25,"force":0.5})");
  ASSERT_TRUE(line.sample);
  EXPECT_FALSE(line.dial);
  EXPECT_EQ(line.sample->phase, TouchPhase::Moved);
  EXPECT_EQ(line.sample->time, 1.5);
  EXPECT_EQ(line.sample->x, -3);
  EXPECT_EQ(line.sample->y, 4.25);
  EXPECT_EQ(line.sample->force, 0.5);

  line = parseTraceLine(R"( {"y":2,"x":1,"phase":"cancelled","t":0,"note":"kept out"} )");
  ASSERT_TRUE(line.sample);
  EXPECT_EQ(line.sample->phase, TouchPhase::Cancelled);
  EXPECT_EQ(line.sample->force, 0);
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
  const TouchPhase phases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended,
                               TouchPhase::Cancelled};
  int i = 0;
  for (double v : values) {
    for (TouchPhase phase : phases) {
      TouchSample s{v, phase, -v, v * 0.5, values[i++ % std::size(values)]};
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
  }
}

// JSON cannot hold them: writing "null" would give a trace that cannot be read back.
TEST(TraceLine, RefusesToWriteWhatCannotBeRead) {
  const double bad[] = {std::nan(""), INFINITY, -INFINITY};
  for (double v : bad) {
    EXPECT_THROW(formatTraceLine({v, TouchPhase::Began, 1, 2, 0}), std::invalid_argument);
    EXPECT_THROW(formatTraceLine({0, TouchPhase::Began, v, 2, 0}), std::invalid_argument);
    EXPECT_THROW(formatTraceLine({0, TouchPhase::Began, 1, v, 0}), std::invalid_argument);
    EXPECT_THROW(formatTraceLine({0, TouchPhase::Began, 1, 2, v}), std::invalid_argument);
    DialGeometry g = testing::lockScreenDial();
    g.wheelRotation = v;
    EXPECT_THROW(formatDialHeader(g), std::invalid_argument);
  }
  DialGeometry many = testing::lockScreenDial();
  many.items = 1001;
  EXPECT_THROW(formatDialHeader(many), std::invalid_argument);
}

}  // namespace
}  // namespace koravel::trace
