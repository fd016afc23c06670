#include "client/info/alarm_wiring.h"

#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/info/info_hooks.h"

void InstallAlarmHooks(InfoHooks& h) {
  TAlarm::RefillShownPopup = [] {
    if (!AlarmListWin || !AlarmListWin->Visible()) return false;
    AlarmListWin->RefreshGrid();
    return true;
  };
  TAlarm::RefillShownSettings = [] {
    if (AlarmSettingsWin && AlarmSettingsWin->Visible()) AlarmSettingsWin->RefreshGrid();
  };
  h.createAlarm = [] {
    if (!Alarm) Alarm = new TAlarm();
  };
  h.alarmTimer = [] {
    if (Alarm) Alarm->OnTimer();
  };
  h.alarmPopup = [] {
    ShowAlarmList();
    if (AlarmSettingsWin) AlarmSettingsWin->RefreshGrid();
  };
  // The windows go before the engine they show.
  h.closeAlerts = [] {
    FreeAlarmWindows();
    delete Alarm;
    Alarm = nullptr;
  };
  h.alertsOn = [] { return AlertsSwitchOn && Alarm; };
  h.checkAlertQuote = [](STKPTR stk, const REALDATA* quote) {
    if (Alarm) Alarm->CheckQuote(stk, quote);
  };
  h.clearAlertTriggers = [] {
    if (!Alarm) return false;
    Alarm->ClearTriggers();
    return true;
  };
  h.pendingAlertInstruments = [] {
    return Alarm ? Alarm->PendingInstruments() : std::vector<STKPTR>();
  };
  h.saveAlerts = [] {
    if (Alarm) Alarm->Save();
  };
  h.loadAlerts = [] {
    if (Alarm) Alarm->Load();
  };
}
