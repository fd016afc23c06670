// The server speed test: one thread per configured quote server, each with a request client of
// its own, measures the mean answer time of clock probes; a session collects the results on the
// GUI thread, keeps the fastest server selected and stores the speeds. The speed-test dialog
// and the network settings dialog drive a session.
#pragma once

#include <string>
#include <vector>

#include "client/foundation/my_thread.h"
#include "client/foundation/system_messages.h"
#include "client/net/server_info.h"
#include "platform/win32/types.h"

class TNormalClnt;

// Measures one server on its own thread and posts UM_SPEED_TEST to window when done.
class NetSpeedTestThread : public MyThread {
 public:
  NetSpeedTestThread(HWND window, int index, const SERVERINFO& server);
  ~NetSpeedTestThread() override;

  // Ends the measurement: the socket is closed (again, until the thread has ended, so a socket
  // made after the first close goes too), the thread joined, the client deleted.
  void Stop() override;
  void Run() override;

 private:
  TNormalClnt* client_;  // owned
  HWND window_;
  SERVERINFO server_;
  int index_;
};

// The speed-test dialog's state, GUI thread only. Results arrive as UM_SPEED_TEST at the window
// given to the constructor, which hands them to OnResult.
class SpeedTestSession {
 public:
  explicit SpeedTestSession(HWND window);
  ~SpeedTestSession();  // stops a running test
  SpeedTestSession(const SpeedTestSession&) = delete;
  SpeedTestSession& operator=(const SpeedTestSession&) = delete;

  // The servers of .\SERVER.INI [RIGHT] with their stored speeds ([RIGHT] Speed%d).
  void LoadServers();
  int Count() const { return count_; }
  const SERVERINFO& Server(int i) const { return servers_[i]; }
  // The list line of a server: its name and its right-aligned status.
  std::string ItemText(int i) const;

  // The list selection (-1 none); a test moves it to the fastest server.
  int Selected() const { return selected_; }
  void SetSelected(int i) { selected_ = i; }

  // "开始测速": stops a running test; starts a new one unless results are still outstanding.
  // Whether one was started.
  bool Restart();
  // Starts a test of every server: TestTimeout seconds, each entry marked -1, one thread each.
  void Start();
  // The one-second tick: counts the time limit down and stops the test at 0.
  void OnTimer();
  // A delay of 2000 or more, or negative, counts as 2000. The strictly fastest so far becomes
  // selected; the last result ends the test.
  void OnResult(int delay, int index);
  // Stops and deletes every thread; clears the time limit.
  void Stop();
  // Closing with OK: the speed of every entry that is not marked -1 goes to [RIGHT] Speed%d.
  void SaveSpeeds() const;

  bool Running() const { return running_; }
  int Outstanding() const { return outstanding_; }
  int SecondsLeft() const { return secondsLeft_; }
  // The OK button: "确定(%d)" with the seconds left, "确定" otherwise.
  std::string OkCaption() const;

 private:
  HWND window_;
  SERVERINFO servers_[kMaxServers];
  int count_ = 0;
  std::vector<NetSpeedTestThread*> threads_;
  int best_ = 2000;
  int selected_ = -1;
  int outstanding_ = 0;
  int secondsLeft_ = 0;
  bool running_ = false;
};

// The status column of a list line: name, then "正在测试" (speed -1), "测试失败" (2000 or
// more, or negative), "<n>ms" with "较慢", "一般" or "很快", or nothing for 0; aligned for a
// list of count servers.
std::string FormatSpeedItem(const char* name, int speed, int count);
