// The bank handlers; each core routine reports through a ResultSink, the Do* entries of
// session.h wrap them.
#pragma once

#include "tradelib/handlers_orders.h"

namespace orvo {

void RunQueryBank(SessionState& s, ResultSink& sink);
void RunQueryBankBalance(SessionState& s, ResultSink& sink);
// slot.direction 1: bank to futures (kind 26), else futures to bank (27).
void RunBankTransfer(SessionState& s, ResultSink& sink);
// The records as a text report "<user>Transfer.txt" in the user's folder; its path is the record.
void RunQueryBankTransferDetail(SessionState& s, ResultSink& sink);
void RunQueryFutureToBankLimit(SessionState& s, ResultSink& sink);

}  // namespace orvo
