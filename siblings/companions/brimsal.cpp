// Stand-in of the funds-transfer program: one argument "-H<window>-U<account>"; says whom it
// would serve, and ends.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* a = argc > 1 ? argv[1] : "";
  const char* user = std::strstr(a, "-U");
  if (std::strncmp(a, "-H", 2) != 0 || !user) {
    std::fprintf(stderr, "Brimsal: usage Brimsal -H<window>-U<account>\n");
    return 2;
  }
  std::fprintf(stderr, "Brimsal: window %.*s, account %s\n", static_cast<int>(user - a - 2), a + 2, user + 2);
  return 0;
}
