// Every shipped colour scheme writes its texts legibly: each text colour against each
// background it is drawn on reaches a contrast of 4.5:1 (the WCAG measure for normal text).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Scheme number -> key number -> Windows colour value (red in the low byte).
std::map<int, std::map<int, unsigned>> ReadSchemes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::map<int, std::map<int, unsigned>> schemes;
  std::string line;
  int scheme = -1;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int n = 0;
    unsigned value = 0;
    if (std::sscanf(line.c_str(), "[Color%d]", &n) == 1) {
      scheme = n;
      schemes[scheme];
    } else if (!line.empty() && line[0] == '[') {
      scheme = -1;
    } else if (scheme >= 0 && std::sscanf(line.c_str(), "COLOR%d=%u", &n, &value) == 2) {
      schemes[scheme][n] = value;
    }
  }
  return schemes;
}

double Luminance(unsigned colour) {
  auto channel = [](unsigned v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour & 0xFF) + 0.7152 * channel((colour >> 8) & 0xFF) +
         0.0722 * channel((colour >> 16) & 0xFF);
}

double Contrast(unsigned a, unsigned b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ShippedColours, EveryTextReadsOnItsBackground) {
  const auto schemes = ReadSchemes(KORLAN_INSTALL_DIR "/cfg/clrfont.ini");
  ASSERT_GE(schemes.size(), 2u);
  // Text key, background key, where they meet.
  const struct {
    int text, back;
    const char* where;
  } pairs[] = {
      {20, 17, "board: level"}, {21, 17, "board: rise"}, {19, 17, "board: fall"},
      {20, 63, "board: level, even row"}, {21, 63, "board: rise, even row"}, {19, 63, "board: fall, even row"},
      {20, 64, "board: level, selected row"}, {21, 64, "board: rise, selected row"},
      {19, 64, "board: fall, selected row"}, {18, 17, "board: row number"}, {18, 63, "board: row number"},
      {18, 64, "board: row number, selected"}, {47, 17, "board: name and code"},
      {47, 63, "board: name and code, even row"}, {47, 64, "board: name and code, selected"},
      {48, 17, "board: volumes"}, {48, 63, "board: volumes, even row"},
      {36, 17, "board: flashing fall"}, {37, 17, "board: flashing level"}, {38, 17, "board: flashing rise"},
      {39, 17, "board: flashing volume"}, {22, 34, "board: column title"}, {23, 34, "board: sort title"},
      {42, 25, "board: inverted flash"}, {42, 21, "board: upper limit"}, {42, 19, "board: lower limit"},
      {28, 27, "news: headlines"}, {46, 27, "news: the text"},
      {13, 1, "charts: labels"}, {24, 1, "charts: titles"}, {31, 1, "charts: information labels"},
      {33, 1, "charts: volumes"}, {43, 1, "charts: price labels"}, {20, 1, "charts: level"},
      {21, 1, "charts: rise"}, {19, 1, "charts: fall"}, {24, 56, "quote strip: names"},
  };
  for (const auto& [number, keys] : schemes) {
    for (const auto& p : pairs) {
      ASSERT_TRUE(keys.count(p.text) && keys.count(p.back)) << number << " " << p.where;
      const double ratio = Contrast(keys.at(p.text), keys.at(p.back));
      char shown[64];
      std::snprintf(shown, sizeof shown, "COLOR%02d on COLOR%02d: %.2f", p.text, p.back, ratio);
      EXPECT_GE(ratio, 4.5) << "scheme " << number << ", " << p.where << ", " << shown;
    }
  }
}

}  // namespace
