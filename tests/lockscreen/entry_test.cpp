// The entry bridge: what the host's lock screen receives for dialled items, clears and
// finished combinations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "dial/RVCombinationItem.h"
#include "dial/RVCombinationWheel.h"

namespace {

// With a null name setIdentifier is not called at all, so the item keeps whatever init gave it; an
// empty string is still set. The two are separate cases in the table below.
std::shared_ptr<RVCombinationItem> itemWithIdentifier(const char* identifier) {
  auto item = RVCombinationItem::alloc();
  item->init();
  if (identifier) item->setIdentifier(NSString::stringWithUTF8String(identifier));
  return item;
}

// The wheel argument is null in both helpers, so what these tests see cannot depend on which wheel
// reports.
void dial(const LockScreen& screen, RVCombinationItem* item) {
  send<void>(screen.numberPad, "rvCombinationWheel:didSelectCombinationItem:"_sel, nullptr, item);
}
void clear(const LockScreen& screen) {
  send<void>(screen.numberPad, "didClearCombinationForRVCombinationWheel:"_sel, nullptr);
}

// One whole press as the journal must show it: key down, the down button set, key up.
// setDownButton: has a single argument, so its key comes first and the last field is null.
std::vector<HostCall> keyPress(const LockScreen& screen, const char* character) {
  SBPasscodeNumberPadButton* key = screen.key(character);
  return {{"passcodeLockNumberPad:keyDown:", screen.numberPad.get(), key},
          {"setDownButton:", key, nullptr},
          {"passcodeLockNumberPad:keyUp:", screen.numberPad.get(), key}};
}

class Entry : public testing::Test {
 protected:
  void SetUp() override {
    resetHost();
    pool = std::make_unique<AutoreleasePool>();
    screen = makeLockScreen();
    // Whatever building the screen queued has run: the queue holds only what the
    // module queues from here on.
    runMainQueue();
    hostJournal().clear();
  }
  void TearDown() override {
    resetHost();
    screen = LockScreen{};
    pool.reset();
  }
  // Whatever the test autoreleases is let go of by the end of the test.
  std::unique_ptr<AutoreleasePool> pool;
  LockScreen screen;
};

TEST_F(Entry, ADialledItemPressesItsKeyOnceTheMainQueueRuns) {
  auto seven = itemWithIdentifier("7");
  dial(screen, seven.get());
  EXPECT_EQ(hostJournal(), std::vector<HostCall>{});  // nothing from within the dial's call
  runMainQueue();
  EXPECT_EQ(hostJournal(), keyPress(screen, "7"));
  EXPECT_EQ(screen.lockView->entered, "7");
}

TEST_F(Entry, ItemsDialledInQuickSuccessionArriveInOrderEachWhole) {
  // The temporary item loses its reference at the end of each pass, before the queue runs, so a
  // queued press must not count on the caller to keep it.
  for (const char* digit : {"1", "2", "3"}) dial(screen, itemWithIdentifier(digit).get());
  EXPECT_EQ(hostJournal(), std::vector<HostCall>{});
  runMainQueue();
  // Nine calls in all: a press that started before the previous one's key up would give the same
  // calls in another order and fail here.
  std::vector<HostCall> expected;
  for (const char* digit : {"1", "2", "3"}) {
    auto press = keyPress(screen, digit);
    expected.insert(expected.end(), press.begin(), press.end());
  }
  EXPECT_EQ(hostJournal(), expected);
  EXPECT_EQ(screen.lockView->entered, "123");
}

// The pad's own dial, its items made by the pad: each item's identifier finds its key.
TEST_F(Entry, EveryItemOfThePadsDialPressesTheKeyOfItsDigit) {
  auto* wheel = static_cast<RVCombinationWheel*>(screen.numberPad->subviews()->lastObject());
  ASSERT_TRUE(wheel->isKindOfClass(RVCombinationWheel::class_()));
  NSArray* items = wheel->wheelCombinationItems();
  ASSERT_EQ(items->count(), 10u);
  // Item i carries the digit i, so these indices spell 2580; 0 comes last to show that index 0 is
  // the digit 0 and not a tenth key.
  for (NSUInteger i : {2ul, 5ul, 8ul, 0ul})
    wheel->selectItem(static_cast<RVCombinationItem*>(items->objectAtIndex(i)));
  runMainQueue();
  EXPECT_EQ(screen.lockView->entered, "2580");
  EXPECT_EQ(hostCallsOf("setDownButton:").size(), 4u);
}

// The lock view is read afresh when the press runs: the one in place by then gets it.
TEST_F(Entry, TheQueuedPressGoesToTheLockViewInPlaceWhenItRuns) {
  dial(screen, itemWithIdentifier("4").get());
  auto later = FakePasscodeLockView::alloc();
  later->init();
  screen.lockNumberPad->setDelegate(later.get());
  runMainQueue();
  EXPECT_EQ(screen.lockView->entered, "");
  EXPECT_EQ(later->entered, "4");
}

// The lock view was there when the item was dialled, so the press was queued; with no view at
// dialling time nothing is queued, as the silent cases show. Once the view is gone, key down and
// key up have no receiver, but the down button is still set.
TEST_F(Entry, AQueuedPressWithNoLockViewLeftStillSetsTheDownKey) {
  dial(screen, itemWithIdentifier("4").get());
  screen.lockNumberPad->setDelegate(nullptr);
  runMainQueue();
  EXPECT_EQ(hostJournal(), (std::vector<HostCall>{{"setDownButton:", screen.key("4"), nullptr}}));
}

// The press keeps the pads and the key alive until it has run, then lets them go.
TEST_F(Entry, AQueuedPressOutlivesTheHostsReferences) {
  dial(screen, itemWithIdentifier("9").get());
  std::weak_ptr<SBNumberPadWithDelegate> numberPad = screen.numberPad;
  std::weak_ptr<SBUIPasscodeLockNumberPad> lockNumberPad = screen.lockNumberPad;
  auto lockView = screen.lockView;
  screen = LockScreen{};
  // With the screen emptied, autoreleased references could still keep the pads alive; draining
  // leaves the queued press as what holds them.
  pool->drain();
  EXPECT_FALSE(numberPad.expired());
  EXPECT_FALSE(lockNumberPad.expired());
  runMainQueue();
  EXPECT_EQ(lockView->entered, "9");
  EXPECT_TRUE(numberPad.expired());
  EXPECT_TRUE(lockNumberPad.expired());
}

struct SilentCase {
  const char* name;
  const char* identifier;
  void (*rewire)(LockScreen&);
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

// A rewired object that nothing in the screen owns strongly, kept for the test.
std::shared_ptr<NSObject> keepAlive;

// The first four rows leave the wiring whole and offer an identifier that no key has; the others
// offer "7", which has a key, and break one link on the way from number pad to lock number pad to
// lock view. "10" must not be taken for the key "1" or "0".
const SilentCase kSilentCases[] = {
    {"NilIdentifier", nullptr, [](LockScreen&) {}},
    {"TwoDigits", "10", [](LockScreen&) {}},
    {"Letter", "A", [](LockScreen&) {}},
    {"Empty", "", [](LockScreen&) {}},
    {"NumberPadWithoutDelegate", "7", [](LockScreen& s) { s.numberPad->setDelegate(nullptr); }},
    {"LockNumberPadOfAnotherClass", "7",
     [](LockScreen& s) {
       // The foreign pad is given the working lock view, so its class is the one thing that
       // differs.
       auto foreign = ForeignLockNumberPad::alloc();
       foreign->setDelegate(s.lockView.get());
       s.numberPad->setDelegate(foreign.get());
       keepAlive = foreign;
     }},
    {"LockNumberPadWithoutLockView", "7",
     [](LockScreen& s) { s.lockNumberPad->setDelegate(nullptr); }},
    {"LockViewWithoutKeyUp", "7",
     [](LockScreen& s) {
       // Had the missing method come to light during the press, key down or the down button would
       // already be in the journal.
       auto view = LockViewWithoutKeyUp::alloc();
       view->init();
       s.lockNumberPad->setDelegate(view.get());
       keepAlive = view;
     }},
};

class EntrySilentStop : public Entry, public testing::WithParamInterface<SilentCase> {
 protected:
  void TearDown() override {
    // keepAlive is shared by the whole file and would otherwise carry its object into the next
    // test.
    keepAlive = nullptr;
    Entry::TearDown();
  }
};

TEST_P(EntrySilentStop, QueuesNothingAndSendsNothing) {
  GetParam().rewire(screen);
  auto item = itemWithIdentifier(GetParam().identifier);
  dial(screen, item.get());
  // The queue is run even though it should be empty; without this, a press wrongly queued would go
  // unseen.
  runMainQueue();
  EXPECT_EQ(hostJournal(), std::vector<HostCall>{});
}

INSTANTIATE_TEST_SUITE_P(Mismatches, EntrySilentStop, testing::ValuesIn(kSilentCases),
                         [](const auto& row) { return std::string(row.param.name); });

class KeyLookup : public Entry {
 protected:
  id lookup(const char* character) {
    return send<id>(screen.numberPad, "buttonForStringCharacter:"_sel,
                    character ? NSString::stringWithUTF8String(character) : nullptr);
  }
};

TEST_F(KeyLookup, FindsTheKeyByExactCharacter) {
  for (const char* c : {"0", "5", "9", "*", "#"}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(lookup(c), screen.key(c));
  }
  // The whole string is compared: "10" does not match on its first digit, and spaces are not
  // trimmed.
  for (const char* c : {"10", "A", "", " 5", "5 "}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(lookup(c), nullptr);
  }
  EXPECT_EQ(lookup(nullptr), nullptr);
}

TEST_F(KeyLookup, TakesTheFirstOfTwoKeysWithTheSameCharacter) {
  auto first = SBPasscodeNumberPadButton::key("5");
  auto second = SBPasscodeNumberPadButton::key("5");
  screen.numberPad->setButtons(NSArray::withObjects({first, second}));
  EXPECT_EQ(lookup("5"), first.get());
}

TEST_F(KeyLookup, NeverAsksAnElementThatIsNoKey) {
  auto impostor = SBNumberPadExtraView::alloc();
  impostor->init();
  // The impostor stands first and holds the wanted "5"; zero reads show that an element's class is
  // checked before its character is.
  impostor->character_ = NSString::string("5");
  auto key = SBPasscodeNumberPadButton::key("5");
  screen.numberPad->setButtons(NSArray::withObjects({impostor, key}));
  EXPECT_EQ(lookup("5"), key.get());
  EXPECT_EQ(impostor->characterReads, 0);
}

TEST_F(KeyLookup, FindsNothingInAnEmptyOrMissingCollection) {
  screen.numberPad->setButtons(NSArray::withObjects({}));
  EXPECT_EQ(lookup("5"), nullptr);
  screen.numberPad->setButtons(nullptr);
  EXPECT_EQ(lookup("5"), nullptr);
}

TEST_F(Entry, AClearSendsSixBackspacesAtOnceWithTheNumberPad) {
  // One digit is entered first so that there is something to erase. Six backspaces go out all the
  // same, and the five with nothing left to erase leave the entry empty.
  dial(screen, itemWithIdentifier("3").get());
  runMainQueue();
  hostJournal().clear();
  clear(screen);
  // Synchronous: all six are in before the main queue runs again.
  std::vector<HostCall> six(
      6, {"passcodeLockNumberPadBackspaceButtonHit:", screen.numberPad.get(), nullptr});
  EXPECT_EQ(hostJournal(), six);
  EXPECT_EQ(screen.lockView->entered, "");
}

struct ClearCase {
  const char* name;
  void (*rewire)(LockScreen&);
  std::size_t backspaces;
};

const ClearCase kClearCases[] = {
    {"NumberPadWithoutDelegate", [](LockScreen& s) { s.numberPad->setDelegate(nullptr); }, 0},
    {"LockNumberPadWithoutLockView", [](LockScreen& s) { s.lockNumberPad->setDelegate(nullptr); },
     0},
    {"LockViewOfAnotherClass",
     [](LockScreen& s) {
       auto view = ForeignLockView::alloc();
       s.lockNumberPad->setDelegate(view.get());
       keepAlive = view;
     },
     0},
    {"LockViewWithoutBackspace",
     [](LockScreen& s) {
       auto view = LockViewWithoutBackspace::alloc();
       view->init();
       s.lockNumberPad->setDelegate(view.get());
       keepAlive = view;
     },
     0},
    // The lock number pad's own class is not what a clear tests.
    {"LockNumberPadOfAnotherClass",
     [](LockScreen& s) {
       // The same wiring stops a dialled item in the silent cases, yet here the backspaces still
       // reach the lock view behind the foreign pad.
       auto foreign = ForeignLockNumberPad::alloc();
       foreign->setDelegate(s.lockView.get());
       s.numberPad->setDelegate(foreign.get());
       keepAlive = foreign;
     },
     6},
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class EntryClear : public Entry, public testing::WithParamInterface<ClearCase> {
 protected:
  void TearDown() override {
    keepAlive = nullptr;
    Entry::TearDown();
  }
};

TEST_P(EntryClear, SendsBackspacesOnlyToALockView) {
  GetParam().rewire(screen);
  clear(screen);
  // The total is checked along with the backspaces so that a stray call of another kind also
  // fails.
  EXPECT_EQ(hostJournal().size(), GetParam().backspaces);
  EXPECT_EQ(hostCallsOf("passcodeLockNumberPadBackspaceButtonHit:").size(), GetParam().backspaces);
}

INSTANTIATE_TEST_SUITE_P(Wirings, EntryClear, testing::ValuesIn(kClearCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Entry, AFinishedCombinationSendsNothing) {
  auto combination = NSArray::withObjects({itemWithIdentifier("1"), itemWithIdentifier("2")});
  // The second list is empty, so neither a filled nor an empty combination may lead to a call, at
  // once or through the queue.
  for (NSArray* list : {combination.get(), NSArray::array()}) {
    send<void>(screen.numberPad, "rvCombinationWheel:didEnterCombination:"_sel, nullptr, list);
    runMainQueue();
    EXPECT_EQ(hostJournal(), std::vector<HostCall>{});
  }
}

}  // namespace
