/*
 * Polls the news server's headline list from a one-second timer and passes on what is new. Every
 * fifth tick, unless a fetch is still running, starts a worker thread that downloads the list to a
 * temporary file, parses it and queues the unseen headlines. A later tick takes that queue, drops
 * what the news index already holds, then adds the rest to the index and sends them to the main
 * form. The worker never touches the index or the form; the two threads meet only in the shared
 * state.
 */
#include "client/info/news_feed.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/net/http_get.h"
#include "platform/win32/files.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/thread.h"
#include "platform/win32/window.h"

namespace {

constexpr char kSettingIni[] = "..\\cfg\\Setting.ini";
constexpr char kListPath[] = "news/headlines.txt";
constexpr UINT kTickMs = 1000;
constexpr int kFetchEveryTicks = 5;

// Lives to the end of the process: a fetch thread may still be running at exit.
struct FeedState {
  // Guards waiting and lastId, which the fetch thread writes. The tick count and the timer id
  // belong to the GUI thread and go without it.
  std::mutex lock;
  std::vector<NEWSHEAD> waiting;
  uint32_t lastId = 0;
  std::atomic<bool> fetching{false};
  int ticks = 0;
  UINT_PTR timer = 0;
};
FeedState& State() {
  static auto* state = new FeedState;
  return *state;
}

std::string NewsHost() {
  char url[256];
  GetPrivateProfileStringA("News", "URL", "", url, sizeof url, kSettingIni);
  std::string host = url;
  if (host.rfind("http://", 0) == 0) host.erase(0, 7);
  const size_t slash = host.find('/');
  if (slash != std::string::npos) host.resize(slash);
  return host;
}

// Fetches the list and queues the headlines newer than the last one queued.
void Fetch() {
  FeedState& s = State();
  const std::string host = NewsHost();
  if (host.empty()) return;
  const std::string folder = kwin::PrivateTempFolder();
  if (folder.empty()) return;
  char name[64];
  // Thread ids count from 1 in every process: the process id keeps two terminals of one user
  // (or two test programs) off each other's file.
  std::snprintf(name, sizeof name, "headlines_%d_%u.txt", static_cast<int>(getpid()),
                static_cast<unsigned>(GetCurrentThreadId()));
  const std::string file = folder + name;
  if (!HttpGetFile(host.c_str(), kListPath, file.c_str(), 3000, false)) return;
  std::string text;
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    const DWORD size = GetFileSize(h, nullptr);
    // A file of 4 MB or more is left unread, so that round queues nothing.
    if (size != INVALID_FILE_SIZE && size < (1u << 22)) {
      text.resize(size);
      DWORD got = 0;
      if (!ReadFile(h, text.data(), size, &got, nullptr)) got = 0;
      text.resize(got);
    }
    CloseHandle(h);
  }
  DeleteFileA(file.c_str());
  std::vector<NEWSHEAD> found;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    NEWSHEAD record;
    if (ParseHeadlineLine(line, &record)) found.push_back(record);
    at = end + 1;
  }
  // Taken only after the download and the parsing, so the GUI thread's tick never waits on the
  // network for it.
  std::lock_guard<std::mutex> guard(s.lock);
  for (const NEWSHEAD& r : found) {
    // Ids must rise down the list: 1001, 1003, 1002 queues only the first two, and 1002 stays
    // skipped in later rounds too.
    if (r.further <= s.lastId) continue;
    s.waiting.push_back(r);
    s.lastId = r.further;
  }
}

DWORD WINAPI FetchThread(LPVOID) {
  Fetch();
  // Cleared whichever way Fetch returned; otherwise no further fetch would start.
  State().fetching = false;
  return 0;
}

// The same id, time and title: a headline the saved index brought back from an earlier run.
bool HeldAlready(const NEWSHEAD& h) {
  const NEWSHEAD* records = NewsIndex.Records();
  for (int i = NewsIndex.Count() - 1; i >= 0; --i) {
    const NEWSHEAD& r = records[i];
    if (r.further == h.further && r.time == h.time && std::strncmp(r.key, h.key, sizeof r.key) == 0)
      return true;
  }
  return false;
}

int DeliverWaiting() {
  std::vector<NEWSHEAD> ready;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    // The swap empties the queue and frees the lock before delivery. Delivery waits for the main
    // form's handler, and a tick run from inside that handler would lock the same mutex again.
    ready.swap(State().waiting);
  }
  int delivered = 0;
  for (const NEWSHEAD& r : ready) {
    if (HeldAlready(r)) continue;
    DeliverHeadline(r);
    ++delivered;
  }
  return delivered;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  FeedState& s = State();
  DeliverWaiting();
  // Fetches fall on ticks 1, 6, 11 and so on. The count rises even while a fetch runs, so one
  // still busy at tick 6 puts the next start off to tick 11 at the earliest.
  if (++s.ticks % kFetchEveryTicks != 1 || s.fetching) return;
  // Set before the thread exists, so that a fetch that ends at once cannot have its cleared flag
  // overwritten.
  s.fetching = true;
  HANDLE thread = CreateThread(nullptr, 0, &FetchThread, nullptr, 0, nullptr);
  if (thread) {
    // Gives up only the handle; the thread runs on.
    CloseHandle(thread);
  } else {
    s.fetching = false;
  }
}

bool Digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool ParseHeadlineLine(const std::string& line, NEWSHEAD* out) {
  std::vector<std::string> fields;
  size_t at = 0;
  // Five tabs must be present. Everything after the fifth is the title, further tabs included.
  for (int i = 0; i < 5; ++i) {
    const size_t tab = line.find('\t', at);
    if (tab == std::string::npos) return false;
    fields.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
  const std::string title = line.substr(at);
  // Digits alone rule out signs and blanks, and nine of them at most keep every value within 32
  // bits for the conversions below.
  for (const std::string& f : fields)
    if (!Digits(f) || f.size() > 9) return false;
  const long id = std::atol(fields[0].c_str());
  const int type = std::atoi(fields[1].c_str());
  const int star = std::atoi(fields[2].c_str());
  const long date = std::atol(fields[3].c_str());
  const int time = std::atoi(fields[4].c_str());
  // 20260304 splits into 2026, 3 and 4; the time 0915 is read as 915 and splits the same way into
  // 9 and 15.
  const int year = static_cast<int>(date / 10000), month = static_cast<int>(date / 100 % 100),
            day = static_cast<int>(date % 100);
  if (id <= 0 || type < 1 || type > 128 || star > 1 || title.empty() || month < 1 || month > 12 ||
      day < 1 || day > 31 || time / 100 > 23 || time % 100 > 59)
    return false;
  std::memset(out, 0, sizeof *out);
  // The star takes bit 0 and the type the bits above it: type 2 with a star is stored as 5.
  out->typeAndFlag = static_cast<uint32_t>(type) << 1 | static_cast<uint32_t>(star);
  out->time = MakePackedTime(year, month, day, time / 100, time % 100);
  out->further = static_cast<uint32_t>(id);
  std::snprintf(out->key, sizeof out->key, "%s", title.c_str());
  return true;
}

void DeliverHeadline(const NEWSHEAD& headline) {
  NewsIndex.Add(headline);
  HWND main = MainFormWindow();
  if (!main) return;
  // The ticker's record: kind, the date-time as mmdd in the low 20 bits and hhmm above, the id
  // and the text; the main form copies what it keeps.
  uint8_t record[12 + sizeof headline.key] = {};
  const int32_t kind = static_cast<int32_t>(headline.typeAndFlag);
  // 4 March, 09:15 gives 304 in the low bits and 915 above. The largest values, 1231 and 2359, fit
  // their 20 and 12 bits.
  const uint32_t when = static_cast<uint32_t>(PackedMonth(headline.time) * 100 + PackedDay(headline.time)) |
                        static_cast<uint32_t>(PackedHour(headline.time) * 100 + PackedMinute(headline.time)) << 20;
  const int32_t id = static_cast<int32_t>(headline.further);
  std::memcpy(record, &kind, 4);
  std::memcpy(record + 4, &when, 4);
  std::memcpy(record + 8, &id, 4);
  std::memcpy(record + 12, headline.key, sizeof headline.key);
  record[sizeof record - 1] = 0;
  // The record lives on this stack frame, so the message must be sent, not posted: the call
  // returns only after the handler is done with it.
  SendMessageA(main, UM_INFO_LINE, 0, reinterpret_cast<LPARAM>(record));
}

bool LoadSavedHeadlines() {
  // Headlines the feed brought in before this start are kept, not replaced by the older file.
  if (NewsIndex.Count() > 0) return false;
  return NewsIndex.Load();
}

void StartNewsFeed() {
  FeedState& s = State();
  if (s.timer) return;
  // Loaded before the timer starts, so the first delivery can already recognise the saved
  // headlines.
  LoadSavedHeadlines();
  s.timer = SetTimer(nullptr, 0, kTickMs, &Tick);
}

namespace korlan::testing {
int RunNewsFeedOnce() {
  Fetch();
  return DeliverWaiting();
}
// Leaves the index alone, so headlines it still holds are fetched and queued again but not
// delivered.
void ResetNewsFeed() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().waiting.clear();
  State().lastId = 0;
}
}  // namespace korlan::testing
