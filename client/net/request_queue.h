// The request items of the request link and the process-wide queue that sends them: a ring of
// 256 items, at most 15 in flight, duplicates suppressed per kind, replies matched to the oldest
// request in flight, 20-second time-out. GUI thread only.
#pragma once

#include <cstdint>

#include "client/net/quote_frame.h"
#include "platform/win32/types.h"

// One request, in memory only. Fields that may hold a pointer (a body or a list) are
// pointer-sized; wire bodies are built from the item by TNormalClnt::SendRequest.
struct RequestItem {
  BYTE kind;             // 0 marks an empty slot
  intptr_t subKind;      // bar type (8), ranking column (22), resume offset (26), block type (28),
                         // address of a prepared body (29)
  short messageType;     // kind 20; its low 8 bits are the mode byte of kinds 34 and 35
  WORD market;           // market index; kind 35 mode 1 a market id, kind 20 the second mode
                         // value, kind 22 the delivery mode of the ranking result
  char code[24];         // instrument code, zero-terminated; the new password of kind 25
  int valueA;
  intptr_t valueB;       // kind 22: the instrument list (HeapAllocGuarded), owned by the queue
  DWORD valueC;
  WORD valueD;
  WORD valueE;
  WORD valueF;           // kind 22 pair count or block id; kind 29 body length
  WORD valueG;
  int valueH;            // kind 22: handed back to the ranking's requester
  char text[80];         // kind 26: the file name
  intptr_t requester;    // who asked (view identity, agent, or a window handle for rankings)
  DWORD stamp;           // tick count when sent, then when completed
};

// Request kinds.
constexpr BYTE kReqMarketInfo = 3;
constexpr BYTE kReqMarketStates = 4;
constexpr BYTE kReqNameTable = 5;
constexpr BYTE kReqBars = 8;
constexpr BYTE kReqTrend = 9;
constexpr BYTE kReqRecentTicks = 10;
constexpr BYTE kReqWeights = 12;
constexpr BYTE kReqTicks = 13;
constexpr BYTE kReqLogin = 15;
constexpr BYTE kReqVersion = 18;
constexpr BYTE kReqMessages = 20;
constexpr BYTE kReqRanking = 22;
constexpr BYTE kReqPassword = 25;
constexpr BYTE kReqFile = 26;
constexpr BYTE kReqBlockTypes = 27;
constexpr BYTE kReqBlockIndex = 28;
constexpr BYTE kReqBlockFiles = 29;
constexpr BYTE kReqHistTrend = 30;
constexpr BYTE kReqExchangeCodes = 31;
constexpr BYTE kReqFinance = 32;
constexpr BYTE kReqClockProbe = 33;
constexpr BYTE kReqBondsInfo = 34;
constexpr BYTE kReqBondValues = 35;

constexpr int kRequestRingSize = 256;
constexpr int kMaxRequestsInFlight = 15;
constexpr DWORD kRequestTimeoutMs = 20000;

// TNormalClnt::SendRequest's result when the request was refused before anything was sent
// (unknown kind, a field check, a frame too large): the queue turns the item into an empty slot
// instead of closing the link. -1 stays a real send failure.
constexpr int kRequestRefused = -2;

// The ring. Order along it: history start, in-flight start, waiting start, end.
struct RequestQueue {
  RequestItem items[kRequestRingSize];
  BYTE history;   // oldest completed item still kept
  BYTE inFlight;  // oldest request sent and not yet answered
  BYTE waiting;   // oldest request not yet sent
  BYTE end;       // next free slot
  int count;      // items from inFlight to end; 256 means full
};

// The one queue of the process (tests inspect it).
RequestQueue& GetRequestQueue();

// Adds a request of a queued kind (5, 8, 9, 10, 12, 13, 20, 22, 25, 30, 31, 34, 35; others are
// ignored), applying time-outs and the duplicate rules, then sends what may go.
void QueueRequest(const RequestItem& item);
// Sends waiting requests while fewer than 15 are in flight, through the process-wide client.
void SendWaitingRequests();
// Completes the oldest request in flight when the reply (or an error reply) matches it.
void OnRequestReply(const FRAMEHEAD& head);
bool IsTickRequestPending(const char* code, int marketIndex, int firstTick);
bool IsTrendRequestPending(const char* code, int marketIndex);
bool IsRecentTickRequestPending(const char* code, int marketIndex);
bool IsBarRequestPending(const char* code, int marketIndex, int barType);
// The market field (delivery mode) of the oldest ranking request in flight, with its requester
// and value H; -1 when none.
int FindRankingRequest(intptr_t* requester, int* valueH);
// All positions and the count to 0 (before every login attempt).
void ClearRequestQueue();
