#include "client/net/normal_clnt.h"

// Placeholder body until the builder lands.
int TNormalClnt::SendRequest(RequestItem&) { return kRequestRefused; }
