// The alert part of the main form's wiring: the engine made and destroyed with the form, its
// tick, the per-quote check, the day's reset, its instruments in the subscription, its file
// around a market's re-initialisation, and its windows.
#pragma once

struct InfoHooks;

void InstallAlarmHooks(InfoHooks& h);
