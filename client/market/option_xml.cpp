#include "client/market/option_xml.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "client/market/calc_center.h"

namespace UtilitySpace {
namespace {

// Leading blanks, a sign, digits; 0 without digits; clamped to the int range.
int TextToInt(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

}  // namespace

void OptionsXMLParser::StartElement(const std::string& name, const Attributes& attributes,
                                    int32_t line, int32_t column) {
  if (path == "/Root" && name == "Class") {
    market = GetAttribute(attributes, "Market");
    const std::string stamp = GetAttribute(attributes, "DateTime");
    const CommonCalculator* calc = CalcCenter::GetInstance()->GetCalculator(0);
    std::vector<std::string> halves, date, time;
    calc->Split(stamp.c_str(), " ", halves);
    if (halves.size() == 2) {
      calc->Split(halves[0].c_str(), "-", date);
      calc->Split(halves[1].c_str(), ":", time);
      if (date.size() == 3 && time.size() == 3) {
        dateTime = DateTimeRec(TextToInt(date[0].c_str()), TextToInt(date[1].c_str()),
                               TextToInt(date[2].c_str()), TextToInt(time[0].c_str()),
                               TextToInt(time[1].c_str()), TextToInt(time[2].c_str()));
      }
    }
  } else if (path == "/Root/List" && name == "Item") {
    items[GetAttribute(attributes, "Code")] = attributes;
  }
  CommonParser::StartElement(name, attributes, line, column);
}

std::string OptionsXMLParser::GetItemAttribute(const std::string& code,
                                               const std::string& attribute) const {
  const auto item = items.find(code);
  if (item == items.end()) return std::string();
  const auto value = item->second.find(attribute);
  return value == item->second.end() ? std::string() : value->second;
}

}  // namespace UtilitySpace
