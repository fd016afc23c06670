/*
 * Tries the addresses of a host in turn until one accepts a connection, and closes that connection
 * again at once. When all fail, the reason is that of the last address tried, in lower case; a
 * failed lookup returns earlier with its own text.
 */
#include "tools/common/probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace korlan::cli {

std::string ProbeConnect(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) return std::string("unknown host (") + gai_strerror(rc) + ")";
  std::string reason = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    // Non-blocking, so that the wait for each address can be limited to 5 seconds by poll.
    const int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
      reason = std::strerror(errno);
      continue;
    }
    int error = 0;
    if (connect(s, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        socklen_t len = sizeof error;
        // A writable socket may still have failed: SO_ERROR holds the result of the connect, 0 for
        // success.
        error = poll(&p, 1, 5000) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0
                    ? error
                    : ETIMEDOUT;
      }
    }
    close(s);
    if (error == 0) {
      freeaddrinfo(found);
      return "";
    }
    reason = std::strerror(error);
  }
  freeaddrinfo(found);
  for (char& c : reason) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return reason;
}

}  // namespace korlan::cli
