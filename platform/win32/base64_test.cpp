/*
 * Checks that encoding gives the expected text and decoding brings the bytes back, then that
 * malformed text is refused.
 */
#include "platform/win32/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Base64, EncodesAndDecodesBack) {
  // One, two and three bytes cover two, one and no padding signs. The binary case gives its
  // length, since a plain literal would stop at the zero byte.
  const struct {
    std::string plain;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe\xfd", 4), "AP/+/Q=="},
      // Long input: one line, no breaks.
      {std::string(100, 'x'),
       "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
       "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eA=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(kwin::Base64Encode(c.plain.data(), c.plain.size()), c.encoded);
    std::vector<unsigned char> back;
    ASSERT_TRUE(kwin::Base64Decode(c.encoded, back));
    EXPECT_EQ(std::string(back.begin(), back.end()), c.plain);
  }
}

TEST(Base64, DecodeRefusesWhatIsNotWholeStrictGroups) {
  for (const char* text : {"Zg=", "Zg", "Z===", "Zg==Zg==", "Z=g=", "Zm9v\n", " Zm9v", "Zm9v ",
                           "Zm-v", "Zm_v", "Zm9v\r\nZm9v", "===="}) {
    SCOPED_TRACE(text);
    // Starts with one byte, so the empty check below shows that a refused decode clears old
    // content.
    std::vector<unsigned char> out{1};
    EXPECT_FALSE(kwin::Base64Decode(text, out));
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
