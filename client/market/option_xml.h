// The reader of a market's option.xml: contract terms of the contracts options are written on.
//   <Root><Class Market="..." DateTime="2017-06-30 15:00:00"/>
//         <List><Item Code="ab2001" T3003="1" T3006="10"/>...</List></Root>
// Item attributes other than Code are named "T" + a quote field id (T3003 exercise style,
// T3006 exercise ratio). Elements anywhere else and all character data are ignored.
#pragma once

#include <map>
#include <string>

#include "client/foundation/packed_time.h"
#include "client/market/xml_reader.h"

namespace UtilitySpace {

class OptionsXMLParser : public CommonParser {
 public:
  OptionsXMLParser() = default;
  ~OptionsXMLParser() override = default;

  void StartElement(const std::string& name, const Attributes& attributes, int32_t line,
                    int32_t column) override;

  // The item's attribute as stored in the file (UTF-8); empty when the item or the attribute is
  // missing. code is compared exactly with the items' GBK codes.
  std::string GetItemAttribute(const std::string& code, const std::string& attribute) const;

  std::string market;    // GBK
  DateTimeRec dateTime;  // all 0 unless DateTime had the full form
  // Item code (GBK) to all of its attributes; a repeated code keeps the later item.
  std::map<std::string, Attributes> items;
};

}  // namespace UtilitySpace
