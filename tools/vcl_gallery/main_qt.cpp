// The gallery's entry: the Qt application and the form; --screenshot FILE saves the form as
// shown and quits.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/startup/production_hooks.h"
#include "platform/win32/window_internal_qt.h"
#include "tools/vcl_gallery/gallery.h"
#include "tools/vcl_gallery/gallery_lists.h"

TForm* CreateListViewGallery();
TForm* CreatePackButtonsGallery();
TForm* CreatePackEditsGallery();
TForm* CreatePackTabsGallery();
TForm* CreateStopDialogGallery();
TForm* CreateTradeOptionsGallery(int tab);
TForm* CreateIndexManagerGallery();
TForm* CreateIndexParamGallery();
TForm* CreateIndexRefLineGallery();
TForm* CreateFormulaEditorGallery();
TForm* CreateFunctionListGallery();
TForm* CreateInputTextGallery();
TForm* CreateChildGapsGallery();
TForm* CreateNetSettingsGallery();
TForm* CreateAddServerGallery();
TForm* CreateSysMsgGallery(int mode);
TForm* CreateUserInfoGallery();
TForm* CreateAboutGallery();
TForm* CreateChangePasswordGallery();
TForm* CreatePageGallery();
TForm* CreatePageMngrGallery(int mode);
TForm* CreateAutoOrderPagesGallery(const char* name, int tab);
TForm* CreateConditionOrderGallery();
TForm* CreateBoardGallery();
TForm* CreateRankingGallery();
TForm* CreateMainPanelsGallery(int state);
TForm* CreateChartBaseGallery(int tab);

int main(int argc, char** argv) {
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  std::string screenshot;
  std::string formName;  // --form lists | listview | grids: a page of the newer controls
  int tab = 0;           // --tab N of --form trade-options
  int mode = 'a';        // --mode X of --form sys-msg
  int delay = 500;       // --delay MS before the screenshot (a web page takes longer)
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) screenshot = argv[++i];
    if (std::strcmp(argv[i], "--form") == 0 && i + 1 < argc) formName = argv[++i];
    if (std::strcmp(argv[i], "--tab") == 0 && i + 1 < argc) tab = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc) mode = argv[++i][0];
    if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc) delay = std::atoi(argv[++i]);
  }
  QApplication app(argc, argv);
  // The main form's page and the views call their hooks as in the terminal.
  InstallProductionHooks();
  Application->Initialize();
  Application->SetTitle("vcl_gallery");
  TForm* form = nullptr;
  if (formName == "lists") {
    TListsGalleryForm* lists = nullptr;
    Application->CreateForm(lists);
    form = lists;
  }
  if (formName == "listview") form = CreateListViewGallery();
  if (formName == "pack-buttons") form = CreatePackButtonsGallery();
  if (formName == "pack-edits") form = CreatePackEditsGallery();
  if (formName == "pack-tabs") form = CreatePackTabsGallery();
  if (formName == "stop-dialog") form = CreateStopDialogGallery();
  if (formName == "condition-order") form = CreateConditionOrderGallery();
  if (formName == "trade-options") form = CreateTradeOptionsGallery(tab);
  if (formName == "index-manager") form = CreateIndexManagerGallery();
  if (formName == "index-params") form = CreateIndexParamGallery();
  if (formName == "index-reflines") form = CreateIndexRefLineGallery();
  if (formName == "formula-editor") form = CreateFormulaEditorGallery();
  if (formName == "function-list") form = CreateFunctionListGallery();
  if (formName == "input-text") form = CreateInputTextGallery();
  if (formName == "child-gaps") form = CreateChildGapsGallery();
  if (formName == "net-settings") form = CreateNetSettingsGallery();
  if (formName == "add-server") form = CreateAddServerGallery();
  if (formName == "sys-msg") form = CreateSysMsgGallery(mode);
  if (formName == "user-info") form = CreateUserInfoGallery();
  if (formName == "about") form = CreateAboutGallery();
  if (formName == "change-password") form = CreateChangePasswordGallery();
  if (formName == "page") form = CreatePageGallery();
  if (formName == "page-mngr") form = CreatePageMngrGallery(mode);
  if (formName == "board") form = CreateBoardGallery();
  if (formName == "ranking") form = CreateRankingGallery();
  if (formName == "main-panels") form = CreateMainPanelsGallery(tab);
  if (formName == "chart-base") form = CreateChartBaseGallery(tab);
  if (!form) form = CreateAutoOrderPagesGallery(formName.c_str(), tab);
  if (formName == "grids") {
    TGridsGalleryForm* grids = nullptr;
    Application->CreateForm(grids);
    form = grids;
  }
  if (!form) {
    TGalleryForm* basic = nullptr;
    Application->CreateForm(basic);
    form = basic;
  }
  if (!screenshot.empty()) {
    form->Show();
    int status = 1;
    QTimer::singleShot(delay, [&] {
      QWidget* w = kwin::WindowWidget(form->Handle());
      if (w && w->grab().save(QString::fromLocal8Bit(screenshot.c_str()), "PNG")) {
        status = 0;
      } else {
        std::fprintf(stderr, "vcl_gallery: cannot save %s\n", screenshot.c_str());
      }
      Application->Terminate();
    });
    Application->Run();
    return status;
  }
  Application->Run();
  return 0;
}
