// The Qt side of ShellExecuteA (shell_execute_qt.cpp).
#pragma once

#include <string>

namespace kwin::shell {

// Whether the URL (UTF-8) parses strictly as http or https with a host.
bool ParsesAsWebUrl(const std::string& utf8Url);
// Whether the URL (UTF-8) parses strictly as mailto with an address.
bool ParsesAsMailUrl(const std::string& utf8Url);
// The file: URL of a folder's POSIX path (UTF-8).
std::string FolderUrl(const std::string& posixFolder);
// Hands a checked URL to the desktop's URL handler; false when it refuses or there is no GUI
// application.
bool OpenUrl(const std::string& utf8Url);

}  // namespace kwin::shell
