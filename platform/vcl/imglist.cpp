/*
 * Keeps a list of equally sized pictures as arrays of 32-bit ARGB pixels, cut from bitmaps that
 * may hold several side by side, and draws them normally or greyed. Adding and replacing go
 * through Cut(), which turns a mask or a key colour into alpha; edits that take effect end in
 * Change(), which tells OnChange and then the registered links. A link and its list point at each
 * other, so whichever is destroyed first clears the other's pointer.
 */
#include "platform/vcl/imglist.h"

#include <algorithm>

TChangeLink::~TChangeLink() {
  if (sender_) sender_->UnRegisterChanges(this);
}

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

TImageList::~TImageList() {
  // The links live on without the list; a null sender_ keeps their destructors from calling into
  // it.
  for (TChangeLink* link : links_) link->sender_ = nullptr;
}

void TImageList::SetWidth(int width) {
  if (width <= 0 || width == width_) return;
  width_ = width;
  // Stored arrays hold width_ * height_ pixels of the old size and cannot be reused, so a new size
  // empties the list.
  images_.clear();
  Change();
}

void TImageList::SetHeight(int height) {
  if (height <= 0 || height == height_) return;
  height_ = height;
  images_.clear();
  Change();
}

void TImageList::SetMasked(bool masked) {
  if (masked == masked_) return;
  masked_ = masked;
  Change();
}

// Cuts whole pieces from left to right: 40 pixels at width 16 give two, and the last 8 are
// dropped. An image narrower than one piece still gives one. A missing or empty image gives none.
std::vector<TImageList::Image> TImageList::Cut(TBitmap* image, TBitmap* mask, bool byColor,
                                                COLORREF key) const {
  std::vector<Image> pieces;
  if (!image || image->Empty()) return pieces;
  int count = std::max(1, image->Width() / width_);
  for (int i = 0; i < count; ++i) {
    Image piece(static_cast<size_t>(width_) * height_, 0);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        int sx = i * width_ + x;
        COLORREF c = image->PixelAt(sx, y);
        // A pixel that cannot be read stays 0, fully transparent.
        if (c == CLR_INVALID) continue;
        bool transparent = false;
        if (byColor) {
          transparent = c == key;
        } else if (mask) {
          COLORREF m = mask->PixelAt(sx, y);
          // The weights add up to 100, so this tests for brightness of 128 or more: white in the
          // mask is transparent, black opaque.
          transparent = m != CLR_INVALID &&
                        (GetRValue(m) * 30 + GetGValue(m) * 59 + GetBValue(m) * 11) >= 128 * 100;
        }
        // Swaps COLORREF's byte order: red 0x0000FF becomes 0xFFFF0000. A transparent pixel keeps
        // its colour under alpha 0, so Draw can still show it when masked_ is off.
        piece[static_cast<size_t>(y) * width_ + x] =
            (transparent ? 0u : 0xFF000000u) | (GetRValue(c) << 16) | (GetGValue(c) << 8) |
            GetBValue(c);
      }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

namespace {
// Resolves the key to plain RGB, as Cut compares it with pixel values; clDefault stands for the
// image's own transparent colour.
COLORREF MaskKey(TBitmap* image, TColor maskColor) {
  if (maskColor == clDefault && image) return ColorToRGB(image->TransparentColor());
  return ColorToRGB(maskColor);
}
}  // namespace

int TImageList::Add(TBitmap* image, TBitmap* mask) {
  auto pieces = Cut(image, mask, false, 0);
  if (pieces.empty()) return -1;
  // Taken before appending, so the result is the index of the first new picture: three pieces
  // added to four pictures return 4.
  int first = Count();
  for (auto& p : pieces) images_.push_back(std::move(p));
  Change();
  return first;
}

int TImageList::AddMasked(TBitmap* image, TColor maskColor) {
  auto pieces = Cut(image, nullptr, true, MaskKey(image, maskColor));
  if (pieces.empty()) return -1;
  int first = Count();
  for (auto& p : pieces) images_.push_back(std::move(p));
  Change();
  return first;
}

bool TImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
  if (index < 0 || index >= Count()) return false;
  auto pieces = Cut(image, mask, false, 0);
  if (pieces.empty()) return false;
  // Further pieces of a wider image are ignored, so the indexes of the other pictures hold.
  images_[index] = std::move(pieces.front());
  Change();
  return true;
}

bool TImageList::ReplaceMasked(int index, TBitmap* image, TColor maskColor) {
  if (index < 0 || index >= Count()) return false;
  auto pieces = Cut(image, nullptr, true, MaskKey(image, maskColor));
  if (pieces.empty()) return false;
  images_[index] = std::move(pieces.front());
  Change();
  return true;
}

void TImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // Later pictures move down by one index.
  images_.erase(images_.begin() + index);
  Change();
}

void TImageList::Clear() {
  if (images_.empty()) return;
  images_.clear();
  Change();
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
  if (!canvas || index < 0 || index >= Count()) return;
  HDC dc = canvas->Handle();
  if (!dc) return;
  // Works on a copy, since forcing the pixels opaque below must not destroy the stored alpha.
  Image pixels = images_[index];
  if (!masked_)
    for (uint32_t& p : pixels) p |= 0xFF000000u;
  TRect at = Bounds(x, y, width_, height_);
  if (enabled) {
    kvcl::DrawArgb(dc, at, pixels.data(), width_, height_);
    return;
  }
  Image shape(pixels.size(), 0);
  // Rewrites shape as a one-colour silhouette of the picture's opaque, darker pixels: mid grey
  // (128) stays, white (255) drops out.
  auto tint = [&](COLORREF c) {
    uint32_t rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    for (size_t i = 0; i < pixels.size(); ++i) {
      uint32_t p = pixels[i];
      int luma = (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
      shape[i] = (p >> 24) >= 128 && luma < 192 ? 0xFF000000u | rgb : 0;
    }
  };
  // The highlight goes first, one pixel down and right, so that the shadow drawn over it leaves
  // just a light edge: the engraved look of a disabled picture.
  tint(ColorToRGB(clBtnHighlight));
  kvcl::DrawArgb(dc, Bounds(x + 1, y + 1, width_, height_), shape.data(), width_, height_);
  tint(ColorToRGB(clBtnShadow));
  kvcl::DrawArgb(dc, at, shape.data(), width_, height_);
}

bool TImageList::GetBitmap(int index, TBitmap* image) {
  if (!image || index < 0 || index >= Count()) return false;
  image->SetSize(width_, height_);
  // Transparent pixels come out white, since Draw leaves the background under them.
  image->Canvas()->Brush()->SetColor(clWhite);
  image->Canvas()->FillRect(Rect(0, 0, width_, height_));
  Draw(image->Canvas(), 0, 0, index, true);
  return true;
}

void TImageList::RegisterChanges(TChangeLink* link) {
  if (!link || link->sender_ == this) return;
  // A link follows one list at a time, so it leaves its former list first. The test above also
  // keeps it from being entered twice.
  if (link->sender_) link->sender_->UnRegisterChanges(link);
  links_.push_back(link);
  link->sender_ = this;
}

void TImageList::UnRegisterChanges(TChangeLink* link) {
  if (!link || link->sender_ != this) return;
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  link->sender_ = nullptr;
}

void TImageList::Change() {
  if (OnChange) OnChange(this);
  // Copy: a handler may unregister its link.
  auto links = links_;
  for (TChangeLink* link : links)
    if (link->sender_ == this && link->OnChange) link->OnChange(this);
}

void TImageList::Assign(TPersistent* Source) {
  auto* l = dynamic_cast<TImageList*>(Source);
  if (!l) return TPersistent::Assign(Source);
  if (l == this) return;
  // Fields are set directly, as SetWidth and SetHeight would each clear the pictures and notify.
  // Links and OnChange stay this list's own and hear of one change.
  width_ = l->width_;
  height_ = l->height_;
  masked_ = l->masked_;
  images_ = l->images_;
  Change();
}
