// The per-user folder: the one-time copy of the terminal's trading files, the remembered order
// and trade state (kept in memory, each file written whole and atomically), and the trade log in
// plain and enciphered form. Logs never hold a password or a session id.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace orvo {

// Copies every plain file of source into target unless target has one of that name. Both are
// folder paths ending in a backslash. Copies made are owner-only.
void CopyDirectoryFiles(const char* sourceFolder, const char* targetFolder);

// Opens a file for writing as CreateFileA does (CREATE_NEW, CREATE_ALWAYS or OPEN_ALWAYS), but a
// file it creates is 0600 whatever the umask and the folder, and a file it opens is made 0600:
// the library's files hold one user's orders, trades and logs.
HANDLE CreateOwnerOnlyFile(const char* path, DWORD disposition);

// Case-insensitive keys, as the settings files compare them.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// The order numbers, order states and trade numbers already reported, for one per-user folder.
// Changes stay in memory until Save, which writes the changed files together: each whole beside
// its target ("<name>.new"), then a commit file naming them, then the renames, then the commit
// file goes. A save cut short anywhere leaves either every file old or, once the next Load or
// Save has finished the renames the commit file names, every file new. What a save cut short
// left behind is known in memory: a save after a whole one touches the folder only to write.
class OrderStateStore {
 public:
  OrderStateStore() = default;
  OrderStateStore(const OrderStateStore&) = delete;
  OrderStateStore& operator=(const OrderStateStore&) = delete;
  // Finishes or discards a save cut short, then reads the three files of userFolder. A missing
  // file is empty; a file that exists but cannot be read is never saved over in this session,
  // and what it held counts as unknown until the server's lists have been seen once (see
  // TradesUnknown) rather than as empty.
  void Load(const std::string& userFolder);
  const std::string& folder() const { return folder_; }

  bool IsKnownOrder(const std::string& orderNo) const { return knownOrders_.count(orderNo) > 0; }
  void AddKnownOrder(const std::string& orderNo);
  // The stored state text of an order, empty when there is none.
  std::string OrderState(const std::string& orderNo) const;
  // The stored traded volume while the state is '2' (0 otherwise or when missing).
  int PartTraded(const std::string& orderNo) const;
  // Stores the state; the traded volume is kept only when the state begins with '2'.
  void SetOrderState(const std::string& orderNo, const std::string& state, int traded);
  bool IsKnownTrade(const std::string& tradeNo) const { return knownTrades_.count(tradeNo) > 0; }
  void AddKnownTrade(const std::string& tradeNo);
  // Forget every order (both order files) or every trade: the caller rebuilds them from a list.
  void ClearOrders();
  void ClearTrades();
  // True while the known trades (order states) are unknown because their file could not be read:
  // the poller then takes the server's list as already reported instead of reporting it anew.
  bool TradesUnknown() const { return tradesUnknown_; }
  bool OrderStatesUnknown() const { return statesUnknown_; }
  void TradesSeen() { tradesUnknown_ = false; }
  void OrderStatesSeen() { statesUnknown_ = false; }

  // Writes the changed files as described above. False when the save did not complete (changes
  // not yet in their file stay pending for the next Save). While a DeferredSave is open on the
  // calling thread the changes are left to it, and the answer is true.
  bool Save();

  // Save in two halves: the texts of the changed files, taken where the store is guarded, and
  // their writing, which needs no guard of the store. Writings of changes taken in another
  // order than they are written never put an older text over a newer one.
  struct Changes {
    struct Part {
      int file;  // kOrdersFile, kStatesFile, kTradesFile
      std::string text;
    };
    std::string folder;
    std::vector<Part> parts;
    uint64_t taken = 0;
    bool complete = true;  // false: a change is held back for a file that could not be read
  };
  Changes TakeChanges();
  bool WriteChanges(const Changes& changes);

  // The file paths under the current folder.
  std::string KnownOrdersPath() const { return folder_ + "qentodr.ini"; }
  std::string OrderStatesPath() const { return folder_ + "qentodr1.ini"; }
  std::string KnownTradesPath() const { return folder_ + "qenttrd.ini"; }
  std::string CommitPath() const { return folder_ + "qentstate.cmt"; }

 private:
  enum { kOrdersFile, kStatesFile, kTradesFile, kFiles };
  // Renames the files a cut-short save's commit file in folder names, or drops the new files
  // of one cut short before its commit; true when none is left to rename. *clean: neither a
  // commit file nor a new file is left.
  static bool FinishCommit(const std::string& folder, bool* clean);

  std::string folder_;
  std::map<std::string, std::string, NoCaseLess> knownOrders_;
  std::map<std::string, std::string, NoCaseLess> orderStates_;
  std::map<std::string, std::string, NoCaseLess> partTraded_;
  std::map<std::string, std::string, NoCaseLess> knownTrades_;
  // Set by the changes, cleared when taken; set again by a writing that failed.
  std::atomic<bool> dirty_[kFiles] = {};
  bool unreadable_[kFiles] = {};
  bool statesUnknown_ = false;
  bool tradesUnknown_ = false;
  uint64_t taken_ = 0;
  // The writer's: one writing at a time, the newest changes written of each file, and whether
  // a save cut short may have left a commit or new files in the folder.
  std::mutex writer_;
  uint64_t written_[kFiles] = {};
  bool leftBehind_ = false;
};

// Holds back the saves of the calling thread while it is open: Take, called while the store is
// still guarded, takes their changes, and the end of the scope writes them, after the exchange
// lock a handler holds has been let go (declare it before the lock's guard).
class DeferredSave {
 public:
  DeferredSave();
  ~DeferredSave();
  DeferredSave(const DeferredSave&) = delete;
  DeferredSave& operator=(const DeferredSave&) = delete;
  void Take();
  // Called by Save: true when this one holds the store's saves back.
  bool HoldBack(OrderStateStore* store);

 private:
  DeferredSave* outer_;
  OrderStateStore* store_ = nullptr;
  bool wanted_ = false, taken_ = false;
  OrderStateStore::Changes changes_;
};

// The store of the session's per-user folder, loaded when the folder changed since last use.
// Callers hold HttpExchangeLock.
OrderStateStore& SessionOrderStates();

// The trade log's key: [UI] TradeLogKey of the library settings file when it is 16 upper-case
// letters or digits, else kDefaultTradeLogKey.
extern const char kDefaultTradeLogKey[];
std::string ReadTradeLogKey(const char* settingsPath);

// Every element of the protocol that carries a secret, sent or received: the passwords of the
// login, of the password change and of the bank requests, and the session id.
inline constexpr const char* kSecretTags[] = {"<PASSWORD>",      "<OLD_PASSWORD>",  "<NEW_PASSWORD>",
                                              "<FUND_PASSWORD>", "<BANK_PASSWORD>", "<SESSION_ID>"};

// text with the values of the kSecretTags elements, a positive <RETCODE> (the login's
// session id) and every occurrence of the password (when at least 4 bytes) masked by '*'; the
// session id is masked only where it stands.
std::string RedactSecrets(std::string_view text, std::string_view password,
                          std::string_view sessionId);

// Appends one log line to the plain log and its records to the enciphered log, each skipped
// when its file does not open. A stamped line begins with the local time of `now`.
void AppendTradeLog(const char* plainPath, const char* cipherPath, const std::string& key,
                    std::string_view text, bool stamped, const SYSTEMTIME& now);

}  // namespace orvo
