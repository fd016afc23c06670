/*
 * Tests the alarm engine by itself: its settings file, the comparison of quotes with limits, the
 * sound queue with its thread, and the hooks through which the main form uses it. An engine loads
 * KorlanUser/ALARM.SET when it is built and saves it when it ends, so tests write the file first
 * and use a second engine to read back what the first one saved. An item waits while its flags are
 * 0; CheckQuote sets the bits of the limits reached, stamps the time and queues sounds, and
 * ClearTriggers makes the item wait again. The file is a 10-byte head followed by records of 312
 * bytes, or of 52 bytes under the older magic.
 */
#include "client/info/alarm.h"
#include "client/info/alarm_test_market.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/startup/production_hooks.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/market_test_records.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"

namespace {

using namespace alarm_testing;

TEST_F(AlarmTest, SavedItemsLoadBackWaitingWithTheirLimitsAndSwitches) {
  TAlarm a(&player, false);
  AlarmData x = MakeAlarmItem(Stk(kSH, 1));
  x.up = 10.5f;
  x.amount = 7;
  std::strcpy(x.wavFile, kDing);
  AlarmData y = MakeAlarmItem(Stk(kZJ, 0));
  y.low = 3000;
  y.flags = ALARM_LOW;  // an item is always added waiting
  // Add returns the index of the new item, or -1 when there is no room.
  ASSERT_EQ(a.Add(x), 0);
  ASSERT_EQ(a.Add(y), 1);
  EXPECT_EQ(a.items[1].flags, 0u);
  // Only one of the two switches is turned off, so the reload shows that they are stored
  // separately.
  a.soundOn = false;
  ASSERT_TRUE(a.Save());

  TAlarm b(&player, false);
  ASSERT_EQ(b.items.size(), 2u);
  EXPECT_FALSE(b.soundOn);
  EXPECT_TRUE(b.popupOn);
  for (size_t i = 0; i < 2; ++i) {
    const AlarmData& got = b.items[i];
    const AlarmData& want = a.items[i];
    EXPECT_EQ(got.stock.AsInt(), want.stock.AsInt());
    // Compares the bytes of the five limits, because an unset limit is a NaN and would not equal
    // itself.
    EXPECT_EQ(std::memcmp(&got.up, &want.up, 5 * sizeof(float)), 0) << "limits, NaN bits included";
    EXPECT_STREQ(got.wavFile, want.wavFile);
    EXPECT_EQ(got.flags, 0u);
  }
  // A change is on disk at once, not only when the engine ends.
  ASSERT_TRUE(b.Remove(0));
  // One of two items is left: the head plus a single record.
  EXPECT_EQ(File().size(), 10u + 312u);
  // With one item left, 1 is just past the end and -1 just before the start; both are refused.
  EXPECT_FALSE(b.Remove(1));
  EXPECT_FALSE(b.Remove(-1));
}

TEST_F(AlarmTest, LoadKeepsWhatTheFileAllowsAndUnknownInstrumentsStayInTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t items;
    bool soundOn;
  };
  std::string many = Head("QXAS04", 3);
  for (int i = 0; i < 101; ++i) many += Record("SH", "600000", static_cast<float>(i));
  // An older record is the first 52 bytes of a current one, without the sound file. The two extra
  // bytes are too few for another record and are ignored. The lower-case market name is still
  // found.
  std::string older = Head("QXAS03", 1) + Record("sh", "600001", 1).substr(0, 52) + "xx";
  // The second argument of Head holds the switches, with 1 for the sound, so the older file turns
  // the sound on too. A file with a foreign magic is ignored whole: its 3 does not turn the sound
  // on.
  const Case cases[] = {
      {"101 records", many, 100, true},
      {"head only: switches kept", Head("QXAS04", 0), 0, false},
      {"foreign magic", Head("QXAS05", 3) + Record("SH", "600000", 1), 0, false},
      {"older records, partial tail", older, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.WriteFile("KorlanUser/ALARM.SET", c.bytes));
    TAlarm a(&player, false);
    // Turned off first, so a true after the load can only come from the file. The constructor has
    // read the same file already, so the item count also shows that a second Load replaces the
    // items and does not add to them.
    a.soundOn = false;
    a.Load();
    EXPECT_EQ(a.items.size(), c.items);
    EXPECT_EQ(a.soundOn, c.soundOn);
    for (const AlarmData& item : a.items) EXPECT_STREQ(item.wavFile, "");
  }

  // Unknown market or code dropped from the items, order kept; a deleted sound file emptied.
  ASSERT_TRUE(tree.WriteFile("KorlanUser/ALARM.SET",
                             Head("QXAS04", 3) + Record("SH", "600000", 1, "..\\..\\KorlanUser\\gone.wav") +
                                 Record("XX", "600000", 2) + Record("SH", "999999", 3) +
                                 Record("zj", "if1506", 4, kDing)));
  TAlarm a(&player, false);
  ASSERT_EQ(a.items.size(), 2u);
  EXPECT_EQ(a.items[0].up, 1);
  EXPECT_STREQ(a.items[0].wavFile, "");
  EXPECT_EQ(a.items[1].up, 4);
  // Market and code are matched without regard to case: "zj" and "if1506" find the instrument.
  EXPECT_EQ(a.items[1].stock.market, kZJ);
  EXPECT_STREQ(a.items[1].wavFile, kDing);
  ASSERT_TRUE(a.Save());
  const std::string saved = File();
  // Four records went in and four come out. The two known items are written first, then the two
  // unknown ones in their old order and unchanged to the byte, at places 2 and 3.
  ASSERT_EQ(saved.size(), 10u + 4 * 312u);
  EXPECT_EQ(saved.substr(10 + 2 * 312, 312), Record("XX", "600000", 2));
  EXPECT_EQ(saved.substr(10 + 3 * 312, 312), Record("SH", "999999", 3));
}

TEST_F(AlarmTest, AnEmptyFileRestoresNoSwitchesAndAFullEngineRefusesMore) {
  {
    TAlarm a(&player, false);
    // Both switches go off although the file will hold no item. The next engine ignores them and
    // starts with both on.
    a.soundOn = a.popupOn = false;
    ASSERT_TRUE(a.Save());
  }
  TAlarm b(&player, false);
  EXPECT_TRUE(b.soundOn);
  EXPECT_TRUE(b.popupOn);
  // The vector starts empty, so each index returned equals the count before the call.
  for (int i = 0; i < kMaxAlarmItems; ++i) ASSERT_EQ(b.Add(MakeAlarmItem(Stk(kSH, 0))), i);
  EXPECT_EQ(b.Add(MakeAlarmItem(Stk(kSH, 1))), -1);
  EXPECT_EQ(b.items.size(), 100u);
}

// Records of instruments no longer in the tables hold their places: an engine that keeps
// three of them takes 97 new items, and a save keeps all hundred.
TEST_F(AlarmTest, KeptRecordsOfUnknownInstrumentsCountTowardsTheLimit) {
  ASSERT_TRUE(tree.WriteFile("KorlanUser/ALARM.SET", Head("QXAS04", 3) + Record("XX", "600000", 1) +
                                                         Record("XX", "600001", 2) + Record("SH", "999999", 3)));
  TAlarm a(&player, false);
  ASSERT_EQ(a.items.size(), 0u);
  // 97 new items and 3 kept records make the limit of 100, so the next Add is refused although
  // only 97 items are visible.
  for (int i = 0; i < kMaxAlarmItems - 3; ++i) ASSERT_EQ(a.Add(MakeAlarmItem(Stk(kSH, 0))), i);
  EXPECT_EQ(a.Add(MakeAlarmItem(Stk(kSH, 1))), -1);
  ASSERT_TRUE(a.Save());
  const std::string saved = File();
  ASSERT_EQ(saved.size(), 10u + 100 * 312u);
  // Kept records follow the items, so the third of them is the last of the hundred, at place 99.
  EXPECT_EQ(saved.substr(10 + 99 * 312, 312), Record("SH", "999999", 3));
}

TEST_F(AlarmTest, AFailedWriteIsReportedAndKeepsTheOldFile) {
  TAlarm a(&player, false);
  a.Add(MakeAlarmItem(Stk(kSH, 0)));
  const std::string before = File();
  kwin::testing::LogCapture log;
  kwin::testing::FileFaults faults;
  // Save writes a scratch file and renames it over the old one; with the rename failing, the old
  // bytes have to remain.
  faults.failRename = 1;
  // Declared after the engine, so the fault is lifted before the engine's destructor runs.
  kwin::testing::FileFaultScope scope(faults);
  EXPECT_FALSE(a.Save());
  EXPECT_EQ(File(), before);
  EXPECT_TRUE(log.Contains("ALARM.SET could not be written"));
}

TEST_F(AlarmTest, ArbitraryFilesNeverLoadMoreThanTheLimit) {
  // The fixed seed gives the same files on each run, so a failing round can be repeated.
  std::mt19937 random(61);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = round % 2 ? "QXAS04" : "QXAS03";
    const int size = std::uniform_int_distribution<int>(0, 40000)(random);
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(random());
    // Random bytes hardly ever name a known instrument, so every fifth round writes SH 600000 into
    // the first record, right behind the head. At least 27 bytes are there and the copy ends at
    // byte 25. The literal is split because "\0" followed directly by "600000" would be read as
    // one octal escape.
    if (round % 5 == 0 && size > 20) std::memcpy(&bytes[10], "SH\0" "\0\0\0\0\0\0" "600000", 15);
    ASSERT_TRUE(tree.WriteFile("KorlanUser/ALARM.SET", bytes));
    TAlarm a(&player, false);
    ASSERT_LE(a.items.size(), 100u);
    for (const AlarmData& item : a.items) {
      ASSERT_EQ(item.flags, 0u);
      // The name in the file may lack its terminator; the loaded one must end within its array.
      ASSERT_LT(std::strlen(item.wavFile), sizeof item.wavFile);
    }
    ASSERT_TRUE(a.Save());
  }
}

// A child process saves one state after another until it is killed at a random moment. Each state
// can be recognised, so the parent can tell whether the file holds one whole state or a mixture.
TEST_F(AlarmTest, AKilledSaveLeavesTheOldOrTheNewFile) {
  std::mt19937 random(8);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      TAlarm a(&player, false);
      for (int k = 1; k < 1000000; ++k) {
        // State k: 1 + k % 3 items, each with k as its upper limit.
        a.items.clear();
        // For k = 5 the loop runs for 0, 1 and 2, giving three items with the limit 5.
        for (int i = 0; i <= k % 3; ++i) {
          AlarmData x = MakeAlarmItem(Stk(kSH, 0));
          x.up = static_cast<float>(k);
          a.items.push_back(x);
        }
        // _exit ends the child without running destructors or the rest of the test program.
        if (!a.Save()) _exit(3);
        // The first finished save is signalled, so the parent never kills before a complete file
        // exists.
        if (k == 1 && write(ready[1], "s", 1) != 1) _exit(1);
      }
      _exit(0);
    }
    // The parent closes its own writing end; otherwise read would wait forever if the child ended
    // without a signal.
    close(ready[1]);
    char c;
    const bool started = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (started) usleep(std::uniform_int_distribution<int>(0, 20000)(random));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone before the file is read, and does so ahead of the check
    // on started, so no child is left behind.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(started);
    TAlarm a(&player, false);
    ASSERT_FALSE(a.items.empty());
    // The first item tells which state was saved. A float holds whole numbers exactly far beyond
    // the million used here.
    const int k = static_cast<int>(a.items[0].up);
    EXPECT_EQ(a.items.size(), static_cast<size_t>(1 + k % 3));
    for (const AlarmData& item : a.items) EXPECT_EQ(item.up, k);
    // A kill between writing and renaming leaves a scratch file, which is cleared away for the
    // next round.
    kwin::RemoveScratchLeftovers(UserPath);
  }
}

TEST_F(AlarmTest, CheckQuoteSetsTheBitsOfTheLimitsReached) {
  const float unset = AlarmUnset();
  struct Case {
    const char* name;
    int market, row;                     // of the item; the quote is of SH row 0 unless quoteZJ
    float up, low, curVol, vol, amount;  // of the item
    int32_t last;
    float currentVolume;
    double volume, amount_;
    int32_t openInterest;
    uint32_t flags;
  };
  // Limits include their own value: 1050 with divisor 100 is 10.50, which reaches 10.5 but not
  // 10.6. A last price of 0 stops every test; otherwise the lower limit 10 and the current volume
  // 5 would both fire in that row.
  const Case cases[] = {
      {"price at the upper limit", kSH, 0, 10.5f, unset, unset, unset, unset, 1050, 0, 0, 0, 0, ALARM_UP},
      {"price under the upper limit", kSH, 0, 10.6f, unset, unset, unset, unset, 1050, 0, 0, 0, 0, 0},
      {"price at the lower limit", kSH, 0, unset, 10.5f, unset, unset, unset, 1050, 0, 0, 0, 0, ALARM_LOW},
      {"both price limits at once", kSH, 0, 10.5f, 10.5f, unset, unset, unset, 1050, 0, 0, 0, 0,
       ALARM_UP | ALARM_LOW},
      {"current volume", kSH, 0, unset, unset, 5, unset, unset, 1, 5, 0, 0, 0, ALARM_CURVOL},
      {"volume in units of 100", kSH, 0, unset, unset, unset, 3, unset, 1, 0, 300, 0, 0, ALARM_VOL},
      {"volume short of a unit", kSH, 0, unset, unset, unset, 3, unset, 1, 0, 299, 0, 0, 0},
      {"open interest for type code 1", kSH, 0, unset, unset, unset, unset, 1000, 1, 0, 0, 5000, 1000,
       ALARM_AMOUNT},
      {"amount not read for type code 1", kSH, 0, unset, unset, unset, unset, 1000, 1, 0, 0, 5000, 0, 0},
      {"amount for type code 204", kZJ, 0, unset, unset, unset, unset, 1000, 1, 0, 0, 1000, 0,
       ALARM_AMOUNT},
      {"open interest not read for 204", kZJ, 0, unset, unset, unset, unset, 1000, 1, 0, 0, 0, 5000, 0},
      {"every limit unset", kSH, 0, unset, unset, unset, unset, unset, 99999, 1e9f, 1e12, 1e12, 1 << 30, 0},
      {"last price 0", kSH, 0, unset, 10, 1, unset, unset, 0, 5, 0, 0, 0, 0},
      {"another code of the market", kSH, 1, 1, unset, unset, unset, unset, 1050, 0, 0, 0, 0, 0},
  };
  // Volume limits count in units: 300 / 100 reaches the limit 3, and 299 falls short of it.
  GetStkInfo(Stk(kSH, 0))->volumeUnit = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAlarm a(&player, false);
    AlarmData x = MakeAlarmItem(Stk(c.market, c.row));
    x.up = c.up, x.low = c.low, x.curVol = c.curVol, x.vol = c.vol, x.amount = c.amount;
    a.items = {x};
    REALDATA q{};
    q.last = c.last;
    q.currentVolume = c.currentVolume;
    q.volume = c.volume;
    q.amount = c.amount_;
    q.openInterest = c.openInterest;
    a.CheckQuote(Stk(c.market == kZJ ? kZJ : kSH, 0), &q);
    EXPECT_EQ(a.items[0].flags, c.flags);
    // The time is stamped exactly when a bit is set; a year of 0 means the item has not fired.
    EXPECT_EQ(a.items[0].alarmTime.wYear != 0, c.flags != 0);
  }

  // A divisor of 0 gives no price: no price test fires, the others still do.
  GetStkInfo(Stk(kSH, 0))->priceDivisor = 0;
  TAlarm a(&player, false);
  AlarmData x = MakeAlarmItem(Stk(kSH, 0));
  // Limits that nearly any price would reach, so a price test made in spite of the divisor would
  // show in the flags.
  x.up = 0;
  x.low = 1e9f;
  x.curVol = 1;
  a.items = {x};
  REALDATA q{};
  q.last = 1050;
  q.currentVolume = 1;
  a.CheckQuote(Stk(kSH, 0), &q);
  EXPECT_EQ(a.items[0].flags, ALARM_CURVOL);
}

TEST_F(AlarmTest, AFiringQueuesItsSoundsOnceAndAFiredItemStaysSilent) {
  TAlarm a(&player, false);
  AlarmData plain = MakeAlarmItem(Stk(kSH, 0));
  plain.up = 1;
  a.items = {plain, plain};
  // One entry for each waiting item, even when two items watch the same instrument.
  EXPECT_EQ(a.PendingInstruments().size(), 2u);
  REALDATA q{};
  q.last = 1050;
  a.CheckQuote(Stk(kSH, 0), &q);
  EXPECT_EQ(a.BusySoundSlots(), 2) << "the beep and the default sound once for both items";
  EXPECT_TRUE(a.PendingInstruments().empty());
  // Both items have fired already, so the same quote neither tests them again nor queues anything.
  a.CheckQuote(Stk(kSH, 0), &q);
  EXPECT_EQ(a.BusySoundSlots(), 2);

  // With the sound switch off only the beep is queued.
  a.StopSounds();
  a.ClearTriggers();
  EXPECT_EQ(a.items[0].alarmTime.wYear, 0);
  a.soundOn = false;
  a.CheckQuote(Stk(kSH, 0), &q);
  EXPECT_EQ(a.BusySoundSlots(), 1);
  a.StartSoundThread();
  // A single request is repeated until the sounds are stopped, hence three equal entries.
  EXPECT_EQ(player.WaitFor(3), std::vector<std::string>(3, "beep 597 500"));
  a.StopSoundThread();
}

TEST_F(AlarmTest, TheSoundThreadPlaysEveryRequestOnceBeforeRepeatingIt) {
  TAlarm a(&player, false);
  AlarmData x = MakeAlarmItem(Stk(kSH, 0));
  x.curVol = 1;
  // The item's own file is played instead of the default sound, alongside the beep.
  std::strcpy(x.wavFile, kDing);
  a.items.push_back(x);
  REALDATA q{};
  q.last = 1;
  q.currentVolume = 2;
  a.CheckQuote(Stk(kSH, 0), &q);
  a.StartSoundThread();
  const std::string beep = "beep 597 500";
  EXPECT_EQ(player.WaitFor(6), (std::vector<std::string>{kDing, beep, kDing, beep, kDing, beep}));
  a.StopSoundThread();
  EXPECT_EQ(player.priority, THREAD_PRIORITY_IDLE) << "sounds never compete with the GUI thread";
  // Ending the thread also empties the slots, so a later start does not resume old sounds.
  EXPECT_EQ(a.BusySoundSlots(), 0);
}

TEST_F(AlarmTest, TheTwentyFirstRequestIsDroppedAndStopSoundsSilencesAll) {
  TAlarm a(&player, false);
  // There are 20 slots, filled by s0 to s19; s20 finds none free and is dropped.
  for (int i = 0; i < 21; ++i) a.QueueSound(("s" + std::to_string(i)).c_str());
  EXPECT_EQ(a.BusySoundSlots(), 20);
  a.StartSoundThread();
  std::vector<std::string> played = player.WaitFor(60);
  a.StopSoundThread();
  EXPECT_EQ(played.size(), 60u);
  EXPECT_EQ(std::count(played.begin(), played.end(), "s20"), 0);
  // The twenty requests take places 0 to 19 of the record, so place 20 begins the second round.
  EXPECT_EQ(played[20], "s0");

  for (int i = 0; i < 5; ++i) a.QueueSound("later");
  // Silenced before the thread starts, so nothing is added to the 60 plays recorded so far.
  a.StopSounds();
  EXPECT_EQ(a.BusySoundSlots(), 0);
  a.StartSoundThread();
  a.StopSoundThread();
  EXPECT_EQ(player.Played().size(), 60u);
}

TEST_F(AlarmTest, StoppingTheThreadInterruptsTheSoundPlaying) {
  // Set before the engine is built, because true starts its thread at once.
  player.holdPlays = true;
  TAlarm a(&player, true);
  a.QueueSound(kDing);
  // Waits until the play has begun; a stop before that would interrupt nothing.
  player.WaitFor(1);
  a.StopSoundThread();  // returns only once the held play was cut short and the thread joined
  EXPECT_EQ(player.Played().size(), 1u);
}

TEST_F(AlarmTest, TheMainFormsHooksDriveTheEngine) {
  ASSERT_TRUE(tree.WriteFile("KorlanUser/ALARM.SET", Head("QXAS04", 3) + Record("SH", "600000", 5)));
  MFrameHooks h = ProductionHooks();
  // With no engine yet, these hooks answer false and empty.
  EXPECT_FALSE(h.clearAlertTriggers());
  EXPECT_TRUE(h.pendingAlertInstruments().empty());
  h.createAlarm();
  ASSERT_NE(Alarm, nullptr);
  TAlarm* made = Alarm;
  h.createAlarm();
  EXPECT_EQ(Alarm, made) << "made once";
  EXPECT_FALSE(h.alertsOn()) << "the switch is off at start";
  AlertsSwitchOn = true;
  EXPECT_TRUE(h.alertsOn());
  // The switch is off again while the calls below still list and fire the item: it is up to the
  // caller to ask alertsOn first.
  AlertsSwitchOn = false;
  ASSERT_EQ(h.pendingAlertInstruments().size(), 1u);
  REALDATA q{};
  // 600 with divisor 100 is 6.00, above the limit 5 in the file.
  q.last = 600;
  h.checkAlertQuote(Stk(kSH, 0), &q);
  EXPECT_TRUE(h.pendingAlertInstruments().empty());
  EXPECT_TRUE(h.clearAlertTriggers());
  EXPECT_EQ(h.pendingAlertInstruments().size(), 1u);
  h.alarmTimer();
  Alarm->items[0].up = 7;
  h.saveAlerts();
  // Emptied in memory only, so the 7 found afterwards has to come from the file.
  Alarm->items.clear();
  h.loadAlerts();
  ASSERT_EQ(Alarm->items.size(), 1u);
  EXPECT_EQ(Alarm->items[0].up, 7);
  Alarm->soundOn = false;
  h.closeAlerts();
  EXPECT_EQ(Alarm, nullptr);
  // Byte 6 follows the six letters of the magic and holds the switches. With the sound off and the
  // popup on it is 2.
  EXPECT_EQ(File().substr(6, 1), std::string(1, '\2')) << "saved when the engine ends";
}

}  // namespace
