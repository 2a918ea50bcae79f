#include "serviceclient/Xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
  std::string input;
  std::string expected;
};

class XmlDecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(XmlDecodeTable, Decodes) {
  std::string text = GetParam().input;
  Xml::decode(text);
  EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlDecodeTable,
    ::testing::Values(DecodeCase{"a&amp;b&lt;c", "a&b<c"},
                      DecodeCase{"&lt;&gt;&#039;&quot;&amp;", "<>'\"&"},
                      // Repeated from the start until gone, in the fixed order.
                      DecodeCase{"&amp;amp;", "&"}, DecodeCase{"&amp;lt;", "&lt;"},
                      DecodeCase{"&lt;lt;", "<lt;"},
                      // Nothing else is an entity.
                      DecodeCase{"&apos;&#60;&nbsp;", "&apos;&#60;&nbsp;"},
                      // UTF-8 text stays byte for byte.
                      DecodeCase{"日本語&amp;テスト", "日本語&テスト"}, DecodeCase{"", ""}));

TEST(XmlTest, ReadsElementFromStart) {
  const std::string doc = "<r><a>one</a><b>t&amp;wo</b><a>three</a></r>";
  EXPECT_EQ(Xml::readElement(doc, "a"), "one");
  EXPECT_EQ(Xml::readElement(doc, "b"), "t&wo");
  EXPECT_EQ(Xml::readElement(doc, "missing"), "");
}

TEST(XmlTest, QuirksOfTheSubstringReading) {
  // An opening tag with an attribute is not the element.
  EXPECT_EQ(Xml::readElement("<a id=\"1\">x</a>", "a"), "");
  // No closing tag: empty.
  EXPECT_EQ(Xml::readElement("<a>x", "a"), "");
  // Empty element.
  EXPECT_EQ(Xml::readElement("<a></a>", "a"), "");
  // The closing tag searched is the first after the opening one, nesting ignored.
  EXPECT_EQ(Xml::readElement("<a>x<a>y</a>z</a>", "a"), "x<a>y");
  // A name that is a prefix of another does not match it.
  EXPECT_EQ(Xml::readElement("<ab>1</ab><a>2</a>", "a"), "2");
  // Any text around the tags is accepted.
  EXPECT_EQ(Xml::readElement("garbage <n>5</n> trailing", "n"), "5");
}

TEST(XmlTest, LongTextIsCutToWholeCharacters) {
  const std::string longText(2000, 'x');
  EXPECT_EQ(Xml::readElement("<a>" + longText + "</a>", "a").size(), Xml::kTextMax);
  EXPECT_EQ(Xml::readElement("<a>" + longText + "</a>", "a", Xml::kMessageMax).size(), 600u);
  // 1023 ASCII bytes then a 3-byte character: the character does not fit and is dropped.
  const std::string text = std::string(1023, 'y') + "\xE3\x81\x82";
  EXPECT_EQ(Xml::readElement("<a>" + text + "</a>", "a"), std::string(1023, 'y'));
}

TEST(XmlTest, CursorMovesPastFoundElementsOnly) {
  const std::string doc =
      "<items count=\"2\"><item><id>1</id><name>first</name></item>"
      "<item><id>2</id><name>second</name></item></items>";
  std::size_t cursor = 0;
  EXPECT_EQ(Xml::readElementFrom(doc, "id", cursor), "1");
  const std::size_t afterId = cursor;
  EXPECT_EQ(doc.substr(afterId - 5, 5), "</id>");
  EXPECT_EQ(Xml::readElementFrom(doc, "missing", cursor), "");
  EXPECT_EQ(cursor, afterId);
  EXPECT_EQ(Xml::readElementFrom(doc, "name", cursor), "first");
  EXPECT_EQ(Xml::readElementFrom(doc, "id", cursor), "2");
  EXPECT_EQ(Xml::readElementFrom(doc, "name", cursor), "second");
  EXPECT_EQ(Xml::readElementFrom(doc, "id", cursor), "");
}

TEST(XmlTest, ElementMissingFromFirstItemIsTakenFromTheNext) {
  const std::string doc =
      "<list count=\"2\"><item><id>1</id></item><item><id>2</id><name>b</name></item></list>";
  std::size_t cursor = 0;
  // First record.
  EXPECT_EQ(Xml::readElementFrom(doc, "id", cursor), "1");
  EXPECT_EQ(Xml::readElementFrom(doc, "name", cursor), "b");
  // Second record: the cursor is past the second item already.
  EXPECT_EQ(Xml::readElementFrom(doc, "id", cursor), "");
  EXPECT_EQ(Xml::readElementFrom(doc, "name", cursor), "");
}

TEST(XmlTest, ReadsCountAttribute) {
  EXPECT_EQ(Xml::readCount("<histories count=\"12\"><h/></histories>", "histories"), 12);
  EXPECT_EQ(Xml::readCount("<histories count=\"0\">", "histories"), 0);
  EXPECT_EQ(Xml::readCount("<histories>", "histories"), 0);
  EXPECT_EQ(Xml::readCount("<histories count=\"3", "histories"), 0);
  EXPECT_EQ(Xml::readCount("<histories count=\"x\">", "histories"), 0);
  EXPECT_EQ(Xml::readCount("<histories  count=\"4\">", "histories"), 0);
}

TEST(XmlTest, Conversions) {
  EXPECT_EQ(Xml::toInt("42abc"), 42);
  EXPECT_EQ(Xml::toInt(""), 0);
  EXPECT_EQ(Xml::toLong("5000000000"), 5000000000LL);
  EXPECT_DOUBLE_EQ(Xml::toRate("12.5"), 12.5);
  EXPECT_EQ(Xml::toChar("27"), '2');
  EXPECT_EQ(Xml::toChar(""), '\0');
  EXPECT_TRUE(Xml::toFlag("1"));
  EXPECT_TRUE(Xml::toFlag("10"));
  EXPECT_FALSE(Xml::toFlag("0"));
  EXPECT_FALSE(Xml::toFlag(""));
  EXPECT_FALSE(Xml::toFlag(" 1"));
  EXPECT_EQ(Xml::toDigits("2024/01/31 23:59:58"), "20240131235958");
}

}  // namespace
