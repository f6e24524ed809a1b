/*
 * Turns an argument list into one decoded dial trace, an exit status and either a result on `out`
 * or a message on `err`. Arguments are parsed first, then a dial is settled, from the
 * --geometry-from file when given or else from the trace itself, and only then are samples fed to
 * the decoder. Helpers report failure by an empty optional or false plus a reason string, which
 * decodeCommand prefixes and prints before answering 2. The result line comes last, so a trace
 * that fails midway prints no digits.
 */
#include "trace/DecodeCommand.h"

#include <fstream>
#include <iostream>
#include <optional>

#include "trace/DialTraceDecoder.h"
#include "trace/TraceFormat.h"

namespace koravel::trace {

namespace {

struct DecodeOptions {
  bool help = false;
  bool version = false;
  std::optional<std::string> geometryFrom;
  std::string trace;
};

// Goes through every argument before judging the whole, so an unknown option fails even beside
// --help.
std::optional<DecodeOptions> parseOptions(const std::vector<std::string>& args,
                                          std::string* error) {
  DecodeOptions o;
  std::vector<std::string> files;
  bool optionsEnd = false;
  const std::string geometryFlag = "--geometry-from";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The empty test must come before a[0]. A lone "-" counts as a file name, and so does anything
    // after "--".
    if (optionsEnd || a == "-" || a.empty() || a[0] != '-') {
      files.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == geometryFlag) {
      if (i + 1 == args.size()) {
        *error = geometryFlag + " needs a file";
        return std::nullopt;
      }
      // Takes the next argument whatever it looks like and steps over it: for {"--geometry-from",
      // "a", "b"}, "a" is the geometry and the loop goes on at "b", the trace. A repeated option
      // overwrites the earlier value.
      o.geometryFrom = args[++i];
    } else if (a.rfind(geometryFlag + "=", 0) == 0) {
      o.geometryFrom = a.substr(geometryFlag.size() + 1);
    } else {
      // Named without anything glued to it, which may be a value.
      *error = "unknown option " + a.substr(0, a.find('='));
      return std::nullopt;
    }
  }
  // Help and version need no trace, so they leave before the count of files is checked.
  if (o.help || o.version) return o;
  if (files.size() != 1) {
    *error = files.empty() ? "no trace given" : "one trace at a time";
    return std::nullopt;
  }
  o.trace = files.front();
  return o;
}

// Opens the named trace ("-": standard input), or answers why it cannot.
struct OpenTrace {
  std::ifstream file;
  // Points at `file` or at std::cin, never owned separately; moving the struct after opening would
  // leave it pointing into the old one.
  std::istream* in = nullptr;
};
bool openNamed(const std::string& name, OpenTrace& open, std::string* error) {
  if (name == "-") {
    open.in = &std::cin;
    return true;
  }
  if (std::string why = traceFileProblem(name); !why.empty()) {
    *error = name + " " + why;
    return false;
  }
  open.file.open(name);
  if (!open.file) {
    *error = "cannot read " + name;
    return false;
  }
  open.in = &open.file;
  return true;
}

// The trace in the named file, or nothing with `error` saying why.
std::optional<Trace> readNamed(const std::string& name, std::string* error) {
  OpenTrace open;
  if (!openNamed(name, open, error)) return std::nullopt;
  std::string why;
  std::optional<Trace> trace = readTrace(*open.in, &why);
  if (!trace) *error = name + ": " + why;
  return trace;
}

}  // namespace

std::string decodeUsage() {
  return "usage: koravel-decode [--geometry-from FILE] TRACE\n"
         "\n"
         "Reads a recorded run of touches (koravel-sim --record TRACE) and prints which\n"
         "digits the dial took from it, as \"dialled: 25c2580\" (c for a clear; \"dialled:\n"
         "(nothing)\" when it took none). The dial is the one in the trace's header line.\n"
         "\n"
         "  --geometry-from FILE  take the dial from FILE's header line instead, for a trace\n"
         "                        without one (FILE may be another recording)\n"
         "  --version             the version of koravel-decode\n"
         "  --help                this text\n"
         "\n"
         "TRACE \"-\" reads standard input. Exit status: 0 when the trace was decoded, 2 for\n"
         "bad arguments, a trace that cannot be read (the message names the line) or no\n"
         "dial to decode it on.\n";
}

int decodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string why;
  auto options = parseOptions(args, &why);
  if (!options) {
    err << "koravel-decode: " << why << "\n(see koravel-decode --help)\n";
    return 2;
  }
  if (options->help) {
    out << decodeUsage();
    return 0;
  }
  if (options->version) {
    out << "koravel-decode " << KORAVEL_VERSION << "\n";
    return 0;
  }
  std::optional<DialGeometry> dial;
  if (options->geometryFrom) {
    // Reading the geometry would use up the input before the trace's turn.
    if (*options->geometryFrom == "-" && options->trace == "-") {
      err << "koravel-decode: standard input cannot be both the trace and the geometry\n";
      return 2;
    }
    auto source = readNamed(*options->geometryFrom, &why);
    if (!source) {
      err << "koravel-decode: --geometry-from: " << why << "\n";
      return 2;
    }
    if (!source->dial) {
      err << "koravel-decode: --geometry-from: " << *options->geometryFrom
          << ": no dial header line\n";
      return 2;
    }
    dial = source->dial;
  }
  // Read and decoded as it goes, so a long trace costs no more memory than a short one.
  OpenTrace open;
  if (!openNamed(options->trace, open, &why)) {
    err << "koravel-decode: " << why << "\n";
    return 2;
  }
  TraceReader reader(*open.in);
  TouchSample sample;
  // One sample is read ahead, before the reader is asked for its dial; the loop below feeds this
  // sample first.
  bool more = reader.next(sample);
  // A dial from --geometry-from wins over the trace's own header.
  if (!dial && !reader.failed()) dial = reader.dial();
  // A failed reader passes by here, so that its own error is reported below instead of a missing
  // dial.
  if (!dial && !reader.failed()) {
    err << "koravel-decode: " << options->trace
        << ": no dial header line; give the dial with --geometry-from FILE\n";
    return 2;
  }
  std::optional<DialTraceDecoder> decoder;
  if (dial) decoder.emplace(*dial);
  // Without a dial there is no decoder, which happens only when the first read failed; the loop
  // relies on `more` being false then.
  for (; more; more = reader.next(sample)) decoder->feed(sample);
  if (reader.failed()) {
    err << "koravel-decode: " << options->trace << ": " << reader.error() << "\n";
    return 2;
  }
  const std::string text = decoder->text();
  out << "dialled: " << (text.empty() ? "(nothing)" : text) << "\n";
  return 0;
}

}  // namespace koravel::trace
