// Stand-in of the web-trading launcher: takes its options as separate arguments and the
// trading password from its standard input (never from its arguments, which every local user
// can read), says what it was asked to open, and ends.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string caption, address, account, id, server;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-' || a[1] == 0) continue;
    std::string* field = nullptr;
    switch (a[1]) {
      case 'L': field = &caption; break;
      case 'A': field = &address; break;
      case 'U': field = &account; break;
      case 'M': field = &id; break;
      case 'I': field = &server; break;
    }
    if (field) *field = a + 2;
  }
  char password[64] = {};
  size_t n = 0;
  for (;;) {
    const ssize_t got = read(0, password + n, sizeof password - 1 - n);
    if (got <= 0) break;
    n += static_cast<size_t>(got);
    if (n == sizeof password - 1) break;
  }
  const bool havePassword = n > 0;
  std::memset(password, 0, sizeof password);
  std::fprintf(stderr, "Zanterop: %s <%s> for %s (id %s, server %s), password %s\n", caption.c_str(),
               address.c_str(), account.c_str(), id.c_str(), server.c_str(), havePassword ? "received" : "missing");
  return havePassword ? 0 : 1;
}
