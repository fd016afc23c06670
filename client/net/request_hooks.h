// Connects the market model's request points to the process-wide request client: the intraday
// readers' requester and the bar-history hook. Each request goes to GetNormalClnt() at the time
// it is made, so the hooks outlive reconnections; with no client nothing is asked.
#pragma once

// Installs both hooks; idempotent.
void InstallDataRequestHooks();
// Back to the market model's defaults, which ask for nothing.
void RemoveDataRequestHooks();
