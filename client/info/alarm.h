// The price alert engine: at most 100 items, each watching one instrument for up to five limits,
// kept in the user folder's ALARM.SET, tested on every pushed quote, announced by a sound thread
// of its own and by the alert windows. One engine, Alarm, made with the main form. The items and
// the switches belong to the GUI thread; only the sound requests are shared with the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/market/market_types.h"
#include "platform/win32/types.h"

constexpr uint32_t ALARM_UP = 0x01;
constexpr uint32_t ALARM_LOW = 0x02;
constexpr uint32_t ALARM_CURVOL = 0x10;
constexpr uint32_t ALARM_VOL = 0x20;
constexpr uint32_t ALARM_AMOUNT = 0x40;

constexpr int kMaxAlarmItems = 100;
constexpr int kAlarmSoundSlots = 20;
constexpr int kAlarmQueues = 3;

struct AlarmData {
  STKPTR stock;
  uint32_t flags = 0;  // trigger bits; 0 while waiting
  float up, low, curVol, vol, amount;  // NaN: unset
  char wavFile[260] = {};  // empty: the default sound
  SYSTEMTIME alarmTime = {};  // local time of firing; zero while waiting
};

// A limit as every writer marks it unset: all 32 bits set.
float AlarmUnset();
bool AlarmIsSet(float limit);
// An item with every limit unset.
AlarmData MakeAlarmItem(STKPTR stk);

// What the sound thread plays through. Plays wait for their end; Interrupt (from any thread)
// cuts the sound playing short and makes the waits return at once until Resume.
class AlarmPlayer {
 public:
  virtual ~AlarmPlayer() = default;
  virtual void PlayFile(const char* file) = 0;
  virtual void Beep(unsigned frequency, unsigned ms) = 0;
  // Waits ms unless interrupted.
  virtual void Pause(unsigned ms) = 0;
  virtual void Interrupt() = 0;
  virtual void Resume() = 0;
};

// The terminal's player: wave files and a generated tone through the desktop's sound output; with
// no audio output the sounds are skipped (logged once).
AlarmPlayer& DesktopAlarmPlayer();

struct AlarmSoundRequest {
  int32_t pending = 0;  // plays still to come; free below 1
  char sound[260] = {};  // a file name, or "BEP" for a beep
};

class TAlarm {
 public:
  // player null: the desktop player. startThread false leaves the sound thread to
  // StartSoundThread.
  explicit TAlarm(AlarmPlayer* player = nullptr, bool startThread = true);
  ~TAlarm();
  TAlarm(const TAlarm&) = delete;
  TAlarm& operator=(const TAlarm&) = delete;

  // Replaces the items and the switches from ALARM.SET.
  void Load();
  // Writes ALARM.SET whole; false (logged) when it could not be written, the old file kept.
  bool Save();
  // -1 when 100 items exist; else the index of the appended item, waiting. Saves.
  int Add(const AlarmData& item);
  // Keeps the order of the rest; false out of range. Saves.
  bool Remove(int index);
  void CheckQuote(STKPTR stk, const REALDATA* quote);
  void OnTimer() {}
  // Every item waiting again.
  void ClearTriggers();
  // The instruments of the waiting items, in order.
  std::vector<STKPTR> PendingInstruments() const;

  // Every request dropped; the sound playing plays to its end.
  void StopSounds();
  void StartSoundThread();
  // Interrupts the sound playing and joins the thread.
  void StopSoundThread();
  // Queues a sound name (a file or "BEP") for three plays; dropped when every slot is busy.
  void QueueSound(const char* sound);
  // Busy request slots, for the windows and the tests.
  int BusySoundSlots() const;

  // The path of ALARM.SET.
  static std::string FilePath();

  bool soundOn = true;
  bool popupOn = true;
  std::vector<AlarmData> items;

  // The alert windows' part in a firing: refill the triggered-alerts window when it is shown
  // (false when it is not), refill the settings window when it is shown. Set by the windows.
  static bool (*RefillShownPopup)();
  static void (*RefillShownSettings)();

 private:
  void QueueLocked(const char* sound);
  void SoundThreadProc();

  AlarmPlayer* player_;
  // Records of the file whose instrument did not resolve: kept and written back.
  std::vector<std::string> unresolved_;

  mutable std::mutex lock_;  // the request table and the queues only
  std::condition_variable wake_;
  AlarmSoundRequest requests_[kAlarmSoundSlots];
  AlarmSoundRequest* queues_[kAlarmQueues][kAlarmSoundSlots] = {};
  std::thread thread_;
  std::atomic<int> run_{0};
};

// The one engine; null before the main form makes it and after it closes.
extern TAlarm* Alarm;
// The alert menu's switch; off at start, not saved.
extern bool AlertsSwitchOn;
