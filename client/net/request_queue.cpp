#include "client/net/request_queue.h"

// Placeholder bodies until the queue lands.
namespace {
RequestQueue g_queue;
}
RequestQueue& GetRequestQueue() { return g_queue; }
void QueueRequest(const RequestItem&) {}
void SendWaitingRequests() {}
void OnRequestReply(const FRAMEHEAD&) {}
bool IsTickRequestPending(const char*, int, int) { return false; }
bool IsTrendRequestPending(const char*, int) { return false; }
bool IsRecentTickRequestPending(const char*, int) { return false; }
bool IsBarRequestPending(const char*, int, int) { return false; }
int FindRankingRequest(intptr_t*, int*) { return -1; }
void ClearRequestQueue() {}
