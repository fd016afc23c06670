// The gallery's list view form: an order list in report style with custom-drawn rows, its
// header painted flat by a subclass, and a function tree with images.
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

namespace {

// Builds a form with a function tree on the left and a report list of 200 generated orders on the
// right. The list's custom draw handlers choose brush and font colours before the control paints a
// row or cell. The header is a window of its own inside the list, so the constructor subclasses
// it: the old procedure goes into the header's user data, then FlatHeader takes over, paints the
// header itself and hands on the messages it doesn't treat.
LRESULT CALLBACK FlatHeader(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWLP_USERDATA));
  // The paint below fills the whole client area, so a separate erase would only add flicker.
  if (m == WM_ERASEBKGND) return 0;
  if (m != WM_PAINT) return old ? CallWindowProcA(old, h, m, wp, lp) : 0;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &client, white);
  DeleteObject(white);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(127, 157, 185));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)));
  MoveToEx(dc, 0, client.bottom - 1, nullptr);
  LineTo(dc, client.right, client.bottom - 1);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < Header_GetItemCount(h); ++i) {
    // Zeroed, so an item that yields no text is drawn as an empty string.
    char text[260] = {0};
    HDITEMA item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    Header_GetItem(h, i, &item);
    RECT r;
    Header_GetItemRect(h, i, &r);
    RECT t{r.left + 6, r.top, r.right - 6, r.bottom};
    DrawTextA(dc, text, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    MoveToEx(dc, r.right, r.top - 1, nullptr);
    LineTo(dc, r.right, r.bottom);
  }
  // The old objects go back first, because a pen still selected into a device context can't be
  // deleted. The font belongs to the header and isn't deleted here.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  EndPaint(h, &ps);
  return 0;
}

class TListViewGalleryForm : public TForm {
 public:
  explicit TListViewGalleryForm(TComponent* owner) : TForm(owner) {
    SetCaption("列表视图");
    SetBounds(100, 100, 640, 360);
    SetColor(clBtnFace);
    auto* tree = new TTreeView(this);
    tree->SetParent(this);
    tree->SetBounds(8, 8, 140, 340);
    auto* images = new TImageList(this);
    // Draws a 10 by 10 square on a 16 by 16 white ground, which AddMasked turns transparent. The
    // order of the colours gives the image indices: 0 red, 1 green, 2 blue.
    for (TColor c : {clRed, clGreen, clBlue}) {
      TBitmap bmp;
      bmp.SetSize(16, 16);
      bmp.Canvas()->Brush()->SetColor(clWhite);
      bmp.Canvas()->FillRect(TRect(0, 0, 16, 16));
      bmp.Canvas()->Brush()->SetColor(c);
      bmp.Canvas()->FillRect(TRect(3, 3, 13, 13));
      images->AddMasked(&bmp, clWhite);
    }
    tree->SetImages(images);
    const char* pages[] = {"交易", "当日委托", "当日成交", "持仓", "条件单", "查询"};
    TTreeNode* root = tree->Items()->Add(nullptr, "交易");
    root->SetImageIndex(0);
    root->SetSelectedIndex(1);
    // Starts at 1 because pages[0] is the caption the root already has.
    for (int i = 1; i < 6; ++i) {
      TTreeNode* n = tree->Items()->AddChild(root, pages[i]);
      n->SetImageIndex(2);
      n->SetSelectedIndex(1);
    }
    TTreeNode* help = tree->Items()->Add(root, "帮助及说明");
    help->SetImageIndex(0);
    root->Expand(false);
    // Children count from zero and begin with pages[1], so child 2 is pages[3].
    tree->SetSelected(root->Item(2));

    list_ = new TListView(this);
    list_->SetParent(this);
    list_->SetBounds(156, 8, 476, 340);
    list_->SetViewStyle(vsReport);
    list_->SetMultiSelect(true);
    list_->SetRowSelect(true);
    list_->SetReadOnly(true);
    list_->SetGridLines(true);
    const struct {
      const char* caption;
      int width;
      TAlignment align;
    } columns[] = {{"委托时间", 70, taLeftJustify}, {"商品", 70, taLeftJustify}, {"买卖", 40, taCenter},
                   {"委托价格", 70, taRightJustify}, {"委手", 42, taRightJustify}, {"状态", 120, taLeftJustify}};
    for (const auto& c : columns) {
      TListColumn* col = list_->Columns()->Add();
      col->SetCaption(c.caption);
      col->SetWidth(c.width);
      col->SetAlignment(c.align);
    }
    // Holds back repainting until EndUpdate, so the list isn't redrawn for 200 single additions.
    list_->Items()->BeginUpdate();
    for (int i = 0; i < 200; ++i) {
      TListItem* it = list_->Items()->Add();
      // Orders are one second apart: row 75 reads 09:01:15 and the last row, 199, reads 09:03:19.
      it->SetCaption(AnsiString().sprintf("09:%02d:%02d", i / 60 % 60, i % 60));
      it->SubItems()->Add(i % 3 ? "IF2401" : "rb2405");
      // A full-width space after or before the word sets buy to the left and sell to the right.
      // The colour handler below relies on buy standing at the very start.
      it->SubItems()->Add(i % 2 ? "买　" : "　卖");
      it->SubItems()->Add(AnsiString().sprintf("%.1f", 3500.0 + i * 0.2));
      it->SubItems()->Add(AnsiString(1 + i % 5));
      it->SubItems()->Add(i % 4 ? "全部成交" : "已撤单");
      // The row number is kept in the pointer value itself, so there is nothing to allocate or
      // free.
      it->Data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
    }
    list_->Items()->EndUpdate();
    list_->Items()->Item(1)->SetSelected(true);
    list_->OnCustomDrawItem = [](TCustomListView* s, TListItem* item, TCustomDrawState, bool&) {
      s->Canvas()->Brush()->SetColor(item->Index() % 2 ? TColor(0xF5F5F5) : clWhite);
    };
    // Here sub counts the caption as column 0, so column 2 is string 1 of SubItems, the buy or
    // sell text.
    list_->OnCustomDrawSubItem = [](TCustomListView* s, TListItem* item, int sub, TCustomDrawState, bool&) {
      if (sub == 2) {
        s->Canvas()->Font()->SetColor(item->SubItems()->Strings(1).Pos("买") == 1 ? clRed : TColor(0x007F00));
      } else {
        // Set back to black, as the colour chosen for column 2 could otherwise carry over to the
        // cells drawn after it.
        s->Canvas()->Font()->SetColor(clBlack);
      }
    };
    HWND header = ListView_GetHeader(list_->Handle());
    // Stored before the new procedure is installed, so the first message FlatHeader receives
    // already finds it. The header's user data is taken by this and can't serve another purpose.
    SetWindowLongPtrA(header, GWLP_USERDATA, GetWindowLongPtrA(header, GWLP_WNDPROC));
    SetWindowLongPtrA(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FlatHeader));
  }

 private:
  TListView* list_ = nullptr;
};

}  // namespace

TForm* CreateListViewGallery() {
  TListViewGalleryForm* form = nullptr;
  Application->CreateForm(form);
  return form;
}
