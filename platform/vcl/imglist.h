// TImageList: images of one size, drawn by index, each with its mask.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

class TImageList;
using TCustomImageList = TImageList;

// A control's subscription to an image list's changes; it unregisters itself when deleted.
class TChangeLink : public TObject {
 public:
  ~TChangeLink() override;
  // The list it is registered with, or nullptr (also after the list was deleted).
  TImageList* Sender() const { return sender_; }
  TNotifyEvent OnChange;

 private:
  friend class TImageList;
  TImageList* sender_ = nullptr;
};

class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* AOwner);
  ~TImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // A new size empties the list, as in the VCL.
  void SetWidth(int width);
  void SetHeight(int height);
  int Count() const { return static_cast<int>(images_.size()); }
  // Without masks every pixel is drawn.
  bool Masked() const { return masked_; }
  void SetMasked(bool masked);

  // Adds the images of `image` cut in Width()-wide pieces from the left (at least one; the
  // top Height() rows; missing pixels transparent). In the mask, white pixels are transparent
  // (nullptr: none). Returns the index of the first image added, -1 for no image.
  int Add(TBitmap* image, TBitmap* mask);
  // As Add, with the pixels of maskColor transparent (clDefault: the image's bottom-left pixel).
  int AddMasked(TBitmap* image, TColor maskColor);
  // Replaces image index by the first piece of `image`; false for an index outside the list.
  bool Replace(int index, TBitmap* image, TBitmap* mask);
  bool ReplaceMasked(int index, TBitmap* image, TColor maskColor);
  void Delete(int index);
  void Clear();

  // Draws image index at (x, y); a disabled image is drawn as the VCL draws it: its shape in
  // the button highlight colour one pixel down and right, then in the button shadow colour.
  // Pixels of the shape are the image's drawn pixels that are not light (luma below 192).
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
  // Sets image to Width() x Height() and draws image index on it (transparent pixels keep the
  // bitmap's white); false for an index outside the list.
  bool GetBitmap(int index, TBitmap* image);

  void RegisterChanges(TChangeLink* link);
  void UnRegisterChanges(TChangeLink* link);
  TNotifyEvent OnChange;

  void Assign(TPersistent* Source) override;

 private:
  using Image = std::vector<uint32_t>;  // 0xAARRGGBB, alpha 0 or 255
  // The pieces of image, alpha from the mask test.
  std::vector<Image> Cut(TBitmap* image, TBitmap* mask, bool byColor, COLORREF key) const;
  void Change();

  int width_ = 16, height_ = 16;
  bool masked_ = true;
  std::vector<Image> images_;
  std::vector<TChangeLink*> links_;
};
