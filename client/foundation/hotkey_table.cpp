/*
 * Turns key texts such as "CTRL+P" or "61+ENTER" into flag bits plus characters, keeps one such
 * binding per command in the shared HotKeyTable, and resolves key presses against it. LoadHotKeys
 * fills the table by sending each profile value or built-in default through ParseHotKey;
 * SaveHotKeys goes the other way through FormatHotKey. FindHotKeyCommand only reads the table, so
 * it finds nothing until a load has run. HotKeyListingOrder decides both the listing position
 * stored in an entry and which command wins when two share a key.
 */
#include "client/foundation/hotkey_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/util_data.h"
#include "platform/win32/error.h"
#include "platform/win32/input.h"
#include "platform/win32/log.h"
#include "platform/win32/profile.h"

HotKeyEntry HotKeyTable[kHotKeyTableSize];

namespace {

// The row position is the command number, so a row inserted in the middle would shift the h<n>
// keys of existing user files. Unused numbers keep an empty row, as 49 to 51 do. Some names take
// two commands, one for a combination and one for a typed code: 28 is F1 and 29 is 01+ENTER.
// Default typed codes may repeat (1+ENTER belongs to 2 and 16), since FindHotKeyCommand skips
// them.
struct HotKeyCommand {
  const char* name;
  const char* defaultKey;
};

// By command number - 1.
const HotKeyCommand kCommands[kHotKeyCommandCount] = {
    {"闪电图", "0+ENTER"},         {"1分钟线", "1+ENTER"},       {"3分钟线", ""},
    {"5分钟线", "2+ENTER"},        {"15分钟线", "3+ENTER"},      {"30分钟线", "4+ENTER"},
    {"60分钟线", "5+ENTER"},       {"120分钟线", ""},            {"240分钟线", ""},
    {"日线", "6+ENTER"},           {"周线", "7+ENTER"},          {"月线", "8+ENTER"},
    {"季线", "9+ENTER"},           {"任意分钟", "M+ENTER"},      {"任意天", "D+ENTER"},
    {"上证Ａ股", "1+ENTER"},       {"上证Ｂ股", "2+ENTER"},      {"上证国债", "5+ENTER"},
    {"深证Ａ股", "3+ENTER"},       {"深证Ｂ股", "4+ENTER"},      {"深证国债", "6+ENTER"},
    {"上证Ａ股涨幅", "61+ENTER"},  {"上证Ｂ股涨幅", "62+ENTER"}, {"上证国债涨幅", "65+ENTER"},
    {"深证Ａ股涨幅", "63+ENTER"},  {"深证Ｂ股涨幅", "64+ENTER"}, {"深证国债涨幅", "66+ENTER"},
    {"成交明细", "F1"},            {"成交明细", "01+ENTER"},     {"价量分布", "F2"},
    {"价量分布", "02+ENTER"},      {"上证领先指标", "F3"},       {"上证领先指标", "03+ENTER"},
    {"深证领先指标", "F4"},        {"深证领先指标", "04+ENTER"}, {"图形切换", "F5"},
    {"图形切换", "05+ENTER"},      {"自选品种", "F6"},           {"自选品种", "06+ENTER"},
    {"窗口缩放", "F7"},            {"窗口缩放", "07+ENTER"},     {"周期循环", "F8"},
    {"周期循环", "08+ENTER"},      {"新闻资讯", "F9"},           {"新闻资讯", "09+ENTER"},
    {"基本面资料", "F10"},         {"基本面资料", "10+ENTER"},   {"网上交易", "F12"},
    {"", ""},                      {"", ""},                     {"", ""},
    {"沪Ａ综合排名", "81+ENTER"},  {"沪Ｂ综合排名", "82+ENTER"}, {"沪国债综合排名", "85+ENTER"},
    {"深Ａ综合排名", "83+ENTER"},  {"深Ｂ综合排名", "84+ENTER"}, {"深国债综合排名", "86+ENTER"},
    {"循环报价", "-"},             {"全屏", "CTRL+P"},           {"关闭窗口", "CTRL+F4"},
    {"页面循环", "CTRL+S"},        {"数据刷新", ""},             {"添加板块", "CTRL+M"},
    {"关闭板块", "CTRL+C"},        {"加入自选", "CTRL+Z"},       {"信息窗口", "CTRL+L"},
    {"商品叠加", "CTRL+O"},        {"套利分析", "CTRL+A"},       {"画线工具", "ALT+F12"},
    {"前复权", "CTRL+V"},          {"后复权", "CTRL+B"},         {"指标管理", "CTRL+F"},
    {"坐标反转", "CTRL+R"},        {"反向周期循环", "SHIFT+F8"}, {"反向页面循环", "SHIFT+CTRL+S"},
    {"退出", "ALT+F4"},            {"指标上翻", "/"},            {"指标上翻", "HOME"},
    {"指标下翻", "*"},             {"指标下翻", "END"},          {"预警设置", ""},
    {"分时图", ""},                {"第三方交易", "F11"},
};

// Parse order of the special keys: longer names first where one is a prefix of another
// (F12, F11, F10 before F1).
struct SpecialKey {
  const char* text;
  uint32_t bit;
};
const SpecialKey kSpecialKeys[] = {
    {"TAB", HKF_TAB},       {"BACKSPACE", HKF_BACKSPACE}, {"INSERT", HKF_INSERT},
    {"DELETE", HKF_DELETE}, {"HOME", HKF_HOME},           {"END", HKF_END},
    {"PAGEUP", HKF_PAGEUP}, {"PAGEDOWN", HKF_PAGEDOWN},   {"UP", HKF_UP},
    {"LEFT", HKF_LEFT},     {"DOWN", HKF_DOWN},           {"RIGHT", HKF_RIGHT},
    {"SPACE", HKF_SPACE},   {"F12", HKF_F1 << 11},        {"F11", HKF_F1 << 10},
    {"F10", HKF_F1 << 9},   {"F1", HKF_F1},               {"F2", HKF_F1 << 1},
    {"F3", HKF_F1 << 2},    {"F4", HKF_F1 << 3},          {"F5", HKF_F1 << 4},
    {"F6", HKF_F1 << 5},    {"F7", HKF_F1 << 6},          {"F8", HKF_F1 << 7},
    {"F9", HKF_F1 << 8},    {"ESC", HKF_ESC},  // formatting only: ParseHotKey stops before it
};
// Counts the rows before ESC, which must stay last. A new key that should parse goes above ESC and
// raises this number.
constexpr int kParsedSpecialKeys = 25;

// Returns the first row whose bit is set, or null when none is. Callers mask the flags, and an
// entry holds at most one special bit, so row order doesn't affect the result.
const char* SpecialKeyName(uint32_t flags) {
  for (const SpecialKey& s : kSpecialKeys) {
    if (flags & s.bit) return s.text;
  }
  return nullptr;
}

bool KeptInKeyText(unsigned char c) {
  // ParseHotKey upper-cases before it asks, so lower-case letters need no test here.
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of its string, so zero has to be ruled out first.
  return c != 0 && std::strchr("`-=\\[];',./*+", c) != nullptr;
}

bool StartsWith(const char* s, const char* prefix) {
  // strncmp stops at the end of s, so a text shorter than the prefix simply doesn't match.
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Nothing is put between folder and file name, so UserPath must end in a backslash.
std::string HotKeyFilePath() { return std::string(UserPath) + "HotKey.ini"; }

// The special-key bit a virtual key fits, 0 when it is no special key.
uint32_t SpecialBitOfKey(int vk) {
  switch (vk) {
    case VK_BACK: return HKF_BACKSPACE;
    case VK_TAB: return HKF_TAB;
    // HKF_ENTER lies outside HKF_SPECIAL_MASK, yet it is returned as a bit so that CTRL+ENTER and
    // its like can be matched the same way as special keys.
    case VK_RETURN: return HKF_ENTER;
    case VK_SPACE: return HKF_SPACE;
    case VK_PRIOR: return HKF_PAGEUP;
    case VK_NEXT: return HKF_PAGEDOWN;
    case VK_END: return HKF_END;
    case VK_HOME: return HKF_HOME;
    case VK_LEFT: return HKF_LEFT;
    case VK_UP: return HKF_UP;
    case VK_RIGHT: return HKF_RIGHT;
    case VK_DOWN: return HKF_DOWN;
    case VK_INSERT: return HKF_INSERT;
    case VK_DELETE: return HKF_DELETE;
    case VK_ESCAPE: return HKF_ESC;
    default: break;
  }
  // The F-key codes and their flag bits both run consecutively: VK_F5 is VK_F1 + 4 and gives
  // HKF_F1 << 4.
  if (vk >= VK_F1 && vk <= VK_F12) return HKF_F1 << (vk - VK_F1);
  return 0;
}

// The one-character key text a virtual key fits, 0 when none.
char CharOfKey(int vk) {
  // The virtual-key codes of letters and digits equal their upper-case ASCII codes, which is also
  // how ParseHotKey stores them.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<char>(vk);
  // The character is that of the unshifted key. SHIFT with the '=' key therefore stays '=' plus
  // the SHIFT modifier, and '+' and '*' come from the keypad only.
  switch (vk) {
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT:
    case VK_OEM_MINUS: return '-';
    case VK_DECIMAL:
    case VK_OEM_PERIOD: return '.';
    case VK_DIVIDE:
    case VK_OEM_2: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: return 0;
  }
}

// The high bit of GetKeyState means the key is down; the low bit is the toggle state, which
// FindHotKeyCommand reads for NUM LOCK.
bool IsDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

// Must hold each command number exactly once, because LoadHotKeys inverts it into listPos.
// Commands with high numbers can sit among earlier ones: 82 is at position 1 and 83 at position
// 49. Reordering also changes which of two commands with the same key fires.
const uint16_t HotKeyListingOrder[kHotKeyCommandCount] = {
    1,  82, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
    42, 43, 74, 44, 45, 46, 47, 83, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,
    61, 75, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 77, 78, 79, 80, 81, 76,
};

void ParseHotKey(HotKeyEntry* entry, char* text) {
  entry->flags = 0;
  std::memset(entry->key, 0, sizeof entry->key);
  if (!text || !*text) return;

  // The text is compacted in place. out never runs ahead of in, so no unread character is
  // overwritten: "ctrl + p" becomes "CTRL+P".
  char* out = text;
  for (const char* in = text; *in; ++in) {
    unsigned char c = static_cast<unsigned char>(*in);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (KeptInKeyText(c)) *out++ = static_cast<char>(c);
  }
  *out = 0;

  uint32_t flags = 0;
  size_t keyLen = 0;
  const char* p = text;
  while (*p) {
    // Each modifier is tried with ENTER first. If "CTRL+" were consumed first, the remaining
    // "ENTER" would be read as plain letters and "CTRL+ENTER" would end up as CTRL+E.
    if (StartsWith(p, "CTRL+ENTER")) { flags |= HKF_CTRL | HKF_ENTER; break; }
    if (StartsWith(p, "CTRL+")) { flags |= HKF_CTRL; p += 5; continue; }
    if (StartsWith(p, "SHIFT+ENTER")) { flags |= HKF_SHIFT | HKF_ENTER; break; }
    if (StartsWith(p, "SHIFT+")) { flags |= HKF_SHIFT; p += 6; continue; }
    if (StartsWith(p, "ALT+ENTER")) { flags |= HKF_ALT | HKF_ENTER; break; }
    if (StartsWith(p, "ALT+")) { flags |= HKF_ALT; p += 4; continue; }
    // ENTER needs something before it, so "+ENTER" alone gives no key. This test also has to come
    // before the character step, which would otherwise store the '+' as part of the key.
    if (StartsWith(p, "+ENTER")) {
      if (flags || keyLen) flags |= HKF_ENTER;
      break;
    }
    uint32_t special = 0;
    for (int i = 0; i < kParsedSpecialKeys; ++i) {
      if (StartsWith(p, kSpecialKeys[i].text)) { special = kSpecialKeys[i].bit; break; }
    }
    // A special key ends the parse, so whatever follows it is ignored: "F1+ENTER" is just F1.
    if (special) { flags |= special; break; }
    // Fifteen characters leave room for the terminating zero. Further ones are skipped, but the
    // scan goes on so that a closing "+ENTER" is still seen.
    if (keyLen < 15) entry->key[keyLen++] = *p;
    ++p;
  }

  const uint32_t modifiers = HKF_CTRL | HKF_SHIFT | HKF_ALT;
  // Characters read before a special key are dropped, which keeps the rule that such an entry has
  // an empty key text: "AF5" becomes F5.
  if (flags & HKF_SPECIAL_MASK) {
    std::memset(entry->key, 0, sizeof entry->key);
    keyLen = 0;
    flags &= ~HKF_ENTER;
  }
  // A modifier turns a character with ENTER into a combination that fires at once: "CTRL+A+ENTER"
  // becomes CTRL+A.
  if (keyLen && (flags & modifiers) && (flags & HKF_ENTER)) flags &= ~HKF_ENTER;
  // Without ENTER there is no typed code, so only one character can be pressed: "61" is cut to
  // "6".
  if (keyLen > 1 && !(flags & HKF_ENTER)) {
    std::memset(entry->key + 1, 0, sizeof entry->key - 1);
    keyLen = 1;
  }
  // Nothing to press: no special key and no character. A modifier with ENTER (CTRL+ENTER) is a
  // key of its own and stays.
  bool modifierEnter = (flags & modifiers) && (flags & HKF_ENTER);
  // Modifiers alone bind nothing: "CTRL+" ends with flags 0.
  if (!(flags & HKF_SPECIAL_MASK) && !keyLen && !modifierEnter) flags = 0;
  entry->flags = flags;
}

void FormatHotKey(const HotKeyEntry* entry, char* out) {
  const uint32_t f = entry->flags;
  auto all = [f](uint32_t bits) { return (f & bits) == bits; };
  std::string s;
  // all() also accepts extra bits, so the combinations with more modifiers must be tested first;
  // CTRL+ALT+SHIFT+ENTER would otherwise be written as CTRL+ALT+ENTER.
  if (all(HKF_CTRL | HKF_SHIFT | HKF_ALT | HKF_ENTER)) {
    s = "CTRL+ALT+SHIFT+ENTER";
  } else if (all(HKF_CTRL | HKF_ALT | HKF_ENTER)) {
    s = "CTRL+ALT+ENTER";
  } else if (all(HKF_CTRL | HKF_SHIFT | HKF_ENTER)) {
    s = "CTRL+SHIFT+ENTER";
  } else if (all(HKF_ALT | HKF_SHIFT | HKF_ENTER)) {
    s = "ALT+SHIFT+ENTER";
  } else if (all(HKF_CTRL | HKF_ENTER)) {
    s = "CTRL+ENTER";
  } else {
    if (f & HKF_CTRL) s += "CTRL+";
    if (all(HKF_ALT | HKF_ENTER)) {
      s += "ALT+ENTER";
    } else {
      if (f & HKF_ALT) s += "ALT+";
      if (all(HKF_SHIFT | HKF_ENTER)) {
        s += "SHIFT+ENTER";
      } else {
        if (f & HKF_SHIFT) s += "SHIFT+";
        if (const char* special = SpecialKeyName(f & HKF_SPECIAL_MASK)) {
          s += special;
        } else {
          // The bounded length keeps the read inside key even when all 16 bytes are in use.
          s.append(entry->key, strnlen(entry->key, sizeof entry->key));
          // A typed code such as "61" gets "+ENTER". ENTER with nothing before it is not something
          // ParseHotKey produces.
          if (f & HKF_ENTER) s += s.empty() ? "ENTER" : "+ENTER";
        }
      }
    }
  }
  // At most "CTRL+ALT+SHIFT+" and 15 characters: 30 bytes.
  size_t n = s.size() < 31 ? s.size() : 31;
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

void LoadHotKeys() {
  std::memset(HotKeyTable, 0, sizeof HotKeyTable);
  // Inverse of HotKeyListingOrder, indexed by command number; slot 0 stays unused because commands
  // start at 1.
  int listPos[kHotKeyCommandCount + 1] = {};
  for (int i = 0; i < kHotKeyCommandCount; ++i) listPos[HotKeyListingOrder[i]] = i;

  std::string path = HotKeyFilePath();
  for (unsigned n = 1; n <= kHotKeyCommandCount; ++n) {
    HotKeyEntry& e = HotKeyTable[n - 1];
    char key[16];
    std::snprintf(key, sizeof key, "h%u", n);
    char text[256];
    // The default replaces only a missing key. A key present with an empty value gives empty text,
    // so a user can unbind a command.
    GetPrivateProfileStringA("HotKey", key, kCommands[n - 1].defaultKey, text, sizeof text,
                             path.c_str());
    e.listPos = static_cast<int16_t>(listPos[n]);
    e.command = static_cast<uint16_t>(n);
    // Sets only flags and key, and rewrites text while doing so, so the text must be a writable
    // copy.
    ParseHotKey(&e, text);
    std::snprintf(e.name, sizeof e.name, "%s", kCommands[n - 1].name);
  }
}

void SaveHotKeys() {
  // One write of the section: a failure leaves every binding as it was, never half of them.
  std::vector<std::pair<std::string, std::string>> keys;
  for (const HotKeyEntry& e : HotKeyTable) {
    // After a load the zeroed entry behind command 83 ends the loop. A table that was never loaded
    // yields no keys.
    if (e.command == 0) break;
    char key[16];
    std::snprintf(key, sizeof key, "h%u", static_cast<unsigned>(e.command));
    char text[32];
    FormatHotKey(&e, text);
    keys.emplace_back(key, text);
  }
  std::string path = HotKeyFilePath();
  if (!kwin::WriteProfileKeys("HotKey", keys, path.c_str()))
    kwin::Log("热键设置未能保存 (%lu)", static_cast<unsigned long>(GetLastError()));
}

int FindHotKeyCommand(int vk) {
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    if (GetKeyState(VK_NUMLOCK) & 1) {
      // Maps the keypad digit to the ASCII digit: VK_NUMPAD5 (0x65) becomes '5' (0x35), so both
      // digit keys match the same binding.
      vk -= VK_NUMPAD0 - '0';
    } else {
      // Indexed by keypad digit, 0 to 9. Keypad 5 has no navigation key, and its 0 ends the
      // search.
      static const int kNavigation[10] = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                          0,         VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
      vk = kNavigation[vk - VK_NUMPAD0];
      if (vk == 0) return 0;
    }
  }
  const uint32_t bit = SpecialBitOfKey(vk);
  const char ch = bit ? 0 : CharOfKey(vk);
  if (!bit && !ch) return 0;

  uint32_t down = 0;
  if (IsDown(VK_CONTROL)) down |= HKF_CTRL;
  if (IsDown(VK_SHIFT)) down |= HKF_SHIFT;
  if (IsDown(VK_MENU)) down |= HKF_ALT;

  for (uint16_t command : HotKeyListingOrder) {
    const HotKeyEntry& e = HotKeyTable[command - 1];
    // Skips entries that are not loaded, whose command is 0.
    if (e.command != command) continue;
    size_t keyLen = strnlen(e.key, sizeof e.key);
    if (keyLen > 1 || (keyLen == 1 && (e.flags & HKF_ENTER))) continue;  // typed codes
    // Pressing ENTER can match only entries made of modifiers with ENTER, because the typed codes
    // were skipped above.
    bool fits = bit ? (e.flags & bit) != 0 : (keyLen == 1 && e.key[0] == ch);
    // Modifiers must be equal, not merely included: with CTRL and SHIFT down, S passes over CTRL+S
    // (61) and reaches CTRL+SHIFT+S (75).
    if (fits && (e.flags & (HKF_CTRL | HKF_SHIFT | HKF_ALT)) == down) return e.command;
  }
  return 0;
}
