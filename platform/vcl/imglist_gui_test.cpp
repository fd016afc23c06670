/*
 * Drives an image list with bitmaps painted in memory and compares single pixels of what it draws.
 * Filled makes a bitmap of one colour, Strip paints two 4 x 4 cells on it, and the first two tests
 * cut that strip into images and draw them on a lime target. The last test looks at no pixels: it
 * counts change notifications and lets a link and the list die in either order.
 */
#include "platform/vcl/imglist.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
// The lime of the targets as PixelAt returns it: a pixel that still reads kGreen was not drawn on.
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

std::unique_ptr<TBitmap> Filled(int w, int h, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

// Two 4 x 4 images side by side on fuchsia: a red 2 x 2 square at (1, 1), a blue one at (5, 1).
std::unique_ptr<TBitmap> Strip() {
  auto b = Filled(8, 4, clFuchsia);
  b->Canvas()->Brush()->SetColor(clRed);
  b->Canvas()->FillRect(Rect(1, 1, 3, 3));
  b->Canvas()->Brush()->SetColor(clBlue);
  b->Canvas()->FillRect(Rect(5, 1, 7, 3));
  return b;
}

TEST(ImageListTest, MaskedImagesDrawOnlyTheirShape) {
  TImageList list(nullptr);
  list.SetWidth(4);
  list.SetHeight(4);
  auto strip = Strip();
  EXPECT_EQ(list.AddMasked(strip.get(), clFuchsia), 0);  // cut in two
  EXPECT_EQ(list.Count(), 2);
  // The same strip with a mask: white is transparent, black drawn.
  auto mask = Filled(8, 4, clWhite);
  // Only (0, 0) of the mask is black, so image 2 keeps just the fuchsia corner of the strip and
  // loses its red square: (8, 0) is drawn on the target and (9, 1) stays lime.
  mask->Canvas()->Brush()->SetColor(clBlack);
  mask->Canvas()->FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(list.Add(strip.get(), mask.get()), 2);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.AddMasked(nullptr, clFuchsia), -1);

  auto target = Filled(20, 8, clLime);
  list.Draw(target->Canvas(), 0, 0, 0);
  list.Draw(target->Canvas(), 4, 0, 1);
  list.Draw(target->Canvas(), 8, 0, 2);
  list.Draw(target->Canvas(), 12, 0, 9);  // no such image: nothing
  struct Case {
    int x, y;
    COLORREF rgb;
  } cases[] = {
      {0, 0, kGreen}, {1, 1, kRed},  {2, 2, kRed},   {3, 3, kGreen},  // image 0
      {5, 1, kBlue},  {4, 0, kGreen}, {7, 3, kGreen},                  // image 1
      {8, 0, RGB(255, 0, 255)},  {9, 1, kGreen},                       // image 2: mask pixel only
      {12, 0, kGreen},
  };
  for (const Case& c : cases) EXPECT_EQ(target->PixelAt(c.x, c.y), c.rgb) << c.x << "," << c.y;

  // Without masks the whole cell is drawn.
  list.SetMasked(false);
  // Image 0 was added with fuchsia transparent, yet its corner now comes out fuchsia: the colour
  // stays stored under the transparent alpha.
  list.Draw(target->Canvas(), 16, 0, 0);
  EXPECT_EQ(target->PixelAt(16, 0), RGB(255, 0, 255));

  TBitmap copy;
  list.SetMasked(true);
  ASSERT_TRUE(list.GetBitmap(1, &copy));
  EXPECT_EQ(copy.Width(), 4);
  EXPECT_EQ(copy.PixelAt(1, 1), kBlue);
  EXPECT_EQ(copy.PixelAt(0, 0), kWhite);
  EXPECT_FALSE(list.GetBitmap(4, &copy));
}

TEST(ImageListTest, DisabledImagesDrawTheirShapeInHighlightAndShadow) {
  TImageList list(nullptr);
  list.SetWidth(4);
  list.SetHeight(4);
  auto strip = Strip();
  list.AddMasked(strip.get(), clFuchsia);
  auto target = Filled(8, 8, clLime);
  list.Draw(target->Canvas(), 0, 0, 0, false);
  EXPECT_EQ(target->PixelAt(1, 1), ColorToRGB(clBtnShadow));
  // (2, 2) first takes the highlight of (1, 1), then its own shadow, so this fails if the two
  // passes change places.
  EXPECT_EQ(target->PixelAt(2, 2), ColorToRGB(clBtnShadow));
  EXPECT_EQ(target->PixelAt(3, 3), ColorToRGB(clBtnHighlight));  // the offset highlight
  EXPECT_EQ(target->PixelAt(0, 0), kGreen);
}

TEST(ImageListTest, ChangeLinksHearChangesAndOutliveTheList) {
  auto* list = new TImageList(nullptr);
  TChangeLink link;
  int changes = 0;
  link.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, list);
    ++changes;
  };
  list->RegisterChanges(&link);
  EXPECT_EQ(link.Sender(), list);
  auto strip = Strip();
  list->SetWidth(4);
  list->SetHeight(4);
  list->AddMasked(strip.get(), clFuchsia);
  // One notification each for the width, the height and the strip, though the strip adds two
  // images.
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(list->ReplaceMasked(1, Filled(4, 4, clRed).get(), clFuchsia));
  EXPECT_FALSE(list->Replace(5, strip.get(), nullptr));
  // The refused Replace raised nothing.
  EXPECT_EQ(changes, 4);
  list->SetWidth(8);  // a new size empties the list
  EXPECT_EQ(list->Count(), 0);
  {
    TChangeLink other;
    // This link dies before the list, which must forget it by then: deleting the list resets the
    // sender of its remaining links.
    list->RegisterChanges(&other);
  }  // unregistered by its destructor
  delete list;
  EXPECT_EQ(link.Sender(), nullptr);
}

}  // namespace
