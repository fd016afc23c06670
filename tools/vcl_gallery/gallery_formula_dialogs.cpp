// The gallery's pages of the formula language's dialogs: --form formula-editor (an indicator with
// two parameters after a failed test, the error selected), --form function-list (the drawing
// category with DRAWTEXT's help) and --form input-text (the export's password question).
#include <cstdio>
#include <string>

#include "client/formula/index_editor_dlg.h"
#include "client/formula/index_function_dlg.h"
#include "client/formula/index_store.h"
#include "client/formula/input_text_dlg.h"

TForm* CreateFormulaEditorGallery() {
  static CQxIndexManager store;
  auto* form = new TIndexEditorDlg(Application, &store);
  CQxIndex sample;
  std::snprintf(sample.name, sizeof sample.name, "%s", "MACD");
  std::snprintf(sample.description, sizeof sample.description, "%s", "平滑异同移动平均线");
  sample.SetFormulaText("DIFF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\nDEA:EMA(DIFF,M);\r\n"
                        "MACD:2*(DIFF-DEA),COLORSTICK,FOO;");
  CQxIndexParam p{};
  const struct {
    const char* name;
    double lo, hi, def;
  } params[] = {{"SHORT", 2, 200, 12}, {"LONG", 2, 200, 26}, {"M", 2, 200, 9}};
  for (const auto& q : params) {
    std::snprintf(p.name, sizeof p.name, "%s", q.name);
    p.minimum = q.lo;
    p.maximum = q.hi;
    p.defaultValue = p.value = q.def;
    p.step = 1;
    sample.AddParam(p);
  }
  form->LoadIndex(sample);
  form->Show();
  form->TestIndex();
  return form;
}

TForm* CreateFunctionListGallery() {
  auto* form = new TIndexFunctionDlg(Application);
  form->ListBox1->SetItemIndex(4);
  form->ListBox1Click(form->ListBox1);
  for (int i = 0; i < form->ListBox2->Items()->Count(); ++i) {
    if (std::string(form->ListBox2->Items()->Strings(i).c_str()).rfind("DRAWTEXT ", 0) == 0) {
      form->ListBox2->SetItemIndex(i);
      form->ListBox2Click(form->ListBox2);
    }
  }
  return form;
}

TForm* CreateInputTextGallery() {
  auto* form = new TInputTextDlg(Application);
  form->Setup("输入密码", "请输入指标 MACD 的密码:", "所有加密指标均使用此密码", TInputTextDlg::kPassword, 31);
  form->Edit1->SetText("secret");
  return form;
}
