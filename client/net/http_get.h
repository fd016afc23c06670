// The terminal's small HTTP/1.0 client (one GET over a plain blocking socket, the body saved to a
// file) and the web-news probe that finds a reachable news server at each login.
#pragma once

#include <string>

// Fetches http://host/path into destination (host may name a port: "name:port"), replacing it only when the whole body arrived (and,
// with check, when it is a news-server list that names host). False on any failure: no
// connection, a status other than 200, no Content-Length, a body cut short, a failed write or a
// failed check; the destination is then untouched. Any thread may call it: each transfer has its
// own socket and its own temporary file in the user's private temp folder.
bool HttpGetFile(const char* host, const char* path, const char* destination, int timeoutMs,
                 bool check);

// Whether file holds a news-server list ([Group1], [Group2], keys s1, s2, ... of dotted IPv4
// addresses, each with an optional ":port", 80 when none) that contains host.
bool CheckNewsServerList(const char* file, const char* host);

// The probe: clears ..\cfg\Setting.ini [News] URL, then tries the news servers of the chosen
// quote server's network (then of the other one) in random order and records the first whose
// server list downloads and checks. Returns 0.
unsigned WebNewsProbeThread(void* unused);
// Starts the probe on a thread of its own, left to end by itself.
void StartWebNewsProbe();

// The proxy HttpGetFile uses for host: http_proxy (else HTTP_PROXY) as [scheme://][user@]host:port;
// none for a loopback host, without a port, or with port 0. False when there is none.
bool HttpProxyFor(const char* host, std::string* proxyHost, int* proxyPort);

namespace korlan::testing {
// The port of direct transfers (80; tests point it at a local server). 0 restores 80.
void SetHttpDirectPort(int port);
}  // namespace korlan::testing
