// Connects the market model to the request client: name tables, finance records and bond
// values download through it, and the market-set loader synchronises the market states with it.
#pragma once

class TNormalClnt;

// Routes the market model's download hooks to client (not owned; it must outlive the hooks).
void InstallRequestClientHooks(TNormalClnt* client);
// Takes the hooks away again: the market model then works offline.
void RemoveRequestClientHooks();
// Takes the hooks away when they route to client: a client being freed calls it, so no hook
// is left pointing at a freed client whatever path freed it.
void ForgetRequestClient(TNormalClnt* client);
