// The equity chart of the account report, against approved pictures: a series of days, one
// point alone, and a series that falls below 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "client/tradepanel/account_report_chart.h"
#include "client/tradepanel/account_report_tables.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/graphics.h"

namespace {

ktest::Image ImageOf(TBitmap& b) {
  ktest::Image image;
  image.width = b.Width();
  image.height = b.Height();
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const COLORREF c = b.PixelAt(x, y);
      image.rgb.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    }
  return image;
}

TEST(EquityChart, SeriesAgainstApprovedPictures) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> points;
  };
  const Case cases[] = {
      {"equity_chart_days", {{"", 100000}, {"20261214", 105737.5}, {"20261215", 107237.5}, {"20261216", 104100},
                             {"20261217", 109800}, {"20261218", 108000}}},
      {"equity_chart_one_point", {{"20261214", 52000}}},
      {"equity_chart_below_zero", {{"20261214", 1500}, {"20261215", -2300}, {"20261216", 800}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReportTables();
    for (const auto& [date, value] : c.points) AddPoint(GetReportTables().priceBegin, date, value);
    std::unique_ptr<TBitmap> chart = DrawEquityChart(nullptr);
    ASSERT_TRUE(chart);
    EXPECT_TRUE(ktest::MatchesApproved(ImageOf(*chart), std::string(KORLAN_TESTDATA_DIR) + "/approved/" + c.name + ".png"));
    // Every point inside the plot: the line's colour only there.
    const ktest::Image image = ImageOf(*chart);
    int outside = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.At(x, y) == RGB(255, 127, 40) && (x < 58 || x > 367 || y < 23 || y > 184)) ++outside;
    EXPECT_EQ(outside, 0);
  }
  ClearReportTables();
}

// The .bmp bytes read back as the same picture.
TEST(EquityChart, TheFileBytesAreTheSamePicture) {
  ClearReportTables();
  AddPoint(GetReportTables().priceBegin, "20261214", 1000);
  AddPoint(GetReportTables().priceBegin, "20261215", 1200);
  std::unique_ptr<TBitmap> chart = DrawEquityChart(nullptr);
  const std::string bytes = BitmapFileBytes(*chart);
  char path[] = "/tmp/korlan_chart_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  TBitmap back;
  ASSERT_TRUE(back.LoadFromFile(path));
  unlink(path);
  ASSERT_EQ(back.Width(), chart->Width());
  ASSERT_EQ(back.Height(), chart->Height());
  for (int y = 0; y < back.Height(); y += 7)
    for (int x = 0; x < back.Width(); x += 5) ASSERT_EQ(back.PixelAt(x, y), chart->PixelAt(x, y)) << x << "," << y;
  ClearReportTables();
}

}  // namespace
