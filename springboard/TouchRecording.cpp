#include "springboard/TouchRecording.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace springboard {
namespace {

const char* const kPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};

// A reader of one line of flat JSON: an object of string and number values.
class LineParser {
 public:
  explicit LineParser(const std::string& text) : s_(text) {}

  bool parse(std::map<std::string, std::string>& strings, std::map<std::string, double>& numbers,
             std::string* error) {
    skip();
    if (!take('{')) return fail(error, "expected '{' at the start");
    skip();
    if (take('}')) return fail(error, "the object is empty");
    for (;;) {
      skip();
      std::string key;
      if (!readString(key)) return fail(error, "expected a key in double quotes");
      if (strings.count(key) || numbers.count(key))
        return fail(error, "\"" + key + "\" appears twice");
      skip();
      if (!take(':')) return fail(error, "expected ':' after \"" + key + "\"");
      skip();
      if (peek() == '"') {
        std::string value;
        if (!readString(value)) return fail(error, "unterminated string for \"" + key + "\"");
        strings[key] = value;
      } else {
        double value = 0;
        if (!readNumber(value)) return fail(error, "expected a number for \"" + key + "\"");
        numbers[key] = value;
      }
      skip();
      if (take(',')) continue;
      if (take('}')) break;
      return fail(error, "expected ',' or '}' after \"" + key + "\"");
    }
    skip();
    if (i_ != s_.size()) return fail(error, "unexpected text after the object");
    return true;
  }

 private:
  static bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
  }
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  bool readString(std::string& out) {
    if (!take('"')) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\' || static_cast<unsigned char>(s_[i_]) < 0x20) return false;
      out += s_[i_++];
    }
    return take('"');
  }
  bool readNumber(double& out) {
    // JSON numbers only: no leading '+', no "inf" or "nan", no hex.
    std::size_t start = i_;
    if (peek() == '-') ++i_;
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
    while (std::isdigit(static_cast<unsigned char>(peek()))) ++i_;
    if (take('.')) {
      if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
      while (std::isdigit(static_cast<unsigned char>(peek()))) ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
      while (std::isdigit(static_cast<unsigned char>(peek()))) ++i_;
    }
    auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + i_, out);
    return ec == std::errc() && end == s_.data() + i_ && std::isfinite(out);
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

const char* touchPhaseName(UITouchPhase phase) {
  return phase >= 0 && phase <= 4 ? kPhases[phase] : "unknown";
}

std::string formatTouchSample(const TouchSample& s) {
  char line[160];
  std::snprintf(line, sizeof line,
                "{\"time\": %.4f, \"phase\": \"%s\", \"x\": %.3f, \"y\": %.3f, \"force\": %.3f}",
                s.time, touchPhaseName(s.phase), s.location.x, s.location.y, s.force);
  return line;
}

void writeTouchSample(std::ostream& out, const TouchSample& sample) {
  // The line is formatted before anything is sent to the stream, so a refused sample leaves no
  // half line.
  out << formatTouchSample(sample) << '\n';
}

std::optional<std::vector<TouchSample>> readTouchSamples(std::istream& in, std::string* error) {
  std::vector<TouchSample> samples;
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) -> std::optional<std::vector<TouchSample>> {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::map<std::string, std::string> strings;
    std::map<std::string, double> numbers;
    std::string why;
    if (!LineParser(line).parse(strings, numbers, &why)) return fail(why);
    for (const auto& [key, value] : strings)
      if (key != "phase") return fail("\"" + key + "\" must be a number");
    for (const auto& [key, value] : numbers)
      if (key != "time" && key != "x" && key != "y" && key != "force")
        return fail(key == "phase" ? "\"phase\" must be a string" : "unknown key \"" + key + "\"");
    for (const char* key : {"time", "x", "y", "force"})
      if (!numbers.count(key)) return fail(std::string("missing \"") + key + "\"");
    if (!strings.count("phase")) return fail("missing \"phase\"");
    TouchSample s;
    s.time = numbers["time"];
    s.location = {numbers["x"], numbers["y"]};
    s.force = numbers["force"];
    const std::string& phase = strings["phase"];
    s.phase = -1;
    for (int p = 0; p < 5; ++p)
      if (phase == kPhases[p]) s.phase = p;
    if (s.phase < 0)
      return fail("unknown phase \"" + phase + "\" (began, moved, stationary, ended, cancelled)");
    if (s.time < 0) return fail("the time is negative");
    if (s.force < 0) return fail("the force is negative");
    if (!samples.empty() && s.time < samples.back().time) return fail("the time goes back");
    samples.push_back(s);
  }
  return samples;
}

}  // namespace springboard
