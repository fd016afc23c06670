// The plain-socket probe behind the link's silent connect failures, kept apart from the
// platform layer's socket names.
#pragma once

#include <string>

namespace korlan::cli {

// The reason a plain TCP connect to host:port fails now ("connection refused", "unknown
// host ..."), for a failure the link reported without a text; "" when the connect succeeds.
std::string ProbeConnect(const std::string& host, int port);

}  // namespace korlan::cli
