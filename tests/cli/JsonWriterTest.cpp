/*
 * Checks the text that JsonObject and JsonArray produce: string escaping, key order when a key is
 * set twice, and arrays and objects nested either as values or as raw text.
 */
#include "cli/JsonWriter.h"

#include <gtest/gtest.h>

TEST(JsonWriterTest, EscapesWhatJsonRequiresAndKeepsUtf8) {
  JsonObject o;
  o.set("text", std::string("a\"b\\c\nd\te\x01") + "日本語");
  EXPECT_EQ(o.str(), "{\"text\":\"a\\\"b\\\\c\\nd\\te\\u0001日本語\"}");
}

TEST(JsonWriterTest, KeepsFirstPlaceOfAKeySetTwice) {
  JsonObject o;
  o.set("a", 1).set("b", true).set("a", "x").setNull("c");
  // Setting "a" again replaces its value but keeps it in first position.
  EXPECT_EQ(o.str(), "{\"a\":\"x\",\"b\":true,\"c\":null}");
}

TEST(JsonWriterTest, NestsArraysAndObjects) {
  JsonArray list;
  list.add(JsonObject().set("n", 2)).add("s");
  JsonObject o;
  o.setRaw("list", list.str()).set("inner", JsonObject().set("k", false));
  EXPECT_EQ(o.str(), "{\"list\":[{\"n\":2},\"s\"],\"inner\":{\"k\":false}}");
  EXPECT_EQ(JsonArray().str(), "[]");
}
