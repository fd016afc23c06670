// What the request client, the trading panel and the link-port peer tell the main form: which
// series to reload and which panes to notify, the follow-up requests of a download, a market
// rebuilt, the server's pop-ups, and the positions, contract and instruments of the peer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/guarded_heap.h"
#include "client/info/alarm_dialogs.h"
#include "client/info/qq_msg_dlg.h"
#include "client/mainframe/contract_code_map.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/normal_clnt.h"
#include "client/net/sys_msg_window.h"
#include "client/pages/multi_view_child.h"
#include "client/trade/link_port.h"
#include "platform/vcl/file_bytes.h"
#include "platform/win32/log.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

namespace {

constexpr const char kVersionIni[] = "..\\cfg\\Version.ini";
constexpr const char kUpdateNote[] = ".\\update.txt";
constexpr const char kUpdateLogPage[] = "/helponline5/sjsm/updatelog.htm#v";
// The update log's host is a setting; the default is the one of the about box's log.
constexpr const char kDefaultUpdateLogHost[] = "http://www.korlan.example";
constexpr int kLinkSubscriptionCapacity = 64;

TSysMsgDlg* SystemMessageDialog = nullptr;

template <class F>
void ForEachPaneOfType(uint16_t viewType, F f) {
  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) {
    if (i < panes.GetCount() && panes.GetData()[i]->ViewType == viewType) f(panes.GetData()[i]);
  }
}

// A link-port code field: at most its 32 bytes, whether or not the peer ended it.
std::string LinkCode(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

// The bar period of a kind-12 reply's low byte as (agent kind, period).
void BarAgentOf(int periodCode, int* agentKind, uint32_t* period) {
  switch (periodCode) {
    case 1: *agentKind = 6; *period = 1; break;
    case 4: *agentKind = 6; *period = 5; break;
    case 7: *agentKind = 6; *period = 60; break;
    default: *agentKind = 7; *period = 1; break;
  }
}

std::string VersionNote(DWORD version, UINT recorded, const std::string& logAddress) {
  char number[16], dotted[48], date[32];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(version));
  std::snprintf(dotted, sizeof dotted, "%u.%u.%u", static_cast<unsigned>(version / 10000000),
                static_cast<unsigned>(version % 10000000 / 10000), static_cast<unsigned>(version % 10000));
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::snprintf(date, sizeof date, "%u-%02u-%02u\r\n", unsigned{now.wYear}, unsigned{now.wMonth}, unsigned{now.wDay});
  const std::string entry = logAddress + number;
  std::string note = "URL:" + entry;
  if (recorded == 0) {
    note += std::string("\r\n欢迎使用本软件！当前版本为 ") + dotted + "。\r\n\r\n本版本的说明请见：\r\n" + entry +
            "\r\n\r\n以后各版本的更新说明，可在“帮助”菜单的“关于”窗口中查看。\r\n\r\n";
  } else {
    note += std::string("\r\n软件已更新到版本 ") + dotted + "。\r\n\r\n本次更新的内容请见：\r\n" + entry +
            "\r\n\r\n历次版本的更新说明，可在“帮助”菜单的“关于”窗口中查看。\r\n\r\n";
  }
  return note + date;
}

}  // namespace

namespace {

// The system-message window while the main form holds it. The form deletes what it owns: a
// dialog no longer among its components is gone already.
TSysMsgDlg* OwnedSystemMessageDialog() {
  if (!MFrame || !SystemMessageDialog) return nullptr;
  for (int i = 0; i < MFrame->ComponentCount(); ++i)
    if (MFrame->Components(i) == SystemMessageDialog) return SystemMessageDialog;
  return nullptr;
}

// The one system-message window made anew: opening one replaces the other.
TSysMsgDlg* ReplaceSystemMessageDialog(int mode) {
  delete OwnedSystemMessageDialog();
  SystemMessageDialog = new TSysMsgDlg(MFrame, mode);
  return SystemMessageDialog;
}

// Between the system message box and the message pop-up.
constexpr int kBoxGap = 8;

bool Meets(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int Overlap(const TRect& a, const TRect& b) {
  const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Where a box of the size lies over the main form nearest its middle and clear of the others:
// the columns and rows tried are the middle ones, the form's edges and those beside each other
// box, in every mix. Where none is clear, the one that covers least of them.
TRect SpotOverMainForm(int width, int height, const std::vector<TRect>& others) {
  const TRect form = MFrame->BoundsRect();
  const int midLeft = form.left + (form.Width() - width) / 2, midTop = form.top + (form.Height() - height) / 2;
  std::vector<int> lefts = {midLeft, static_cast<int>(form.left), static_cast<int>(form.right) - width};
  std::vector<int> tops = {midTop, static_cast<int>(form.top), static_cast<int>(form.bottom) - height};
  for (const TRect& o : others) {
    lefts.push_back(o.left - kBoxGap - width);
    lefts.push_back(o.right + kBoxGap);
    tops.push_back(o.top - kBoxGap - height);
    tops.push_back(o.bottom + kBoxGap);
  }
  TRect best;
  long long bestCover = -1, bestDistance = 0;
  for (const int column : lefts) {
    for (const int row : tops) {
      const int left = std::max<int>(form.left, std::min<int>(column, form.right - width));
      const int top = std::max<int>(form.top, std::min<int>(row, form.bottom - height));
      const TRect spot = Bounds(left, top, width, height);
      long long cover = 0;
      for (const TRect& o : others) cover += Overlap(spot, o);
      const long long dx = left - midLeft, dy = top - midTop, distance = dx * dx + dy * dy;
      if (bestCover < 0 || cover < bestCover || (cover == bestCover && distance < bestDistance)) {
        best = spot;
        bestCover = cover;
        bestDistance = distance;
      }
    }
  }
  return best;
}

}  // namespace

// The login's boxes lie over the main form and clear of each other: the system message box over
// the form's middle, moved left of the message pop-up in the form's corner when they would meet
// (above it where the form is too narrow), so that either is read and closed with one click.
// The alert list, which comes whenever quotes meet a waiting alert (on a restart's login as
// soon as the first quotes arrive), goes where it meets neither, nearest the form's middle;
// once placed it moves only when a box coming after it would cover it, and when it is shown
// anew.
void PlaceLoginBoxes(bool alertListShown) {
  if (!MFrame || !MFrame->Visible()) return;
  std::vector<TRect> boxes;
  if (TQQMsgDlg* popup = CurrentMessagePopup(); popup && popup->Visible()) boxes.push_back(popup->BoundsRect());
  TForm* alerts = AlarmListWin && AlarmListWin->Visible() ? AlarmListWin : nullptr;
  if (TForm* box = OwnedSystemMessageDialog(); box && box->Visible()) {
    const int width = box->Width(), height = box->Height();
    int left = MFrame->Left() + (MFrame->Width() - width) / 2;
    // With the alert list up too, the two side by side over the middle where the form is wide
    // enough: the list goes right of the box.
    if (alerts && width + kBoxGap + alerts->Width() <= MFrame->Width())
      left = MFrame->Left() + (MFrame->Width() - width - kBoxGap - alerts->Width()) / 2;
    int top = MFrame->Top() + (MFrame->Height() - height) / 2;
    if (!boxes.empty()) {
      const TRect p = boxes[0];
      if (Meets(Bounds(left, top, width, height), p)) {
        if (p.left - kBoxGap - width >= MFrame->Left()) {
          left = p.left - kBoxGap - width;
        } else {
          top = std::max(MFrame->Top(), static_cast<int>(p.top) - kBoxGap - height);
        }
      }
    }
    box->SetBounds(left, top, width, height);
    boxes.push_back(box->BoundsRect());
  }
  if (!alerts) return;
  const TRect now = alerts->BoundsRect(), form = MFrame->BoundsRect();
  const bool over =
      now.left >= form.left && now.top >= form.top && now.right <= form.right && now.bottom <= form.bottom;
  const bool covered = std::any_of(boxes.begin(), boxes.end(), [&](const TRect& b) { return Meets(now, b); });
  if (!alertListShown && over && !covered) return;
  alerts->SetBoundsRect(SpotOverMainForm(alerts->Width(), alerts->Height(), boxes));
}

void ShowSystemMessageDialog(int mode, const char* caption) {
  if (!MFrame) return;
  TSysMsgDlg* dialog = ReplaceSystemMessageDialog(mode);
  dialog->SetCaption(caption);
  dialog->Show();
  dialog->BringToFront();
}

void TMFrame::N52Click(TObject*) {
  TSysMsgDlg* dialog = ReplaceSystemMessageDialog('a');
  // No system page from the server: nothing to show.
  if (dialog->Mode() == '0') return;
  dialog->SetCaption("系统消息");
  dialog->Show();
  dialog->BringToFront();
}

void TMFrame::OnMarketEvent(WPARAM wParam, LPARAM lParam) {
  MFrameHooks& h = Hooks();
  const unsigned kind = static_cast<unsigned>(wParam >> 16);
  const int low = static_cast<int>(wParam & 0xFFFF);
  const STKPTR stk = STKPTR::FromInt(static_cast<int32_t>(lParam));
  switch (kind) {
    case 10:
      CallHook(h.refreshAgentsOfStk, stk, 3, 0u, low, 0);
      break;
    case 11:
      CallHook(h.refreshAgentsOfStk, stk, 2, 0u, low, 0);
      break;
    case 12: {
      int agentKind = 0;
      uint32_t period = 0;
      BarAgentOf(low & 0xFF, &agentKind, &period);
      CallHook(h.refreshAgentsOfStk, stk, agentKind, period, (low >> 8) & 0xFF, 0);
      break;
    }
    case 18:
      ForEachPaneOfType(kViewKLine, [&](TMultiViewChild* p) { p->OnNotify(kNotifyMarketData17, stk, 0, 0); });
      break;
    case 20:
      CallHook(h.refreshAgentsOfStk, stk, 1, 0u, low & 0xFF, ((low >> 8) & 0xFF) != 0 ? 1 : 0);
      break;
    case 31: {
      // Sent: the record lives on the sender's stack for this call.
      const auto* event = reinterpret_cast<const HistTrendEvent*>(lParam);
      if (!event || !PageContainer) break;
      const STKPTR trendStk = STKPTR::FromInt(event->handle);
      ForEachPaneOfType(kViewIntraday, [&](TMultiViewChild* p) {
        p->OnNotify(kNotifyMarketData18, trendStk, static_cast<int>(event->day), 0);
      });
      break;
    }
    case 51: {
      const int market = static_cast<int>(lParam & 0xFF);
      RefreshStatusBarMarket(market);
      ReinitMarket(market);
      CallHook(h.buildContractTable, market);
      break;
    }
    case 120:
      if (low == 2 || low == 3) CallHook(h.showMessagePopup, low);
      else if (low == 1) ShowVersionNote();
      PlaceLoginBoxes();
      break;
    default:
      break;
  }
}

void TMFrame::ShowVersionNote() {
  MFrameHooks& h = Hooks();
  const UINT recorded = GetPrivateProfileIntA("General", "AppVersion", 0, kVersionIni);
  const DWORD version = ClientVersion;
  if (recorded != 0 && recorded >= version) {
    CallHook(h.systemMessageClick);
    return;
  }
  char number[16];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(version));
  WritePrivateProfileStringA("General", "AppVersion", number, kVersionIni);
  const std::string host = ConfigureMgr::GetInstance()->GetString(7, "UserInfo", "UpdateLogHost", kDefaultUpdateLogHost);
  if (!kvcl::WriteFileBytes(kUpdateNote, VersionNote(version, recorded, host + kUpdateLogPage)))
    kwin::Log("version note: %s cannot be written", kUpdateNote);
  CallHook(h.showSystemMessage, 'u', recorded == 0 ? "欢迎使用" : "软件更新提示");
}

void TMFrame::OnClientCallback(WPARAM wParam, LPARAM lParam) {
  const int sub = static_cast<int16_t>(wParam & 0xFFFF);
  const int market = static_cast<int>((wParam >> 16) & 0xFFFF);
  auto* resume = reinterpret_cast<BYTE*>(lParam);
  TNormalClnt* client = GetNormalClnt();
  switch (sub) {
    case 1:
      if (client && resume) client->RequestCodeTable(market, resume);
      break;
    case 2:
      if (client) client->RequestNameTableEx(market);
      break;
    case 3:
      if (client) client->RequestBondValues(market);
      break;
    default:
      break;
  }
  // The handler owns the resume head, whether or not a client was there to use it.
  if (sub == 1 && resume) HeapFreeGuarded(resume);
}

void TMFrame::OnTradeUpdate(WPARAM wParam, LPARAM lParam) {
  MFrameHooks& h = Hooks();
  switch (wParam) {
    case 0:
      ForEachPaneOfType(kViewIntraday, [&](TMultiViewChild* p) {
        CallHook(h.fetchPositionsAndOrders, p);
        CallHook(h.redrawTrend, p);
      });
      ForEachPaneOfType(kViewKLine, [&](TMultiViewChild* p) {
        CallHook(h.fetchPositionsAndOrders, p);
        CallHook(h.redrawKLine, p);
      });
      break;
    case 1: {
      if (!lParam || !PageContainer) break;
      TMultiViewChild* active = CallHook(h.activePane);
      if (!active) break;
      // The port's worker may replace its kept record at any time: read through its copy.
      LinkContractRecord contract{};
      CallHook(h.linkContract, &contract, lParam);
      STKPTR stk;
      if (!MapContractToInstrument(LinkCode(contract.code).c_str(), stk)) break;
      if (active->ViewType == kViewIntraday || active->ViewType == kViewKLine) {
        const uint16_t block = TBlockGroup::FindBlockOfStk(stk);
        active->Attr.blockId = block;
        active->OnNotify(kNotifyShowInstrument, stk, block, 0);
      } else if (active->ViewType == kViewQuoteBoard) {
        CallHook(h.locateInstrument, active, stk);
      }
      break;
    }
    case 2: {
      LinkSubscriptionRecord wanted[kLinkSubscriptionCapacity] = {};
      int count = CallHook(h.linkSubscriptions, wanted);
      if (count > kLinkSubscriptionCapacity) count = kLinkSubscriptionCapacity;
      for (int i = 0; i < count; ++i) {
        STKPTR stk;
        if (!MapContractToInstrument(LinkCode(wanted[i].code).c_str(), stk)) continue;
        const TMarketData* m = MarketTable[stk.market];
        if (m && m->RealData && stk.code < m->InstrumentCount) CallHook(h.linkSendQuote, stk, &m->RealData[stk.code]);
      }
      CallHook(h.updateQuoteSubscription, true);
      break;
    }
    default:
      break;
  }
}
