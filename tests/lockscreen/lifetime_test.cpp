// Object lifetimes across the plug-in and the host: what a queued key press keeps alive
// and for how long, a dial that outlives the number pad it reports to, and items that
// go while their labels stay. Under AddressSanitizer a use after free fails the test;
// LeakSanitizer reports at exit whatever a reference cycle kept.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheel.h"
#include "foundation/Clock.h"
#include "foundation/NSKeyValueObserving.h"
#include "uikit/UIFont.h"
#include "uikit/UILabel.h"
#include "uikit/UITouch.h"
#include "uikit/UIWindow.h"

namespace {

RVCombinationWheel* dialOf(const LockScreen& screen) {
  for (const auto& view : screen.numberPad->subviewList())
    if (auto* dial = objc_cast<RVCombinationWheel>(view.get())) return dial;
  return nullptr;
}

RVCombinationItem* itemFor(RVCombinationWheel* dial, const char* digit) {
  for (id object : *dial->wheelCombinationItems()) {
    auto* item = static_cast<RVCombinationItem*>(object);
    if (item->identifier() && item->identifier()->str() == digit) return item;
  }
  return nullptr;
}

std::vector<std::weak_ptr<NSObject>> weakly(NSArray* array) {
  std::vector<std::weak_ptr<NSObject>> out;
  for (id object : *array) out.push_back(retain(object));
  return out;
}

std::size_t stillAlive(const std::vector<std::weak_ptr<NSObject>>& objects) {
  std::size_t n = 0;
  for (const auto& w : objects) n += !w.expired();
  return n;
}

class Lifetimes : public testing::Test {
 protected:
  void SetUp() override {
    resetHost();
    screen = makeLockScreen(CGRectMake(0, 0, 280, 400));
    screen.numberPad->layoutIfNeeded();
    runMainQueue();
    hostJournal().clear();
  }
  void TearDown() override { resetHost(); }

  // Lets go of the pool's objects and runs the queue once the test has let go of its own
  // references, so what is still alive is held by something other than the test.
  void settle() {
    pool->drain();
    runMainQueue();
    pool->drain();
  }

  std::unique_ptr<AutoreleasePool> pool = std::make_unique<AutoreleasePool>();
  LockScreen screen;
};

// The host lets go of the whole number pad (the lock screen went away) with two dialled
// digits still queued: both presses still arrive, whole and in order, on the pad and
// keys they were dialled with; once they have run, nothing of the pad is left.
TEST_F(Lifetimes, ANumberPadReleasedWithKeyPressesQueuedDeliversThemThenIsFreed) {
  RVCombinationWheel* dial = dialOf(screen);
  ASSERT_NE(dial, nullptr);
  id numberPad = screen.numberPad.get();
  id seven = screen.key("7");
  id one = screen.key("1");
  ASSERT_NE(itemFor(dial, "7"), nullptr);
  ASSERT_NE(itemFor(dial, "1"), nullptr);
  dial->selectItem(itemFor(dial, "7"));
  dial->selectItem(itemFor(dial, "1"));
  ASSERT_EQ(hostJournal(), std::vector<HostCall>{});

  std::weak_ptr<NSObject> padAlive = screen.numberPad;
  std::weak_ptr<NSObject> lockPadAlive = screen.lockNumberPad;
  std::weak_ptr<NSObject> dialAlive = retain(dial);
  std::vector<std::weak_ptr<NSObject>> keys = weakly(screen.keys.get());
  std::vector<std::weak_ptr<NSObject>> items = weakly(dial->wheelCombinationItems());
  screen.numberPad = nullptr;
  screen.lockNumberPad = nullptr;
  screen.keys = nullptr;
  pool->drain();
  // Held by the queued presses alone: the pad, the lock number pad and the two keys.
  EXPECT_FALSE(padAlive.expired());
  EXPECT_FALSE(lockPadAlive.expired());
  EXPECT_EQ(stillAlive(keys), 12u);  // the pad still holds its buttons
  ASSERT_EQ(hostJournal(), std::vector<HostCall>{});

  settle();
  const std::vector<HostCall> expected = {
      {"passcodeLockNumberPad:keyDown:", numberPad, seven},
      {"setDownButton:", seven, nullptr},
      {"passcodeLockNumberPad:keyUp:", numberPad, seven},
      {"passcodeLockNumberPad:keyDown:", numberPad, one},
      {"setDownButton:", one, nullptr},
      {"passcodeLockNumberPad:keyUp:", numberPad, one},
  };
  EXPECT_EQ(hostJournal(), expected);
  EXPECT_EQ(screen.lockView->entered, "71");
  EXPECT_TRUE(padAlive.expired());
  EXPECT_TRUE(lockPadAlive.expired());
  EXPECT_TRUE(dialAlive.expired());
  EXPECT_EQ(stillAlive(keys), 0u);
  EXPECT_EQ(stillAlive(items), 0u);
}

// The dial holds its data source and delegate, the host's number pad, weakly. When the
// pad goes while something else keeps the dial (a touch in progress, an animation), the
// dial reads nil for both and everything a finger does on it reaches nobody.
class DialWithoutItsHost : public Lifetimes {
 protected:
  void SetUp() override {
    Lifetimes::SetUp();
    dial = retain(dialOf(screen));
    ASSERT_NE(dial, nullptr);
    padAlive = screen.numberPad;
    screen = LockScreen{};
    settle();
    window = UIWindow::alloc();
    window->initWithFrame(CGRectMake(0, 0, 280, 400));
    window->addSubview(dial.get());
  }
  void TearDown() override {
    dial->removeFromSuperview();
    dial = nullptr;
    window = nullptr;
    settle();
    Lifetimes::TearDown();
  }

  void touch(UITouchPhase phase, double angle) {
    Clock::advance(1.0 / 120);
    window->sendTouch(phase, {140 + 100 * std::cos(angle), 140 - 100 * std::sin(angle)},
                      Clock::now());
    runMainQueue();
  }

  std::shared_ptr<RVCombinationWheel> dial;
  std::weak_ptr<NSObject> padAlive;
  std::shared_ptr<UIWindow> window;
};

TEST_F(DialWithoutItsHost, ReadsNilAndTellsNobody) {
  EXPECT_TRUE(padAlive.expired());
  EXPECT_EQ(dial->dataSource(), nullptr);
  EXPECT_EQ(dial->delegate(), nullptr);

  const double top = std::numbers::pi / 2;
  // A tap on a digit.
  touch(UITouchPhaseBegan, top + std::numbers::pi / 5);
  touch(UITouchPhaseEnded, top + std::numbers::pi / 5);
  // A drag that passes several digits and reverses twice, then lifts.
  const CGAffineTransform before = dial->wheel()->transform();
  double a = top - std::numbers::pi;
  touch(UITouchPhaseBegan, a);
  for (int i = 0; i < 120; ++i) touch(UITouchPhaseMoved, a += 0.03);
  for (int i = 0; i < 40; ++i) touch(UITouchPhaseMoved, a -= 0.03);
  for (int i = 0; i < 40; ++i) touch(UITouchPhaseMoved, a += 0.03);
  // The dial did take the drag: its wheel turned with the finger.
  EXPECT_GT(std::fabs(std::atan2(dial->wheel()->transform().b, dial->wheel()->transform().a) -
                      std::atan2(before.b, before.a)),
            1.0);
  touch(UITouchPhaseEnded, a);
  // Three full turns and more: a clear.
  touch(UITouchPhaseBegan, a);
  for (int i = 0; i < 700; ++i) touch(UITouchPhaseMoved, a += 0.03);
  touch(UITouchPhaseEnded, a);
  Clock::advance(2);  // the snap and the pulses run out
  settle();
  // A reload with no data source to ask.
  dial->reloadData();
  dial->layoutIfNeeded();
  settle();

  EXPECT_EQ(hostJournal(), std::vector<HostCall>{});
}

// An item observes the text and font of the label it made. However the items go, their
// labels, which may live on elsewhere, are left with no observation registered, and a
// change to such a label afterwards reaches no freed item.
TEST_F(Lifetimes, ItemsReleasedLeaveTheirLabelsUnobserved) {
  struct Case {
    const char* how;
    void (*release)(LockScreen& screen, RVCombinationWheel* dial);
  };
  const Case cases[] = {
      {"the dial reloads its items",
       [](LockScreen&, RVCombinationWheel* dial) { dial->reloadData(); }},
      {"the dial is given its data source again",
       [](LockScreen& lock, RVCombinationWheel* dial) {
         dial->setDataSource(lock.numberPad.get());
       }},
      {"the lock screen goes", [](LockScreen& lock, RVCombinationWheel*) { lock = {}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    LockScreen local = makeLockScreen(CGRectMake(0, 0, 280, 400));
    local.numberPad->layoutIfNeeded();
    RVCombinationWheel* dial = dialOf(local);
    ASSERT_NE(dial, nullptr);
    std::vector<std::shared_ptr<UILabel>> labels;
    std::vector<std::weak_ptr<NSObject>> items = weakly(dial->wheelCombinationItems());
    for (id object : *dial->wheelCombinationItems())
      labels.push_back(retain(static_cast<RVCombinationItem*>(object)->label()));
    ASSERT_EQ(labels.size(), 10u);
    for (const auto& label : labels) ASSERT_EQ(observationCount(label.get()), 2u);  // text, font

    c.release(local, dial);
    settle();
    EXPECT_EQ(stillAlive(items), 0u);
    for (const auto& label : labels) {
      EXPECT_EQ(observationCount(label.get()), 0u);
      label->setText(NSString::stringWithUTF8String("x"));
      label->setFont(UIFont::systemFontOfSize(12));
    }
    local = LockScreen{};
    settle();
  }
}

}  // namespace
