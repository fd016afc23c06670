// TRichEdit drawn by the layer: text in paragraphs (CR LF between them) with per-byte character
// formats (colour, style, size, face), word wrap, one alignment for the control, a vertical
// scroll bar, selection by mouse and code, and address detection whose links report clicks to
// the parent as WM_NOTIFY EN_LINK, as the system's rich edit does. Positions and lengths count
// bytes, as the layer's edits do (a Chinese character is two). The text is shown and selected,
// not typed into: the system's rich edits are all read-only displays.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>
#include <cstdlib>
#include <algorithm>

#include "platform/vcl/controls.h"
#include "platform/win32/commctrl.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/window_scroll.h"

#ifndef EM_EXGETSEL
#define EM_EXGETSEL 0x0434
#define EM_EXSETSEL 0x0437
#define EM_GETEVENTMASK 0x043B
#define EM_SETEVENTMASK 0x0445
#define EM_GETTEXTRANGE 0x044B
#define EM_AUTOURLDETECT 0x045B
#define EN_LINK 0x070B
#define ENM_LINK 0x04000000u
#endif


typedef struct _charrange {
  LONG cpMin;
  LONG cpMax;  // -1: to the end
} CHARRANGE;

typedef struct _textrange {
  CHARRANGE chrg;
  LPSTR lpstrText;  // receives the bytes and a terminating zero
} TEXTRANGEA;

// EN_LINK: the mouse message over a link and the link's range.
typedef struct _enlink {
  NMHDR nmhdr;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
} ENLINK;

class TRichEdit;

// A character format: the selection's (SelAttributes) or the one new text gets
// (DefAttributes).
class TTextAttributes : public TPersistent {
 public:
  TTextAttributes(TRichEdit* owner, bool selection) : owner_(owner), selection_(selection) {}
  TColor Color() const;
  void SetColor(TColor c);
  TFontStyles Style() const;
  void SetStyle(TFontStyles s);
  int Size() const;
  void SetSize(int points);
  AnsiString Name() const;
  void SetName(const AnsiString& name);
  void Assign(TPersistent* Source) override;

 private:
  TRichEdit* owner_;
  bool selection_;
};

class TParaAttributes : public TPersistent {
 public:
  explicit TParaAttributes(TRichEdit* owner) : owner_(owner) {}
  TAlignment Alignment() const;
  void SetAlignment(TAlignment a);
  // In points, from the right edge; every paragraph wraps short of it.
  int RightIndent() const;
  void SetRightIndent(int points);

 private:
  TRichEdit* owner_;
};

class TRichEdit : public TCustomControl {
 public:
  explicit TRichEdit(TComponent* AOwner);
  ~TRichEdit() override;

  TStrings* Lines() { return lines_.get(); }
  AnsiString GetText() override { return AnsiString(text_.data(), static_cast<int>(text_.size())); }
  // New text takes the default format.
  void SetText(const AnsiString& text) override;
  void Clear() { SetText(""); }

  int SelStart() const { return std::min(caret_, anchor_); }
  void SetSelStart(int start);
  int SelLength() const { return std::abs(caret_ - anchor_); }
  void SetSelLength(int length);
  AnsiString SelText() const;
  // Replaces the selection with text in the selection's format and puts the caret after it.
  void SetSelText(const AnsiString& text);
  void SelectAll();
  TTextAttributes* SelAttributes() { return selAttributes_.get(); }
  TTextAttributes* DefAttributes() { return defAttributes_.get(); }
  TParaAttributes* Paragraph() { return paragraph_.get(); }

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle s);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool on);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  // Address detection (EM_AUTOURLDETECT) and the notification mask (EM_SETEVENTMASK).
  bool AutoUrlDetect() const { return autoUrl_; }
  void SetAutoUrlDetect(bool on);
  DWORD EventMask() const { return eventMask_; }
  void SetEventMask(DWORD mask) { eventMask_ = mask; }

  // The byte position nearest to a client point.
  int PositionAt(int X, int Y);
  // The detected link ranges [min, max).
  std::vector<CHARRANGE> Links() const;
  int TopLine() const { return topLine_; }
  void SetTopLine(int line);
  int LineCount();

  TNotifyEvent OnChange;
  TNotifyEvent OnSelectionChange;

  void WndProc(TMessage& Message) override;

 protected:
  friend class TTextAttributes;
  friend class TParaAttributes;
  struct Format {
    TColor color = clWindowText;
    TFontStyles style;
    int size = 9;
    AnsiString name = "宋体";
    bool operator==(const Format& o) const {
      return color == o.color && style == o.style && size == o.size && name == o.name;
    }
  };
  struct Line {
    int start = 0, end = 0;  // bytes of the text, without the line break
    int y = 0, height = 0, width = 0;
  };

  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  void Paint() override;
  bool DoKeyDown(WORD& key, TShiftState shift) override;
  void BoundsChanged(bool sized) override;

  int FormatIndex(const Format& f);
  const Format& FormatAt(int pos) const;
  TFont* FontOf(int format);
  // Sets the fields of f chosen by the bits (1 colour, 2 style, 4 size, 8 name) on the
  // selection and the insertion format, or on the default format.
  void ApplyFormat(const Format& f, bool selection, int fields);
  void ReplaceRange(int pos, int len, const AnsiString& text, int format);
  int WidthOf(int pos, int len);  // of the character, from the last layout
  int LineX(const Line& l);
  int CharAt(int X, int Y);  // the character under the point, -1 for none
  void Changed();
  void Relayout();
  void DetectLinks();
  int LinkAt(int pos) const;  // index into links_, -1 for none
  bool NotifyLink(UINT msg, WPARAM wParam, LPARAM lParam, int pos);
  void Select(int anchor, int caret);
  void UpdateScrollBar();
  int VisibleLines();

  std::string text_;
  std::vector<uint16_t> formatOf_;  // a format index per byte
  std::vector<Format> formats_;
  std::map<int, std::unique_ptr<TFont>> fonts_;
  int defaultFormat_ = 0;
  int insertFormat_ = 0;  // what SetSelText writes with
  std::vector<Line> layout_;
  std::unordered_map<uint64_t, int> charWidths_;
  std::vector<CHARRANGE> links_;
  int caret_ = 0, anchor_ = 0;
  int topLine_ = 0;
  bool readOnly_ = false, wordWrap_ = true, hideSelection_ = true, autoUrl_ = false;
  bool dragging_ = false;
  TAlignment alignment_ = taLeftJustify;
  int rightIndent_ = 0;
  TScrollStyle scrollBars_ = ssNone;
  TBorderStyle borderStyle_ = bsSingle;
  DWORD eventMask_ = 0;
  kvcl::WindowScrollBars bars_;
  std::unique_ptr<TStrings> lines_;
  std::unique_ptr<TTextAttributes> selAttributes_, defAttributes_;
  std::unique_ptr<TParaAttributes> paragraph_;
};
