// The process-wide trade lists the trading panel, the automatic orders and the dialogs share,
// the two keys derived from a contract code, the user's short codes for contracts and the
// quick-order key slots. GUI thread only.
#pragma once

#include <cstdint>

#include "client/foundation/earray.h"
#include "client/trade/trade_records.h"

// One short label of the contract table and the rows that carry it.
struct ContractNameList {
  char name[32];
  int32_t first;
  int32_t last;
};

// A short code the user types in place of a contract code.
struct ShortContractName {
  char key[8];
  char code[32];
};

#pragma pack(push, 1)
// One quick-order key slot; also the record of OptionShortcut.dat.
struct OptionShortcut {
  uint8_t slot;
  char key;  // 0 = no key
  char unused2[2];
  int32_t value;
};
#pragma pack(pop)
static_assert(sizeof(OptionShortcut) == 8);

// The quick-order functions.
enum OptionShortcutSlot : uint8_t {
  kShortcutBuy = 0, kShortcutSell, kShortcutOpen, kShortcutClose, kShortcutCloseToday,
  kShortcutBuyAtAsk, kShortcutBuyAtBid, kShortcutSellAtBid, kShortcutSellAtAsk,
  kShortcutCancelOpen, kShortcutCancelClose, kShortcutCancelAll,
  kShortcutCloseLong, kShortcutCloseShort, kShortcutCloseAll,
};

// The lists, created at program start and destroyed at exit in the reverse order. The order and
// trade lists belong to the main form but live here until it holds them.
struct TradeLists {
  EArray<InvestorPosition_Lite> positions{16};
  EArray<OptionShortcut> optionShortcuts{16};
  EArray<ShortContractName> shortNames{32};
  EArray<ContractNameList> contractNames{64};
  EArray<CKorlanOrderField> orders{128};
  EArray<Trade_Lite> trades{256};
};
TradeLists& GetTradeLists();

// The variety key of a row, under which per-contract settings are stored. One static buffer,
// overwritten by the next call.
const char* GetContractVariety(const CContractInfo& row);
// The short label of a row into out (32 bytes, cleared first).
void GetContractShortName(const CContractInfo& row, char* out);
// Rebuilds the label list from the (sorted) contract table.
void BuildContractNameList();

// Short codes of the account's Consign.ini [ShortCut].
void LoadShortContractNames();
void SaveShortContractNames();
// Removes n short codes from index i.
void RemoveShortContractName(int i, int n);
// The first short code equal to key ignoring case; null when none.
const ShortContractName* FindShortContractName(const char* key);

// Quick-order key slots of the investor's OptionShortcut.dat.
void LoadOptionShortcuts();
// 0 when the file cannot be written.
int SaveOptionShortcuts();
void GetOptionShortcut(int slot, char* key, int* value);
void SetOptionShortcut(int slot, char key, int value);
