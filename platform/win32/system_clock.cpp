/*
 * Sets the machine's clock and time zone through POSIX calls and answers callers the Win32 way,
 * with a BOOL and a last error. Both setters follow the same path: check the argument, offer the
 * change to the innermost recorder, and go on to the machine only when there is none. Recorders
 * form a stack linked through previous_, with g_recorder pointing at its top.
 */
#include "platform/win32/system_clock.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/win32/error.h"
#include "platform/win32/time.h"

namespace {

// Guards g_recorder and also the permitted_ and changes_ fields of the recorders.
std::mutex g_lock;
kwin::testing::SystemTimeRecorder* g_recorder = nullptr;

// Zone key names and the zoneinfo names they stand for.
struct ZoneName {
  const char* key;
  const char* zoneinfo;
};
// Only zones listed here are accepted. The path built later uses the table's own zoneinfo text,
// not the caller's string.
constexpr ZoneName kZones[] = {
    {"China Standard Time", "Asia/Shanghai"},
};

const char* ZoneinfoName(const char* key) {
  if (!key) return nullptr;
  for (const ZoneName& z : kZones) {
    if (std::strcmp(z.key, key) == 0) return z.zoneinfo;
  }
  return nullptr;
}

DWORD ErrorOf(int error) {
  switch (error) {
    case EPERM:
    case EACCES:
    case EROFS:
      return ERROR_PRIVILEGE_NOT_HELD;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    default:
      return ERROR_GEN_FAILURE;
  }
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// A recorder in place answers for the machine: 1 permitted, 0 not, -1 no recorder.
int Recorded(const kwin::testing::SystemTimeRecorder::Change& change) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_recorder) return -1;
  return g_recorder->Record(change) ? 1 : 0;
}

}  // namespace

BOOL SetSystemTime(const SYSTEMTIME* utc) {
  FILETIME f{};
  if (!utc || !SystemTimeToFileTime(utc, &f)) return Fail(ERROR_INVALID_PARAMETER);
  switch (Recorded({false, *utc, {}})) {
    case 1:
      return TRUE;
    case 0:
      return Fail(ERROR_PRIVILEGE_NOT_HELD);
    default:
      break;
  }
  // 100-ns units since 1601 to a time since 1970.
  const int64_t ticks = (static_cast<int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  // Example: 15000000 ticks after the start of 1970 give tv_sec 1 and a remainder of 5000000,
  // which times 100 is 500000000 ns.
  const int64_t unixTicks = ticks - 116444736000000000LL;
  // Negative ticks are times before 1970; refusing them also keeps the remainder below from being
  // negative.
  if (unixTicks < 0) return Fail(ERROR_INVALID_PARAMETER);
  timespec t{};
  t.tv_sec = static_cast<time_t>(unixTicks / 10000000);
  t.tv_nsec = static_cast<long>(unixTicks % 10000000 * 100);
  if (clock_settime(CLOCK_REALTIME, &t) != 0) return Fail(ErrorOf(errno));
  return TRUE;
}

namespace kwin {

BOOL SetSystemTimeZone(const char* zoneName) {
  const char* zoneinfo = ZoneinfoName(zoneName);
  if (!zoneinfo) return Fail(ERROR_FILE_NOT_FOUND);
  switch (Recorded({true, {}, zoneName})) {
    case 1:
      return TRUE;
    case 0:
      return Fail(ERROR_PRIVILEGE_NOT_HELD);
    default:
      break;
  }
  const std::string target = std::string("/usr/share/zoneinfo/") + zoneinfo;
  // Checked before the link is touched, so a zone with no readable file leaves the present one in
  // place.
  if (access(target.c_str(), R_OK) != 0) return Fail(ERROR_FILE_NOT_FOUND);
  // The link is made beside /etc/localtime and renamed over it, so the machine never lacks one.
  const char* const link = "/etc/localtime";
  const char* const fresh = "/etc/.localtime.new";
  // symlink fails if the name already exists, so a leftover from an interrupted call is removed
  // first.
  unlink(fresh);
  if (symlink(target.c_str(), fresh) != 0) return Fail(ErrorOf(errno));
  if (rename(fresh, link) != 0) {
    // Saved first because unlink may overwrite errno.
    const int error = errno;
    unlink(fresh);
    return Fail(ErrorOf(error));
  }
  // Systems that also name the zone in /etc/timezone read it from there.
  if (access("/etc/timezone", F_OK) == 0) {
    if (FILE* f = std::fopen("/etc/timezone", "w")) {
      std::fprintf(f, "%s\n", zoneinfo);
      std::fclose(f);
    }
  }
  return TRUE;
}

}  // namespace kwin

namespace kwin::testing {

SystemTimeRecorder::SystemTimeRecorder(bool permitted) : permitted_(permitted) {
  std::lock_guard<std::mutex> hold(g_lock);
  previous_ = g_recorder;
  g_recorder = this;
}

// Puts back the recorder saved at construction, so recorders must end in the reverse order of
// their creation.
SystemTimeRecorder::~SystemTimeRecorder() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_recorder = previous_;
}

void SystemTimeRecorder::SetPermitted(bool permitted) {
  std::lock_guard<std::mutex> hold(g_lock);
  permitted_ = permitted;
}

std::vector<SystemTimeRecorder::Change> SystemTimeRecorder::Changes() const {
  std::lock_guard<std::mutex> hold(g_lock);
  return changes_;
}

// Takes no lock itself: Recorded calls it with g_lock held, and locking the same std::mutex again
// would be undefined.
bool SystemTimeRecorder::Record(const Change& change) {
  changes_.push_back(change);
  return permitted_;
}

}  // namespace kwin::testing
