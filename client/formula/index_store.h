// The indicator store: every indicator definition of the installation in named groups, filled at
// start from the enciphered system store (..\cfg\QxIndexS.dat, the indicators flagged system)
// and the user's store (UserPath + qxindexu.dat, all others), and written back to both by a
// detached save thread. Charts copy definitions out by name and compile the copies.
//
// Both files are CDesEnc files over a plain image: "QxIndex", int32 version 1, then group
// blocks (32-byte name, records each after a non-zero marker byte, marker 0 ends the group).
// The images are deciphered and enciphered in memory, and each file is replaced whole through a
// temporary file beside it. Records that no longer compile are kept byte for byte and written
// back; a damaged or foreign file is renamed aside and reported before a save could replace it.
//
// Threads: the GUI thread owns the store; the save thread only reads it, under the store's lock,
// which every writer of the store also holds while changing it and while starting the save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/foundation/my_thread.h"
#include "client/formula/indicator_def.h"

class CQxIndexGroup {
 public:
  CQxIndexGroup();
  // Destroys the indicator chain and every group behind this one.
  ~CQxIndexGroup();
  CQxIndexGroup(const CQxIndexGroup&) = delete;
  CQxIndexGroup& operator=(const CQxIndexGroup&) = delete;

  // Appends the indicator (ownership passes) at the end of the chain.
  void Add(CQxIndex* indicator);
  // Replaces the chain (ownership passes) and recounts it; the old chain is not destroyed.
  void SetList(CQxIndex* firstIndicator);

  char name[32];
  CQxIndex* first;
  int count;
  CQxIndexGroup* next;
  // Records read into this group whose formulas did not compile, each as it stood in its file
  // (without marker); saved again into the file their flags word names.
  std::vector<std::string> keptRecords;
};

class CQxIndexManager {
 public:
  // Empty; seeds the C library's random numbers.
  CQxIndexManager();
  ~CQxIndexManager();
  CQxIndexManager(const CQxIndexManager&) = delete;
  CQxIndexManager& operator=(const CQxIndexManager&) = delete;

  void AddGroup(CQxIndexGroup* group);
  // First group of that name, case-insensitive; null when none.
  CQxIndexGroup* FindGroup(const char* name) const;
  // First indicator of that name, groups in order, chains in order; null when none.
  CQxIndex* Find(const char* name) const;
  // Copies and compiles the stored definition, without its password, into target; false
  // with target's error "指标未定义" (target otherwise untouched) when there is none.
  bool CopyByName(const char* name, CQxIndex* target) const;
  // The n-th indicator counting through the groups; null when n is not below the total.
  CQxIndex* GetByIndex(unsigned n) const;

  // Reads both store files into the empty store; false when the system store could not be used
  // or the user has no (readable) store. Message boxes report what went wrong.
  bool Load();
  // Writes both store files (the user's only after the system store succeeded); false after a
  // message box on failure. Callers hold the lock.
  bool Save();
  // Starts the detached save thread, which takes the lock for the whole save; true when it was
  // started. Callers that just changed the store call it while still holding the lock.
  bool SaveAsync();
  void Clear();

  ECriticalSection& Lock() { return lock_; }

  // Where the files lie and the key they are enciphered with: the defaults are the shipped
  // names and the setting [Index] StoreKey of the default layer of Setting.ini.
  static std::string SystemStorePath();
  static std::string UserStorePath();
  static std::string StoreKey();

  CQxIndexGroup* first;

 private:
  enum class FileRead { kRead, kMissing, kUnreadable, kUndecipherable, kForeignHeader };
  FileRead LoadFile(const char* path, bool systemFile, int* failedCompiles, bool* damaged);
  bool SaveFile(const char* path, bool systemFile);

  ECriticalSection lock_;
  // Cleared while a load left a store file on disk unread (the user's after a failed system
  // store, a damaged file that could not be renamed): a save then leaves that file alone
  // instead of writing a store without its indicators over it.
  bool systemStoreWritable_ = true;
  bool userStoreWritable_ = true;
};

// The store of the terminal.
extern CQxIndexManager QxIndexManager;

namespace kformula {
// The plain image of one store file: every group of manager, each with the indicators (and kept
// records) whose system flag equals systemFile.
std::string BuildStoreImage(const CQxIndexManager& manager, bool systemFile);
// Builds that image and writes it enciphered under key onto path.
bool WriteStoreFile(const CQxIndexManager& manager, bool systemFile, const char* path,
                    const char* key);
}  // namespace kformula
