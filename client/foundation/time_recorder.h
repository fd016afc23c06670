// The latency recorder: time stamps of the stages each piece of real-time data passes, kept in
// memory while recording is on and written as one CSV file per key. GUI thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

struct STKINFO;

// The microsecond clock of the recorder.
class Time2 {
 public:
  // Stores the performance-counter frequency (run during static initialisation).
  static void Init();
  // Microseconds: the performance counter when precise and available, else the C library's
  // time with milliseconds.
  static uint64_t Now(bool precise);
  // "1d 01:01:01.000" style duration text.
  static std::string Format(uint64_t microseconds);
};

class TimeRecorder {
 public:
  struct _NodeTimestamp {
    int32_t item;
    int32_t stage;
    const STKINFO* label;
    uint64_t time;
    // The label's code, copied when it is attached: a re-login rebuilds the name tables while
    // the records live on.
    char labelCode[22];
  };

  // The one recorder, created on the first call and never destroyed.
  static TimeRecorder* Instance();
  // Empties counters and records, then recording on.
  void Start();
  // Recording off; the records are kept.
  void Stop();
  // Adds a time stamp; nothing while recording is off.
  void Mark(int key, int newItem, int stage);
  // Attaches label to the key's latest time stamp; nothing while off or without time stamps.
  void SetStageValue(int key, const STKINFO* label);
  // One file "<folder>\Data_<key>.csv" per key.
  void SaveCsv(const char* folder);
  bool IsRecording() const { return recording_; }

 private:
  TimeRecorder() = default;
  std::map<int32_t, int32_t> counters_;
  std::map<uint32_t, std::list<_NodeTimestamp>> records_;
  bool recording_ = false;
};
