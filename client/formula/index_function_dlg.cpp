/*
 * Builds a dialog that lists formula functions and language keywords by category and shows the
 * help of the chosen row. Choosing a category refills the function list from two sources, the
 * function lookup and the keyword records below. Choosing a row takes the name back out of the
 * row's text, looks it up and leaves the record in SelectedFunction. lastCategory_ and lastRow_
 * remember what is on show, so a repeated click does nothing, and a refill has to reset the row
 * before it selects one.
 */
#include "client/formula/index_function_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

#include "client/controls/control_pack.h"

// The position is the category number used in the records: 4 is "绘图", 9 is "运算符". Entry 0 stands
// for all categories, so reordering these names would misfile the functions.
const char* const kIndexFunctionDlgCategories[11] = {"全部", "行情", "算术", "数学", "绘图", "时间",
                                                     "逻辑", "统计", "引用", "运算符", "其它"};

// args fills two neighbouring fields alike; the 0 and the null pointer are the same for every
// keyword.
#define KW(name, category, args, text) {name, 0, args, args, nullptr, category, text}

// The help text up to its first line feed is what the list row shows. Names must be free of blanks
// and at most 15 bytes, because the dialog recovers them from the row text. The number of entries
// must equal kIndexKeywordCount: one too few leaves a record with a null name, from which no row
// can be built.
const IndexFunctionInfo IndexKeywordHelp[kIndexKeywordCount] = {
    KW("DRAWTEXT", 4, 3, "输出文字。\n用法：DRAWTEXT(CON,P,T)\n参数：CON、P可为变量或常数，T为字符串。\n说明：当CON不为0时，在P处输出文字T。例如，DRAWTEXT(CLOSE/REF(CLOSE,1)>=1.1,LOW,'涨停')。"),
    KW("DRAWICON", 4, 3, "输出图标。\n用法：DRAWICON(CON,P,T)\n参数：CON、P可为变量或常数，T为图标编号。\n说明：当CON不为0时，在P处画出图标T。"),
    KW("DRAWBMP", 4, 3, "输出图片。\n用法：DRAWBMP(CON,P,T)\n参数：CON、P可为变量或常数，T为引号中的图片文件名。\n说明：当CON不为0时，在P处画出图片T。"),
    KW("DRAWBKBMP", 4, 2, "设置背景图片。\n用法：DRAWBKBMP(CON,T)\n参数：CON可为变量或常数，T为引号中的图片文件名。\n说明：当CON不为0时，以图片T作为指标区的背景。"),
    KW("DRAWGBK", 4, 4, "设置渐变背景色。\n用法：DRAWGBK(CON,C1,C2,D)\n参数：CON为条件，C1、C2为颜色，D为方向（0上下，1左右）。\n说明：当CON不为0时，以C1到C2的渐变色填充指标区的背景。"),
    KW("DRAWNUMBER", 4, 4, "输出数值。\n用法：DRAWNUMBER(CON,P,VALUE,D)\n参数：CON、P、VALUE可为变量或常数，D为小数位数。\n说明：当CON不为0时，在P处输出数值VALUE。"),
    KW("FILLRGN", 4, 3, "区间填充。\n用法：FILLRGN(CON,P1,P2)\n参数：CON为条件，P1、P2可为变量或常数。\n说明：当CON不为0时，填充P1与P2之间的区域。"),
    KW("PARTLINE", 4, 2, "分段画线。\n用法：PARTLINE(CON,P)\n参数：CON为条件，P可为变量或常数。\n说明：当CON不为0时，把P的相邻两点连成线段。"),
    KW("POLYLINE", 4, 2, "绘制折线。\n用法：POLYLINE(CON,P)\n参数：CON为条件，P可为变量或常数。\n说明：把CON不为0的各点处的P依次连成折线。"),
    KW("STICKLINE", 4, 5, "绘制柱线。\n用法：STICKLINE(CON,P1,P2,W,E)\n参数：CON为条件，P1、P2为柱线两端，W为宽度，E为0时实心、不为0时空心。\n说明：当CON不为0时，在P1与P2之间画柱线。"),
    KW("DRAWLINE", 4, 5, "绘制直线。\n用法：DRAWLINE(CON1,P1,CON2,P2,EXP)\n参数：CON1、CON2为条件，P1、P2为位置，EXP不为0时延长。\n说明：从CON1成立处的P1画直线到其后CON2成立处的P2。"),
    KW("DRAWKLINE", 4, 4, "绘制K线。\n用法：DRAWKLINE(H1,O1,L1,C1)\n参数：H1、O1、L1、C1为最高、开盘、最低、收盘价。"),
    KW("DRAWBARLINE", 4, 4, "绘制BAR线。\n用法：DRAWBARLINE(H1,O1,L1,C1)\n参数：H1、O1、L1、C1为最高、开盘、最低、收盘价。"),
    KW("DRAWSL", 4, 5, "绘制斜线。\n用法：DRAWSL(CON,P,S,LEN,D)\n参数：CON为条件，P为起点，S为斜率，LEN为长度，D为方向。\n说明：当CON不为0时，从P处画一条斜率为S的线段。"),
    KW("VERTLINE", 4, 1, "绘制垂直线。\n用法：VERTLINE(CON)\n参数：CON为条件。\n说明：当CON不为0时，在该周期画一条垂直线。"),
    KW("ALIGN", 4, 0, "水平对齐方式。\n用法：ALIGNX\n说明：X为0左对齐，1居中，2右对齐；用于文字输出。"),
    KW("VALIGN", 4, 0, "垂直对齐方式。\n用法：VALIGNX\n说明：X为0上对齐，1居中，2下对齐；用于文字输出。"),
    KW("FONTSIZE", 4, 0, "字体大小。\n用法：FONTSIZEX\n说明：X为字号；用于文字输出。"),
    KW("LINETHICK", 4, 0, "输出线宽。\n用法：LINETHICKX\n说明：X为线的粗细，1到7。"),
    KW("CIRCLEDOT", 4, 0, "小圆圈线。\n用法：CIRCLEDOT\n说明：以小圆圈画出指标线。"),
    KW("COLORSTICK", 4, 0, "阴阳颜色柱线。\n用法：COLORSTICK\n说明：大于0的值画红色柱线，小于0的值画绿色柱线。"),
    KW("CROSSDOT", 4, 0, "斜叉线。\n用法：CROSSDOT\n说明：以斜叉画出指标线。"),
    KW("POINTDOT", 4, 0, "点线。\n用法：POINTDOT\n说明：以点画出指标线。"),
    KW("STICK", 4, 0, "柱线。\n用法：STICK\n说明：从0画柱线到指标值。"),
    KW("VOLSTICK", 4, 0, "成交量柱线。\n用法：VOLSTICK\n说明：以成交量柱线的样式画出指标线。"),
    KW("REFLINE", 4, 0, "设定指标参考线。\n用法：REFLINE:A,B,C...\n说明：在数值A、B、C等处画出参考线。"),
    KW("PRECIS", 4, 0, "指定数值的输出精度（小数位数）。\n用法：PRECISX\n说明：X为小数位数。"),
    KW("COLOR", 4, 0, "指定指标线的颜色。\n用法：COLORBBGGRR 或 COLORSYSCOLORX\n说明：BB、GG、RR为蓝、绿、红分量的两位十六进制数。"),
    KW("()", 9, 0, "括号。"),
    KW("+", 9, 0, "加（正）。"),
    KW("-", 9, 0, "减（负）。"),
    KW("*", 9, 0, "乘。"),
    KW("/", 9, 0, "除。"),
    KW("<", 9, 0, "小于。"),
    KW(">", 9, 0, "大于。"),
    KW("<=", 9, 0, "小于等于。"),
    KW(">=", 9, 0, "大于等于。"),
    KW("=", 9, 0, "相等。"),
    KW("<>", 9, 0, "不等。"),
    KW("AND", 9, 0, "逻辑与。"),
    KW("OR", 9, 0, "逻辑或。"),
    KW("{}", 9, 0, "添加注释。"),
    KW("\"\"", 9, 0, "跨品种引用数据。"),
};

#undef KW

namespace {

using xpc::Place;

// The list row of a record: the name padded to 16, then the summary line.
std::string ItemText(const IndexFunctionInfo& f) {
  std::string text = f.name;
  // "STICK" gets 11 blanks; the maximum keeps a name longer than 16 from being cut.
  text.resize(std::max<size_t>(text.size(), 16), ' ');
  // Operators such as "+" have a help text without a line feed, which is then taken whole.
  const char* end = std::strchr(f.help, '\n');
  text.append(f.help, end ? static_cast<size_t>(end - f.help) : std::strlen(f.help));
  // Cut to 63 bytes on a character boundary, so no half character shows at the end.
  size_t keep = 0;
  while (keep < text.size()) {
    // A byte above 0x80 starts a two-byte character. After a 16-byte name, 23 such characters
    // reach 62 bytes; a 24th would need 64, so the row ends at 62.
    size_t width = static_cast<unsigned char>(text[keep]) > 0x80 ? 2 : 1;
    if (keep + width > 63) break;
    keep += width;
  }
  // A lone lead byte at the very end counts as two and would put keep one past the text; the
  // minimum prevents resize from adding a byte.
  text.resize(std::min(keep, text.size()));
  return text;
}

// The help box is a multi-line edit: line feeds become CR LF.
std::string BoxText(const char* help) {
  std::string out;
  for (const char* p = help; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

}  // namespace

TIndexFunctionDlg::TIndexFunctionDlg(TComponent* owner) : TForm(owner) {
  SelectedFunction = IndexFunctionInfo{};
  SetCaption("指标函数");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(560);
  SetClientHeight(360);

  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetBounds(10, 8, 80, 14);
  Label1->SetCaption("函数类型:");
  Label2 = new TLabel(this);
  Label2->SetParent(this);
  Label2->SetBounds(108, 8, 80, 14);
  Label2->SetCaption("函数列表:");
  ListBox1 = Place<TXPListBox>(this, 10, 26, 90, 210);
  for (const char* c : kIndexFunctionDlgCategories) ListBox1->Items()->Add(c);
  ListBox2 = Place<TXPListBox>(this, 108, 26, 442, 210);
  // Sorting means a row number says nothing about a record's place in the tables, which is why the
  // selection is resolved by name.
  ListBox2->SetSorted(true);
  Memo1 = Place<TXPMemo>(this, 10, 244, 540, 78);
  Memo1->SetReadOnly(true);
  Memo1->SetScrollBars(ssVertical);
  // Read only: Enter has nothing to break, so Esc and Enter go to the dialog's buttons.
  Memo1->WantReturns = false;
  Button1 = Place<TXPButton>(this, 394, 328, 75, 25);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button2 = Place<TXPButton>(this, 475, 328, 75, 25);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);

  ListBox1->OnClick = [this](TObject* s) { ListBox1Click(s); };
  ListBox2->OnClick = [this](TObject* s) { ListBox2Click(s); };
  ListBox1->SetItemIndex(0);
  // Needs lastCategory_ to start at something other than 0, or the first fill would return at
  // once. Should setting the row above also raise the click, this second call does nothing.
  FillFunctionList(0);
}

void TIndexFunctionDlg::ListBox1Click(TObject*) {
  int row = ListBox1->ItemIndex();
  // The 11 rows are the category numbers themselves; a negative row means none is chosen.
  if (row >= 0 && row <= 10) FillFunctionList(row);
}

void TIndexFunctionDlg::ListBox2Click(TObject*) { ShowSelectedHelp(); }

void TIndexFunctionDlg::FillFunctionList(int category) {
  // Clicking the same category again keeps the chosen row and its help.
  if (category == lastCategory_) return;
  lastCategory_ = category;
  ListBox2->Items()->Clear();
  // The new list selects row 0 below. If row 0 was also the last one shown, ShowSelectedHelp would
  // take it for unchanged and leave the help box empty.
  lastRow_ = -1;
  // Cleared before filling, so a category without entries does not keep a selection from the
  // previous one.
  SelectedFunction = IndexFunctionInfo{};
  Memo1->SetText("");
  auto add = [&](const IndexFunctionInfo& f) {
    if (category != 0 && category != f.category) return;
    ListBox2->Items()->Add(ItemText(f).c_str());
  };
  IndexFunctionInfo f;
  for (int i = 0; i < GetIndexFunctionCount(); ++i) {
    if (GetIndexFunctionByIndex(static_cast<unsigned>(i), &f)) add(f);
  }
  // Keywords pass the same category filter as the functions.
  for (const IndexFunctionInfo& k : IndexKeywordHelp) add(k);
  if (ListBox2->Items()->Count() > 0) {
    ListBox2->SetItemIndex(0);
    ShowSelectedHelp();
  }
}

void TIndexFunctionDlg::ShowSelectedHelp() {
  int row = ListBox2->ItemIndex();
  if (row == lastRow_) return;
  lastRow_ = row;
  // Cleared before the lookup, so no chosen row, or a name found nowhere, leaves neither an old
  // record nor old help behind.
  SelectedFunction = IndexFunctionInfo{};
  Memo1->SetText("");
  if (row < 0) return;
  std::string name = ListBox2->Items()->Strings(row).c_str();
  if (name.size() > 15) name.resize(15);
  // The padding after the name marks its end: the row for DRAWTEXT is cut to 15 bytes, then at the
  // first blank, leaving "DRAWTEXT".
  if (size_t blank = name.find(' '); blank != std::string::npos) name.resize(blank);
  // Functions are tried first, so a function that shared its name with a keyword would be the one
  // shown.
  if (!FindIndexFunction(name.c_str(), &SelectedFunction)) {
    bool found = false;
    for (const IndexFunctionInfo& k : IndexKeywordHelp) {
      if (strcasecmp(k.name, name.c_str()) == 0) {
        SelectedFunction = k;
        found = true;
        break;
      }
    }
    if (!found) return;
  }
  Memo1->SetText(BoxText(SelectedFunction.help).c_str());
}
