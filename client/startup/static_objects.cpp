// The start-up objects of the terminal, built by static initialisation before the main routine
// in the order written here and torn down in the reverse order after it returns. This unit is
// linked into the terminal only: tests build TUtilData themselves in a temporary installation.
#include <new>

#include "client/board/inte_sort.h"
#include "client/board/report.h"
#include "client/chart/rend_form.h"
#include "client/chart/tech_form.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/net/clock_check.h"
#include "client/options/option_board.h"
#include "platform/win32/process.h"

namespace {

// Before every other object of the program: from the start no core file can hold a password
// the quote or trading login later reads, whatever is logged in.
__attribute__((constructor(101))) void KeepProgramOutOfCoreDumps() { kwin::KeepMemoryOutOfCoreDumps(); }

// The constructed-flags are constant-initialised, so they hold before any constructor runs.
constinit bool systemNowConstructed = false;
constinit bool referMgrConstructed = false;
constinit bool workdayMgrConstructed = false;
constinit bool utilDataConstructed = false;

// One start-up object in static storage with its constructed-flag, so that it is built and
// destroyed at most once whatever order the exit routines run in.
template <class T, bool& constructed>
class StartUpObject {
 public:
  StartUpObject() {
    if (!constructed) {
      new (storage_) T();
      constructed = true;
    }
  }
  ~StartUpObject() {
    if (constructed) {
      constructed = false;
      reinterpret_cast<T*>(storage_)->~T();
    }
  }
  StartUpObject(const StartUpObject&) = delete;
  StartUpObject& operator=(const StartUpObject&) = delete;

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

// SystemNow itself is defined with the rest of the start-up values; its start is all zero.
struct SystemNowStart {
  SystemNowStart() {
    if (!systemNowConstructed) {
      SystemNow = 0;
      systemNowConstructed = true;
    }
  }
};

SystemNowStart systemNowStart;
// The terminal's start runs the clock check; tests build TUtilData without it.
struct ClockCheckStart {
  ClockCheckStart() { ClockCheckThreadRoutine = ClockCheckThread; }
};
ClockCheckStart clockCheckStart;
// Pages of the terminal show the quote board for its view type.
struct BoardViewStart {
  BoardViewStart() { RegisterQuoteBoardView(); }
};
BoardViewStart boardViewStart;
struct RankingViewStart { RankingViewStart() { RegisterRankingView(); } } rankingViewStart;
struct KLineViewStart { KLineViewStart() { RegisterKLineView(); } } klineViewStart;
struct IntradayViewStart { IntradayViewStart() { RegisterIntradayView(); } } intradayViewStart;
struct OptionBoardStart { OptionBoardStart() { RegisterOptionBoardView(); } } optionBoardStart;
StartUpObject<CReferMgr, referMgrConstructed> referMgr;
StartUpObject<CWorkdayMgr, workdayMgrConstructed> workdayMgr;
StartUpObject<TUtilData, utilDataConstructed> utilData;

}  // namespace
