/*
 * Checks the byte format that ByteWriter produces and ByteReader consumes. Every field kind
 * written in order reads back in the same order, and integers are stored big-endian. Flags and
 * texts follow their own rules. Any read that would run past the view or exceed a text limit marks
 * the reader damaged, and all later reads then fail. Each test builds its input with ByteWriter or
 * literal bytes and drives one ByteReader over it.
 */
#include "localfiles/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Writes one field of each kind, including the extreme integer values, so a single reader pass
// must step over every field at its exact width.
TEST(ByteReaderTest, RoundTripOfEveryFieldKind) {
  ByteWriter w;
  w.writeByte('x');
  w.writeByte('\0');
  w.writeFlag(true);
  w.writeFlag(false);
  w.writeInt32(0x01020304);
  w.writeInt32(-1);
  w.writeInt32(std::numeric_limits<std::int32_t>::min());
  w.writeInt64(0x0102030405060708LL);
  w.writeInt64(std::numeric_limits<std::int64_t>::min());
  w.writeText("");
  w.writeText("テキスト");
  w.writeText(std::string(1024, 'p'));

  // Big-endian on disk.
  EXPECT_EQ(w.data().substr(4, 4), std::string("\x01\x02\x03\x04", 4));
  // The offsets follow from the writes: two bytes and two one-byte flags put the first int32 at 4,
  // and three int32 values end at 16, where the first int64 starts.
  EXPECT_EQ(w.data().substr(16, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));

  ByteReader r(w.data());
  char c = 0;
  bool flag = false;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  // Preset to a non-empty value so that reading the empty text must actually clear it.
  std::string text = "junk";
  ASSERT_TRUE(r.readByte(c));
  EXPECT_EQ(c, 'x');
  ASSERT_TRUE(r.readByte(c));
  EXPECT_EQ(c, '\0');
  ASSERT_TRUE(r.readFlag(flag));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(r.readFlag(flag));
  EXPECT_FALSE(flag);
  ASSERT_TRUE(r.readInt32(i32));
  EXPECT_EQ(i32, 0x01020304);
  ASSERT_TRUE(r.readInt32(i32));
  EXPECT_EQ(i32, -1);
  ASSERT_TRUE(r.readInt32(i32));
  EXPECT_EQ(i32, std::numeric_limits<std::int32_t>::min());
  ASSERT_TRUE(r.readInt64(i64));
  EXPECT_EQ(i64, 0x0102030405060708LL);
  ASSERT_TRUE(r.readInt64(i64));
  EXPECT_EQ(i64, std::numeric_limits<std::int64_t>::min());
  ASSERT_TRUE(r.readText(text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(r.readText(text));
  EXPECT_EQ(text, "テキスト");
  ASSERT_TRUE(r.readText(text));
  EXPECT_EQ(text, std::string(1024, 'p'));
  // atEnd shows the 1024-byte text consumed exactly the bytes written, with nothing left over.
  EXPECT_TRUE(r.atEnd());
  EXPECT_FALSE(r.damaged());
}

// Only the character '1' reads as true; '0', the byte 1, the NUL byte and '2' all read false, so
// the reader is not testing for a nonzero byte.
TEST(ByteReaderTest, FlagIsTrueOnlyForTheCharacterOne) {
  const std::string data = std::string("10\x01") + '\0' + "2";
  ByteReader r(data);
  const bool expected[] = {true, false, false, false, false};
  for (bool e : expected) {
    // Starting from the opposite value proves that each readFlag call stores its result.
    bool flag = !e;
    ASSERT_TRUE(r.readFlag(flag));
    EXPECT_EQ(flag, e);
  }
}

// Builds a text field by hand: a big-endian length as ByteWriter writes it, followed by raw bytes
// that need not agree with the length.
std::string lengthThen(std::int32_t length, const std::string& bytes) {
  ByteWriter w;
  w.writeInt32(length);
  return w.data() + bytes;
}

TEST(ByteReaderTest, BadTextLengthsMarkDamagedAndStop) {
  struct Case {
    const char* name;
    std::string data;
    std::size_t maxLength;
  };
  // Each case fails a different check. The first has a length beyond the data, and in the 1025
  // case all 1025 bytes are present, so only kMaxText can reject it. Next come negative lengths
  // and a caller limit of 32. The last has two bytes, too few to hold the four-byte length.
  const Case cases[] = {
      {"past the end", lengthThen(5, "abcd"), ByteReader::kMaxText},
      {"past 1024", lengthThen(1025, std::string(1025, 'a')), ByteReader::kMaxText},
      {"negative", lengthThen(-1, "abcd"), ByteReader::kMaxText},
      {"most negative", lengthThen(std::numeric_limits<std::int32_t>::min(), "ab"),
       ByteReader::kMaxText},
      {"past an id's 32", lengthThen(33, std::string(33, 'a')), 32},
      {"length cut short", std::string("\0\0", 2), ByteReader::kMaxText},
  };
  for (const auto& c : cases) {
    ByteReader r(c.data);
    // The string must still read "kept" afterwards, so a failed read leaves the caller's output
    // untouched.
    std::string text = "kept";
    EXPECT_FALSE(r.readText(text, c.maxLength)) << c.name;
    EXPECT_TRUE(r.damaged()) << c.name;
    EXPECT_EQ(text, "kept") << c.name;
    // Once damaged, nothing more is read, even what would fit.
    char byte = 0;
    EXPECT_FALSE(r.readByte(byte)) << c.name;
  }
}

// The limit is inclusive: 32 bytes pass a limit of 32, while the 33-byte case above fails.
TEST(ByteReaderTest, TextOfExactlyTheLimitIsRead) {
  const std::string data = lengthThen(32, std::string(32, 'i'));
  ByteReader r(data);
  std::string text;
  EXPECT_TRUE(r.readText(text, 32));
  EXPECT_EQ(text.size(), 32u);
  EXPECT_TRUE(r.atEnd());
}

TEST(ByteReaderTest, NeverReadsPastItsView) {
  // The view ends inside a larger buffer: the bytes after it must stay out of reach.
  const std::string backing = lengthThen(6, "abcdef");
  // The view drops the last two bytes, so the length 6 reaches past its end even though the
  // backing string holds all six bytes.
  ByteReader r(std::string_view(backing).substr(0, backing.size() - 2));
  std::string text;
  EXPECT_FALSE(r.readText(text));
  EXPECT_TRUE(r.damaged());

  // Seven bytes: one short of an int64, and enough for one int32 but three short of a second.
  const std::string numbers("\x01\x02\x03\x04\x05\x06\x07", 7);
  struct Read {
    const char* name;
    bool (*read)(ByteReader&);
  };
  const Read reads[] = {
      {"int64",
       [](ByteReader& br) {
         std::int64_t v = 0;
         return br.readInt64(v);
       }},
      {"int32 after 4",
       [](ByteReader& br) {
         std::int32_t v = 0;
         // The first read takes bytes 0 to 3; the second finds only three bytes left.
         return br.readInt32(v) && br.readInt32(v);
       }},
  };
  for (const auto& rd : reads) {
    ByteReader br(numbers);
    EXPECT_FALSE(rd.read(br)) << rd.name;
    EXPECT_TRUE(br.damaged()) << rd.name;
  }

  // An empty reader is already at its end, and even a one-byte read marks it damaged.
  ByteReader empty("");
  char c = 0;
  EXPECT_TRUE(empty.atEnd());
  EXPECT_FALSE(empty.readByte(c));
  EXPECT_TRUE(empty.damaged());
}

}  // namespace
