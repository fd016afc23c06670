// The help menu "帮助", the hotkey commands, the tools that start sibling programs and the user
// manual, and the making of the page, tool, help and trade menu items these commands hang on.
#include <cstdio>
#include <string>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/modal_flags.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/net/about_box.h"
#include "client/net/user_rights.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/program_start.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/window.h"

namespace {

// The installation's own defaults; every one is a setting.
constexpr char kManualUrl[] = "https://korlan.example.com/manual/";
constexpr char kFaqUrl[] = "https://korlan.example.com/faq/";
constexpr char kFeedbackUrl[] = "https://korlan.example.com/feedback/";

int HelpInt(const char* section, const char* key, int def) {
  return ConfigureMgr::GetInstance()->GetInt(7, section, key, def);
}

std::string HelpText(const char* section, const char* key, const char* def) {
  return ConfigureMgr::GetInstance()->GetString(7, section, key, def);
}

TMenuItem* MakeItem(TMenuItem* parent, int index, TMenuItem** field, const char* name, const char* caption,
                    TNotifyEvent click) {
  auto* item = new TMenuItem(nullptr);
  item->Name = name;
  item->SetCaption(caption);
  item->OnClick = std::move(click);
  if (index < 0) parent->Add(item); else parent->Insert(index, item);
  if (field) *field = item;
  return item;
}

}  // namespace

void TMFrame::MakeMainWindowMenus() {
  auto on = [this](void (TMFrame::*handler)(TObject*)) {
    return [this, handler](TObject* s) { (this->*handler)(s); };
  };
  // 页面: the page commands first, the auto-save and follow switches after them.
  int at = 0;
  MakeItem(N7, at++, &N10, "N10", "新建页面(&N)", on(&TMFrame::N10Click));
  MakeItem(N7, at++, &N12, "N12", "保存页面(&S)", on(&TMFrame::N12Click));
  MakeItem(N7, at++, &N19, "N19", "另存页面(&E)", on(&TMFrame::N19Click));
  MakeItem(N7, at++, &N8, "N8", "导入页面(&I)", nullptr);
  MakeItem(N7, at++, &N53, "N53", "页面管理(&M)", on(&TMFrame::N53Click));
  MakeItem(N7, at++, nullptr, "N9", "-", nullptr);
  N17->OnClick = on(&TMFrame::N17Click);
  MakeItem(N7, N7->IndexOf(N17) + 1, &N11, "N11", "联动(&S)", on(&TMFrame::N11Click));
  MakeItem(N7, N7->IndexOf(N11) + 1, nullptr, "N13", "-", nullptr);

  // 工具: the sibling programs and the hotkeys.
  MakeItem(MenuItem143, -1, nullptr, "N20", "-", nullptr);
  MakeItem(MenuItem143, -1, &N21, "N21", "计算器  (&C)", on(&TMFrame::N21Click));
  MakeItem(MenuItem143, -1, &MenuItemNetDetect, "MenuItemNetDetect", "网络诊断(&N)",
           on(&TMFrame::MenuItemNetDetectClick));
  MakeItem(MenuItem143, -1, &N24, "N24", "自动升级(&U)", on(&TMFrame::N24Click));
  MakeItem(MenuItem143, -1, &N35, "N35", "热键定义(&H)", on(&TMFrame::N35Click));

  // 帮助, around the online-support item.
  at = 0;
  MakeItem(MenuItem166, at++, &MenuItem167, "MenuItem167", "使用说明(&H)", on(&TMFrame::MenuItem167Click));
  MakeItem(MenuItem166, at++, &N66, "N66", "常见问题(&F)", on(&TMFrame::N66Click));
  MakeItem(MenuItem166, at++, &N47, "N47", "快捷键(&K)", on(&TMFrame::N47Click));
  MakeItem(MenuItem166, at++, &N62, "N62", "-", nullptr);
  MakeItem(MenuItem166, at++, &N63, "N63", "免责条款(&N)", on(&TMFrame::N63Click));
  MakeItem(MenuItem166, at++, &MenuItem170, "MenuItem170", "用户信息(&U)", on(&TMFrame::MenuItem170Click));
  MakeItem(MenuItem166, at++, &N68, "N68", "-", nullptr);
  N64->OnClick = on(&TMFrame::N64Click);
  MakeItem(MenuItem166, -1, &F1, "F1", "意见反馈(&S)", on(&TMFrame::F1Click));
  MakeItem(MenuItem166, -1, &N72, "N72", "关于(&A)", on(&TMFrame::N72Click));

  N37->OnClick = on(&TMFrame::N37Click);
}

void TMFrame::ShowHelpItems() {
  if (HelpInt("Parameter", "OlInfoAndQk", 0) != 0) {
    for (TMenuItem* item : {MenuItem167, N66, N63, N68, N64, F1, N72}) item->SetVisible(false);
  } else {
    const struct { TMenuItem* item; const char* key; int def; } kShow[] = {
        {MenuItem167, "ShowManual", 1}, {N66, "ShowFAQ", 0},        {N47, "ShowHotkey", 1},
        {N63, "ShowDisclaimer", 1},     {MenuItem170, "ShowUserInfo", 1}, {N64, "ShowOnlineSrv", 1},
        {F1, "ShowFeedback", 1},        {N72, "ShowAbout", 1}};
    for (const auto& s : kShow)
      if (HelpInt("Help", s.key, s.def) == 0) s.item->SetVisible(false);
    const bool above = MenuItem167->Visible() || N66->Visible() || N47->Visible();
    const bool middle = N63->Visible() || MenuItem170->Visible();
    const bool below = N64->Visible() || F1->Visible() || N72->Visible();
    N62->SetVisible(above && middle);
    N68->SetVisible(middle && below);
  }
  CallHook(Hooks().setUpAboutArea);
}

void TMFrame::MenuItem167Click(TObject*) {
  // The manual and the FAQ are web pages or local documents, nothing else.
  if (!OpenLinkOrDocument(HelpText("Help", "ManualURL", kManualUrl).c_str()))
    MessageBoxA(Handle(), "无法启动浏览器。  ", "错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::N66Click(TObject*) {
  if (!OpenLinkOrDocument(HelpText("Help", "FAQURL", kFaqUrl).c_str()))
    MessageBoxA(Handle(), "无法启动浏览器。  ", "错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::F1Click(TObject*) {
  // The feedback target is usually a mailto: address, which only the shell hands to a mail program.
  const std::string target = HelpText("Help", "MailURL", kFeedbackUrl);
  const HINSTANCE mail = ShellExecuteA(Handle(), "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<intptr_t>(mail) <= 32 && !OpenLinkOrDocument(target.c_str()))
    MessageBoxA(Handle(), "无法启动邮件编辑程序。  ", "错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::N47Click(TObject*) { CallHook(Hooks().toggleHotkeyWindow); }

void TMFrame::N35Click(TObject*) {
  bool ok = false;
  {
    ModalDialogScope modal;
    ok = CallHook(Hooks().runHotkeySettings);
  }
  if (ok) UpdateHotkeyCaptions();
}

void TMFrame::N63Click(TObject*) { ShowSystemMessageDialog('c', "免责公告"); }

void TMFrame::N72Click(TObject*) {
  Trighrbox box(this);
  ModalDialogScope modal;
  box.ShowModal();
}

void TMFrame::N21Click(TObject*) {
  if (!StartProgram("Nodrek.exe", {})) MessageBoxA(Handle(), "无法启动计算器。   ", "错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::MenuItemNetDetectClick(TObject*) {
  if (!StartProgram(".\\Quorvex.exe", {}))
    MessageBoxA(Handle(), "无法启动网络诊断工具。   ", "错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::N24Click(TObject*) {
  // The updater decides itself what to do; the terminal goes on running.
  if (!StartProgram(".\\QXUpd.exe", {"-runbykorlan"}))
    MessageBoxA(Handle(), "无法启动更新程序，升级失败。  ", "提示", MB_ICONERROR | MB_TOPMOST);
}
