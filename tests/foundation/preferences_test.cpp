/*
 * Checks how application preferences are read from property list files. A fixture creates a
 * temporary folder and names it in an environment variable; the tests write files there, look keys
 * up through CFPreferencesCopyAppValue and compare the value and the log lines. One parameterised
 * suite reads the same values from XML and binary files. Another feeds in lists assembled by small
 * builders, which stack from numbers to objects to a whole file, and expects lists over the limits
 * to yield nil and one log line.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "foundation/CFLog.h"
#include "foundation/CFPreferences.h"
#include "foundation/NSArray.h"
#include "foundation/NSData.h"
#include "foundation/NSDate.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"

namespace fs = std::filesystem;

namespace {

const char* kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>Dial &amp; ring</string>
  <key>count</key><integer>12</integer>
  <key>offset</key><integer>-5</integer>
  <key>scale</key><real>1.25</real>
  <key>enabled</key><true/>
  <key>hidden</key><false/>
  <key>when</key><date>2001-01-01T00:01:00Z</date>
  <key>blob</key><data>AQID/w==</data>
  <key>list</key><array><string>a</string><integer>2</integer></array>
  <key>nested</key><dict><key>inner</key><string>deep</string></dict>
</dict>
</plist>
)";

class PreferencesTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "koravel-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    dir = root / "Preferences";
    fs::create_directories(dir);
    setenv("KORAVEL_PREFERENCES_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KORAVEL_PREFERENCES_DIR");
    fs::remove_all(root);
    FoundationTest::TearDown();
  }
  void write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // The same values as kXml, written as a binary property list by libplist.
  void writeBinary(const fs::path& path) {
    plist_t xml = nullptr;
    plist_from_xml(kXml, static_cast<uint32_t>(std::strlen(kXml)), &xml);
    ASSERT_NE(xml, nullptr);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(xml, &bin, &length);
    ASSERT_GT(length, 8u);
    ASSERT_EQ(std::string(bin, 8), "bplist00");
    write(path, std::string(bin, length));
    plist_to_bin_free(bin);
    plist_free(xml);
  }
  // Despite Copy in the called name, the result lives only as long as the current autorelease
  // pool; a caller that needs it longer must retain it.
  id value(const char* key, const std::string& app) {
    return CFPreferencesCopyAppValue(NSString::string(key).get(), NSString::string(app).get());
  }

  fs::path root, dir;
};

class PreferencesFormat : public PreferencesTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PreferencesTest::SetUp();
    if (GetParam())
      writeBinary(dir / "com.example.dial.plist");
    else
      write(dir / "com.example.dial.plist", kXml);
  }
};

TEST_P(PreferencesFormat, ReadsEveryValueKind) {
  auto text = [&](const char* key) {
    id v = value(key, "com.example.dial");
    return v ? v->description() : std::string("nil");
  };
  EXPECT_EQ(text("name"), "Dial & ring");
  EXPECT_TRUE(value("name", "com.example.dial")->isKindOfClass(NSString::class_()));

  auto* count = objc_cast<NSNumber>(value("count", "com.example.dial"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->integerValue(), 12);
  EXPECT_EQ(static_cast<NSNumber*>(value("offset", "com.example.dial"))->integerValue(), -5);
  EXPECT_EQ(static_cast<NSNumber*>(value("scale", "com.example.dial"))->doubleValue(), 1.25);
  EXPECT_TRUE(static_cast<NSNumber*>(value("enabled", "com.example.dial"))->boolValue());
  EXPECT_FALSE(static_cast<NSNumber*>(value("hidden", "com.example.dial"))->boolValue());

  auto* when = objc_cast<NSDate>(value("when", "com.example.dial"));
  ASSERT_NE(when, nullptr);
  // 00:01:00Z on 1 January 2001 is one minute past the reference date, hence 60.
  EXPECT_DOUBLE_EQ(when->timeIntervalSinceReferenceDate(), 60);

  auto* blob = objc_cast<NSData>(value("blob", "com.example.dial"));
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->description(), "<010203ff>");

  auto* list = objc_cast<NSArray>(value("list", "com.example.dial"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(list->objectAtIndex(0)->description(), "a");
  EXPECT_EQ(list->objectAtIndex(1)->description(), "2");

  auto* nested = static_cast<NSDictionary*>(value("nested", "com.example.dial"));
  ASSERT_TRUE(nested && nested->isKindOfClass(NSDictionary::class_()));
  EXPECT_EQ(nested->operator[]("inner")->description(), "deep");

  EXPECT_EQ(value("missing", "com.example.dial"), nullptr);
  EXPECT_TRUE(CFLogSink::lines().empty());
}

INSTANTIATE_TEST_SUITE_P(XmlAndBinary, PreferencesFormat, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "binary" : "xml"; });

TEST_F(PreferencesTest, TheResultOutlivesTheFileButNotThePool) {
  write(dir / "app.plist", kXml);
  std::weak_ptr<NSObject> watched;
  {
    AutoreleasePool pool;
    id v = value("name", "app");
    // The temporary strong reference from retain ends with this statement, leaving the pool as the
    // owner. If anything else, such as a cache, kept the value, it would not have expired after
    // the block.
    watched = retain(v);
    fs::remove(dir / "app.plist");
    EXPECT_EQ(v->description(), "Dial & ring");
  }
  EXPECT_TRUE(watched.expired());
}

TEST_F(PreferencesTest, MissingThingsGiveNilSilently) {
  write(dir / "app.plist", kXml);
  EXPECT_EQ(value("name", "absent"), nullptr);
  EXPECT_EQ(CFPreferencesCopyAppValue(nullptr, NSString::string("app").get()), nullptr);
  EXPECT_EQ(CFPreferencesCopyAppValue(NSString::string("name").get(), nullptr), nullptr);
  // The explicit length 6 keeps the NUL and the x. Cut at the NUL, the key would be "name", which
  // the file has, and the lookup would find a value.
  EXPECT_EQ(CFPreferencesCopyAppValue(NSString::string(std::string("name\0x", 6)).get(),
                                      NSString::string("app").get()),
            nullptr);
  EXPECT_TRUE(CFLogSink::lines().empty());
}

TEST_F(PreferencesTest, IdentifiersThatCouldLeaveTheFolderAreRefused) {
  // Files a path escape would reach: beside the folder, and a prefix before a NUL.
  write(root / "outside.plist", kXml);
  // This file is what the identifier made of a, NUL and b would open if cut at the NUL; the next
  // is what a single dot gives once .plist is appended.
  write(dir / "a.plist", kXml);
  write(dir / "..plist", kXml);
  write(root / "Preferences.plist", kXml);
  const std::string refused[] = {
      "", ".", "..", "../outside", "sub/a", "/a", std::string("a\0b", 3)};
  for (const auto& app : refused) {
    CFLogSink::clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(value("name", app), nullptr) << app;
    testing::internal::GetCapturedStderr();
    auto lines = CFLogSink::lines();
    ASSERT_EQ(lines.size(), 1u) << app;
    EXPECT_NE(lines[0].find("refused application identifier"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find('\0'), std::string::npos);
  }
  // A dot inside a name is an ordinary identifier.
  write(dir / "com..example.plist", kXml);
  EXPECT_NE(value("name", "com..example"), nullptr);
}

TEST_F(PreferencesTest, AFileThatIsNotAPropertyListGivesNilAndOneLine) {
  // The truncated case ends inside the first string, with its dictionary still open. bad_binary
  // has the right eight-byte header but only three bytes after it, too few for a trailer.
  // array_root is well formed and fails because the root must be a dictionary.
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage", "this is not a plist"},
      {"empty", ""},
      {"truncated", std::string(kXml).substr(0, 200)},
      {"bad_binary", std::string("bplist00\xff\xff\xff", 11)},
      {"array_root",
       "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>"}};
  for (const auto& c : cases) {
    write(dir / (std::string(c.name) + ".plist"), c.bytes);
    CFLogSink::clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(value("name", c.name), nullptr) << c.name;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(CFLogSink::lines().size(), 1u) << c.name;
  }
}

// --- Lists that would cost the parser without bound -----------------------------------

std::string bigEndian(std::uint64_t v, unsigned size) {
  std::string out(size, '\0');
  // Fills from the last byte backwards: bigEndian(258, 4) gives 00 00 01 02. Bits that don't fit
  // in size bytes are dropped.
  for (unsigned i = size; i-- > 0; v >>= 8) out[i] = static_cast<char>(v & 0xFF);
  return out;
}

// A binary list of the given objects (object 0 the root), four-byte offsets.
std::string binaryList(const std::vector<std::string>& objects, unsigned refSize = 4) {
  // The file is the eight-byte header, the objects, a table of their offsets and a 32-byte
  // trailer. An offset is taken before its object is appended, so object 0 starts at 8.
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const std::string& o : objects) {
    offsets.push_back(out.size());
    out += o;
  }
  const std::uint64_t table = out.size();
  for (std::uint64_t at : offsets) out += bigEndian(at, 4);
  // Trailer: six zero bytes, the width of an offset, the width of a reference, then three
  // eight-byte numbers for the object count, the root's index and the table's position. refSize
  // only sets the byte here; references inside the objects must already have that width, and
  // arrayOf writes four bytes.
  out += std::string(6, '\0') + char(4) + char(refSize);
  return out + bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
}

std::string marker(unsigned type, std::uint64_t count) {
  // The type sits in the high four bits and a count below 15 in the low four: marker(0xA, 2) is
  // A2. From 15 on, the low bits are all set and a four-byte integer follows, so marker(0x5,
  // 100000) is 5F 12 00 01 86 A0.
  if (count < 15) return std::string(1, static_cast<char>(type << 4 | count));
  return std::string(1, static_cast<char>(type << 4 | 0xF)) + '\x12' + bigEndian(count, 4);
}
std::string arrayOf(const std::vector<std::uint64_t>& refs) {
  std::string out = marker(0xA, refs.size());
  for (std::uint64_t r : refs) out += bigEndian(r, 4);
  return out;
}
std::string text(const std::string& s) { return marker(0x5, s.size()) + s; }

// The root {"k": object 2}, then `body` from object 2 on.
std::string binaryUnderKey(std::vector<std::string> body) {
  // Object 0 is a one-entry dictionary with key reference 1 and value reference 2. Body entries
  // therefore start at index 2: body[n] is object n + 2.
  std::vector<std::string> objects = {marker(0xD, 1) + bigEndian(1, 4) + bigEndian(2, 4),
                                      text("k")};
  for (std::string& o : body) objects.push_back(std::move(o));
  return binaryList(objects);
}

// `levels` arrays one inside the other under "k" in the root dictionary.
std::string binaryNested(unsigned levels) {
  std::vector<std::string> body;
  // Entry i is object i + 2 and points to object i + 3, the next array. For 255 levels that is 254
  // linked arrays plus the empty one below.
  for (unsigned i = 0; i + 1 < levels; ++i) body.push_back(arrayOf({3 + i}));
  body.push_back(arrayOf({}));
  return binaryUnderKey(std::move(body));
}

std::string xmlNested(unsigned levels) {
  std::string out = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
  for (unsigned i = 0; i < levels; ++i) out += "<array>";
  for (unsigned i = 0; i < levels; ++i) out += "</array>";
  return out + "</dict></plist>";
}

std::string xmlArrayOf(std::size_t count, const std::string& item) {
  std::string out = "<plist version=\"1.0\"><dict><key>k</key><array>";
  out.reserve(out.size() + count * item.size() + 32);
  for (std::size_t i = 0; i < count; ++i) out += item;
  return out + "</array></dict></plist>";
}

struct HostileList {
  const char* name;
  // A function rather than the bytes themselves, so a large list is built only when its case runs.
  std::string (*bytes)();
  const char* line;  // what the one log line says; nullptr: the list is read
};
void PrintTo(const HostileList& c, std::ostream* os) { *os << c.name; }

const HostileList kHostileLists[] = {
    // The root dictionary and 255 arrays: 256 levels, the most that is read.
    {"xml_at_the_depth_limit", [] { return xmlNested(255); }, nullptr},
    {"xml_one_level_deeper", [] { return xmlNested(256); }, "nests deeper than 256 levels"},
    {"xml_200000_levels", [] { return xmlNested(200'000); }, "nests deeper than 256 levels"},
    {"binary_at_the_depth_limit", [] { return binaryNested(255); }, nullptr},
    {"binary_one_level_deeper", [] { return binaryNested(256); }, "nests deeper than 256 levels"},
    {"binary_100000_levels", [] { return binaryNested(100'000); }, "nests deeper than 256 levels"},
    // 24 arrays, each holding the next one twice: a few hundred bytes, 2^24 nodes parsed.
    {"binary_shared_level_after_level",
     [] {
       // Entry i refers twice to the next object, so the nodes double at each of 24 levels and end
       // in 2^24 = 16,777,216 copies of the text, though the file holds 27 objects.
       std::vector<std::string> body;
       for (std::uint64_t i = 0; i < 24; ++i) body.push_back(arrayOf({3 + i, 3 + i}));
       body.push_back(text("x"));
       return binaryUnderKey(std::move(body));
     },
     "holds more than 1000000 objects"},
    {"binary_shared_below_the_limit",
     [] {
       // Ten doublings give 1,023 arrays and 1,024 texts, far below the limit: sharing alone is no
       // reason to refuse.
       std::vector<std::string> body;
       for (std::uint64_t i = 0; i < 10; ++i) body.push_back(arrayOf({3 + i, 3 + i}));
       body.push_back(text("x"));
       return binaryUnderKey(std::move(body));
     },
     nullptr},
    // One 100 kB string, referred to a thousand times: 100 MB of copies.
    {"binary_one_text_copied_out",
     [] {
       // Object 2 is the array and object 3 the text. 1,000 references to 100,000 bytes make
       // 100,000,000, over 64 MiB (67,108,864), while the object count stays near a thousand, so
       // it is the text limit that applies.
       return binaryUnderKey(
           {arrayOf(std::vector<std::uint64_t>(1000, 3)), text(std::string(100'000, 'a'))});
     },
     "holds more than 64 MiB of text and data"},
    {"xml_over_a_million_values", [] { return xmlArrayOf(1'000'001, "<true/>"); },
     "holds more than 1000000 objects"},
    // A quoted '>' would end the tag for one reader and not for another.
    {"xml_quoted_tag_end",
     [] { return std::string("<plist version=\"1>\"><dict><key>k</key><true/></dict></plist>"); },
     "is not a property list"},
    // The parser takes such a key, and reading it back aborts the process.
    {"binary_key_with_a_nul",
     [] {
       return binaryList({marker(0xD, 1) + bigEndian(1, 4) + bigEndian(2, 4),
                          text(std::string("k\0k", 3)), text("v")});
     },
     "is not a property list"},
    {"binary_cycle",
     [] {
       // Objects 2 and 3 contain each other. The expected line names a malformed list, not the
       // depth limit, so the cycle has to be recognised as such.
       return binaryUnderKey({arrayOf({3}), arrayOf({2})});
     },
     "is not a property list"},
};

class PreferencesLimits : public PreferencesTest,
                          public ::testing::WithParamInterface<HostileList> {};

TEST_P(PreferencesLimits, RefusesBeforeParsingWithOneLine) {
  const HostileList& c = GetParam();
  write(dir / "hostile.plist", c.bytes());
  testing::internal::CaptureStderr();
  id v = value("k", "hostile");
  testing::internal::GetCapturedStderr();
  const auto lines = CFLogSink::lines();
  if (!c.line) {
    EXPECT_NE(v, nullptr);
    EXPECT_TRUE(lines.empty()) << lines.front();
    return;
  }
  EXPECT_EQ(v, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(std::string("hostile.plist ") + c.line), std::string::npos) << lines[0];
}

// Case names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Lists, PreferencesLimits, ::testing::ValuesIn(kHostileLists),
                         [](const auto& row) { return std::string(row.param.name); });

// A field of /proc/self/status, in kB.
long statusKB(const char* field) {
  // The field is passed with its colon and matched at the start of a line. strtol skips the blanks
  // and stops before the unit; -1 means the field wasn't found.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return -1;
}

// The 2^24 nodes of the shared list would take gigabytes: refused, reading it costs no
// more than the file. Measured in a child, whose high-water mark starts at what it has.
TEST_F(PreferencesTest, ASharedListIsRefusedWithoutTheMemoryItWouldTake) {
  std::vector<std::string> body;
  for (std::uint64_t i = 0; i < 24; ++i) body.push_back(arrayOf({3 + i, 3 + i}));
  body.push_back(text("x"));
  write(dir / "shared.plist", binaryUnderKey(std::move(body)));
  // Empties the stdio buffers first, or output pending at the fork could be written by both
  // processes.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const long before = statusKB("VmRSS:");
    testing::internal::CaptureStderr();
    const bool refused = value("k", "shared") == nullptr;
    testing::internal::GetCapturedStderr();
    const long grown = (statusKB("VmHWM:") - before) / 1024;
    // _exit skips the fixture's TearDown and the exit handlers, so the child doesn't delete the
    // parent's folder. An exit status has eight bits: 255 means the list was read, and growth is
    // clamped to 0 to 254 MB, so 300 MB reports as 254 and still fails the limit of 16.
    _exit(!refused ? 255 : static_cast<int>(std::clamp(grown, 0L, 254L)));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 255) << "the list was read";
  EXPECT_LE(WEXITSTATUS(status), 16) << "MB held beyond what the process had";
}

TEST_F(PreferencesTest, ANonRegularFileIsNotReadAndDoesNotBlock) {
  // No process writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo.plist").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.plist");
  for (const char* app : {"fifo", "folder"}) {
    CFLogSink::clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(value("name", app), nullptr) << app;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(CFLogSink::lines().size(), 1u) << app;
  }
}

TEST_F(PreferencesTest, TheFolderIsASettingWithADefaultUnderHome) {
  EXPECT_EQ(CFPreferencesDirectory(), dir.string());
  const char* oldHome = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer from getenv. oldHome itself is later only
  // tested for null, to tell an unset HOME from an empty one.
  std::string savedHome = oldHome ? oldHome : "";
  unsetenv("KORAVEL_PREFERENCES_DIR");
  setenv("HOME", root.c_str(), 1);
  // The same process gets a new answer after the environment changes, so the folder can't be fixed
  // at the first call.
  EXPECT_EQ(CFPreferencesDirectory(), (root / "Library/Preferences").string());
  fs::create_directories(root / "Library/Preferences");
  write(root / "Library/Preferences/home.plist", kXml);
  EXPECT_NE(value("name", "home"), nullptr);
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
