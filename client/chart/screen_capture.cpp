#include "client/chart/screen_capture.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "client/controls/control_pack.h"
#include "client/foundation/modal_flags.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "platform/win32/picture_encode.h"

using xpc::MakeLabel;
using xpc::Place;

namespace {

void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

bool EndsWithNoCase(const std::string& name, const char* ext) {
  const size_t n = std::strlen(ext);
  return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, ext) == 0;
}

struct PictureFormat {
  const char* description;
  const char* pattern;
  const char* extension;
  const char* writer;  // null: written as BMP here
};

// The formats a writer exists for; PNG first as the one to choose.
std::vector<PictureFormat> Formats() {
  std::vector<PictureFormat> formats;
  if (kwin::CanEncodePicture("png")) formats.push_back({"PNG(*.PNG) 推荐选用的格式", "*.png", ".png", "png"});
  if (kwin::CanEncodePicture("jpg")) formats.push_back({"JPG(*.JPG)", "*.jpg", ".jpg", "jpg"});
  formats.push_back({"位图(*.BMP)", "*.bmp", ".bmp", nullptr});
  if (kwin::CanEncodePicture("gif")) formats.push_back({"GIF(*.GIF)", "*.gif", ".gif", "gif"});
  return formats;
}

constexpr char kNoMemory[] = "内存不足，无法保存图片。  ";

void Report(HWND owner, const char* text, const char* title) {
  MessageBoxA(owner, text, title, MB_OK | MB_ICONERROR | MB_TOPMOST);
}

}  // namespace

CapturePicture CapturePicture::Cut(int left, int top, int cutWidth, int cutHeight) const {
  CapturePicture out;
  const int l = std::max(0, left), t = std::max(0, top);
  const int r = std::min(width, left + cutWidth), b = std::min(height, top + cutHeight);
  if (r <= l || b <= t) return out;
  out.width = r - l;
  out.height = b - t;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(&out.pixels[static_cast<size_t>(y) * out.width * 4],
                &pixels[(static_cast<size_t>(t + y) * width + l) * 4], static_cast<size_t>(out.width) * 4);
  return out;
}

std::string BmpFileBytes(const CapturePicture& p) {
  const uint32_t row = (static_cast<uint32_t>(p.width) * 24 + 31) / 32 * 4;
  const uint32_t image = row * static_cast<uint32_t>(p.height);
  std::string s(54 + image, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 2, 54 + image);
  Put32(s, 10, 54);
  Put32(s, 14, 40);
  Put32(s, 18, static_cast<uint32_t>(p.width));
  Put32(s, 22, static_cast<uint32_t>(p.height));
  Put16(s, 26, 1);
  Put16(s, 28, 24);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* from = &p.pixels[static_cast<size_t>(p.height - 1 - y) * p.width * 4];
    char* to = &s[54 + static_cast<size_t>(y) * row];
    for (int x = 0; x < p.width; ++x) {
      to[x * 3] = static_cast<char>(from[x * 4]);
      to[x * 3 + 1] = static_cast<char>(from[x * 4 + 1]);
      to[x * 3 + 2] = static_cast<char>(from[x * 4 + 2]);
    }
  }
  return s;
}

CaptureSaveResult SaveCapturePicture(HWND owner, const CapturePicture& picture) {
  const std::vector<PictureFormat> formats = Formats();
  std::string filter;
  for (const PictureFormat& f : formats) {
    filter.append(f.description).push_back('\0');
    filter.append(f.pattern).push_back('\0');
  }
  filter.push_back('\0');
  char name[MAX_PATH] = {};
  for (;;) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrInitialDir = ".\\";
    ofn.lpstrTitle = "保存图片";
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
    if (!GetSaveFileNameA(&ofn)) return CaptureSaveResult::kCancelled;
    const size_t chosen = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= formats.size() ? ofn.nFilterIndex - 1 : 0;
    const PictureFormat& format = formats[chosen];
    std::string target = name;
    if (!EndsWithNoCase(target, format.extension)) target += format.extension;
    if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      char question[MAX_PATH + 64];
      std::snprintf(question, sizeof question, "文件 %s 已存在，覆盖吗？  ", target.c_str());
      if (MessageBoxA(owner, question, "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES) continue;
    }
    std::string bytes;
    try {
      if (format.writer) {
        if (!kwin::EncodePicture(format.writer, picture.pixels.data(), picture.width, picture.height,
                                 picture.width * 4, &bytes)) {
          Report(owner, "保存图片失败。  ", "提示");
          return CaptureSaveResult::kFailed;
        }
      } else {
        bytes = BmpFileBytes(picture);
      }
    } catch (const std::bad_alloc&) {
      Report(owner, kNoMemory, "错误");
      return CaptureSaveResult::kFailed;
    }
    // The old file stays until the new one is whole beside it.
    std::string posix;
    if (!kwin::MapPath(target.c_str(), posix, true) || !kwin::ReplaceFileWhole(posix, bytes)) {
      Report(owner, "无法写入文件，保存图片失败。  ", "提示");
      return CaptureSaveResult::kFailed;
    }
    return CaptureSaveResult::kSaved;
  }
}

// ---- The form ----

TCaptureDlg::TCaptureDlg(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  SetBorderIcons(TBorderIcons());
  SetCursor(crCross);
  SetKeyPreview(true);
  TakeShot();
  SetBounds(0, 0, std::max(Shot.width, 1), std::max(Shot.height, 1));
  statPanel = Place<TPanel>(this, 0, 0, 400, 84);
  statPanel->SetColor(clHighlight);
  statPanel->Font()->SetName("宋体");
  statPanel->Font()->SetHeight(-12);
  statPanel->Font()->SetColor(clWhite);
  auto* l1 = MakeLabel(statPanel, 8, 6, "按下鼠标左键并移动，可选择截图范围。");
  auto* l4 = MakeLabel(statPanel, 8, 24, "截图框出现后，拖动边框可调整其大小。双击鼠标左键保存图片，");
  auto* l4b = MakeLabel(statPanel, 8, 40, "按下 “ESC”键或鼠标右键放弃。");
  MakeLabel(statPanel, 8, 62, "当前鼠标位置：X=");
  pX = MakeLabel(statPanel, 112, 62, "0");
  MakeLabel(statPanel, 160, 62, "Y=");
  pY = MakeLabel(statPanel, 176, 62, "0");
  (void)l1;
  (void)l4;
  (void)l4b;
  btnOK = Place<TButton>(this, -100, -100, 10, 10);
  btnOK->SetCaption("OK");
  btnOK->SetVisible(false);
  btnOK->OnClick = [this](TObject*) { SetModalResult(mrOk); };
  btnCancel = Place<TButton>(this, -100, -100, 10, 10);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetVisible(false);
  btnCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };

  OnPaint = [this](TObject*) { FormPaint(); };
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) SetModalResult(mrCancel);
  };
  OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) { FormMouseDown(b, x, y); };
  OnMouseMove = [this](TObject*, TShiftState s, int x, int y) { FormMouseMove(s.Contains(ssLeft), x, y); };
  OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
    if (b == mbLeft) FormMouseUp(x, y);
  };
  OnDblClick = [this](TObject*) { FormDblClick(); };
}

TCaptureDlg::~TCaptureDlg() {
  if (shotOld_) SelectObject(shotDC_, shotOld_);
  if (shotBitmap_) DeleteObject(shotBitmap_);
  if (shotDC_) DeleteDC(shotDC_);
}

void TCaptureDlg::TakeShot() {
  const int w = Screen ? Screen->Width() : 0, h = Screen ? Screen->Height() : 0;
  if (w <= 0 || h <= 0) return;
  HDC screen = GetDC(nullptr);
  shotDC_ = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  shotBitmap_ = shotDC_ ? CreateDIBSection(shotDC_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (shotBitmap_ && bits) {
    shotOld_ = SelectObject(shotDC_, shotBitmap_);
    BitBlt(shotDC_, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    Shot.width = w;
    Shot.height = h;
    Shot.pixels.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + static_cast<size_t>(w) * h * 4);
  }
  ReleaseDC(nullptr, screen);
}

void TCaptureDlg::FormPaint() {
  HDC dc = Canvas()->Handle();
  if (shotOld_) BitBlt(dc, 0, 0, Shot.width, Shot.height, shotDC_, 0, 0, SRCCOPY);
  if (!HasRect && !dragging_) return;
  HPEN pen = CreatePen(HasRect ? PS_DASH : PS_SOLID, HasRect ? 2 : 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  if (HasRect) Rectangle(dc, X0, Y0, X1 + 1, Y1 + 1);
  else Rectangle(dc, std::min(X0, BandX), std::min(Y0, BandY), std::max(X0, BandX) + 1, std::max(Y0, BandY) + 1);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void TCaptureDlg::OrderCorners() {
  if (X0 > X1) std::swap(X0, X1);
  if (Y0 > Y1) std::swap(Y0, Y1);
}

void TCaptureDlg::FormMouseDown(TMouseButton button, int x, int y) {
  if (button == mbRight) {
    SetModalResult(mrCancel);
    return;
  }
  if (button != mbLeft) return;
  dragging_ = true;
  if (!HasRect) {
    X0 = BandX = x;
    Y0 = BandY = y;
  }
}

void TCaptureDlg::FormMouseMove(bool leftHeld, int x, int y) {
  const int w = Width(), h = Height();
  if (x < w / 2 && y < h / 2 && Corner == 0) {
    statPanel->SetBounds(w - statPanel->Width(), h - statPanel->Height(), statPanel->Width(), statPanel->Height());
    Corner = 1;
  } else if (x > w / 2 && y > h / 2 && Corner == 1) {
    statPanel->SetBounds(0, 0, statPanel->Width(), statPanel->Height());
    Corner = 0;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", x);
  pX->SetCaption(text);
  std::snprintf(text, sizeof text, "%d", y);
  pY->SetCaption(text);
  if (HasRect && !leftHeld) {
    if ((x > X0 && x < X1) && y >= Y0 - 4 && y <= Y0 + 4) { Edge = 0; SetCursor(crSizeNS); }
    else if ((x > X0 && x < X1) && y >= Y1 - 4 && y <= Y1 + 4) { Edge = 1; SetCursor(crSizeNS); }
    else if (x >= X0 - 4 && x <= X0 + 4 && y > Y0 && y < Y1) { Edge = 2; SetCursor(crSizeWE); }
    else if (x >= X1 - 4 && x <= X1 + 4 && y > Y0 && y < Y1) { Edge = 3; SetCursor(crSizeWE); }
    else SetCursor(x > X0 && x < X1 && y > Y0 && y < Y1 ? crSizeAll : crCross);
  }
  if (!leftHeld || !dragging_) return;
  if (!HasRect) {
    BandX = x;
    BandY = y;
  } else {
    OrderCorners();
    if (Edge == 0) Y0 = y;
    else if (Edge == 1) Y1 = y;
    else if (Edge == 2) X0 = x;
    else X1 = x;
  }
  Invalidate();
}

void TCaptureDlg::FormMouseUp(int x, int y) {
  SetCursor(crCross);
  if (!dragging_) return;
  dragging_ = false;
  if (HasRect) {
    OrderCorners();
  } else if (x != X0 || y != Y0) {
    X1 = x;
    Y1 = y;
    OrderCorners();
    HasRect = true;
  }
  Invalidate();
}

void TCaptureDlg::FormDblClick() {
  if (!HasRect) return;
  // The inside of the frame.
  CapturePicture part;
  try {
    part = Shot.Cut(X0 + 1, Y0 + 1, X1 - X0 - 1, Y1 - Y0 - 1);
  } catch (const std::bad_alloc&) {
    Report(HandleAllocated() ? Handle() : nullptr, kNoMemory, "错误");
    return;
  }
  if (part.width <= 0 || part.height <= 0) return;
  const CaptureSaveResult result = SaveCapturePicture(HandleAllocated() ? Handle() : nullptr, part);
  if (result == CaptureSaveResult::kCancelled) return;
  HasRect = false;
  SetModalResult(mrOk);
}

void RunCaptureDialog() {
  TCaptureDlg dialog(nullptr);
  dialog.ShowModal();
}
