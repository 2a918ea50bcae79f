/*
 * Checks that CURLEncode percent-encodes bytes exactly. Table-driven cases go through URLEncode
 * and confirm that the output string is replaced, not appended to, and that the reported length
 * matches. Another test checks all 256 byte values against one rule: below 33, 123 or above, or in
 * the 22-character reserved set. Smaller tests cover the hex helpers and a null length pointer.
 */
#include "serviceclient/CURLEncode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EncodeCase {
  std::string input;
  std::string expected;
};

class CURLEncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(CURLEncodeTable, EncodesExactly) {
  // Both start with junk values, so passing shows that URLEncode overwrites the output and sets
  // the length rather than appending or leaving them alone.
  std::string out = "left over";
  std::size_t length = 999;
  EXPECT_TRUE(CURLEncode().URLEncode(GetParam().input, out, &length));
  EXPECT_EQ(out, GetParam().expected);
  EXPECT_EQ(length, GetParam().expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CURLEncodeTable,
    ::testing::Values(EncodeCase{"", ""}, EncodeCase{"a b&c", "a%20b%26c"},
                      EncodeCase{"abcXYZ019-._()*", "abcXYZ019-._()*"},
                      // The 22 reserved characters, in table order.
                      EncodeCase{"\"<>%\\^[]`+$,@:;/!#?=&'",
                                 "%22%3C%3E%25%5C%5E%5B%5D%60%2B%24%2C%40%3A%3B%2F%21%23%3F%3D%26%"
                                 "27"},
                      EncodeCase{"{|}~", "%7B%7C%7D%7E"},
                      EncodeCase{std::string("\t\n\r\x1f\x7f", 5), "%09%0A%0D%1F%7F"},
                      EncodeCase{std::string("\0", 1), "%00"},
                      // "あ" is E3 81 82 in UTF-8.
                      EncodeCase{"\xE3\x81\x82", "%E3%81%82"},
                      EncodeCase{"p@ss=w0rd+", "p%40ss%3Dw0rd%2B"}));

TEST(CURLEncodeTest, ClassifiesEveryByte) {
  const CURLEncode encoder;
  EXPECT_EQ(encoder.unsafeTableLength(), 22u);
  const std::string reserved = "\"<>%\\^[]`+$,@:;/!#?=&'";
  // Every byte value is checked, so each encoded character's classification is pinned. For
  // example, 32 (space) is below 33 and is unsafe, while 122 ('z') is neither reserved nor out of
  // range and stays.
  for (int c = 0; c < 256; ++c) {
    const bool expected =
        c < 33 || c >= 123 || reserved.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(encoder.isUnsafe(static_cast<unsigned char>(c)), expected) << "byte " << c;
  }
}

TEST(CURLEncodeTest, HexHelpers) {
  // decToHex pads to two uppercase digits, so 0 gives "00" rather than "0".
  EXPECT_EQ(CURLEncode::decToHex(0, 16), "00");
  EXPECT_EQ(CURLEncode::decToHex(10, 16), "0A");
  EXPECT_EQ(CURLEncode::decToHex(255, 16), "FF");
  EXPECT_EQ(CURLEncode::convert(' '), "%20");
  std::string text = "abc";
  CURLEncode::strrev(text);
  EXPECT_EQ(text, "cba");
  EXPECT_EQ(CURLEncode::encode("a b"), "a%20b");
}

TEST(CURLEncodeTest, LengthIsOptional) {
  std::string out;
  // A null length pointer is accepted, and the encoding still succeeds.
  EXPECT_TRUE(CURLEncode().URLEncode("x y", out, nullptr));
  EXPECT_EQ(out, "x%20y");
}

}  // namespace
