// A library for the text test whose initialiser, which runs under the program loader's lock,
// waits for a new thread's first text conversion; a bound ends the wait of a broken run.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/text.h"

namespace {

int g_converted = -1;

__attribute__((constructor)) void ConvertOnANewThread() {
  // Left to the thread when the wait gives up on it.
  struct Shared {
    std::mutex lock;
    std::condition_variable done;
    bool converted = false;
  };
  auto* shared = new Shared;
  std::thread([shared] {
    std::string out;
    kwin::GbkToUtf8Strict("abc", out);
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->converted = out == "abc";
    shared->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> guard(shared->lock);
  g_converted = shared->done.wait_for(guard, std::chrono::seconds(30), [shared] { return shared->converted; }) ? 1 : 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int LoaderLockProbeConverted() { return g_converted; }
