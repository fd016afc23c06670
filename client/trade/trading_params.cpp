/*
 * Moves the trading parameters between ini files and one process-wide structure, and answers the
 * order tasks' questions from it. LoadTradingParams fills the structure from the account's file,
 * with the shared file behind it for a few keys, and SaveTradingParams writes most of it back. The
 * order-entry mode and the per-variety values bypass the structure and are read from their files
 * on each call. The getters therefore return plain defaults until a load has run.
 */
#include "client/trade/trading_params.h"

#include <cstdio>

#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "platform/win32/profile.h"

namespace {

// Windows ignores case in file names, so this is the file TraderSeatMgr::SelectSeat replaces.
// Choosing a seat can thus change the defaults taken from here as well as SimpleUI.
constexpr char kSharedFile[] = "..\\cfg\\Consign.ini";

// The profile call's integer: a value that is not a number reads as 0.
int ReadInt(const std::string& file, const char* section, const char* key, int def) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, def, file.c_str()));
}

// Any non-zero number counts as true; text that is not a number reads as 0 and so as false, even
// where the default is true.
bool ReadBool(const std::string& file, const char* section, const char* key, bool def) {
  return ReadInt(file, section, key, def ? 1 : 0) != 0;
}

void WriteInt(const std::string& file, const char* section, const char* key, int value) {
  // The longest int, -2147483648, needs 11 characters and the terminator, so 16 is enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  WritePrivateProfileStringA(section, key, text, file.c_str());
}

}  // namespace

TradingParams& GetTradingParams() {
  static TradingParams params;
  return params;
}

void LoadTradingParams() {
  TradingParams& p = GetTradingParams();
  const std::string f = InvestorFile("Consign.ini");
  const std::string shared = kSharedFile;
  p.Left = ReadInt(f, "UI", "Left", 0);
  p.LayOut1 = ReadInt(f, "UI", "LayOut1", 0);
  p.LayOut2 = ReadInt(f, "UI", "LayOut2", 1);
  // The shared value is passed as the default of the account's read, so the account's key wins
  // wherever it exists. With QuickDeal=0 in the shared file and no account key the result is
  // false; an account QuickDeal=1 makes it true.
  p.FloatUI = ReadBool(f, "Script", "FloatUI", ReadBool(shared, "Script", "FloatUI", false));
  p.FloatUIAutoHide = ReadBool(f, "Script", "FloatUIAutoHide", ReadBool(shared, "Script", "FloatUIAutoHide", true));
  p.QuickDeal = ReadBool(f, "Script", "QuickDeal", ReadBool(shared, "Script", "QuickDeal", true));
  p.Alpha = ReadInt(f, "Script", "Alpha", 0);
  p.ExpressOrder = ReadBool(f, "Config", "ExpressOrder", false);
  p.HedgeFlag = ReadInt(f, "Config", "HedgeFlag", 0);
  p.DirectCancelOrder = ReadBool(f, "Script", "DirectCancelOrder", true);
  p.ClickOrderToClose = ReadBool(f, "Script", "ClickOrderToClose", true);
  p.FastClosePosition = ReadBool(f, "Script", "FastClosePosition", false);
  p.ResetUI = ReadBool(f, "Script", "ResetUI", true);
  p.ResetToNow = ReadBool(f, "Script", "ResetToNow", false);
  p.ResetToOpen = ReadBool(f, "Script", "ResetToOpen", true);
  p.UseLastClose = ReadBool(f, "Script", "UseLastClose", false);
  p.SyncContract = ReadBool(f, "Script", "SyncContract", true);
  p.DefaultPrice = ReadInt(f, "Script", "DefaultPrice", 0);
  p.RefreshPrice = ReadBool(f, "Script", "RefreshPrice", false);
  p.AutoAdjustPrice = ReadInt(f, "Script", "AutoAdjustPrice", 0);
  p.AutoLockSystem = ReadInt(f, "Script", "AutoLockSystem", 0);
  p.AutoCancleOrder = ReadBool(f, "Script", "AutoCancleOrder", false);
  p.PlayDealSound = ReadBool(f, "Script", "PlayDealSound", false);
  char sound[260] = {};
  // A path longer than 259 characters is cut to fit the buffer with its terminator.
  GetPrivateProfileStringA("Script", "DealSound", ".\\成交.wav", sound, sizeof sound, f.c_str());
  p.DealSound = sound;
  p.Autopending1 = ReadInt(f, "Script", "Autopending1", 0);
  // Must follow the read above, because it overrides whatever the account has stored.
  if (GetTradeSystemShortName() > 1) p.Autopending1 = 2;
  p.ManualOffset = ReadInt(f, "Script", "ManualOffset", 0);
  p.FocusInputOrder = ReadInt(f, "Script", "FocusInputOrder", 3);
  p.PriceOffset = ReadInt(f, "Script", "PriceOffset", 0);
  // Falls back to the PriceOffset just read, so that line has to stay above these two. With
  // PriceOffset=-3 and neither key present, both become -3; TimeOutS follows TimeOut in the same
  // way.
  p.PriceOffsetS = ReadInt(f, "Script", "PriceOffsetS", p.PriceOffset);
  p.PriceOffsetSSell = ReadInt(f, "Script", "PriceOffsetSSell", p.PriceOffset);
  p.TimeOut = ReadInt(f, "Script", "TimeOut", 5);
  p.TimeOutS = ReadInt(f, "Script", "TimeOutS", p.TimeOut);
  p.ReInputOrder = ReadBool(f, "Script", "ReInputOrder", true);
  p.ReInputOrderS = ReadBool(f, "Script", "ReInputOrderS", true);
  p.ActionOnLimit = ReadBool(f, "Script", "ActionOnLimit", false);
  p.ActionOnLimitS = ReadBool(f, "Script", "ActionOnLimitS", false);
  p.StopLPrice = ReadInt(f, "Script", "StopLPrice", 0);
  p.StopPPrice = ReadInt(f, "Script", "StopPPrice", 0);
  p.StopTrigger = ReadInt(f, "Script", "StopTrigger", 2);
  p.StopTriggerP = ReadInt(f, "Script", "StopTriggerP", 1);
  p.StopTriggerMethodL = ReadInt(f, "Script", "StopTriggerMethodL", 0);
  p.StopTriggerMethodP = ReadInt(f, "Script", "StopTriggerMethodP", 1);
  p.StopExpiredDefault = ReadInt(f, "Script", "StopExpiredDefault", 1);
  p.OrderColor = ReadInt(f, "Script", "OrderColor", 0);
}

void SaveTradingParams(int orderEntryMode, bool writeFocusInputOrder) {
  const TradingParams& p = GetTradingParams();
  // Goes to the shared file, so it comes before the check for an account file and is saved even
  // when there is none.
  WriteOrderEntryMode(orderEntryMode);
  const std::string f = InvestorFile("Consign.ini");
  if (f.empty()) return;
  struct Key {
    const char* name;
    int value;
  };
  // Bools widen to 0 or 1, the form ReadBool expects. Names must match those in LoadTradingParams
  // exactly, including the spelling AutoCancleOrder, or a saved value would not be found again.
  // HedgeFlag and the [UI] values are loaded but not written here, so the file keeps what it had.
  const Key keys[] = {
      {"FloatUI", p.FloatUI}, {"FloatUIAutoHide", p.FloatUIAutoHide}, {"QuickDeal", p.QuickDeal},
      {"Alpha", p.Alpha}, {"DirectCancelOrder", p.DirectCancelOrder},
      {"ClickOrderToClose", p.ClickOrderToClose}, {"FastClosePosition", p.FastClosePosition},
      {"ResetUI", p.ResetUI}, {"ResetToNow", p.ResetToNow}, {"ResetToOpen", p.ResetToOpen},
      {"UseLastClose", p.UseLastClose}, {"SyncContract", p.SyncContract},
      {"DefaultPrice", p.DefaultPrice}, {"RefreshPrice", p.RefreshPrice},
      {"AutoAdjustPrice", p.AutoAdjustPrice}, {"AutoLockSystem", p.AutoLockSystem},
      {"AutoCancleOrder", p.AutoCancleOrder}, {"OrderColor", p.OrderColor},
      {"PlayDealSound", p.PlayDealSound}, {"Autopending1", p.Autopending1},
      {"ManualOffset", p.ManualOffset}, {"PriceOffset", p.PriceOffset}, {"TimeOut", p.TimeOut},
      {"ReInputOrder", p.ReInputOrder}, {"PriceOffsetS", p.PriceOffsetS},
      {"PriceOffsetSSell", p.PriceOffsetSSell}, {"TimeOutS", p.TimeOutS},
      {"ReInputOrderS", p.ReInputOrderS}, {"ActionOnLimit", p.ActionOnLimit},
      {"ActionOnLimitS", p.ActionOnLimitS}, {"StopLPrice", p.StopLPrice},
      {"StopPPrice", p.StopPPrice}, {"StopTrigger", p.StopTrigger},
      {"StopTriggerP", p.StopTriggerP}, {"StopTriggerMethodL", p.StopTriggerMethodL},
      {"StopTriggerMethodP", p.StopTriggerMethodP}, {"StopExpiredDefault", p.StopExpiredDefault},
      {"PriceOffsetReInOrder", 0}, {"PriceOffsetReInOrderS", 0},
  };
  for (const Key& k : keys) WriteInt(f, "Script", k.name, k.value);
  // Without the flag the FocusInputOrder already in the file stays untouched.
  if (writeFocusInputOrder) WriteInt(f, "Script", "FocusInputOrder", p.FocusInputOrder);
  WritePrivateProfileStringA("Script", "DealSound", p.DealSound.c_str(), f.c_str());
  WriteInt(f, "Config", "ExpressOrder", p.ExpressOrder);
}

int ReadOrderEntryMode() {
  switch (ReadInt(kSharedFile, "Script", "SimpleUI", 1)) {
    case 0: return 1;
    case 2: return 2;
    default: return 0;
  }
}

void WriteOrderEntryMode(int mode) {
  // Indexed by mode. The first two are swapped against their index: mode 0 is stored as "1" and
  // mode 1 as "0", the reverse of the switch in ReadOrderEntryMode. Mode 3 is stored as "3", which
  // that switch reads back as mode 0.
  static const char* const kValues[] = {"1", "0", "2", "3"};
  // Keeps the index inside the four entries; an unknown mode is stored as normal entry.
  if (mode < 0 || mode > 3) mode = 0;
  WritePrivateProfileStringA("Script", "SimpleUI", kValues[mode], kSharedFile);
}

// Only kind 1 has its own offset; condition orders, kind 2, share the panel's value.
int GetOrderPriceOffset(int taskKind) {
  return taskKind == 1 ? GetTradingParams().PriceOffsetS : GetTradingParams().PriceOffset;
}

int GetOrderTimeout(int taskKind) {
  return taskKind == 1 ? GetTradingParams().TimeOutS : GetTradingParams().TimeOut;
}

// taskReinsert counts for kind 2 alone and is ignored for the others.
bool GetReInputOrder(int taskKind, bool taskReinsert) {
  if (taskKind == 1) return GetTradingParams().ReInputOrderS;
  if (taskKind == 2) return taskReinsert;
  return GetTradingParams().ReInputOrder;
}

bool GetActionOnLimit(int taskKind) {
  return taskKind == 1 ? GetTradingParams().ActionOnLimitS : GetTradingParams().ActionOnLimit;
}

void ReadAutoStop(const char* varietyKey, int side, uint32_t out[3]) {
  // Cleared before the early return, so the caller can read all three values even when there is no
  // account file.
  out[0] = out[1] = out[2] = 0;
  const std::string f = InvestorFile("Consign.ini");
  if (f.empty()) return;
  char text[64] = {};
  GetPrivateProfileStringA(side == 0 ? "AutoBuyStop" : "AutoSellStop", varietyKey, "0,0,0", text,
                           sizeof text, f.c_str());
  // sscanf leaves fields it does not reach unchanged, so these start at 0: "5,8" gives 5, 8 and 0.
  unsigned a = 0, b = 0, c = 0;
  std::sscanf(text, "%u,%u,%u", &a, &b, &c);
  out[0] = a;
  out[1] = b;
  // "0,4,6" becomes 0, 4, 0: the take-profit stands alone, but the trailing distance needs a
  // stop-loss.
  out[2] = a == 0 ? 0 : c;
}

// The row must already hold what GetContractVariety reads, since the key for every lookup comes
// from it. A variety missing from the file gets an opening volume of 1 and zeros elsewhere.
void ReadVarietyDefaults(CContractInfo* row) {
  const std::string f = InvestorFile("Consign.ini");
  const std::string key = GetContractVariety(*row);
  row->defVol = ReadInt(f, "DefVol", key.c_str(), 1);
  row->defCloseVol = ReadInt(f, "DefCloseVol", key.c_str(), 0);
  // The section name is spelled this way in the lookup; correcting it would make stored values
  // read as 0.
  row->defaultHedge = ReadInt(f, "DefaultHeage", key.c_str(), 0);
  // Index 0 of each array holds the buy side and 1 the sell side, matching the sections
  // ReadAutoStop picks.
  for (int side = 0; side < 2; ++side) {
    uint32_t v[3];
    ReadAutoStop(key.c_str(), side, v);
    row->autoStopLoss[side] = v[0];
    row->autoTakeProfit[side] = v[1];
    row->autoTrailing[side] = v[2];
  }
}
