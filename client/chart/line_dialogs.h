// The two dialogs of the drawn lines: TTextLineDlg ("请输入文字") takes a new text line's text
// and font; TLinePropertyDlg ("自画线属性") edits a line's end points and colour.
#pragma once

#include "client/chart/drawn_line.h"
#include "platform/vcl/forms.h"

class TButton;
class TEdit;
class TLabel;
class TPanel;
class TXPButton;
class TDateTimePicker;
class TColorDialog;
class TFontDialog;

// The chart dialogs' common frame: a fixed dialog border with only the close box, centred on the
// screen, 宋体 12 pixels.
void StyleChartDialog(TForm* form);

class TTextLineDlg : public TForm {
 public:
  // Works on the line's text, font, colour and measured size.
  TTextLineDlg(TComponent* owner, TLine& line);

  // "字体(&F)": the font chooser with the line's colour; a confirmed choice becomes the line's
  // font, style and colour.
  void Button3Click(TObject* sender);
  // OK: the text taken and measured; an empty text cancels.
  void Button1Click(TObject* sender);

  TEdit* Edit1 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TFontDialog* FontDialog = nullptr;

 private:
  TLine& line_;
};

// Runs the text dialog modally under the main form's dialog flags; true on OK.
bool RunTextLineDialog(TLine& line);

// The width and height of text in the line's font (bit 0 bold, 1 italic, 2 underline,
// 3 strike-out); italic text is widened by half the font height.
SIZE MeasureLineText(const char* text, const char* fontName, int fontHeight, uint32_t fontStyle);

class TLinePropertyDlg : public TForm {
 public:
  // decimals: the chart instrument's shown decimals (4 when the chart has none).
  TLinePropertyDlg(TComponent* owner, int decimals, const TLine& line);

  void XPButton1Click(TObject* sender);
  // Takes both rows; false, with the dialog left open, when a price is not a number.
  bool XPButton2Click(TObject* sender);

  uint16_t type = 0;
  int pointCount = 1;
  LINEPOINT point[2] = {};
  COLORREF color = 0;

  TDateTimePicker *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
  TDateTimePicker *DateTimePicker3 = nullptr, *DateTimePicker4 = nullptr;
  TEdit *Edit1 = nullptr, *Edit2 = nullptr;
  TLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
  TPanel* Panel2 = nullptr;
  TXPButton *XPButton1 = nullptr, *XPButton2 = nullptr, *XPButton3 = nullptr;

 private:
  void ShowPoint(const LINEPOINT& p, TDateTimePicker* date, TDateTimePicker* time, TEdit* price, int decimals);
  bool TakePoint(LINEPOINT& p, TDateTimePicker* date, TDateTimePicker* time, TEdit* price);
};
