// The foundation room, which every other room stands on: the start-up environment, date-times,
// exchange calendars and time zones, the settings store, the hotkey table, the chart drawing
// helpers, the message numbers and the main form's port.
//
// The start-up environment: the process-wide values the rest of the terminal relies on, set up
// once by the constructor of TUtilData before the main routine runs.
#pragma once

#include "client/foundation/packed_time.h"

// The user folder: at most 259 characters, zero-terminated, ending in a separator ('\\', or the
// '/' of an absolute POSIX path written with one). Set once by TUtilData.
extern char UserPath[260];

// The current UTC time to the minute; the start-up and the connect command set it from the
// system clock, the push link from the server's market time. One word, written whole.
extern PackedTime SystemNow;

// usersetting.ini [Parameter] OnlineSrvMode (two layers), default 3.
extern int OnlineSrvMode;
// ..\cfg\Trading.ini [Option] GrapPriceMode, default 0: whether the trading panel resets its
// order entry before a price is taken into it.
extern int GrapPriceMode;
// ..\cfg\NightTrade.ini [Option] ResortTrade (default 1, any non-zero value is true): night
// fills are listed ahead of the day's.
extern bool ResortTrade;
// ..\cfg\NightTrade.ini [Option] BeginMinute, default 1200: fills from this minute of the day on
// belong to the night session.
extern int BeginMinute;

// Stores year, month, day, hour and minute of the system clock's UTC time into SystemNow.
void UpdateSystemNow();

// The routine of the clock and time-zone check thread that the start-up starts and lets run on
// by itself. Null, the default, starts no thread; the clock check sets it by constant
// initialisation, so it is in place before static initialisation reaches TUtilData.
extern unsigned (*ClockCheckThreadRoutine)(void*);

class TUtilData {
 public:
  // The start-up steps: make programFolder (a Windows or absolute POSIX path; null for the
  // executable's folder) the current directory, start Windows Sockets, start the clock check,
  // resolve and probe the user folder (falling back to ..\..\<last component>\ when it cannot
  // be written), send the log lines to Korlan.log in it as well, create the settings folders
  // and run the settings store's start-up pass, create the user's blocks.ini and LP3.DAT when
  // missing, warn when ..\cfg\qxpage0.ppg is missing, load the display preferences and
  // hotkeys, and read the options above. Nothing stops it.
  explicit TUtilData(const char* programFolder = nullptr);
  // Stops the log file and frees the K-line scratch buffer when one was allocated; the settings
  // store stays.
  ~TUtilData();

  TUtilData(const TUtilData&) = delete;
  TUtilData& operator=(const TUtilData&) = delete;
};
