// The equity chart of the account report: the series of the report tables (the opening equity,
// then each day's closing equity) drawn on the chart's template picture.
#pragma once

#include <memory>
#include <string>

class TBitmap;

// The chart on the template (a .bmp; a plain white picture when it cannot be read). An empty
// series leaves the template as it is; a single point stands in the middle; a lowest value at
// or below 0 keeps its points inside the plot.
std::unique_ptr<TBitmap> DrawEquityChart(const char* templatePath);

// The picture as a 24-bit .bmp file's bytes.
std::string BitmapFileBytes(TBitmap& bitmap);
