/*
 * Keeps the [Server] and [ProxyServer] login settings in the user's SERVER.INI, with passwords
 * passed through ProtectSecret before they are written. MigrateStoredCredentials copies each
 * section from the program folder's file when the Version numbers call for it. The read and write
 * functions work on the user's file alone, and a read also rewrites a plain password it finds.
 * UserPath both locates that file and is handed to the protect and unprotect calls, so it must be
 * set before any of these functions run.
 */
#include "client/net/stored_credentials.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/util_data.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"

namespace {

constexpr char kProgramIni[] = ".\\SERVER.INI";
constexpr char kProtectedPrefix[] = "kp1:";

// The name is appended directly, so UserPath has to end with a separator.
std::string UserIni() { return std::string(UserPath) + "SERVER.INI"; }

std::string Read(const char* section, const char* key, const char* def, const char* file) {
  std::string value(1024, '\0');
  // The call returns the characters copied without the terminator, so a longer value is cut to
  // 1023.
  value.resize(GetPrivateProfileStringA(section, key, def, value.data(), 1024, file));
  return value;
}

bool IsPlain(const std::string& stored) {
  // compare clamps to the string's length, so a value shorter than four characters counts as
  // plain.
  return !stored.empty() && stored.compare(0, 4, kProtectedPrefix) != 0;
}

void Wipe(std::string& s) { OPENSSL_cleanse(s.data(), s.size()); }

// Writes plain in the protected form; false (nothing written) when there is no key for it.
bool WriteProtected(const char* section, const std::string& plain, const std::string& file) {
  std::string encoded;
  if (!kwin::ProtectSecret(UserPath, plain, encoded)) return false;
  return WritePrivateProfileStringA(section, "Password", encoded.c_str(), file.c_str()) != FALSE;
}

struct Key {
  const char* name;
  const char* def;
};

void MigrateSection(const char* section, const Key* keys, int count) {
  const std::string user = UserIni();
  const int program = static_cast<int>(GetPrivateProfileIntA(section, "Version", 0, kProgramIni));
  const int own = static_cast<int>(GetPrivateProfileIntA(section, "Version", 0, user.c_str()));
  // With program 3 and own 1 the section is moved and 3 recorded; next time 3 < 3 is false. With
  // both 0 it is moved once and 1 recorded.
  if (!(own < program || own == 0)) return;
  for (int i = 0; i < count; ++i) {
    std::string value = Read(section, keys[i].name, keys[i].def, kProgramIni);
    if (std::strcmp(keys[i].name, "Password") == 0) {
      // A password that cannot be protected stays where it was rather than travel in plain.
      if (!value.empty() && IsPlain(value) && !WriteProtected(section, value, user)) {
        Wipe(value);
        continue;
      }
      // A plain value was already written protected above; writing it here would put the clear
      // text over it.
      if (value.empty() || !IsPlain(value))
        WritePrivateProfileStringA(section, "Password", value.c_str(), user.c_str());
      Wipe(value);
    } else {
      WritePrivateProfileStringA(section, keys[i].name, value.c_str(), user.c_str());
    }
    // Emptied only after the copy, since this is the source.
    WritePrivateProfileStringA(section, keys[i].name, "", kProgramIni);
  }
  // Recording the program file's number ends the migration for good; with a fixed 1 a program
  // file above 1 would empty the user's values at every start.
  char version[16];
  std::snprintf(version, sizeof version, "%d", std::max(program, 1));
  WritePrivateProfileStringA(section, "Version", version, user.c_str());
}

}  // namespace

void MigrateStoredCredentials() {
  const Key server[] = {{"UserName", ""}, {"Password", ""}, {"SavePass", "1"}};
  MigrateSection("Server", server, 3);
  const Key proxy[] = {{"UseProxy", "0"}, {"Address", ""},  {"Port", "0"},    {"CertUser", "0"},
                       {"UserName", ""},  {"Password", "0"}, {"GreenWay", "0"}};
  MigrateSection("ProxyServer", proxy, 7);
}

void ProtectPlainPasswords() {
  std::string plain;
  // Called for its rewriting side effect; the decoded text is wiped unused.
  ReadStoredPassword("Server", &plain);
  Wipe(plain);
  ReadStoredPassword("ProxyServer", &plain);
  Wipe(plain);
}

bool ReadStoredPassword(const char* section, std::string* password) {
  const std::string user = UserIni();
  std::string stored = Read(section, "Password", "", user.c_str());
  if (IsPlain(stored)) WriteProtected(section, stored, user);
  const bool ok = kwin::UnprotectSecret(UserPath, stored.c_str(), *password);
  Wipe(stored);
  return ok;
}

bool WriteStoredPassword(const char* section, const std::string& password) {
  const std::string user = UserIni();
  // Empty text bypasses protection, and IsPlain does not treat it as plain, so later reads leave
  // it alone.
  if (password.empty())
    return WritePrivateProfileStringA(section, "Password", "", user.c_str()) != FALSE;
  return WriteProtected(section, password, user);
}
