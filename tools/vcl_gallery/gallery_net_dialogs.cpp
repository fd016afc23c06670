// The gallery's pages of the network settings dialog (--form net-settings) and of its add-server
// dialog (--form add-server): four servers, one of them with a relay gateway, some measured, and
// an HTTP proxy with authentication. The settings live in a temporary installation.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "client/foundation/util_data.h"
#include "client/net/add_server_dlg.h"
#include "client/net/net_settings_dlg.h"

namespace {

// Prepares sample settings on disk and opens the two dialogs. BuildSettings makes a temporary
// tree, moves the process into its bin folder and writes a server list and a proxy file through
// WriteText, which fails if a file can't be opened or closed. CreateNetSettingsGallery does this
// before it constructs its dialog; the add-server dialog gets its two values directly.
bool WriteText(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputs(text, f);
  return std::fclose(f) == 0;
}

bool BuildSettings() {
  char root[] = "/tmp/korlan-net-dialogs-XXXXXX";
  // Replaces the six X in place, so root has to be a writable array.
  if (!mkdtemp(root)) return false;
  const std::string bin = std::string(root) + "/korlan/bin";
  const std::string user = std::string(root) + "/KorlanUser";
  // Makes one level at a time, parents first, and stops at the first failure. The change of folder
  // holds for the whole process.
  if (mkdir((std::string(root) + "/korlan").c_str(), 0755) != 0 || mkdir(bin.c_str(), 0755) != 0 ||
      mkdir(user.c_str(), 0700) != 0 || chdir(bin.c_str()) != 0) {
    return false;
  }
  // Relative to the bin folder just entered: two levels up is the temporary root, where KorlanUser
  // lies.
  std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  return WriteText(bin + "/SERVER.INI",
                   "[RIGHT]\r\n"
                   "svraddr0=hq1.example.net\r\ncompany0=电信主站\r\nNetwork0=1\r\nsvrport0=13792\r\n"
                   "svraddr1=hq2.example.net\r\ncompany1=网通主站\r\nNetwork1=2\r\nsvrport1=13792\r\n"
                   "GC1=gw.example.net\r\nGCPort1=443\r\n"
                   "svraddr2=10.8.0.3\r\ncompany2=电信备用\r\nsvrport2=13793\r\n"
                   "svraddr3=10.8.0.4\r\ncompany3=网通备用\r\nNetwork3=2\r\nsvrport3=13793\r\n"
                   "Speed0=32\r\nSpeed1=85\r\nSpeed2=2000\r\n") &&
         WriteText(user + "/SERVER.INI",
                   "[ProxyServer]\r\nUseProxy=3\r\nAddress=proxy.example.net\r\nPort=8080\r\n"
                   "CertUser=1\r\nUserName=trader\r\nGreenWay=0\r\n");
}

}  // namespace

TForm* CreateNetSettingsGallery() {
  if (!BuildSettings()) {
    std::fprintf(stderr, "vcl_gallery: no temporary folder for the settings\n");
    return nullptr;
  }
  auto* form = new TQuoteNetworkDlg(Application);
  form->SetSelectedServer(0);
  form->Show();
  return form;
}

TForm* CreateAddServerGallery() {
  auto* form = new TForm_AddSrv(Application);
  form->Edit_Co->SetText("电信主站");
  form->Edit_IP->SetText("hq1.example.net");
  form->Show();
  return form;
}
