/*
 * Tests BinaryData, a byte buffer that can hold embedded zero bytes and keeps a zero byte after
 * its content once it has storage. The tests cover the unallocated start, appending, replacing,
 * null input, resizing for direct reads, zero-filled growth, taking over a string's storage, and
 * copying that stays independent.
 */
#include "records/BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(BinaryDataTest, NewBufferIsNullAndEmpty) {
  BinaryData data;
  EXPECT_EQ(data.getBinary(), nullptr);
  EXPECT_EQ(data.getSize(), 0u);
}

// Adding zero bytes to an empty buffer still allocates: the pointer is no longer null and points
// at a lone terminator, while the size stays 0.
TEST(BinaryDataTest, AddingZeroBytesToEmptyLeavesOneZeroByte) {
  BinaryData data;
  EXPECT_EQ(data.addBinary("", 0), 0);
  ASSERT_NE(data.getBinary(), nullptr);
  EXPECT_EQ(data.getBinary()[0], '\0');
  EXPECT_EQ(data.getSize(), 0u);
}

TEST(BinaryDataTest, AddingNullDoesNothing) {
  BinaryData data;
  // A null source is ignored even with a length of 10, and the call still returns 0.
  EXPECT_EQ(data.addBinary(nullptr, 10), 0);
  EXPECT_EQ(data.getBinary(), nullptr);
  EXPECT_EQ(data.getSize(), 0u);
}

TEST(BinaryDataTest, AddAppendsAndKeepsTrailingZero) {
  BinaryData data;
  // The embedded NUL counts as content, so the size is 3+2=5 and the comparison uses explicit
  // lengths.
  const char first[] = {'a', '\0', 'b'};
  ASSERT_EQ(data.addBinary(first, sizeof first), 0);
  ASSERT_EQ(data.addBinary("cd", 2), 0);
  ASSERT_EQ(data.getSize(), 5u);
  EXPECT_EQ(std::string(data.getBinary(), 5), std::string("a\0bcd", 5));
  EXPECT_EQ(data.getBinary()[5], '\0');
}

TEST(BinaryDataTest, SetReplacesContentAndSizeFollows) {
  BinaryData data;
  data.addBinary("old content", 11);
  data.setBinary("new", 3);
  EXPECT_EQ(data.view(), "new");
  EXPECT_EQ(data.getSize(), 3u);
  EXPECT_EQ(data.getBinary()[3], '\0');

  // A null source returns the buffer to its unallocated state, with a null pointer and size 0.
  data.setBinary(nullptr, 3);
  EXPECT_EQ(data.getBinary(), nullptr);
  EXPECT_EQ(data.getSize(), 0u);
}

TEST(BinaryDataTest, ReadsDirectlyIntoResizedBuffer) {
  BinaryData data;
  // The buffer is grown to 2 MiB as if for a read, then cut to the 100 bytes that arrived. The
  // bytes stay at the same address, and a terminator is written at index 100.
  const std::size_t part = 2 * 1024 * 1024;
  ASSERT_EQ(data.resize(part), 0);
  const char* before = data.data();
  std::memset(data.data(), 'x', 100);
  ASSERT_EQ(data.resize(100), 0);  // fewer bytes came than asked for
  EXPECT_EQ(data.data(), before);  // shrinking does not move the bytes
  EXPECT_EQ(data.size(), 100u);
  EXPECT_EQ(data.view(), std::string(100, 'x'));
  EXPECT_EQ(data.data()[100], '\0');
}

TEST(BinaryDataTest, GrowingZeroFills) {
  BinaryData data;
  data.setBinary("ab", 2);
  // Growing from 2 to 4 bytes pads the new bytes with zeros.
  ASSERT_EQ(data.setSize(4), 0);
  EXPECT_EQ(data.view(), std::string("ab\0\0", 4));
}

TEST(BinaryDataTest, TakesOverStringWithoutCopy) {
  std::string bytes(1000, 'z');
  // The string's storage address is taken before the move. The later equality shows the buffer
  // took over that storage rather than copying it.
  const char* storage = bytes.data();
  BinaryData data;
  data.setBinary(std::move(bytes));
  EXPECT_EQ(data.getBinary(), storage);
  EXPECT_EQ(data.getSize(), 1000u);
}

TEST(BinaryDataTest, SetCopiesDeeply) {
  BinaryData source;
  source.setBinary("abc", 3);
  BinaryData copy;
  copy.set(source);
  // Changing the source after set leaves the copy's bytes unchanged.
  source.setBinary("xyz", 3);
  EXPECT_EQ(copy.view(), "abc");
}
