#include "trace/TraceFormat.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <istream>
#include <optional>
#include <set>
#include <stdexcept>
#include <streambuf>

#include <nlohmann/json.hpp>

namespace koravel::trace {

namespace {
using nlohmann::json;

constexpr unsigned kMostItems = 1000;
// No recorded run lasts longer; a later time is a corrupt or hostile file, and replaying
// it would walk the clock that far.
constexpr double kLatestTime = 24 * 60 * 60;
// A sample line is well under a hundred bytes, a header a few hundred.
constexpr std::size_t kLongestLine = 4096;
// Text from the file that an error repeats is cut to this many bytes.
constexpr std::size_t kLongestEcho = 40;
const char* const kPhaseNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
const char* const kSampleKeys[] = {"time", "phase", "x", "y", "force"};
const char* const kDeviceKeys[] = {"width", "height", "scale", "systemVersion", "plugins"};
const char* const kDialKeys[] = {"centerX",     "centerY",      "diameter",      "innerDiameter",
                                 "needleWidth", "needleHeight", "needleAngle",   "items",
                                 "itemWidth",   "itemHeight",   "wheelRotation", "tolerances"};
const char* const kToleranceKeys[] = {"reversalHysteresis", "filterMinCutoff", "filterBeta",
                                      "filterDerivativeCutoff", "restSpeed"};

// Text from the file as an error repeats it: cut, so that a hostile line does not fill
// the message, and cut on a character boundary.
std::string cut(const std::string& text) {
  if (text.size() <= kLongestEcho) return text;
  // text[end] is the first byte to be dropped. In UTF-8 a byte of the form 10xxxxxx continues a
  // character, so the cut moves back to where that character starts. With 39 ASCII letters and
  // then a two-byte letter at bytes 39 and 40, end goes from 40 to 39 and the letter is left out
  // whole.
  std::size_t end = kLongestEcho;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

std::string jsonText(const std::string& text) {
  // With the replace handler, bytes that are not valid UTF-8 become a replacement character; the
  // default would throw the library's own exception, which is not a std::invalid_argument.
  // Everything beyond ASCII is escaped, so the result is plain ASCII.
  std::string shown = json(text).dump(-1, ' ', true, json::error_handler_t::replace);
  // The 2 stands for the quotes: 40 plain characters dump to 42 bytes and stay whole. 41 give 43
  // bytes, of which the opening quote and 39 characters are kept, followed by the ellipsis and a
  // new closing quote.
  if (shown.size() <= kLongestEcho + 2) return shown;
  return cut(shown.substr(0, shown.size() - 1)) + "\"";
}

// Being noreturn, it lets callers use an iterator right after its check and lets phaseNamed end
// without a return. TraceReader::next catches this exception type, so another type would escape
// it.
[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

double number(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) refuse(std::string("missing \"") + key + "\"");
  // Whole numbers pass and are converted, so 390 and 390.0 read alike; true and "390" are refused.
  if (!it->is_number()) refuse(std::string("\"") + key + "\" is not a number");
  double v = it->get<double>();
  if (!std::isfinite(v)) refuse(std::string("\"") + key + "\" is not finite");
  return v;
}

// Finds only keys too many. Keys too few are found by the lookups that follow, and the two
// together make the set of keys exact.
template <std::size_t N>
void onlyKnownKeys(const json& object, const char* const (&known)[N], const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (const char* k : known) found = found || key == k;
    if (!found) refuse("unknown key " + jsonText(key) + where);
  }
}

TouchPhase phaseNamed(const std::string& name) {
  for (int p = 0; p < 5; ++p)
    if (name == kPhaseNames[p]) return static_cast<TouchPhase>(p);
  refuse("unknown phase " + jsonText(name) + " (began, moved, stationary, ended, cancelled)");
}

// A number as JSON writes it, in the shortest form that reads back to the same double
// ("-0.0" keeps its sign). Refuses what JSON cannot hold, as "null" would not read back.
std::string written(double v, const char* key) {
  if (!std::isfinite(v)) refuse(std::string("cannot write \"") + key + "\": it is not finite");
  return json(v).dump();
}

// -0.0 is not below 0 and passes, as it does when read. NaN passes this test as well and is
// refused by written.
std::string writtenNotNegative(double v, const char* key) {
  if (v < 0) refuse(std::string("cannot write \"") + key + "\": it is negative");
  return written(v, key);
}

// Exactly 86400 may be written. NaN slips past both comparisons to the finite check in written,
// while positive infinity is refused here as too late.
std::string writtenTime(double v) {
  if (v > kLatestTime) refuse("cannot write \"time\": it is later than a day (86400 s)");
  return writtenNotNegative(v, "time");
}

}  // namespace

// Gives the first fault found, as a phrase that callers put after their own words. A NaN diameter
// or inner diameter fails the negated tests, but a NaN in the needle's or items' size passes, so
// callers must check for finite values themselves.
std::optional<std::string> dialGeometryFault(const DialGeometry& g) {
  if (!(g.diameter > 0)) return "the diameter is not above 0";
  if (g.innerDiameter < 0) return "the inner diameter is negative";
  if (!(g.innerDiameter < g.diameter)) return "the inner diameter is not below the diameter";
  if (g.items == 0) return "the dial has no items";
  if (g.needleWidth < 0 || g.needleHeight < 0) return "the needle's size is negative";
  if (g.itemWidth < 0 || g.itemHeight < 0) return "the items' size is negative";
  return std::nullopt;
}

namespace {

// Parses, with the library's errors in our words, and refuses a key that stands twice in
// one object (the library would keep one of the two silently).
json parseObject(const std::string& line) {
  // One set of keys for each object still open, the innermost last. A name may therefore stand in
  // two different objects, but not twice in the same one.
  std::vector<std::set<std::string>> keys;
  std::optional<std::string> twice;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case json::parse_event_t::key:
        if (!keys.empty() && parsed.is_string() && !twice) {
          // insert answers false in second when the name is already there. Only the first repeated
          // name is kept for the message.
          if (!keys.back().insert(parsed.get<std::string>()).second)
            twice = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    // Answering false would make the library drop the value just parsed.
    return true;
  };
  json j;
  try {
    j = json::parse(line, watch);
  } catch (const json::exception& e) {
    // The library's words without its numbering, and with the column alone, as the
    // line is the caller's to name: "at column 12: syntax error …", ": number overflow …".
    std::string why = e.what();
    if (auto at = why.find("] "); at != std::string::npos) why.erase(0, at + 2);
    // The library repeats the token it stopped at, in quotes, which can be most of the
    // line.
    if (auto start = why.find('\''), end = why.rfind('\'');
        start != std::string::npos && end > start)
      why =
          why.substr(0, start + 1) + cut(why.substr(start + 1, end - start - 1)) + why.substr(end);
    std::string where;
    if (why.rfind("parse error at line ", 0) == 0) {
      auto column = why.find("column ");
      auto colon = why.find(": ");
      if (column != std::string::npos && colon != std::string::npos && column < colon) {
        where = " at " + why.substr(column, colon - column);
        why.erase(0, colon + 2);
      }
    }
    refuse("not valid JSON" + where + ": " + why);
  }
  // Looked at only after the whole line has parsed, so a syntax error is reported before a
  // repeated key.
  if (twice) refuse(jsonText(*twice) + " stands twice in one object");
  if (!j.is_object()) refuse("not a JSON object");
  return j;
}

DialGeometry dialFrom(const json& dial) {
  if (!dial.is_object()) refuse("\"dial\" is not an object");
  onlyKnownKeys(dial, kDialKeys, " in \"dial\"");
  DialGeometry g;
  g.centerX = number(dial, "centerX");
  g.centerY = number(dial, "centerY");
  g.diameter = number(dial, "diameter");
  g.innerDiameter = number(dial, "innerDiameter");
  g.needleWidth = number(dial, "needleWidth");
  g.needleHeight = number(dial, "needleHeight");
  g.needleAngle = number(dial, "needleAngle");
  double items = number(dial, "items");
  if (items < 0 || items > kMostItems || items != std::floor(items))
    refuse("\"items\" is not a whole number from 0 to 1000");
  g.items = static_cast<unsigned>(items);
  g.itemWidth = number(dial, "itemWidth");
  g.itemHeight = number(dial, "itemHeight");
  g.wheelRotation = number(dial, "wheelRotation");
  if (auto t = dial.find("tolerances"); t != dial.end()) {
    if (!t->is_object()) refuse("\"tolerances\" is not an object");
    onlyKnownKeys(*t, kToleranceKeys, " in \"tolerances\"");
    DialTolerances& o = g.tolerances;
    double* fields[] = {&o.reversalHysteresis, &o.filterMinCutoff, &o.filterBeta,
                        &o.filterDerivativeCutoff, &o.restSpeed};
    for (std::size_t i = 0; i < std::size(kToleranceKeys); ++i) {
      *fields[i] = number(*t, kToleranceKeys[i]);
      if (*fields[i] < 0) refuse(std::string("\"") + kToleranceKeys[i] + "\" is negative");
    }
  }
  if (auto fault = dialGeometryFault(g)) refuse("a dial header no dial can have: " + *fault);
  return g;
}

TouchSample sampleFrom(const json& j) {
  onlyKnownKeys(j, kSampleKeys, " (a sample has \"time\", \"phase\", \"x\", \"y\", \"force\")");
  auto phase = j.find("phase");
  if (phase == j.end()) refuse("missing \"phase\"");
  if (!phase->is_string()) refuse("\"phase\" is not text");
  TouchSample s;
  s.phase = phaseNamed(phase->get<std::string>());
  s.time = number(j, "time");
  s.x = number(j, "x");
  s.y = number(j, "y");
  s.force = number(j, "force");
  // number has already refused anything not finite, so plain comparisons are enough here.
  if (s.time < 0) refuse("the time is negative");
  if (s.time > kLatestTime) refuse("the time is later than a day (86400 s)");
  if (s.force < 0) refuse("the force is negative");
  return s;
}

DeviceSettings deviceFrom(const json& device) {
  if (!device.is_object()) refuse("\"device\" is not an object");
  onlyKnownKeys(device, kDeviceKeys, " in \"device\"");
  DeviceSettings d;
  d.width = number(device, "width");
  d.height = number(device, "height");
  d.scale = number(device, "scale");
  if (!(d.width > 0) || !(d.height > 0) || !(d.scale > 0))
    refuse("the device's \"width\", \"height\" and \"scale\" are not all above 0");
  auto version = device.find("systemVersion");
  if (version == device.end()) refuse("missing \"systemVersion\"");
  if (!version->is_string()) refuse("\"systemVersion\" is not text");
  d.systemVersion = version->get<std::string>();
  auto plugins = device.find("plugins");
  if (plugins == device.end()) refuse("missing \"plugins\"");
  if (!plugins->is_boolean()) refuse("\"plugins\" is not true or false");
  d.plugins = plugins->get<bool>();
  return d;
}

// A header: "dial", "device" or both, and nothing beside them.
void headerFrom(const json& top, TraceLine& out) {
  for (const auto& [key, value] : top.items())
    if (key != "dial" && key != "device")
      refuse("a header carries nothing beside \"dial\" and \"device\"");
  if (top.contains("dial")) out.dial = dialFrom(top.at("dial"));
  if (top.contains("device")) out.device = deviceFrom(top.at("device"));
}

// An empty line counts as blank, and so does one with only a carriage return, which readLine
// leaves in place when lines end in CRLF.
bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }
}  // namespace

const char* touchPhaseName(TouchPhase phase) {
  auto p = static_cast<unsigned>(phase);
  // The cast to unsigned turns a negative value into a huge one, so one comparison guards both
  // ends of the table.
  if (p >= std::size(kPhaseNames)) refuse("not a touch phase");
  return kPhaseNames[p];
}

TraceLine parseTraceLine(const std::string& line) {
  json j = parseObject(line);
  TraceLine out;
  // Either header key makes the line a header, so one that mixes "dial" with "time" is refused as
  // a header. Otherwise sample is set, and TraceReader::next relies on that when it dereferences
  // it. An empty object counts as a sample and is refused for its missing phase.
  if (j.contains("dial") || j.contains("device"))
    headerFrom(j, out);
  else
    out.sample = sampleFrom(j);
  return out;
}

std::string formatTraceLine(const TouchSample& s) {
  return "{\"time\": " + writtenTime(s.time) + ", \"phase\": \"" + touchPhaseName(s.phase) +
         "\", \"x\": " + written(s.x, "x") + ", \"y\": " + written(s.y, "y") +
         ", \"force\": " + writtenNotNegative(s.force, "force") + "}";
}

namespace {
// Declared early because the header writers below call it before its definition.
std::string dialObject(const DialGeometry& g);
std::string deviceObject(const DeviceSettings& d) {
  if (!(d.width > 0) || !(d.height > 0) || !(d.scale > 0))
    refuse("cannot write the device: its width, height and scale are not all above 0");
  return "{\"width\": " + written(d.width, "width") +
         ", \"height\": " + written(d.height, "height") +
         ", \"scale\": " + written(d.scale, "scale") +
         ", \"systemVersion\": " + jsonText(d.systemVersion) +
         ", \"plugins\": " + (d.plugins ? "true" : "false") + "}";
}
}  // namespace

std::string formatDialHeader(const DialGeometry& g) { return "{\"dial\": " + dialObject(g) + "}"; }

std::string formatHeader(const std::optional<DeviceSettings>& device,
                         const std::optional<DialGeometry>& dial) {
  // An empty object would be read back as a sample without a phase.
  if (!device && !dial) refuse("cannot write a header of nothing");
  std::string out = "{";
  if (device) out += "\"device\": " + deviceObject(*device);
  if (device && dial) out += ", ";
  if (dial) out += "\"dial\": " + dialObject(*dial);
  return out + "}";
}

namespace {
std::string dialObject(const DialGeometry& g) {
  if (g.items > kMostItems) refuse("cannot write \"items\": more than 1000");
  if (auto fault = dialGeometryFault(g)) refuse("cannot write the dial: " + *fault);
  const double values[] = {g.centerX,     g.centerY,      g.diameter,     g.innerDiameter,
                           g.needleWidth, g.needleHeight, g.needleAngle,  double(g.items),
                           g.itemWidth,   g.itemHeight,   g.wheelRotation};
  std::string out = "{";
  for (std::size_t i = 0; i + 1 < std::size(kDialKeys); ++i) {
    if (i) out += ", ";
    out += std::string("\"") + kDialKeys[i] + "\": ";
    out += kDialKeys[i] == std::string("items") ? std::to_string(g.items)
                                                : written(values[i], kDialKeys[i]);
  }
  if (g.tolerances.any()) {
    const DialTolerances& o = g.tolerances;
    const double fields[] = {o.reversalHysteresis, o.filterMinCutoff, o.filterBeta,
                             o.filterDerivativeCutoff, o.restSpeed};
    out += ", \"tolerances\": {";
    for (std::size_t i = 0; i < std::size(kToleranceKeys); ++i) {
      if (i) out += ", ";
      out += std::string("\"") + kToleranceKeys[i] +
             "\": " + writtenNotNegative(fields[i], kToleranceKeys[i]);
    }
    out += "}";
  }
  return out + "}";
}
}  // namespace

std::string traceFileProblem(const std::string& path) {
  struct stat info {};
  // stat does not open the path, so a named pipe cannot block here. It follows symbolic links, so
  // a link to a regular file passes.
  if (::stat(path.c_str(), &info) != 0)
    return std::string("cannot be read: ") + std::strerror(errno);
  if (S_ISREG(info.st_mode)) return "";
  const char* what = S_ISDIR(info.st_mode)    ? "a directory"
                     : S_ISFIFO(info.st_mode) ? "a named pipe"
                     : S_ISCHR(info.st_mode)  ? "a character device"
                     : S_ISBLK(info.st_mode)  ? "a block device"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                                              : "not a regular file";
  return std::string("is ") + what + ", not a trace file";
}

// Only a reference is kept, so the stream must outlive the reader.
TraceReader::TraceReader(std::istream& in) : in_(in) {}

// Takes bytes straight from the stream's buffer, so it can stop at the length limit. True means
// that line holds something to look at, including a last line without a newline; false means the
// end or a read error, which next tells apart.
bool TraceReader::readLine(std::string& line) {
  line.clear();
  std::streambuf* buffer = in_.rdbuf();
  if (!buffer) return false;
  for (;;) {
    int c;
    try {
      c = buffer->sbumpc();
    } catch (...) {
      // An exception from the buffer is noted as badbit, for next to report. The part of the line
      // read so far is not parsed.
      in_.setstate(std::ios::badbit);
      return false;
    }
    if (c == std::char_traits<char>::eof()) return !line.empty();
    if (c == '\n') return true;
    // Reached only when one more byte follows that is not a newline, so a line of exactly 4096
    // bytes passes and the 4097th byte marks it as too long.
    if (line.size() == kLongestLine) {
      tooLong_ = true;
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
}

// Returns false so that next can end with it directly. Once failed_ is set, next reads nothing
// more.
bool TraceReader::fail(const std::string& why) {
  error_ = "line " + std::to_string(lineNumber_) + ": " + why;
  failed_ = true;
  return false;
}

bool TraceReader::next(TouchSample& sample) {
  if (failed_) return false;
  std::string line;
  while (readLine(line)) {
    // Blank lines are counted too, so the number in an error matches the line's place in the file.
    ++lineNumber_;
    // Must come before the blank test: 4096 spaces with more text behind them would otherwise be
    // skipped as an empty line.
    if (tooLong_) return fail("longer than " + std::to_string(kLongestLine) + " bytes");
    if (blank(line)) continue;
    TraceLine read;
    try {
      read = parseTraceLine(line);
    } catch (const std::invalid_argument& e) {
      return fail(e.what());
    }
    // The first line that is not blank uses up the header's place, be it a header or a sample. A
    // second header is therefore refused as well.
    const bool wasFirst = first_;
    first_ = false;
    if (read.dial || read.device) {
      if (!wasFirst)
        return fail(read.dial ? "a dial header stands only on the first line"
                              : "a header stands only on the first line");
      dial_ = read.dial;
      device_ = read.device;
      continue;
    }
    // Equal times pass, and the first sample may have any time the line parser accepts. After 0.5
    // and 0.5, a sample at 0.25 is refused with "the time goes back, from 0.5 to 0.25".
    if (last_ && read.sample->time < *last_)
      return fail("the time goes back, from " + json(*last_).dump() + " to " +
                  json(read.sample->time).dump());
    last_ = read.sample->time;
    sample = *read.sample;
    return true;
  }
  // readLine answers false both at the end and when reading breaks off; without this test a broken
  // read would pass for a complete trace.
  if (in_.bad() || (in_.rdbuf() == nullptr))
    return fail("reading stopped here: the file cannot be read on");
  return false;
}

std::optional<Trace> readTrace(std::istream& in, std::string* error) {
  TraceReader reader(in);
  Trace trace;
  TouchSample s;
  while (reader.next(s)) trace.samples.push_back(s);
  // next ends the loop in the same way for the end and for a bad line, so failed() must decide.
  // Samples read before the bad line are dropped with the trace. error may be null and is left
  // untouched on success.
  if (reader.failed()) {
    if (error) *error = reader.error();
    return std::nullopt;
  }
  trace.dial = reader.dial();
  trace.device = reader.device();
  return trace;
}

}  // namespace koravel::trace
