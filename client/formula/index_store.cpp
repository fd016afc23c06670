/*
 * Keeps the indicators in named groups in memory and stores them in two enciphered files, one for
 * system indicators and one for the user's. Load reads the system file first and then merges the
 * user's groups into those of the same name; the lookups walk the resulting lists, and Save splits
 * them again by each indicator's system flag. Records that do not compile are carried along as raw
 * bytes, so saving does not lose them. Load also decides for each file whether Save may replace
 * it, so it has to run before the first save.
 */
#include "client/formula/index_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/formula/index_image.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/thread.h"

CQxIndexManager QxIndexManager;

namespace {

constexpr char kMagic[] = "QxIndex";
// Leaves out the terminating zero of kMagic, so the header is 7 + 4 = 11 bytes.
constexpr size_t kMagicSize = 7;
constexpr int32_t kFormatVersion = 1;
constexpr size_t kHeaderSize = kMagicSize + 4;

void ErrorBox(const char* text) {
  MessageBoxA(nullptr, text, "错误", MB_ICONERROR | MB_TOPMOST);
}

// An empty aside means that the rename failed and the file is still in its place. Overlong paths
// are cut by snprintf, which keeps the text terminated.
void ReportSetAside(const std::string& path, const std::string& aside) {
  char text[1200];
  if (aside.empty())
    std::snprintf(text, sizeof text, "指标配置文件 %s 已损坏，且无法改名保存，本次运行不会改写它。  ",
                  path.c_str());
  else
    std::snprintf(text, sizeof text, "指标配置文件 %s 已损坏或无法识别，原文件已改名保存为 %s。  ",
                  path.c_str(), aside.c_str());
  ErrorBox(text);
}

// The size test must come first, since both reads below rely on 11 bytes being there. The version
// starts at offset 7, which is not aligned for an int32_t, so it is copied out rather than read
// through a cast pointer.
bool HeaderIsOurs(const std::string& plain) {
  if (plain.size() < kHeaderSize || std::memcmp(plain.data(), kMagic, kMagicSize) != 0)
    return false;
  int32_t version = 0;
  std::memcpy(&version, plain.data() + kMagicSize, 4);
  return version == kFormatVersion;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Save takes no lock itself, so the thread holds the manager's lock for the whole save, file
// writes included. The manager has to outlive the thread.
unsigned __stdcall SaveThread(void* parameter) {
  auto* manager = static_cast<CQxIndexManager*>(parameter);
  EAutoLock hold(manager->Lock());
  manager->Save();
  return 0;
}

}  // namespace

// ---- CQxIndexGroup -------------------------------------------------------------------------

CQxIndexGroup::CQxIndexGroup() : name{}, first(nullptr), count(0), next(nullptr) {}

CQxIndexGroup::~CQxIndexGroup() {
  delete first;  // the indicator destroys its chain
  // Groups behind are freed iteratively so a long list cannot exhaust the stack.
  while (next) {
    CQxIndexGroup* rest = next->next;
    // Cut off before the delete, so that the destructor run for that group finds nothing behind it
    // and does not recurse.
    next->next = nullptr;
    delete next;
    next = rest;
  }
}

// Takes ownership and appends at the end. The count grows by one, so the indicator must not bring
// a chain of its own; GetByIndex relies on the count matching the list.
void CQxIndexGroup::Add(CQxIndex* indicator) {
  CQxIndex** tail = &first;
  while (*tail) tail = &(*tail)->next;
  *tail = indicator;
  ++count;
}

// Replaces the chain without deleting the old one, so the caller must have relinked or freed those
// indicators. Null empties the group.
void CQxIndexGroup::SetList(CQxIndex* firstIndicator) {
  first = firstIndicator;
  count = 0;
  for (CQxIndex* x = first; x; x = x->next) ++count;
}

// ---- CQxIndexManager -----------------------------------------------------------------------

CQxIndexManager::CQxIndexManager() : first(nullptr) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

CQxIndexManager::~CQxIndexManager() { Clear(); }

// Deleting the first group frees all groups with their indicators and kept records, so pointers
// obtained from Find, FindGroup or GetByIndex are dead afterwards.
void CQxIndexManager::Clear() {
  delete first;
  first = nullptr;
}

void CQxIndexManager::AddGroup(CQxIndexGroup* group) {
  CQxIndexGroup** tail = &first;
  while (*tail) tail = &(*tail)->next;
  *tail = group;
}

// Ignores case and compares only as many characters as a group can store, so a longer name still
// matches its cut form.
CQxIndexGroup* CQxIndexManager::FindGroup(const char* name) const {
  for (CQxIndexGroup* g = first; g; g = g->next)
    if (strncasecmp(g->name, name, sizeof g->name - 1) == 0) return g;
  return nullptr;
}

// The first match in group order wins: an indicator in an earlier group hides one of the same name
// in a later group. The store keeps ownership of the result.
CQxIndex* CQxIndexManager::Find(const char* name) const {
  for (CQxIndexGroup* g = first; g; g = g->next)
    for (CQxIndex* x = g->first; x; x = x->next)
      if (strcasecmp(x->name, name) == 0) return x;
  return nullptr;
}

// True means that the name was found; the result of compiling has to be read from the target. An
// unknown name leaves its error in the target.
bool CQxIndexManager::CopyByName(const char* name, CQxIndex* target) const {
  const CQxIndex* stored = Find(name);
  if (!stored) {
    target->SetError("指标未定义", 0, 0);
    return false;
  }
  target->AssignAndCompile(*stored);
  // A chart's copy never needs the password; only the store keeps it.
  std::memset(target->password, 0, sizeof target->password);
  return true;
}

// Numbers the indicators through all groups. With groups of 3 and 2, n = 4 passes the first,
// becomes 1 and picks the second indicator of the second group. Kept records have no number, as
// they are not counted.
CQxIndex* CQxIndexManager::GetByIndex(unsigned n) const {
  for (CQxIndexGroup* g = first; g; g = g->next) {
    const unsigned count = g->count > 0 ? static_cast<unsigned>(g->count) : 0;
    if (n < count) {
      CQxIndex* x = g->first;
      while (x && n-- > 0) x = x->next;
      return x;
    }
    n -= count;
  }
  return nullptr;
}

std::string CQxIndexManager::SystemStorePath() { return "..\\cfg\\QxIndexS.dat"; }

std::string CQxIndexManager::UserStorePath() { return std::string(UserPath) + "qxindexu.dat"; }

// The shipped default only: a key changed in the user layer would lock out the shipped store.
std::string CQxIndexManager::StoreKey() {
  return ConfigureMgr::GetInstance()->GetString(4, "Index", "StoreKey", "", true);
}

// Reads the group blocks of one file; user files add to groups of the same name. *damaged
// reports a record or group that was cut or carried a length out of range: what came before
// it is kept.
CQxIndexManager::FileRead CQxIndexManager::LoadFile(const char* path, bool systemFile,
                                                    int* failedCompiles, bool* damaged) {
  *damaged = false;
  std::string plain;
  switch (kformula::ReadEncipheredFile(path, StoreKey().c_str(), &plain)) {
    case kformula::CipherRead::kRead: break;
    case kformula::CipherRead::kMissing: return FileRead::kMissing;
    case kformula::CipherRead::kUnreadable: return FileRead::kUnreadable;
    // Both mean that the content cannot be used, and Load sets such a file aside. A file that is
    // missing or unreadable is reported separately and is not renamed.
    case kformula::CipherRead::kForeign:
    case kformula::CipherRead::kCut: return FileRead::kUndecipherable;
  }
  if (!HeaderIsOurs(plain)) return FileRead::kForeignHeader;

  kformula::ImageReader in(plain);
  in.Skip(kHeaderSize);
  while (in.remaining() > 0 && !*damaged) {
    char groupName[32];
    if (!in.Read(groupName, sizeof groupName)) {
      *damaged = true;
      break;
    }
    // The name comes from the file and may fill all 32 bytes, so it is terminated before it is
    // compared or copied.
    groupName[31] = 0;
    // Blocks of the system file always open a new group, even if a name repeats.
    CQxIndexGroup* group = systemFile ? nullptr : FindGroup(groupName);
    const bool fresh = group == nullptr;
    if (fresh) {
      group = new CQxIndexGroup;
      std::memcpy(group->name, groupName, sizeof group->name);
    }
    while (true) {
      uint8_t marker = 0;
      if (!in.Read(&marker, 1)) {
        *damaged = true;
        break;
      }
      // Zero closes the group; any other marker announces a record.
      if (marker == 0) break;
      auto* indicator = new CQxIndex;
      bool compiled = false;
      size_t start = 0;
      if (kformula::ReadIndexRecord(in, indicator, &compiled, &start) !=
          kformula::RecordStatus::kRead) {
        delete indicator;
        *damaged = true;
        break;
      }
      if (compiled) {
        group->Add(indicator);
      } else {
        delete indicator;
        ++*failedCompiles;
        // Keeps the record's exact bytes, without the marker in front, for BuildStoreImage to
        // write back.
        group->keptRecords.emplace_back(in.at(start), in.position() - start);
      }
    }
    // Linked even after damage, so the records read before the break are kept and the group has an
    // owner.
    if (fresh) AddGroup(group);
  }
  return FileRead::kRead;
}

// Returns true only if both files were read. A missing user file gives false without a message,
// although the system indicators are loaded by then.
bool CQxIndexManager::Load() {
  const std::string key = StoreKey();
  const std::string systemPath = SystemStorePath();
  const std::string userPath = UserStorePath();
  int failedCompiles = 0;
  bool damaged = false;

  // Until a file has been read or set aside, a save must not write over it.
  systemStoreWritable_ = !Exists(systemPath);
  userStoreWritable_ = !Exists(userPath);
  if (!kformula::IsUsableKey(key.c_str())) {
    ErrorBox("读取系统指标配置文件时出现错误，请重新安装本软件。  ");
    return false;
  }

  const FileRead system = LoadFile(systemPath.c_str(), true, &failedCompiles, &damaged);
  if (system != FileRead::kRead) {
    // Only a file whose content is unusable is renamed. An unreadable one stays where it is and
    // keeps the flag set above, so Save leaves it alone.
    if (system == FileRead::kUndecipherable || system == FileRead::kForeignHeader)
      systemStoreWritable_ = !kformula::SetFileAside(systemPath.c_str()).empty();
    ErrorBox(system == FileRead::kForeignHeader
                 ? "系统指标配置文件出错，请重新安装本软件。  "
                 : "读取系统指标配置文件时出现错误，请重新安装本软件。  ");
    return false;
  }
  systemStoreWritable_ = true;
  // The intact records are already in memory and the damaged original is renamed, so the next save
  // can write a new file. If the rename fails, saving this store is blocked for the run.
  if (damaged) {
    const std::string aside = kformula::SetFileAside(systemPath.c_str());
    systemStoreWritable_ = !aside.empty();
    ReportSetAside(systemPath, aside);
  }

  const FileRead user = LoadFile(userPath.c_str(), false, &failedCompiles, &damaged);
  switch (user) {
    case FileRead::kMissing: return false;  // no store of the user's yet
    case FileRead::kUnreadable:
      ErrorBox("读取自定义指标配置文件时出现错误。  ");
      return false;
    case FileRead::kUndecipherable:
    case FileRead::kForeignHeader: damaged = true; break;
    case FileRead::kRead: userStoreWritable_ = true; break;
  }
  if (damaged) {
    const std::string aside = kformula::SetFileAside(userPath.c_str());
    userStoreWritable_ = !aside.empty();
    ReportSetAside(userPath, aside);
  }
  if (user != FileRead::kRead) return false;
  // The count covers both files.
  if (failedCompiles > 0)
    MessageBoxA(nullptr, "部分技术分析指标未能导入，这些指标可能是由较新版本的软件所生成。  ",
                "提示", MB_ICONWARNING | MB_TOPMOST);
  return true;
}

namespace kformula {

// Writes the header, then for each group its name, its records each behind a 1, and a closing 0.
// Every group goes into both files, even with no records for that file; on loading, the user's
// block joins the system group by name. Without groups the image is just the 11 header bytes,
// which loads as an empty store.
std::string BuildStoreImage(const CQxIndexManager& manager, bool systemFile) {
  std::string image(kMagic, kMagicSize);
  AppendInt32(&image, kFormatVersion);
  for (const CQxIndexGroup* g = manager.first; g; g = g->next) {
    AppendField(&image, g->name, sizeof g->name);
    for (const CQxIndex* x = g->first; x; x = x->next) {
      if (((x->flags & kIndexSystem) != 0) != systemFile) continue;
      image += '\1';
      AppendIndexRecord(&image, *x);
    }
    for (const std::string& record : g->keptRecords) {
      // Kept records have no indicator object, so the system flag is taken from their raw bytes.
      // They follow the compiled records and so may change place within the group.
      if (((RawRecordFlags(record) & kIndexSystem) != 0) != systemFile) continue;
      image += '\1';
      image += record;
    }
    image += '\0';
  }
  return image;
}

bool WriteStoreFile(const CQxIndexManager& manager, bool systemFile, const char* path,
                    const char* key) {
  return WriteEncipheredFile(path, key, BuildStoreImage(manager, systemFile));
}

}  // namespace kformula

bool CQxIndexManager::SaveFile(const char* path, bool systemFile) {
  // Tells a file that could not be opened from one that failed while being written, to choose the
  // message.
  bool opened = false;
  if (kformula::WriteEncipheredFile(path, StoreKey().c_str(),
                                    kformula::BuildStoreImage(*this, systemFile), &opened))
    return true;
  ErrorBox(opened ? "保存指标时出现错误：无法写入文件。  " : "保存指标时出现错误：打开文件失败。  ");
  return false;
}

// A store that may not be written is skipped and still counts as success. A failed system save
// returns before the user's store is tried.
bool CQxIndexManager::Save() {
  // Written under the name the loader reads, resolved without case: whatever the spelling on
  // disk, the save replaces the file the load read and never makes a second one.
  if (systemStoreWritable_ && !SaveFile(SystemStorePath().c_str(), true)) return false;
  if (userStoreWritable_ && !SaveFile(UserStorePath().c_str(), false)) return false;
  return true;
}

// True means only that the thread was started; a failed save shows itself through the message box
// of SaveFile. Closing the handle does not stop the thread.
bool CQxIndexManager::SaveAsync() {
  const uintptr_t thread = _beginthreadex(nullptr, 0, SaveThread, this, 0, nullptr);
  if (!thread) return false;
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}
