// The post-login step routine of the notice page: the login notice, the broker's terms, the fund
// settlement page, the system notice and the statement with its confirmation; and the abort of
// the order tasks on the order-task console.
#include <cstdio>
#include <string>

#include "client/foundation/configure_mgr.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_log.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_results_internal.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

using namespace trade_results;

namespace {

// A refused request of the sequence ends the login with its number.
void RequestFailed(const char* format, int32_t rc) {
  char text[64];
  std::snprintf(text, sizeof text, format, rc);
  EndLoginWithText(text);
}

}  // namespace

void XPButton19Click() {
  TradePanelState& st = GetTradePanelState();
  TradePanelSurface& s = GetTradePanelSurface();
  // Each pass either waits (for the user or a result) or goes on at once with the next page.
  for (;;) {
    switch (st.page) {
      case kPageLoginNotice: {
        const char* terms = "..\\cfg\\brokernote.txt";
        st.page = kPageBrokerTerms;
        if (!st.autoRelogin && GetFileAttributesA(terms) != INVALID_FILE_ATTRIBUTES) {
          s.ClearNotice();
          if (s.LoadNoticeFile(terms)) {
            s.SetNoticeButtons("认可", "不认可");
            return;
          }
        }
        continue;
      }
      case kPageBrokerTerms:
        if (GetPrivateProfileIntA("UI", "ShowFundsettle", 0, "..\\cfg\\usersetting.ini") != 0) {
          s.ShowFundSettlement();
          st.page = kPageAskSystemNotice;
          s.LayOut();
        } else {
          st.page = kPageAskSystemNotice;
        }
        continue;
      case kPageAskSystemNotice: {
        s.SetNoticeButtons("确认", "退出");
        const int32_t rc = g_TradeApi.QueryBrokerNotice ? g_TradeApi.QueryBrokerNotice() : -1;
        if (rc != 0) {
          st.page = kPageSystemNotice;
          continue;
        }
        s.SetStatus("正在查询系统通知...", kBlue, 9);
        st.page = kPageLogin;
        s.LayOut();
        s.ClearNotice();
        return;
      }
      case kPageSystemNotice: {
        s.ClearNotice();
        s.SetNoticeMode(false, 0);
        const int flags = st.markers.loginFlags;
        const bool asksStatement = (flags & 0xFFFF) != 0 && (flags >> 16) == 0;
        if (st.autoRelogin || !asksStatement) {
          s.PostResult(5, 0);
          return;
        }
        const int32_t rc = g_TradeApi.QuerySettlementInfo ? g_TradeApi.QuerySettlementInfo(0, 1, 1) : -1;
        if (rc != 0) {
          RequestFailed("查询结算单失败 (%i) ", rc);
          return;
        }
        s.SetStatus("正在查询结算单...", kBlue, 9);
        st.page = kPageLogin;
        s.LayOut();
        s.ClearNotice();
        return;
      }
      case kPageStatement: {
        s.ClearNotice();
        s.SetNoticeMode(false, 11);
        const int32_t rc = g_TradeApi.SettlementInfoConfirm ? g_TradeApi.SettlementInfoConfirm() : -1;
        if (rc != 0) {
          RequestFailed("确认结算单失败 (%i) ", rc);
          return;
        }
        s.SetStatus("确认结算单...", kBlue, 9);
        st.page = kPageLogin;
        s.LayOut();
        return;
      }
      case kPageTaskAbort:
        GetOrderTaskRunner().OnConsoleButton();
        return;
      default:
        return;
    }
  }
}
