// Random bytes as the lines of a recorded trace. Each line either gives a clear error
// (std::invalid_argument with a message) or is read exactly: its fields are the JSON's
// own values, it has no key beyond the known ones, and it writes back out to a line that
// reads back to the same bits. The samples read are replayed through the decoder, on the
// dial of the trace's header or the lock screen's: it never crashes, and for finite input
// its wheel rotation and travel stay finite. The whole input read as one trace agrees
// with the lines read one by one: it is accepted exactly when every line that is not
// blank is, a header stands only first and no time goes back, and then it holds the
// same samples.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trace/DialTraceDecoder.h"
#include "trace/TraceFormat.h"

namespace {

using koravel::trace::DialGeometry;
using koravel::trace::DialTraceDecoder;
using koravel::trace::TouchPhase;
using koravel::trace::TouchSample;
using koravel::trace::TraceLine;

[[noreturn]] void fail(const char* what, const std::string& line) {
  std::fprintf(stderr, "%s\nline: %s\n", what, line.c_str());
  std::abort();
}

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The value under `key` as the JSON holds it, read without the trace reader.
double field(const nlohmann::json& object, const char* key, const std::string& line) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) fail("a line was read with a field it lacks", line);
  return it->get<double>();
}

void checkSample(const TouchSample& s, const std::string& line) {
  nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object() || j.contains("dial")) fail("a sample was read from a non-sample", line);
  auto phase = j.find("phase");
  if (phase == j.end() || !phase->is_string() ||
      phase->get<std::string>() != koravel::trace::touchPhaseName(s.phase))
    fail("the phase was read wrongly", line);
  if (j.size() != 5) fail("a sample was read from a line with other keys", line);
  if (!sameBits(s.time, field(j, "time", line)) || !sameBits(s.x, field(j, "x", line)) ||
      !sameBits(s.y, field(j, "y", line)) || !sameBits(s.force, field(j, "force", line)))
    fail("a number was read wrongly", line);
  if (s.time < 0 || s.force < 0) fail("a negative time or force was read", line);
  if (s.time > 86400) fail("a time later than a day was read", line);
  if (!std::isfinite(s.time) || !std::isfinite(s.x) || !std::isfinite(s.y) ||
      !std::isfinite(s.force))
    fail("a non-finite number was read", line);

  std::string written = koravel::trace::formatTraceLine(s);
  TraceLine back = koravel::trace::parseTraceLine(written);
  if (!back.sample || back.sample->phase != s.phase || !sameBits(back.sample->time, s.time) ||
      !sameBits(back.sample->x, s.x) || !sameBits(back.sample->y, s.y) ||
      !sameBits(back.sample->force, s.force))
    fail(("the sample does not round-trip: " + written).c_str(), line);
}

void checkHeader(const DialGeometry& g, const std::string& line) {
  nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object() || !j.contains("dial")) fail("a header was read from a non-header", line);
  if (j.size() != 1) fail("a header was read from a line with other keys", line);
  const nlohmann::json& d = j["dial"];
  if (d.size() != 11) fail("a header was read with keys beyond its fields", line);
  const double got[] = {g.centerX,     g.centerY,      g.diameter,     g.innerDiameter,
                        g.needleWidth, g.needleHeight, g.needleAngle,  double(g.items),
                        g.itemWidth,   g.itemHeight,   g.wheelRotation};
  const char* keys[] = {"centerX",     "centerY",      "diameter",     "innerDiameter",
                        "needleWidth", "needleHeight", "needleAngle",  "items",
                        "itemWidth",   "itemHeight",   "wheelRotation"};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    if (!std::isfinite(got[i])) fail("a non-finite header value was read", line);
    if (got[i] != field(d, keys[i], line)) fail("a header value was read wrongly", line);
  }
  std::string written = koravel::trace::formatDialHeader(g);
  TraceLine back = koravel::trace::parseTraceLine(written);
  if (!back.dial) fail(("the header does not read back as one: " + written).c_str(), line);
  const DialGeometry& h = *back.dial;
  if (!sameBits(h.centerX, g.centerX) || !sameBits(h.centerY, g.centerY) ||
      !sameBits(h.diameter, g.diameter) || !sameBits(h.innerDiameter, g.innerDiameter) ||
      !sameBits(h.needleWidth, g.needleWidth) || !sameBits(h.needleHeight, g.needleHeight) ||
      !sameBits(h.needleAngle, g.needleAngle) || h.items != g.items ||
      !sameBits(h.itemWidth, g.itemWidth) || !sameBits(h.itemHeight, g.itemHeight) ||
      !sameBits(h.wheelRotation, g.wheelRotation))
    fail(("the header does not round-trip: " + written).c_str(), line);
}

DialGeometry lockScreenDial() {
  DialGeometry g;
  g.centerX = 187.5;
  g.centerY = 420;
  g.diameter = 280;
  g.innerDiameter = 126;
  g.needleWidth = 38.5;
  g.needleHeight = 19.25;
  g.itemWidth = 40;
  g.itemHeight = 97;
  g.wheelRotation = -std::numbers::pi / 2;
  return g;
}

}  // namespace

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  DialTraceDecoder decoder(lockScreenDial());
  bool haveHeader = false;
  // What reading the whole input as one trace must give, from the lines one by one.
  bool traceGood = true, firstLine = true;
  std::vector<TouchSample> traceSamples;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A trace refuses a line beyond its limit, whatever the line holds.
    if (line.size() > 4096) traceGood = false;
    // A trace skips blank lines; read on their own they are refused.
    const bool isBlank = blank(line);
    TraceLine read;
    try {
      read = koravel::trace::parseTraceLine(line);
    } catch (const std::invalid_argument& e) {
      if (std::strlen(e.what()) == 0) fail("an error without a message", line);
      if (!isBlank) traceGood = false;
      firstLine = firstLine && isBlank;
      continue;
    } catch (const std::exception& e) {
      fail((std::string("not the clear error but: ") + e.what()).c_str(), line);
    }
    if (isBlank) fail("a blank line was read as a header or a sample", line);
    if (read.dial.has_value() == read.sample.has_value())
      fail("a line read as neither or both of a header and a sample", line);
    const bool wasFirst = firstLine;
    firstLine = false;
    if (read.dial) {
      checkHeader(*read.dial, line);
      if (!wasFirst) traceGood = false;
      // The first header sets the dial, as a trace file begins with it.
      if (!haveHeader) decoder = DialTraceDecoder(*read.dial);
      haveHeader = true;
      continue;
    }
    checkSample(*read.sample, line);
    if (!traceSamples.empty() && read.sample->time < traceSamples.back().time) traceGood = false;
    traceSamples.push_back(*read.sample);
    decoder.feed(*read.sample);
    // Everything read is finite, so the wheel and the travel must be too.
    if (!std::isfinite(decoder.wheelRotation()) || !std::isfinite(decoder.travel()))
      fail("the decoder's wheel rotation or travel is not finite", line);
    if (decoder.travel() < 0) fail("the decoder's travel is negative", line);
  }

  std::istringstream in(text);
  std::string error;
  auto trace = koravel::trace::readTrace(in, &error);
  if (trace.has_value() != traceGood)
    fail(trace ? "a bad trace was read whole" : ("a good trace was refused: " + error).c_str(),
         text);
  if (!trace && error.rfind("line ", 0) != 0) fail("a trace error names no line", text);
  if (trace && trace->samples != traceSamples)
    fail("the trace's samples differ from its lines", text);
  return 0;
}
