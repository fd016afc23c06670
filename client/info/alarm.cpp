/*
 * Holds the alert items, tests them against each quote passed to CheckQuote, and plays the
 * resulting sounds on a separate thread. The constructor loads the items before that thread
 * starts, and the destructor joins it before saving. A firing marks the item, copies its sound
 * name into the request table under lock_ and wakes the thread, so the thread works from the
 * copies and does not touch items. A marked item stays quiet until ClearTriggers. Records whose
 * instrument is not found at load are carried through to the next save.
 */
#include "client/info/alarm.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/foundation/util_data.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/sound.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"

TAlarm* Alarm = nullptr;
bool AlertsSwitchOn = false;
bool (*TAlarm::RefillShownPopup)() = nullptr;
void (*TAlarm::RefillShownSettings)() = nullptr;

namespace {

constexpr char kMagic4[] = "QXAS04";
constexpr char kMagic3[] = "QXAS03";
// Six bytes of magic without its terminator, then four bytes of switches.
constexpr int kHeadSize = 10;
// 9 bytes of market name, 23 of code and five 4-byte limits: 9 + 23 + 20 = 52. The newer record
// adds 260 bytes of sound file name, giving 312.
constexpr int kRecord3 = 52;
constexpr int kRecord4 = 312;
constexpr char kBeepMarker[] = "BEP";
constexpr char kDefaultSound[] = ".\\alarm.wav";

bool FileExists(const char* name) {
  if (!name || !*name) return false;
  DWORD a = GetFileAttributesA(name);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads at most inSize bytes, so a fixed-width field without a terminator is accepted, and cuts
// the text to size - 1 so that out is terminated. size must be at least 1. A full 9-byte market
// field comes out as 8 characters.
void CopyText(char* out, size_t size, const char* in, size_t inSize) {
  size_t n = strnlen(in, inSize);
  if (n >= size) n = size - 1;
  memcpy(out, in, n);
  out[n] = '\0';
}

class DesktopPlayer : public AlarmPlayer {
 public:
  DesktopPlayer() : hasOutput_(kwin::HasAudioOutput()) {}
  void PlayFile(const char* file) override {
    if (Skipped()) return;
    kwin::PlaySoundUntil(file, stop_);
  }
  void Beep(unsigned frequency, unsigned ms) override {
    if (Skipped()) return;
    kwin::PlayToneUntil(frequency, ms, stop_);
  }
  void Pause(unsigned ms) override {
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
  }
  void Interrupt() override {
    // The flag changes under the lock that Pause waits with. Otherwise a Pause that had just
    // tested stop_ could miss the notification and sleep its full time.
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    wake_.notify_all();
  }
  void Resume() override { stop_ = false; }

 private:
  bool Skipped() {
    if (hasOutput_) return false;
    if (!logged_.exchange(true)) kwin::Log("alerts: no audio output, alert sounds are skipped");
    return true;
  }
  const bool hasOutput_;
  std::atomic<bool> logged_{false};
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable wake_;
};

}  // namespace

// The all-ones pattern is a NaN, so it cannot collide with a limit someone enters. It is built by
// memcpy to get exactly these bits into the float.
float AlarmUnset() {
  uint32_t bits = 0xFFFFFFFFu;
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

bool AlarmIsSet(float limit) { return !std::isnan(limit); }

// The five limits have no default initialiser in AlarmData, so an item built without this function
// holds indeterminate limits until they are assigned.
AlarmData MakeAlarmItem(STKPTR stk) {
  AlarmData item;
  item.stock = stk;
  item.up = item.low = item.curVol = item.vol = item.amount = AlarmUnset();
  return item;
}

AlarmPlayer& DesktopAlarmPlayer() {
  static DesktopPlayer player;
  return player;
}

TAlarm::TAlarm(AlarmPlayer* player, bool startThread)
    : player_(player ? player : &DesktopAlarmPlayer()) {
  items.reserve(kMaxAlarmItems);
  Load();
  if (startThread) StartSoundThread();
}

// The thread must be joined before thread_ is destroyed, because destroying a joinable std::thread
// terminates the program.
TAlarm::~TAlarm() {
  StopSoundThread();
  Save();
}

std::string TAlarm::FilePath() { return std::string(UserPath) + "ALARM.SET"; }

void TAlarm::Load() {
  items.clear();
  unresolved_.clear();
  std::string path;
  if (!kwin::MapPath(FilePath().c_str(), path)) return;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::string bytes;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  if (bytes.size() < 6) return;
  int recordSize = 0;
  if (bytes.compare(0, 6, kMagic4) == 0) recordSize = kRecord4;
  else if (bytes.compare(0, 6, kMagic3) == 0) recordSize = kRecord3;
  else return;
  // The division drops a cut-off last record: 700 bytes of the newer form give 690 / 312 = 2
  // records, with 66 bytes ignored. The cast keeps the subtraction signed, so a file shorter than
  // the head gives 0 and returns before the switches are read.
  long count = (static_cast<long>(bytes.size()) - kHeadSize) / recordSize;
  if (count <= 0) return;
  if (count > kMaxAlarmItems) count = kMaxAlarmItems;
  int32_t switches;
  memcpy(&switches, bytes.data() + 6, 4);
  soundOn = switches & 1;
  popupOn = (switches & 2) != 0;
  for (long i = 0; i < count; ++i) {
    const char* r = bytes.data() + kHeadSize + i * recordSize;
    std::string record(r, recordSize);
    record.resize(kRecord4, '\0');  // an older record has no sound file
    char market[9], code[23];
    CopyText(market, sizeof market, r, 9);
    CopyText(code, sizeof code, r + 9, 23);
    TMarketData* m = FindMarketByName(market);
    STKINFO* stk = m ? FindStkByCode(code, m) : nullptr;
    if (!stk) {
      // Stored already widened to the newer size, so Save can append it unchanged behind the newer
      // magic.
      unresolved_.push_back(std::move(record));
      continue;
    }
    AlarmData item;
    item.stock.FromRecord(stk);
    memcpy(&item.up, r + 32, 4);
    memcpy(&item.low, r + 36, 4);
    memcpy(&item.curVol, r + 40, 4);
    memcpy(&item.vol, r + 44, 4);
    memcpy(&item.amount, r + 48, 4);
    if (recordSize == kRecord4) {
      CopyText(item.wavFile, sizeof item.wavFile, r + 52, 260);
      // A name whose file is gone is emptied here, so the item falls back to the default sound,
      // and the next Save writes the empty name.
      if (!FileExists(item.wavFile)) item.wavFile[0] = '\0';
    }
    items.push_back(item);
  }
}

bool TAlarm::Save() {
  std::string bytes(kMagic4, 6);
  int32_t switches = (soundOn ? 1 : 0) | (popupOn ? 2 : 0);
  bytes.append(reinterpret_cast<const char*>(&switches), 4);
  int written = 0;
  for (const AlarmData& item : items) {
    STKINFO* stk = GetStkInfo(item.stock);
    TMarketData* m = stk ? GetMarketData(item.stock.market) : nullptr;
    if (!stk || !m) continue;
    // Zeroed first because CopyText writes nothing beyond the terminator; the rest of each text
    // field then goes to the file as zeros.
    char record[kRecord4] = {};
    CopyText(record, 9, m->Info.shortName, sizeof m->Info.shortName);
    CopyText(record + 9, 23, stk->code, sizeof stk->code);
    memcpy(record + 32, &item.up, 4);
    memcpy(record + 36, &item.low, 4);
    memcpy(record + 40, &item.curVol, 4);
    memcpy(record + 44, &item.vol, 4);
    memcpy(record + 48, &item.amount, 4);
    CopyText(record + 52, 260, item.wavFile, sizeof item.wavFile);
    bytes.append(record, kRecord4);
    ++written;
  }
  // Items of instruments missing from the tables now stay for when they come back.
  for (const std::string& record : unresolved_) {
    if (written >= kMaxAlarmItems) break;
    bytes.append(record);
    ++written;
  }
  std::string path;
  if (!kwin::MapPath(FilePath().c_str(), path, true) || !kwin::ReplaceFileWhole(path, bytes)) {
    kwin::Log("alerts: %s could not be written (error %lu)", FilePath().c_str(),
              static_cast<unsigned long>(GetLastError()));
    return false;
  }
  return true;
}

int TAlarm::Add(const AlarmData& item) {
  // The records kept for instruments gone from the tables are saved too: they count.
  if (static_cast<int>(items.size() + unresolved_.size()) >= kMaxAlarmItems) return -1;
  // The caller's trigger state is discarded, so a copy of an item that has fired starts out
  // waiting.
  AlarmData copy = item;
  copy.flags = 0;
  copy.alarmTime = {};
  items.push_back(copy);
  Save();
  return static_cast<int>(items.size()) - 1;
}

bool TAlarm::Remove(int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) return false;
  items.erase(items.begin() + index);
  Save();
  return true;
}

// A null quote, a last price of 0 or an instrument that does not resolve is ignored, volume limits
// included. Several items may watch the same instrument, and each is tested on its own.
void TAlarm::CheckQuote(STKPTR stk, const REALDATA* quote) {
  if (!quote || quote->last == 0) return;
  STKINFO* info = GetStkInfo(stk);
  TMarketData* market = info ? GetMarketData(stk.market) : nullptr;
  if (!info || !market) return;
  const MKTTYPE* type = market->GetTypeEntry(info);
  const int typeCode = type ? type->typeCode : -1;
  // For these type codes the amount limit is compared with the traded amount, for others with the
  // open interest. An instrument without a type entry has code -1 and so uses open interest.
  const bool byAmount = (typeCode >= 100 && typeCode <= 131) || typeCode == 201 || typeCode == 204;
  const bool hasPrice = info->priceDivisor != 0;  // a divisor of 0 gives no price
  // With last 10550 and priceDivisor 1000 the price is 10.55, which reaches an upper limit of
  // 10.5.
  const double price = hasPrice ? static_cast<double>(quote->last) / info->priceDivisor : 0;
  // A unit of 0 counts as 1 to keep the division below defined. A volume of 250000 with unit 100
  // is compared as 2500.
  const double unit = info->volumeUnit ? info->volumeUnit : 1;
  bool fired = false, needDefault = false;
  // These point into the items' own wavFile buffers, so items must not be changed before
  // QueueLocked has copied the names.
  std::vector<const char*> files;
  for (AlarmData& item : items) {
    if (item.flags || item.stock.market != stk.market || item.stock.code != stk.code) continue;
    // Collects all limits the quote reaches, not just the first: upper price and volume together
    // give 0x01 | 0x20 = 0x21.
    uint32_t bits = 0;
    if (hasPrice && AlarmIsSet(item.up) && price >= item.up) bits |= ALARM_UP;
    if (hasPrice && AlarmIsSet(item.low) && price <= item.low) bits |= ALARM_LOW;
    if (AlarmIsSet(item.curVol) && quote->currentVolume >= item.curVol) bits |= ALARM_CURVOL;
    if (AlarmIsSet(item.vol) && quote->volume / unit >= item.vol) bits |= ALARM_VOL;
    if (AlarmIsSet(item.amount)) {
      double value = byAmount ? quote->amount : static_cast<double>(quote->openInterest);
      if (value >= item.amount) bits |= ALARM_AMOUNT;
    }
    if (!bits) continue;
    item.flags = bits;
    GetLocalTime(&item.alarmTime);
    fired = true;
    if (soundOn) {
      if (!FileExists(item.wavFile)) needDefault = true;
      else files.push_back(item.wavFile);
    }
  }
  if (!fired) return;
  {
    // One lock covers the whole batch, so the thread sees it complete. However many items lack a
    // file, the default sound is queued once.
    std::lock_guard<std::mutex> hold(lock_);
    for (const char* file : files) QueueLocked(file);
    QueueLocked(kBeepMarker);
    if (needDefault) QueueLocked(kDefaultSound);
  }
  wake_.notify_all();
  HWND main = MainFormWindow();
  // The popup message is posted only when no shown window took the refill; an unset callback
  // counts as not shown.
  if (!(RefillShownPopup && RefillShownPopup()) && popupOn && main)
    PostMessageA(main, UM_ALARM_POPUP, 0, 0);
  if (RefillShownSettings) RefillShownSettings();
  if (main) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

// Trigger state is not written to the file, so Load also leaves the items waiting. Sounds already
// queued are unaffected.
void TAlarm::ClearTriggers() {
  for (AlarmData& item : items) {
    item.flags = 0;
    item.alarmTime = {};
  }
}

// An instrument with two waiting items appears twice.
std::vector<STKPTR> TAlarm::PendingInstruments() const {
  std::vector<STKPTR> out;
  for (const AlarmData& item : items)
    if (!item.flags) out.push_back(item.stock);
  return out;
}

void TAlarm::QueueSound(const char* sound) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    QueueLocked(sound);
  }
  wake_.notify_all();
}

// The caller must hold lock_. A request goes to the end of each of the three queues and pending
// counts those entries, so a slot with pending 0 is in no queue and can be reused. As a request
// appears once per queue, a queue has room whenever a slot is free.
void TAlarm::QueueLocked(const char* sound) {
  for (AlarmSoundRequest& r : requests_) {
    if (r.pending >= 1) continue;
    CopyText(r.sound, sizeof r.sound, sound, sizeof r.sound);
    r.pending = 3;
    for (auto& queue : queues_) {
      for (AlarmSoundRequest*& slot : queue) {
        if (!slot) {
          slot = &r;
          break;
        }
      }
    }
    return;
  }
}

int TAlarm::BusySoundSlots() const {
  std::lock_guard<std::mutex> hold(lock_);
  int n = 0;
  for (const AlarmSoundRequest& r : requests_) n += r.pending >= 1;
  return n;
}

void TAlarm::StopSounds() {
  std::lock_guard<std::mutex> hold(lock_);
  // Counts and queue entries are cleared under one lock because they must agree: a count left
  // behind would keep its slot busy, and an entry left behind would still be played.
  for (AlarmSoundRequest& r : requests_) r.pending = 0;
  for (auto& queue : queues_)
    for (AlarmSoundRequest*& slot : queue) slot = nullptr;
}

void TAlarm::StartSoundThread() {
  if (thread_.joinable()) return;
  // Set before the thread exists, since its loop ends as soon as it reads 0.
  run_ = 1;
  thread_ = std::thread([this] { SoundThreadProc(); });
}

void TAlarm::StopSoundThread() {
  if (!thread_.joinable()) return;
  {
    // Changing run_ under the lock keeps the thread from testing it, missing the notification and
    // waiting out its second.
    std::lock_guard<std::mutex> hold(lock_);
    run_ = 0;
  }
  wake_.notify_all();
  player_->Interrupt();
  thread_.join();
  // Only after the join, so the thread cannot begin another full wait while stopping; a later
  // StartSoundThread then finds the player usable.
  player_->Resume();
}

void TAlarm::SoundThreadProc() {
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE))
    kwin::Log("alarm sounds: the thread keeps its normal priority (error %u)", unsigned{GetLastError()});
  player_->Pause(1000);
  while (run_) {
    char sound[260] = {};
    {
      std::unique_lock<std::mutex> hold(lock_);
      AlarmSoundRequest* taken = nullptr;
      // An earlier queue is emptied before the next is looked at, so requests A and B play as A B
      // A B A B rather than A A A B B B. A request arriving during the repeats gets its first play
      // ahead of them.
      for (auto& queue : queues_) {
        if (!queue[0]) continue;
        taken = queue[0];
        memmove(queue, queue + 1, sizeof(queue[0]) * (kAlarmSoundSlots - 1));
        queue[kAlarmSoundSlots - 1] = nullptr;
        break;
      }
      // Testing only the first queue is enough for the wait, because all three were just found
      // empty under this lock and a new request enters each of them.
      if (!taken) {
        // Woken by a new request or the stop; else looks again after a second.
        wake_.wait_for(hold, std::chrono::seconds(1), [this] { return !run_ || queues_[0][0]; });
        continue;
      }
      // The name is copied out under the lock, since after the last play is counted the slot may
      // be refilled while this sound is still playing.
      memcpy(sound, taken->sound, sizeof sound);
      --taken->pending;
    }
    if (strcmp(sound, kBeepMarker) == 0) {
      player_->Beep(597, 500);
      continue;
    }
    DWORD start = GetTickCount();
    player_->PlayFile(sound);
    // Unsigned subtraction stays right when the tick count wraps: 0x100 - 0xFFFFFF00 is 512. A
    // file that took 200 ms is followed by a 300 ms pause, so file plays start at least about half
    // a second apart.
    DWORD spent = GetTickCount() - start;
    if (spent < 500) player_->Pause(500 - spent);
  }
}
