#include "client/foundation/time_recorder.h"

// Placeholder bodies until the recorder lands.
void Time2::Init() {}
uint64_t Time2::Now(bool) { return 0; }
std::string Time2::Format(uint64_t) { return std::string(); }
TimeRecorder* TimeRecorder::Instance() {
  static TimeRecorder* recorder = new TimeRecorder;
  return recorder;
}
void TimeRecorder::Start() {}
void TimeRecorder::Stop() {}
void TimeRecorder::Mark(int, int, int) {}
void TimeRecorder::SetStageValue(int, const STKINFO*) {}
void TimeRecorder::SaveCsv(const char*) {}
