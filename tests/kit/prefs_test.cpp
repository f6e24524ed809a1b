// RVPrefs reading a real property-list file from the preferences folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/CFLog.h"
#include "foundation/NSNumber.h"
#include "kit/RVPrefs.h"

namespace {

namespace fs = std::filesystem;

// Points the preferences folder at a temporary one through the environment, which is shared by the
// whole process, so the earlier value is put back after each test.
class Prefs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Everything under one folder of this process's own: test programs run side by side.
    base = fs::temp_directory_path() / ("kit-prefs-" + std::to_string(::getpid()));
    dir = base / "prefs";
    fs::create_directories(dir);
    const char* old = std::getenv("KORAVEL_PREFERENCES_DIR");
    // The value is copied because the setenv below may invalidate the pointer from getenv. The
    // flag tells an unset variable from one set to an empty string.
    if (old) saved = old, hadSaved = true;
    ::setenv("KORAVEL_PREFERENCES_DIR", dir.c_str(), 1);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any test reads it.
    std::ofstream(dir / "com.example.dial.plist") <<
        R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>enabled</key><true/>
  <key>speed</key><real>1.5</real>
  <key>title</key><string>Dial</string>
</dict>
</plist>
)";
    // A secret next door that no identifier may reach.
    fs::create_directories(dir.parent_path() / "kit-prefs-outside");
    // This folder is a sibling of the preferences folder, so a plain join with
    // "../kit-prefs-outside/secret" would arrive at this file. It lies under the base folder and
    // is removed with it.
    std::ofstream(dir.parent_path() / "kit-prefs-outside" / "secret.plist")
        << R"(<?xml version="1.0"?><plist version="1.0"><dict><key>title</key>)"
           R"(<string>leaked</string></dict></plist>)";
  }
  void TearDown() override {
    if (hadSaved)
      ::setenv("KORAVEL_PREFERENCES_DIR", saved.c_str(), 1);
    else
      ::unsetenv("KORAVEL_PREFERENCES_DIR");
    fs::remove_all(base);
  }
  static id read(const char* key, const char* app) {
    return send<id>(objc_getClass("RVPrefs"), "valueForKey:application:"_sel,
                    NSString::stringWithUTF8String(key), NSString::stringWithUTF8String(app));
  }

  // Results are autoreleased, and this pool keeps them valid for the whole test body. As a member
  // it is destroyed only after TearDown.
  AutoreleasePool pool;
  fs::path base;
  fs::path dir;
  std::string saved;
  bool hadSaved = false;
};

TEST_F(Prefs, ReadsStoredValuesOfEachKind) {
  id title = read("title", "com.example.dial");
  // The cast yields null for another class, so asserting on it checks the type and stops the test
  // before the pointer is used.
  ASSERT_NE(objc_cast<NSString>(title), nullptr);
  EXPECT_EQ(objc_cast<NSString>(title)->str(), "Dial");
  id speed = read("speed", "com.example.dial");
  ASSERT_NE(objc_cast<NSNumber>(speed), nullptr);
  EXPECT_EQ(objc_cast<NSNumber>(speed)->doubleValue(), 1.5);
  id enabled = read("enabled", "com.example.dial");
  ASSERT_NE(objc_cast<NSNumber>(enabled), nullptr);
  EXPECT_TRUE(objc_cast<NSNumber>(enabled)->boolValue());
}

// Covers an absent key, an absent file, a nil key and a nil application, which all give nil.
TEST_F(Prefs, MissingValuesAreNil) {
  EXPECT_EQ(read("nothing", "com.example.dial"), nullptr);
  EXPECT_EQ(read("title", "com.example.absent"), nullptr);
  EXPECT_EQ(RVPrefs::valueForKeyApplication(nullptr, NSString::stringWithUTF8String("x")), nullptr);
  EXPECT_EQ(RVPrefs::valueForKeyApplication(NSString::stringWithUTF8String("title"), nullptr),
            nullptr);
}

TEST_F(Prefs, IdentifiersThatLeaveTheFolderReadNothing) {
  // The key "title" exists in the outside file too, so nil for the first identifier means the file
  // was not read, not that the key was missing.
  for (const char* app : {"../kit-prefs-outside/secret", "..", "", "a/b"}) {
    SCOPED_TRACE(app);
    EXPECT_EQ(read("title", app), nullptr);
  }
}

TEST_F(Prefs, TheResultOutlivesTheCallButNotThePool) {
  std::weak_ptr<NSObject> kept;
  {
    AutoreleasePool inner;
    // The strong pointer from retain lasts only for this statement, which leaves the inner pool as
    // the owner until the block ends.
    kept = retain(read("title", "com.example.dial"));
    EXPECT_FALSE(kept.expired());  // parked in the pool, not owned by the caller
  }
  EXPECT_TRUE(kept.expired());
}

}  // namespace
