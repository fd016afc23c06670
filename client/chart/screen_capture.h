// TCaptureDlg: a rectangle cut out of a frozen picture of the screen and saved as a PNG, JPEG
// or BMP file. The picture is taken when the form is made; a first drag draws the rectangle,
// its edges can then be dragged, a double click saves, Esc or the right button cancels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"

class TPanel;
class TLabel;
class TButton;

// Pixels with rows top-down, 4 bytes each (B, G, R, unused).
struct CapturePicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  // The part from (left, top), width x height, clipped to the picture.
  CapturePicture Cut(int left, int top, int cutWidth, int cutHeight) const;
};

// The picture as a BMP file of 24 bits per pixel, rows bottom-up.
std::string BmpFileBytes(const CapturePicture& picture);

enum class CaptureSaveResult { kCancelled, kSaved, kFailed };

// The save dialog and the file: the name gets the chosen format's extension, an existing file
// is replaced only after a yes (no shows the dialog again), and it is replaced whole or not at
// all. Failures are reported to the user.
CaptureSaveResult SaveCapturePicture(HWND owner, const CapturePicture& picture);

class TCaptureDlg : public TForm {
 public:
  explicit TCaptureDlg(TComponent* owner);
  ~TCaptureDlg() override;

  void FormMouseDown(TMouseButton button, int x, int y);
  void FormMouseMove(bool leftHeld, int x, int y);
  void FormMouseUp(int x, int y);
  void FormDblClick();

  // The picture of the screen taken at creation (tests may give their own).
  CapturePicture Shot;
  bool HasRect = false;
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  int BandX = 0, BandY = 0;
  int Edge = 0;    // 0 top, 1 bottom, 2 left, 3 right
  int Corner = 0;  // the status panel's: 0 top-left, 1 bottom-right

  TPanel* statPanel = nullptr;
  TLabel *pX = nullptr, *pY = nullptr;
  TButton *btnOK = nullptr, *btnCancel = nullptr;

  void FormPaint();

 private:
  void TakeShot();
  void OrderCorners();
  bool dragging_ = false;
  HDC shotDC_ = nullptr;
  HBITMAP shotBitmap_ = nullptr;
  HGDIOBJ shotOld_ = nullptr;
};

// Runs the capture modally over the whole screen.
void RunCaptureDialog();
