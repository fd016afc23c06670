// The information views' hooks: the alert engine and its windows, the news views and the
// message windows the main form reaches; filled by InstallAlarmHooks, InstallNewsHooks and the
// program's wiring.
#pragma once

#include <functional>
#include <vector>

#include "client/market/market_types.h"

class TMultiViewChild;
struct NEWSHEAD;

struct InfoHooks {
  // Alerts: the engine made with the form and closed with it; its pop-up; its tick, while the
  // engine exists.
  std::function<void()> createAlarm;
  std::function<void()> closeAlerts;
  std::function<void()> alarmPopup;
  std::function<void()> alarmTimer;
  // Whether they are on (the menu's switch checked and the engine made); the per-quote check;
  // the trigger states cleared at the day's turn (false without an engine); the instruments of
  // the items not triggered yet, in order (empty without an engine).
  std::function<bool()> alertsOn;
  std::function<void(STKPTR stk, const REALDATA* quote)> checkAlertQuote;
  std::function<bool()> clearAlertTriggers;
  std::function<std::vector<STKPTR>()> pendingAlertInstruments;
  // The alert list saved and loaded again, while the alert engine exists.
  std::function<void()> saveAlerts;
  std::function<void()> loadAlerts;
  // The alert settings window and the triggered-alerts window, made once and shown.
  std::function<void()> showAlertSettings;
  std::function<void()> showAlertList;
  // The news views: a view's type filter, a ticker line put in, back to the headline list.
  std::function<int(TMultiViewChild*)> newsTypeFilter;
  std::function<void(TMultiViewChild*, const char* line, int itemId)> newsInsertLine;
  std::function<void(TMultiViewChild*)> newsHeadlines;
  // The news index's newest headline of any type whose key is the text; false when none.
  std::function<bool(const char* key, NEWSHEAD* out)> findNewsHeadline;
  // The server's message pop-up of a kind (2 or 3), made anew and brought to the front.
  std::function<void(int kind)> showMessagePopup;
  // The system-message dialog made anew in a mode ('u': .\update.txt) with a caption.
  std::function<void(int mode, const char* caption)> showSystemMessage;
};
