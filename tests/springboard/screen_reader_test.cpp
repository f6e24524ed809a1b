// The lock screen and the stand-in screen reader: what the lock view says of the entry,
// and how the reader finds, reads and operates elements.
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "quartz/CALayer.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/CGPath.h"
#include "springboard/host/SBLockScreen.h"
#include "springboard/host/SBNumberPad.h"
#include "springboard/host/SBUIPasscodeLockView.h"
#include "springboard/sim/SBScreenReader.h"
#include "uikit/UIAccessibility.h"

// An adjustable element that keeps a digit and says nothing itself unless asked to
// announce its turns, and a button.
class ProbeAdjustable : public UIView {
  OBJC_INTERFACE(ProbeAdjustable)
 public:
  BOOL isAccessibilityElement() const { return YES; }
  NSString* accessibilityLabel() const { return NSString::stringWithUTF8String("Level"); }
  NSString* accessibilityValue() const {
    return NSString::stringWithUTF8String(std::to_string(level).c_str());
  }
  NSString* accessibilityHint() const { return NSString::stringWithUTF8String("Turn it"); }
  UIAccessibilityTraits accessibilityTraits() const { return UIAccessibilityTraitAdjustable; }
  void accessibilityIncrement() {
    level = (level + 1) % 10;
    if (announcesTurns)
      UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification,
                                      NSString::stringWithUTF8String("Turned"));
  }
  void accessibilityDecrement() { level = (level + 9) % 10; }
  BOOL accessibilityActivate() {
    activated.push_back(level);
    return YES;
  }
  NSArray* accessibilityCustomActions() {
    auto reset = UIAccessibilityCustomAction::alloc();
    reset->initWithNameTargetSelector(NSString::stringWithUTF8String("Reset"), this,
                                      "resetLevel:"_sel);
    return autorelease(NSArray::withObjects({reset}));
  }
  BOOL resetLevel(UIAccessibilityCustomAction*) {
    level = 0;
    return YES;
  }
  int level = 0;
  bool announcesTurns = false;
  std::vector<int> activated;
};
// Selectors sent to the object are looked up here, so a method that the reader is to reach by
// selector needs an entry as well as a definition.
OBJC_IMPLEMENTATION(ProbeAdjustable, UIView) {
  using P = ProbeAdjustable;
  cls.method<&P::isAccessibilityElement>("isAccessibilityElement");
  cls.method<&P::accessibilityLabel>("accessibilityLabel");
  cls.method<&P::accessibilityValue>("accessibilityValue");
  cls.method<&P::accessibilityHint>("accessibilityHint");
  cls.method<&P::accessibilityTraits>("accessibilityTraits");
  cls.method<&P::accessibilityIncrement>("accessibilityIncrement");
  cls.method<&P::accessibilityDecrement>("accessibilityDecrement");
  cls.method<&P::accessibilityActivate>("accessibilityActivate");
  cls.method<&P::accessibilityCustomActions>("accessibilityCustomActions");
  cls.method<&P::resetLevel>("resetLevel:");
}

// Without the adjustable trait the reader refuses to turn it, and with no value or hint of its own
// it is spoken as just "Other, button".
class ProbeButton : public UIView {
  OBJC_INTERFACE(ProbeButton)
 public:
  BOOL isAccessibilityElement() const { return YES; }
  NSString* accessibilityLabel() const { return NSString::stringWithUTF8String("Other"); }
  UIAccessibilityTraits accessibilityTraits() const { return UIAccessibilityTraitButton; }
};
OBJC_IMPLEMENTATION(ProbeButton, UIView) {
  cls.method<&ProbeButton::isAccessibilityElement>("isAccessibilityElement");
  cls.method<&ProbeButton::accessibilityLabel>("accessibilityLabel");
  cls.method<&ProbeButton::accessibilityTraits>("accessibilityTraits");
}

namespace {

using namespace springboard;

// A newline at the end makes no extra empty line, and empty text gives no lines at all, so silence
// compares equal to an empty vector.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --- What the lock view says -------------------------------------------------------------

class Listener : public UIAccessibilityScreenReader {
 public:
  // Keeps announcements that carry a string, and marks a screen change whatever its argument is.
  // Other notifications are dropped, so heard holds the two kinds in the order they were posted.
  void accessibilityNotificationPosted(UIAccessibilityNotifications n, id argument) override {
    if (auto* s = objc_cast<NSString>(argument); s && n == UIAccessibilityAnnouncementNotification)
      heard.push_back(s->str());
    if (n == UIAccessibilityScreenChangedNotification) heard.push_back("(screen changed)");
  }
  std::vector<std::string> heard;
};

// Puts up a whole lock screen whose code is 5678 and listens in place of a screen reader. Tests
// press keys with type and then look at what the listener heard.
class EntryAnnouncements : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    HostOptions options;
    options.scale = 1;
    // Digits that no count of entered digits shares, so that a digit heard is one leaked.
    host = std::make_unique<LockScreenHost>(options, *PasscodeVerifier::make("5678"));
    runLoop();
    // Registered after the run loop has turned, so that what is posted while the screen comes up
    // does not get into heard.
    UIAccessibilitySetScreenReader(&listener);
  }
  void TearDown() override {
    // The listener was registered by address and is a member of this fixture, so it is taken away
    // first; nothing posted while the host is torn down reaches it.
    UIAccessibilitySetScreenReader(nullptr);
    host.reset();
    HostTest::TearDown();
  }
  // Key presses as the plug-in sends them; '<' is a backspace.
  void type(const std::string& keys) {
    SBUIPasscodeLockViewBase* view = host->lockView();
    UIView* pad = view->lockNumberPad()->numberPad();
    for (char c : keys) {
      if (c == '<') {
        send(view, "passcodeLockNumberPadBackspaceButtonHit:"_sel, pad);
        continue;
      }
      // The key is found by the character it stands for. It stays null if no button has that
      // character, and is sent all the same, so type only what is on the pad.
      UIView* key = nullptr;
      for (id k : *static_cast<SBNumberPad*>(pad)->buttons())
        if (send<NSString*>(k, "stringCharacter"_sel)->str() == std::string(1, c))
          key = static_cast<UIView*>(k);
      // A press is both halves, down and then up, with the same key.
      send(view, "passcodeLockNumberPad:keyDown:"_sel, pad, key);
      send(view, "passcodeLockNumberPad:keyUp:"_sel, pad, key);
    }
  }
  std::unique_ptr<LockScreenHost> host;
  Listener listener;
};

// One entry and everything that should be heard during it, in order.
struct SaidRow {
  const char* keys;
  std::vector<std::string> said;
};
class EntrySaid : public EntryAnnouncements, public testing::WithParamInterface<SaidRow> {};

TEST_P(EntrySaid, CountsTheDigitsAndSaysHowTheCheckWent) {
  // The fourth digit gets no count of its own: the result of the check is said in its place, so
  // "5678" gives three counts and "Unlocked". A backspace says the lower count, down to 0.
  type(GetParam().keys);
  EXPECT_EQ(listener.heard, GetParam().said);
  for (const std::string& line : listener.heard)
    for (char digit : std::string("5678")) EXPECT_EQ(line.find(digit), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntrySaid,
    testing::Values(
        SaidRow{"56<", {"1 of 4 digits entered", "2 of 4 digits entered", "1 of 4 digits entered"}},
        SaidRow{"5<<", {"1 of 4 digits entered", "0 of 4 digits entered"}},
        SaidRow{"5678",
                {"1 of 4 digits entered", "2 of 4 digits entered", "3 of 4 digits entered",
                 "Unlocked"}},
        SaidRow{"5675",
                {"1 of 4 digits entered", "2 of 4 digits entered", "3 of 4 digits entered",
                 "Wrong passcode"}}));

TEST_F(EntryAnnouncements, TheHomeScreenReplacesTheLockScreenForTheReader) {
  type("5678");
  EXPECT_EQ(listener.heard.back(), "Unlocked");
  // "Unlocked" is heard while the keys are still being sent; the screen change comes only once the
  // run loop has had time to turn.
  runLoop(1);
  EXPECT_EQ(listener.heard.back(), "(screen changed)");
}

TEST_F(EntryAnnouncements, ALockoutIsSaidAndSoIsItsEnd) {
  // Five wrong codes cost no wait and the sixth starts the one-minute lockout. The codes follow
  // each other without the run loop turning, so each must leave the entry empty for the next.
  for (int i = 0; i < 6; ++i) type("8765");
  ASSERT_TRUE(host->lockView()->isLockedOut());
  // Guards the index below: size() is unsigned, so size() - 2 on a shorter list would wrap round
  // to a huge number.
  ASSERT_GE(listener.heard.size(), 2u);
  EXPECT_EQ(listener.heard[listener.heard.size() - 2], "Wrong passcode");
  EXPECT_EQ(listener.heard.back(), "iPhone is disabled, try again in 1 minute");
  // Cleared so that the comparison after the minute has passed covers only what the end of the
  // lockout says.
  listener.heard.clear();
  runLoop(60);
  EXPECT_EQ(listener.heard, std::vector<std::string>{"Enter Passcode"});
}

// --- The screen reader --------------------------------------------------------------------

class Reader : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    window = UIWindow::alloc();
    window->initWithFrame(CGRectMake(0, 0, 300, 400));
    button = ProbeButton::alloc();
    button->initWithFrame(CGRectMake(20, 20, 100, 40));
    level = ProbeAdjustable::alloc();
    // Runs from y = 100 to 300, while the button ends at 60 and the hidden one starts at 320. The
    // gaps let a ring stand a little outside one element without touching its neighbour.
    level->initWithFrame(CGRectMake(20, 100, 200, 200));
    hidden = ProbeButton::alloc();
    hidden->initWithFrame(CGRectMake(20, 320, 100, 40));
    hidden->setHidden(YES);
    for (UIView* v : {static_cast<UIView*>(button.get()), static_cast<UIView*>(level.get()),
                      static_cast<UIView*>(hidden.get())})
      window->addSubview(v);
    // Made last, over a window already filled. It speaks its warning as soon as it exists, which
    // is why tests call spoken() to drop that line before they compare others.
    reader = std::make_unique<ScreenReader>(window.get(), out);
  }
  void TearDown() override {
    // The reader was given a bare pointer to the window and keeps its rings in the window's layer,
    // so it has to go before the window does.
    reader.reset();
    window = nullptr;
    HostTest::TearDown();
  }
  // What was spoken since the last call, without the "speaks: " of each line.
  std::vector<std::string> spoken() {
    std::vector<std::string> said;
    for (const std::string& line : linesOf(out.str())) {
      // A failed check does not stop the loop, and the substr below throws on a line shorter than
      // the 8 characters of the prefix.
      EXPECT_EQ(line.rfind("speaks: ", 0), 0u) << line;
      said.push_back(line.substr(8));
    }
    out.str("");
    return said;
  }
  // The result tells whether the reader made use of the key. The event's fields are in the order
  // key, character, shift, which is not the order of these parameters.
  bool key(FrameKeyEvent::Key k, bool shift = false, char c = 0) {
    return reader->handleKey({k, c, shift});
  }
  // The rings lie directly in the window's layer, beside the layers of its subviews; the cast
  // keeps the shape layers and passes over the rest.
  std::vector<CAShapeLayer*> rings() {
    std::vector<CAShapeLayer*> found;
    for (const auto& l : window->layer()->sublayers())
      if (auto* shape = objc_cast<CAShapeLayer>(l.get())) found.push_back(shape);
    return found;
  }

  std::ostringstream out;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<ProbeButton> button;
  std::shared_ptr<ProbeAdjustable> level;
  std::shared_ptr<ProbeButton> hidden;
  std::unique_ptr<ScreenReader> reader;
};

TEST_F(Reader, WarnsFirstAndRunsWhileItExists) {
  EXPECT_EQ(spoken(), std::vector<std::string>{ScreenReader::kWarning});
  EXPECT_NE(std::string(ScreenReader::kWarning).find("digits under the needle"), std::string::npos);
  EXPECT_TRUE(UIAccessibilityIsVoiceOverRunning());
  UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification,
                                  NSString::stringWithUTF8String("Hello"));
  EXPECT_EQ(spoken(), std::vector<std::string>{"Hello"});
  // The output was emptied by the spoken() above, so any text found below would have come from a
  // reader that no longer exists. Its rings must have left the window too.
  reader.reset();
  EXPECT_FALSE(UIAccessibilityIsVoiceOverRunning());
  UIAccessibilityPostNotification(UIAccessibilityAnnouncementNotification,
                                  NSString::stringWithUTF8String("Hello"));
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(rings().empty());
}

TEST_F(Reader, TabMovesTheFocusRoundTheShowingElementsWithARing) {
  spoken();
  // The order counts as well as the members, since it is the order in which Tab goes.
  EXPECT_EQ(reader->elements(),
            (std::vector<NSObject*>{button.get(), level.get()}));  // not the hidden one
  ASSERT_EQ(rings().size(), 2u);
  for (CAShapeLayer* ring : rings()) EXPECT_TRUE(ring->hidden());

  // With no focus yet, three Tabs go to the button, the level and round to the button. Shift then
  // goes backwards: from the button round to the level, and to the button again.
  EXPECT_TRUE(key(FrameKeyEvent::Tab));
  EXPECT_TRUE(key(FrameKeyEvent::Tab));
  EXPECT_TRUE(key(FrameKeyEvent::Tab));  // round to the first again
  EXPECT_TRUE(key(FrameKeyEvent::Tab, true));
  EXPECT_TRUE(key(FrameKeyEvent::Tab, true));
  EXPECT_EQ(spoken(), (std::vector<std::string>{"Other, button", "Level, 0, adjustable. Turn it",
                                                "Other, button", "Level, 0, adjustable. Turn it",
                                                "Other, button"}));
  key(FrameKeyEvent::Tab);
  EXPECT_EQ(reader->focused(), level.get());
  // Both rings go round the focused element: each box must hold the whole frame, x 20 to 220 and y
  // 100 to 300, and keep clear of the button. The level is a direct subview, so its frame and the
  // ring paths can be compared as they stand.
  for (CAShapeLayer* ring : rings()) {
    EXPECT_FALSE(ring->hidden());
    const CGRect box = CGPathGetBoundingBox(ring->path());
    EXPECT_TRUE(CGRectContainsRect(box, level->frame()));
    EXPECT_FALSE(CGRectIntersectsRect(box, button->frame()));
  }
}

TEST_F(Reader, KeysAdjustActivateAndRunTheActionOfTheFocusedElement) {
  key(FrameKeyEvent::Tab);
  EXPECT_FALSE(key(FrameKeyEvent::Up));  // a button is not adjustable
  EXPECT_EQ(level->level, 0);
  key(FrameKeyEvent::Tab);
  spoken();
  EXPECT_TRUE(key(FrameKeyEvent::Up));
  EXPECT_TRUE(key(FrameKeyEvent::Up));
  EXPECT_TRUE(key(FrameKeyEvent::Down));
  // After each adjustment the reader says the new value, and an announcement the
  // element makes of it besides is heard too, first.
  EXPECT_EQ(spoken(), (std::vector<std::string>{"1", "2", "1"}));
  level->announcesTurns = true;
  EXPECT_TRUE(key(FrameKeyEvent::Up));
  EXPECT_EQ(spoken(), (std::vector<std::string>{"Turned", "2"}));
  level->announcesTurns = false;
  EXPECT_TRUE(key(FrameKeyEvent::Down));
  EXPECT_TRUE(key(FrameKeyEvent::Enter));
  EXPECT_EQ(level->activated, std::vector<int>{1});
  EXPECT_TRUE(key(FrameKeyEvent::Character, false, 'c'));
  EXPECT_EQ(level->level, 0);
  EXPECT_FALSE(key(FrameKeyEvent::Character, false, 'x'));
  EXPECT_FALSE(key(FrameKeyEvent::Left));
  EXPECT_EQ(level->activated, std::vector<int>{1});
}

// Where the element starts, the digit asked for, and each value it should pass through, ending
// with the digit itself.
struct DialRow {
  int from;
  char digit;
  std::vector<std::string> swipes;  // the values spoken on the way
};
class ReaderDials : public Reader, public testing::WithParamInterface<DialRow> {};

TEST_P(ReaderDials, AdjustsTheShorterWayRoundThenActivates) {
  level->level = GetParam().from;
  spoken();
  std::vector<double> waits;
  std::string why;
  // The reader asks for its pauses through the callback, which only notes them here, so the test
  // takes no real time.
  ASSERT_TRUE(reader->dialDigit(
      GetParam().digit, [&](double s) { waits.push_back(s); }, &why))
      << why;
  // The focus goes through the elements to it, as swiping would, then it is turned.
  std::vector<std::string> expected = {
      "Other, button", "Level, " + std::to_string(GetParam().from) + ", adjustable. Turn it"};
  expected.insert(expected.end(), GetParam().swipes.begin(), GetParam().swipes.end());
  EXPECT_EQ(spoken(), expected);
  // One pause for each step, and so none when the element already shows the digit.
  EXPECT_EQ(waits.size(), GetParam().swipes.size());
  EXPECT_EQ(level->activated, std::vector<int>{GetParam().digit - '0'});
}

// From 1 to 9 is two steps down through 0 against eight up, and from 8 to 1 three up through 9
// against seven down. 1 to 6 is five steps either way, and the tie goes up.
INSTANTIATE_TEST_SUITE_P(Digits, ReaderDials,
                         testing::Values(DialRow{3, '3', {}}, DialRow{3, '1', {"2", "1"}},
                                         DialRow{1, '9', {"0", "9"}},
                                         DialRow{8, '1', {"9", "0", "1"}},
                                         DialRow{1, '6', {"2", "3", "4", "5", "6"}}));

TEST_F(Reader, OnAScreenChangeTheFocusStartsOverOrGoes) {
  // Two Tabs put the focus on the second element, so finding it on the first afterwards shows that
  // it started over.
  key(FrameKeyEvent::Tab);
  key(FrameKeyEvent::Tab);
  spoken();
  UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification, nullptr);
  EXPECT_EQ(reader->focused(), button.get());
  EXPECT_EQ(spoken(), std::vector<std::string>{"Other, button"});
  // With both elements hidden there is nothing to focus: the focus becomes null, nothing is
  // spoken, the rings are hidden, and Tab and Enter report that they did nothing.
  button->setHidden(YES);
  level->setHidden(YES);
  UIAccessibilityPostNotification(UIAccessibilityScreenChangedNotification, nullptr);
  EXPECT_EQ(reader->focused(), nullptr);
  EXPECT_EQ(spoken(), std::vector<std::string>{});
  for (CAShapeLayer* ring : rings()) EXPECT_TRUE(ring->hidden());
  EXPECT_FALSE(key(FrameKeyEvent::Tab));
  EXPECT_FALSE(key(FrameKeyEvent::Enter));
}

TEST_F(Reader, DialsNothingWithoutAnAdjustableElement) {
  // The fixture still owns the object; it has only left the window. The button that remains is
  // showing but not adjustable, so dialling fails and says why.
  level->removeFromSuperview();
  std::string why;
  EXPECT_FALSE(reader->dialDigit(
      '4', [](double) {}, &why));
  EXPECT_EQ(why, "the screen reader finds nothing to adjust");
}

}  // namespace
