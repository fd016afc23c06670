/*
 * Collects time stamps per key in memory and writes each key's list as lines of stage numbers and
 * elapsed microseconds. Start empties the lists and turns recording on, Mark appends a stamp
 * carrying the key's current item number, and SetStageValue labels the newest stamp, so it has to
 * follow the Mark it belongs to. SaveCsv begins a new line where the item number changes. The
 * stamps come from Time2, which needs its counter frequency set before the first precise reading.
 */
#include "client/foundation/time_recorder.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "client/foundation/file_access.h"
#include "client/foundation/stk_info.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"

namespace {

int64_t g_frequency = 0;  // counts per second; 0 when the counter is not available

// The frequency must be known before the first mark of any static object.
const bool g_timeInit = (Time2::Init(), true);

const char* const kLegend[] = {
    "节点说明:",
    "(S)数据所属品种。",
    "(0)发生时间: 本机收到此笔数据的时间。表现形式为距离上次启动的时间，供参考。",
    "(1)网络层处理: 从能判断出接收到的数据属于实时行情数据开始，将数据放入内存后通知界面开始处理为止。",
    "(2)报价界面显示: 在报价界面上显示出此笔数据的变化。",
    "(3)止损止盈计算: 完成止损止盈的相关判断，不包括触发后的下单时间。",
    "(4)Tavrik最新价更新: 更新Tavrik中的下单按钮上的价格，以及重新计算持仓的浮动盈亏等等。",
    "(5)预警检测: 遍历所有预警条件，确定是否报警，以及完成报警。",
    "(6)走势/闪电/K线界面显示: 完成个股走势/闪电/K线界面上的所有信息更新操作。",
    "(7)状态栏/报价排刷新: 主界面底部三个指标，以及报价排窗口的所有信息更新操作。",
};

void Put(int file, const std::string& text) {
  if (!text.empty()) FileWrite(file, text.data(), 1, static_cast<int>(text.size()));
}

// "(S)<code>, " when labelled, then "(<stage>)" and the time as a duration.
std::string FirstOfLine(const TimeRecorder::_NodeTimestamp& t) {
  std::string s;
  if (t.label) {
    s += "(S)";
    s.append(t.labelCode, strnlen(t.labelCode, sizeof t.labelCode));
    s += ", ";
  }
  return s + "(" + std::to_string(t.stage) + ")" + Time2::Format(t.time);
}

}  // namespace

void Time2::Init() {
  LARGE_INTEGER f;
  // A zero frequency sends Now to the calendar clock, and also keeps it from dividing by zero.
  g_frequency = QueryPerformanceFrequency(&f) ? f.QuadPart : 0;
}

uint64_t Time2::Now(bool precise) {
  if (precise && g_frequency > 0) {
    LARGE_INTEGER c;
    if (!QueryPerformanceCounter(&c)) {
      char text[300];
      std::snprintf(text, sizeof text, "%s, %d, %d\r\n", __FILE__, __LINE__,
                    static_cast<int>(GetLastError()));
      throw std::runtime_error(text);
    }
    // Split so that neither the product overflows nor whole seconds are lost.
    const uint64_t counter = static_cast<uint64_t>(c.QuadPart);
    const uint64_t f = static_cast<uint64_t>(g_frequency);
    // At 10000000 counts per second, counter 25000005 gives 2 whole seconds, 2000000, plus 5000005
    // * 1000000 / 10000000 = 500000, so 2500000 microseconds.
    return counter / f * 1000000u + counter % f * 1000000u / f;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Cut to whole milliseconds but still returned in microseconds: 123456789 ns becomes 123000.
  return static_cast<uint64_t>(now.tv_sec) * 1000000u +
         static_cast<uint64_t>(now.tv_nsec / 1000000) * 1000u;
}

std::string Time2::Format(uint64_t microseconds) {
  const uint64_t s = microseconds / 1000000u;
  const uint64_t days = s / 60 / 60 / 24;
  char text[64];
  std::string out;
  if (days > 0) out = std::to_string(days) + "d ";
  // For 90061 seconds the day is already in out; the hours are 25 % 24 = 1, the minutes 1501 % 60
  // = 1 and the seconds 1.
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(s / 3600 % 24),
                static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
  out += text;
  // Tests the microseconds, not the milliseconds shown, so a remainder of 1 still prints ".000".
  if (microseconds % 1000000u != 0) {
    std::snprintf(text, sizeof text, ".%03u", static_cast<unsigned>(microseconds % 1000000u / 1000));
    out += text;
  }
  return out;
}

TimeRecorder* TimeRecorder::Instance() {
  static TimeRecorder* recorder = new TimeRecorder;
  return recorder;
}

void TimeRecorder::Start() {
  counters_.clear();
  records_.clear();
  recording_ = true;
}

void TimeRecorder::Stop() { recording_ = false; }

void TimeRecorder::Mark(int key, int newItem, int stage) {
  if (!recording_) return;
  int32_t item;
  auto c = counters_.find(key);
  // A key's first mark is item 0 whatever newItem says. Later marks go to the next item only when
  // newItem is nonzero: newItem 1, 0, 1 gives items 0, 0, 1.
  if (c == counters_.end()) {
    counters_.emplace(key, 0);
    item = 0;
  } else {
    if (newItem != 0) ++c->second;
    item = c->second;
  }
  // Records are keyed by the unsigned form of the key, so negative keys sort last; SaveCsv casts
  // back, and key -1 is written as Data_-1.csv.
  records_[static_cast<uint32_t>(key)].push_back({item, stage, nullptr, Time2::Now(true), {}});
}

void TimeRecorder::SetStageValue(int key, const STKINFO* label) {
  if (!recording_) return;
  auto r = records_.find(static_cast<uint32_t>(key));
  if (r == records_.end() || r->second.empty()) return;
  _NodeTimestamp& t = r->second.back();
  t.label = label;
  std::memset(t.labelCode, 0, sizeof t.labelCode);
  // Copies at most 21 bytes, so the cleared array always keeps a terminator. From here on the
  // label pointer is only tested for null and its target is not read again.
  if (label) std::memcpy(t.labelCode, label->code, strnlen(label->code, sizeof t.labelCode - 1));
}

void TimeRecorder::SaveCsv(const char* folder) {
  // This call also fails when the folder already exists, so its result is not tested.
  CreateDirectoryA(folder, nullptr);
  for (const auto& [key, list] : records_) {
    char path[300];
    std::snprintf(path, sizeof path, "%s\\Data_%d.csv", folder, static_cast<int>(key));
    const int file = FileOpen(path, "wb", 0);
    // A file that cannot be opened skips this key only; the others are still written.
    if (file <= 0) continue;
    FileTruncate(file, 0);
    if (key == 0) {
      for (const char* line : kLegend) Put(file, std::string(line) + "\r\n");
      Put(file, "\r\n");
    }
    // Start clears the counters and records together, so a list begins with item 0. That equals
    // this value, and the first stamp goes to the branch without a leading line break.
    int32_t prev = 0;
    uint64_t last = 0;
    bool first = true;
    for (const _NodeTimestamp& t : list) {
      if (t.item != prev) {
        last = t.time;
        Put(file, "\r\n" + FirstOfLine(t));
      } else if (first) {
        last = t.time;
        Put(file, FirstOfLine(t));
      } else {
        // The gap since the previous stamp, not since the start of the item: stamps at 0, 40 and
        // 55 print 40 and 15.
        Put(file, ", (" + std::to_string(t.stage) + ")" + std::to_string(t.time - last));
        last = t.time;
      }
      prev = t.item;
      first = false;
    }
    FileClose(file);
  }
}
