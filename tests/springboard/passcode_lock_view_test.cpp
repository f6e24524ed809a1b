// The lock screen taking a passcode: entry, backspace, the check, the shake and the
// lockout, driven the way the stock keypad and a plug-in drive it.
#include <string>

#include "host_fixture.h"
#include "springboard/finger/ScriptedFinger.h"
#include "springboard/host/SBLockScreen.h"
#include "springboard/host/SBPasscodeNumberPadButton.h"
#include "springboard/host/SBUIPasscodeLockView.h"

namespace {

using namespace springboard;

// Each test calls build() first, as the host and the two plain pointers into it are null until
// then.
class LockViewTest : public HostTest {
 protected:
  void build(const char* code) {
    HostOptions options;
    options.scale = 1;
    host = std::make_unique<LockScreenHost>(options, *PasscodeVerifier::make(code));
    SBPasscodeEvents events;
    // Keeps the number of digits after each change, so a list such as 1, 2, 3 shows the steps and
    // not just the end.
    events.entryChanged = [this](std::size_t n, std::size_t) { entries.push_back(n); };
    events.unlocked = [this] { reports.push_back("unlocked"); };
    events.wrongPasscode = [this](unsigned f) { reports.push_back("wrong " + std::to_string(f)); };
    events.lockedOut = [this](const std::string& t, const std::string& s) {
      reports.push_back("locked out: " + t + ", " + s);
    };
    events.lockoutEnded = [this] { reports.push_back("lockout over"); };
    host->setEvents(events);
    // Both pointers belong to the host and are good only until it is reset.
    lockView = host->lockView();
    pad = lockView->lockNumberPad()->numberPad();
  }
  void TearDown() override {
    // The host goes first, while the virtual clock is still on and the lists its callbacks write
    // to still exist. Left to the members' own destruction it would go after those lists, being
    // declared before them.
    host.reset();
    HostTest::TearDown();
  }
  // Answers null for a character that has no key on the pad.
  UIView* key(char digit) {
    for (id k : *pad->buttons())
      if (send<NSString*>(k, "stringCharacter"_sel)->str() == std::string(1, digit))
        return static_cast<UIView*>(k);
    return nullptr;
  }
  // A key press as a plug-in delivers it: key-down, the down key, key-up.
  void press(char digit) {
    UIView* k = key(digit);
    // The messages go straight to the lock view, past the window and its hit testing, so these
    // presses arrive even when a finger could not reach the key.
    send(lockView, "passcodeLockNumberPad:keyDown:"_sel, static_cast<UIView*>(pad), k);
    send(lockView->lockNumberPad(), "setDownButton:"_sel, k);
    send(lockView, "passcodeLockNumberPad:keyUp:"_sel, static_cast<UIView*>(pad), k);
  }
  void pressAll(const char* digits) {
    for (const char* d = digits; *d; ++d) press(*d);
  }
  void backspace() {
    send(lockView, "passcodeLockNumberPadBackspaceButtonHit:"_sel, static_cast<UIView*>(pad));
  }
  // A tap of a finger through the window.
  void tap(UIView* view) {
    CGPoint at = screen::centerInWindow(view);
    // Taps start 0.3 apart and last 0.08, so each one is lifted before the next begins.
    t_ += 0.3;
    host->window()->sendTouch(UITouchPhaseBegan, at, t_);
    host->window()->sendTouch(UITouchPhaseEnded, at, t_ + 0.08);
    runLoop();
  }
  NSUInteger dots() const { return lockView->entryField()->numberOfFilledDots(); }

  std::unique_ptr<LockScreenHost> host;
  SBUIPasscodeLockViewBase* lockView = nullptr;
  SBNumberPad* pad = nullptr;
  std::vector<std::size_t> entries;
  std::vector<std::string> reports;
  double t_ = 0;
};

TEST_F(LockViewTest, TheStockKeypadUnlocksFromTapsThroughTheWindow) {
  build("2580");
  for (char d : std::string("2580")) tap(key(d));
  EXPECT_TRUE(host->isUnlocked());
  // The whole list is compared: four steps up, and no drop back to 0 reported on unlocking.
  EXPECT_EQ(entries, (std::vector<std::size_t>{1, 2, 3, 4}));
  EXPECT_EQ(reports, (std::vector<std::string>{"unlocked"}));
  // Runs the virtual clock past the end of the fade, after which the lock screen is hidden.
  runLoop(1);
  EXPECT_FALSE(host->homeScreen()->isHidden());
  EXPECT_TRUE(host->lockScreen()->isHidden());
}

// The last dot shows filled, the whole entry, for a moment before the lock screen starts
// to fade; a digit pressed while it shakes off a wrong code shows at once.
TEST_F(LockViewTest, TheFullEntryShowsBeforeTheScreenGoes) {
  build("2580");
  pressAll("2580");
  ASSERT_TRUE(host->isUnlocked());
  EXPECT_EQ(dots(), 4u);
  runLoop(0.1);
  EXPECT_EQ(dots(), 4u);
  EXPECT_TRUE(host->homeScreen()->isHidden());
  EXPECT_DOUBLE_EQ(host->lockScreen()->layer()->makePresentationLayer()->opacity(), 1);
  runLoop(1);
  EXPECT_FALSE(host->homeScreen()->isHidden());
  EXPECT_TRUE(host->lockScreen()->isHidden());
  // Locked again: an empty row, on a keypad of its own.
  host->lock();
  pad = lockView->lockNumberPad()->numberPad();
  EXPECT_EQ(dots(), 0u);
  pressAll("0000");
  pressAll("2");
  EXPECT_EQ(dots(), 1u);
  runLoop(1);
  EXPECT_EQ(dots(), 1u);
}

TEST_F(LockViewTest, AKeyCountsOnlyWhenItsKeyUpFollowsItsKeyDown) {
  build("1234");
  send(lockView, "passcodeLockNumberPad:keyUp:"_sel, static_cast<UIView*>(pad), key('1'));
  EXPECT_EQ(lockView->numberOfEnteredCharacters(), 0u);
  send(lockView, "passcodeLockNumberPad:keyDown:"_sel, static_cast<UIView*>(pad), key('1'));
  // A key-up for another key enters neither digit. The full press that follows counts once, so the
  // mismatched pair leaves nothing behind.
  send(lockView, "passcodeLockNumberPad:keyUp:"_sel, static_cast<UIView*>(pad), key('2'));
  EXPECT_EQ(lockView->numberOfEnteredCharacters(), 0u);
  press('1');
  EXPECT_EQ(lockView->numberOfEnteredCharacters(), 1u);
  EXPECT_EQ(dots(), 1u);
}

TEST_F(LockViewTest, BackspaceRemovesTheLastDigitAndNothingWhenEmpty) {
  build("1234");
  pressAll("12");
  backspace();
  EXPECT_EQ(dots(), 1u);
  // Six backspaces, as a clear sends them, with one digit entered: empty, no harm.
  for (int i = 0; i < 6; ++i) backspace();
  EXPECT_EQ(lockView->numberOfEnteredCharacters(), 0u);
  // Had the 1 survived the backspaces, these three digits would complete 1234 and unlock. The
  // entry is 234 instead, and the next digit triggers the check.
  pressAll("234");
  EXPECT_EQ(dots(), 3u);
  press('1');
  // 2341 is not 1234: the entry went through backspaces, not around them.
  EXPECT_FALSE(host->isUnlocked());
  EXPECT_EQ(reports, (std::vector<std::string>{"wrong 1"}));
}

TEST_F(LockViewTest, TheDeleteKeyTitleFollowsTheEntryAndDeletes) {
  build("1234");
  SBUIPasscodeBackspaceButton* del = lockView->lockNumberPad()->backspaceButton();
  EXPECT_EQ(del->title()->str(), "Cancel");
  tap(key('9'));
  EXPECT_EQ(del->title()->str(), "Delete");
  // The button sits inside the keypad and gets a real tap, so this covers its hit testing as well
  // as the deletion.
  tap(del);
  EXPECT_EQ(dots(), 0u);
  EXPECT_EQ(del->title()->str(), "Cancel");
}

TEST_F(LockViewTest, AWrongPasscodeShakesClearsAndCounts) {
  build("1234");
  pressAll("1233");
  EXPECT_FALSE(host->isUnlocked());
  // The entry is gone at once; its dots show full while they shake, and empty after.
  EXPECT_EQ(lockView->numberOfEnteredCharacters(), 0u);
  EXPECT_EQ(dots(), 4u);
  EXPECT_EQ(lockView->lockoutPolicy().failures(), 1u);
  EXPECT_EQ(reports, (std::vector<std::string>{"wrong 1"}));
  // The dots are pushed aside and spring back.
  EXPECT_TRUE(lockView->isShaking());
  CALayer* field = lockView->entryField()->layer();
  Clock::advance(0.05);
  auto shown = field->makePresentationLayer();
  EXPECT_GT(std::abs(shown->transform().tx), 2.0);
  runLoop(1);
  EXPECT_FALSE(lockView->isShaking());
  EXPECT_DOUBLE_EQ(field->makePresentationLayer()->transform().tx, 0);
  EXPECT_EQ(dots(), 0u);
  pressAll("1234");
  EXPECT_TRUE(host->isUnlocked());
  EXPECT_EQ(lockView->lockoutPolicy().failures(), 0u);
}

TEST_F(LockViewTest, RepeatedFailuresLockTheKeypadOutForLongerEachTime) {
  build("1234");
  for (int i = 0; i < 5; ++i) pressAll("0000");
  EXPECT_FALSE(lockView->isLockedOut());
  pressAll("0000");
  ASSERT_TRUE(lockView->isLockedOut());
  EXPECT_EQ(reports.back(), "locked out: iPhone is disabled, try again in 1 minute");
  EXPECT_EQ(lockView->titleLabel()->text()->str(), "iPhone is disabled");
  EXPECT_EQ(lockView->subtitleLabel()->text()->str(), "try again in 1 minute");
  EXPECT_FALSE(lockView->subtitleLabel()->isHidden());
  // Keys do nothing while locked out, whoever sends them; the right code included.
  pressAll("1234");
  EXPECT_FALSE(host->isUnlocked());
  EXPECT_EQ(lockView->numberOfEnteredCharacters(), 0u);
  EXPECT_FALSE(screen::isTouchable(host->window(), key('1')));

  runLoop(60);
  EXPECT_FALSE(lockView->isLockedOut());
  EXPECT_EQ(reports.back(), "lockout over");
  EXPECT_EQ(lockView->titleLabel()->text()->str(), "Enter Passcode");
  pressAll("9999");  // the seventh failure: five minutes
  EXPECT_EQ(reports.back(), "locked out: iPhone is disabled, try again in 5 minutes");
  runLoop(61);
  EXPECT_EQ(lockView->subtitleLabel()->text()->str(), "try again in 4 minutes");
  runLoop(240);
  EXPECT_FALSE(lockView->isLockedOut());
  pressAll("1234");
  EXPECT_TRUE(host->isUnlocked());
}

TEST_F(LockViewTest, SixDigitPasscodesWaitForTheSixthDigit) {
  build("135790");
  EXPECT_EQ(lockView->entryField()->numberOfDots(), 6u);
  // A check after the fourth digit would have reported a wrong passcode here.
  pressAll("1357");
  EXPECT_TRUE(reports.empty());
  pressAll("90");
  EXPECT_TRUE(host->isUnlocked());
}

TEST_F(LockViewTest, KeysAfterUnlockingAreIgnored) {
  build("1234");
  pressAll("1234");
  pressAll("5");
  backspace();
  // The list holds the one unlock and nothing after it: the late digit and backspace set off no
  // new check.
  EXPECT_EQ(reports, (std::vector<std::string>{"unlocked"}));
  EXPECT_EQ(lockView->numberOfEnteredCharacters(), 0u);
}

TEST_F(LockViewTest, TheLockScreenShowsTimeDateTitleDotsKeypadAndFooter) {
  build("1234");
  SBLockScreenView* lock = host->lockScreen();
  EXPECT_EQ(lock->timeLabel()->text()->str(), SBLockScreenView::timeText(Clock::now()));
  EXPECT_FALSE(lock->timeLabel()->isHidden());
  EXPECT_EQ(lockView->titleLabel()->text()->str(), "Enter Passcode");
  EXPECT_EQ(lockView->lockNumberPad()->emergencyLabel()->text()->str(), "Emergency");
  for (char d = '0'; d <= '9'; ++d) EXPECT_TRUE(screen::isTouchable(host->window(), key(d))) << d;
  // Top to bottom: time, title, dots, keys, footer.
  auto top = [](UIView* v) { return v->convertPointToView(CGPointZero, nullptr).y; };
  // The views have different parents, so their tops are compared in window coordinates.
  EXPECT_LT(top(lock->dateLabel()), top(lockView->titleLabel()));
  EXPECT_LT(top(lockView->titleLabel()), top(lockView->entryField()));
  EXPECT_LT(top(lockView->entryField()), top(key('1')));
  EXPECT_LT(top(key('0')), top(lockView->lockNumberPad()->emergencyLabel()));
  // The clock moves on with the minute.
  std::string before = lock->timeLabel()->text()->str();
  // More than a full minute, so the shown minute changes whatever second the clock started at.
  runLoop(61);
  EXPECT_NE(lock->timeLabel()->text()->str(), before);
}

TEST(ClockTextTest, FormatsTimeAndDate) {
  // The expected texts are in UTC; without this they would depend on the time zone of the machine.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-12-18 14:05 UTC, in seconds since 2001.
  const double t = 1797602700.0 - 978307200.0;
  // The subtraction turns seconds since 1970 into seconds since 2001, 819295500 here, which is the
  // count the clock texts take.
  EXPECT_EQ(SBLockScreenView::timeText(t), "14:05");
  EXPECT_EQ(SBLockScreenView::dateText(t), "Friday, 18 December");
}

}  // namespace
