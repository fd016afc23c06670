// The watch behind WSAAsyncSelect: two socket notifiers per socket on the GUI thread. The
// notifiers are level-triggered; each event disables its notifier until the Windows rule
// re-enables it (a recv, an accept, a send that would block), so a socket's state is polled
// afresh at every re-enabling and data that came before is still reported.
//
// A readable socket is told apart from an ended link by reading it: the bytes read are held
// for the next recv, which takes them without a system call, and FIONREAD answers with their
// count. A pushed quote costs the poll that saw it and that one read.
#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/messages.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_record_qt.h"
#include "platform/win32/winsock.h"
#include "platform/win32/winsock_async.h"
#include "platform/win32/winsock_posix.h"

namespace px = kwin::sockposix;

namespace kwin::sockasync {

namespace {

// What a read of a readable socket took and no recv has taken yet; kept across selections
// (the bytes belong to the stream), dropped when the socket is closed.
constexpr int kReadAheadBytes = 16384;
struct Held {
  std::unique_ptr<char[]> bytes;  // kReadAheadBytes, made at the first read
  int start = 0;
  int end = 0;
  bool full = false;  // the read filled the buffer: the socket may hold more
  int Size() const { return end - start; }
};

bool Transient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

struct Watch {
  HWND hwnd = nullptr;
  UINT message = 0;
  long events = 0;
  unsigned generation = 0;
  bool listening = false;
  bool connectPending = false;  // FD_CONNECT still to come
  bool readArmed = false;       // FD_READ / FD_ACCEPT may be posted
  bool writeArmed = false;      // FD_WRITE may be posted
  bool finished = false;        // FD_CLOSE posted or the connect failed
};

// Guarded by g_mutex; touched from any thread.
std::mutex g_mutex;
std::map<int, Watch> g_watches;
std::map<int, Held> g_held;
unsigned g_nextGeneration = 1;

// GUI thread only.
struct Notifiers {
  unsigned generation;
  QSocketNotifier* reader;
  QSocketNotifier* writer;
};
std::map<int, Notifiers> g_notifiers;

struct Post {
  HWND hwnd;
  UINT message;
  int fd;
  int event;
  int error;
  unsigned generation;
};

// On the GUI thread the events are served at once, the socket still ready: the receive that
// answers FD_READ runs before the loop polls again, so the poll does not find the data it
// has just taken.
void Send(const std::vector<Post>& posts) {
  for (const Post& p : posts) {
    kwin::PostAndServe(p.hwnd, p.message, kwin::MakeSocketEventParam(p.fd, p.generation),
                       WSAMAKESELECTREPLY(p.event, p.error));
  }
}

void Sync(int fd);

void Request(int fd) {
  if (kwin::IsGuiThread()) {
    Sync(fd);
    return;
  }
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, [fd] { Sync(fd); }, Qt::QueuedConnection);
  }
}

void OnReadable(int fd, unsigned generation) {
  std::vector<Post> posts;
  // After posting FD_READ the reader stays enabled: the receive that answers the message
  // re-arms the read at once, and turning the notifier off and on costs the event loop two
  // wake-ups per pushed quote. Should it fire again before that receive, it is turned off then.
  bool keepReader = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_watches.find(fd);
    if (it != g_watches.end() && it->second.generation == generation) {
      Watch& w = it->second;
      if (w.readArmed && !w.finished) {
        if (w.listening) {
          w.readArmed = false;
          if (w.events & FD_ACCEPT) {
            posts.push_back({w.hwnd, w.message, fd, FD_ACCEPT, 0, w.generation});
          }
        } else if (!(w.events & FD_READ)) {
          // Nothing will recv: the link's end is looked for without taking the data.
          char byte;
          int n = px::Receive(fd, &byte, 1, MSG_PEEK);
          int err = errno;
          if (n > 0) {
            w.readArmed = false;
          } else if (n == 0 || !Transient(err)) {
            w.finished = true;
            if (w.events & FD_CLOSE) {
              posts.push_back({w.hwnd, w.message, fd, FD_CLOSE,
                               n == 0 ? 0 : kwin::WsaErrorFromErrno(err), w.generation});
            }
          }
        } else {
          Held& held = g_held[fd];
          int n = 0, err = 0;
          if (held.Size() == 0) {
            if (!held.bytes) held.bytes = std::make_unique<char[]>(kReadAheadBytes);
            n = px::Receive(fd, held.bytes.get(), kReadAheadBytes, 0);
            err = errno;
            held.start = 0;
            held.end = n > 0 ? n : 0;
            held.full = n == kReadAheadBytes;
          } else {
            n = held.Size();  // announced again, not yet taken
          }
          if (n > 0) {
            w.readArmed = false;
            posts.push_back({w.hwnd, w.message, fd, FD_READ, 0, w.generation});
            keepReader = true;
          } else if (n == 0 || !Transient(err)) {
            w.finished = true;
            if (w.events & FD_CLOSE) {
              posts.push_back({w.hwnd, w.message, fd, FD_CLOSE,
                               n == 0 ? 0 : kwin::WsaErrorFromErrno(err), w.generation});
            }
          }
        }
      }
    }
  }
  Send(posts);
  if (!keepReader) Sync(fd);
}

void OnWritable(int fd, unsigned generation) {
  std::vector<Post> posts;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_watches.find(fd);
    if (it != g_watches.end() && it->second.generation == generation && !it->second.finished) {
      Watch& w = it->second;
      if (w.connectPending) {
        w.connectPending = false;
        int err = 0;
        px::GetOption(fd, px::Option::Error, &err);
        int wsa = kwin::WsaErrorFromErrno(err);
        if (w.events & FD_CONNECT) {
          posts.push_back({w.hwnd, w.message, fd, FD_CONNECT, wsa, w.generation});
        }
        if (wsa != 0) {
          w.finished = true;
        } else {
          w.readArmed = true;
          w.writeArmed = false;
          if (w.events & FD_WRITE) {
            posts.push_back({w.hwnd, w.message, fd, FD_WRITE, 0, w.generation});
          }
        }
      } else if (w.writeArmed) {
        w.writeArmed = false;
        if (w.events & FD_WRITE) {
          posts.push_back({w.hwnd, w.message, fd, FD_WRITE, 0, w.generation});
        }
      }
    }
  }
  Send(posts);
  Sync(fd);
}

void Drop(std::map<int, Notifiers>::iterator it) {
  for (QSocketNotifier* n : {it->second.reader, it->second.writer}) {
    n->setEnabled(false);
    n->deleteLater();  // may be the sender of the signal being served
  }
  g_notifiers.erase(it);
}

// Brings the notifiers of fd in line with its watch (GUI thread).
void Sync(int fd) {
  bool exists = false;
  unsigned generation = 0;
  bool wantRead = false, wantWrite = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_watches.find(fd);
    if (it != g_watches.end()) {
      const Watch& w = it->second;
      exists = true;
      generation = w.generation;
      wantRead = w.readArmed && !w.finished;
      wantWrite = (w.connectPending || w.writeArmed) && !w.finished;
    }
  }
  auto it = g_notifiers.find(fd);
  if (it != g_notifiers.end() && (!exists || it->second.generation != generation)) {
    Drop(it);
    it = g_notifiers.end();
  }
  if (!exists) return;
  if (it == g_notifiers.end()) {
    if (!wantRead && !wantWrite) return;
    auto* reader = new QSocketNotifier(fd, QSocketNotifier::Read);
    auto* writer = new QSocketNotifier(fd, QSocketNotifier::Write);
    reader->setEnabled(false);
    writer->setEnabled(false);
    QObject::connect(reader, &QSocketNotifier::activated,
                     [fd, generation] { OnReadable(fd, generation); });
    QObject::connect(writer, &QSocketNotifier::activated,
                     [fd, generation] { OnWritable(fd, generation); });
    it = g_notifiers.emplace(fd, Notifiers{generation, reader, writer}).first;
  }
  it->second.reader->setEnabled(wantRead);
  it->second.writer->setEnabled(wantWrite);
}

template <class F>
void Change(int fd, F change) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_watches.find(fd);
    if (it != g_watches.end() && !it->second.finished) changed = change(it->second);
  }
  if (changed) Request(fd);
}

}  // namespace

int Select(int fd, HWND hwnd, UINT message, long events) {
  if (!QCoreApplication::instance()) return WSAENETDOWN;
  bool announce = false;
  unsigned generation = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto old = g_watches.find(fd);
    bool pending = old != g_watches.end() && old->second.connectPending;
    const bool same = old != g_watches.end() && old->second.hwnd == hwnd &&
                      old->second.message == message && old->second.events == events &&
                      !old->second.listening && !old->second.connectPending &&
                      !old->second.finished;
    if (events == 0) {
      if (old != g_watches.end()) g_watches.erase(old);
    } else if (same) {
      // The same selection again, as a client re-arms after a would-block (once per pushed
      // quote): its events are re-enabled by the Windows rule, while its notifiers and the
      // messages it has posted stay, as a new generation would make them anew.
      unsigned char address[128];
      int length = sizeof(address);
      const bool connected = px::PeerName(fd, address, &length) == 0;
      old->second.readArmed = connected;
      old->second.writeArmed = connected;
    } else {
      Watch w;
      w.hwnd = hwnd;
      w.message = message;
      w.events = events;
      w.generation = g_nextGeneration++;
      if (g_nextGeneration == 0) g_nextGeneration = 1;  // 0 stands for "no generation"
      w.listening = px::IsListening(fd);
      if (w.listening) {
        w.readArmed = true;
      } else if (pending) {
        w.connectPending = true;
      } else {
        unsigned char address[128];
        int length = sizeof(address);
        bool connected = px::PeerName(fd, address, &length) == 0;
        w.readArmed = connected;
        w.writeArmed = connected;
      }
      // Bytes read ahead under an earlier selection are told to this one.
      auto h = g_held.find(fd);
      if (!w.listening && h != g_held.end() && h->second.Size() > 0 && (events & FD_READ)) {
        w.readArmed = false;
        announce = true;
      }
      g_watches[fd] = w;
      generation = w.generation;
    }
  }
  if (announce) {
    PostMessageA(hwnd, message, kwin::MakeSocketEventParam(fd, generation),
                 WSAMAKESELECTREPLY(FD_READ, 0));
  }
  Request(fd);
  return 0;
}

void Forget(int fd) {
  bool had;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    had = g_watches.erase(fd) > 0;
    g_held.erase(fd);
  }
  if (had || kwin::IsGuiThread()) Request(fd);
}

bool IsSelected(int fd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_watches.count(fd) > 0;
}

bool IsCurrent(int fd, unsigned generation) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_watches.find(fd);
  return it != g_watches.end() && it->second.generation == generation;
}

bool Receive(int fd, char* buffer, int length, int flags, int* result, int* error) {
  std::vector<Post> posts;
  bool rearm = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto h = g_held.find(fd);
    Held* held = h != g_held.end() && h->second.Size() > 0 && !(flags & MSG_OOB) ? &h->second
                                                                                 : nullptr;
    auto it = g_watches.find(fd);
    if (!held && it == g_watches.end()) return false;
    // Under the lock: a watched socket does not block, and no read ahead on the GUI thread can
    // take bytes between a look at what is held and the read of the socket.
    int ended = -1;  // the link's end met by this recv: 0, or the errno that ended it
    if (held) {
      int got = std::min(length, held->Size());
      if (got > 0) std::memcpy(buffer, held->bytes.get() + held->start, got);
      if (!(flags & MSG_PEEK)) {
        held->start += got;
        // A read ahead that filled its buffer left more in the socket: read on, as this recv
        // would have without it.
        if (got < length && held->Size() == 0 && held->full) {
          const int more = px::Receive(fd, buffer + got, length - got, flags);
          const int err = errno;
          if (more > 0) {
            got += more;
          } else if (more == 0 || !Transient(err)) {
            ended = more == 0 ? 0 : err;
          }
        }
      }
      *result = got;
      *error = 0;
    } else {
      *result = px::Receive(fd, buffer, length, flags);
      *error = errno;
      if (length > 0 && (*result == 0 || (*result < 0 && !Transient(*error)))) {
        ended = *result == 0 ? 0 : *error;
      }
    }
    if (it != g_watches.end() && !it->second.finished) {
      Watch& w = it->second;
      const bool stream = !w.listening && !w.connectPending;
      if (stream && ended >= 0) {
        // The poll that would see the end comes no more: it is told here.
        w.finished = true;
        if (w.events & FD_CLOSE) {
          posts.push_back({w.hwnd, w.message, fd, FD_CLOSE,
                           ended == 0 ? 0 : kwin::WsaErrorFromErrno(ended), w.generation});
        }
        rearm = true;
      } else if (stream && held && held->Size() > 0 && (w.events & FD_READ)) {
        // Data remains where no poll sees it: the next FD_READ is posted here.
        w.readArmed = false;
        posts.push_back({w.hwnd, w.message, fd, FD_READ, 0, w.generation});
      } else if (stream && !w.readArmed) {
        w.readArmed = true;
        rearm = true;
      }
    }
  }
  // Posted, not served here: the caller is inside its own event.
  for (const Post& p : posts) {
    PostMessageA(p.hwnd, p.message, kwin::MakeSocketEventParam(p.fd, p.generation),
                 WSAMAKESELECTREPLY(p.event, p.error));
  }
  if (rearm) Request(fd);
  return true;
}

int HeldBytes(int fd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto h = g_held.find(fd);
  return h == g_held.end() ? 0 : h->second.Size();
}

void AfterSendWouldBlock(int fd) {
  Change(fd, [](Watch& w) {
    if (w.listening || w.connectPending || w.writeArmed) return false;
    w.writeArmed = true;
    return true;
  });
}

void AfterAccept(int fd) {
  Change(fd, [](Watch& w) {
    if (!w.listening || w.readArmed) return false;
    w.readArmed = true;
    return true;
  });
}

void AfterConnectStarted(int fd) {
  Change(fd, [](Watch& w) {
    if (w.listening) return false;
    w.connectPending = true;
    w.readArmed = false;
    w.writeArmed = false;
    return true;
  });
}

}  // namespace kwin::sockasync
