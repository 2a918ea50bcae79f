/*
 * Checks the MD5 helpers against known digests. MD5String is run on the RFC 1321 vectors. An md5
 * context fed in two pieces and finalized must match the one-shot digest. MD5File must match
 * MD5String on the file's bytes and give nullopt for a missing path or a directory. Digests
 * compare as lowercase hexadecimal strings.
 */
#include "foundation/md5.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Vector {
  const char* text;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890"
     "123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, Rfc1321Suite) {
  for (const auto& v : kRfc1321) EXPECT_EQ(MD5String(v.text), v.digest) << '"' << v.text << '"';
}

TEST(Md5Test, PiecewiseUpdatesMatchOneShot) {
  // Split points around the 64-byte block and the 56-byte padding boundary.
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>('a' + i % 26));
  // 55 and 56 sit on either side of the longest message whose padding byte and 8-byte length still
  // fit in its final 64-byte block (55 + 1 + 8 = 64); 119 and 120 repeat that case in the second
  // block.
  for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    const std::string message = text.substr(0, length);
    // Splits 0 and length make one of the two updates empty.
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, length / 2, length}) {
      md5 context;
      context.Update(std::string_view(message).substr(0, split));
      context.Update(std::string_view(message).substr(split));
      // hexdigest is read only after Finalize.
      context.Finalize();
      EXPECT_EQ(context.hexdigest(), MD5String(message)) << length << "/" << split;
    }
  }
  // A well-known multi-block digest.
  EXPECT_EQ(MD5String("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Md5Test, FileDigest) {
  char pattern[] = "/tmp/tessara-md5-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::string content;
  // 7 is odd, so i * 7 modulo 256 runs through every byte value, zero included, in each 256 steps,
  // and 5000 bytes span many blocks.
  for (int i = 0; i < 5000; ++i) content.push_back(static_cast<char>(i * 7));
  {
    std::ofstream out(dir / "f.bin", std::ios::binary);
    out << content;
  }
  EXPECT_EQ(MD5File((dir / "f.bin").string()), MD5String(content));
  EXPECT_EQ(MD5File((dir / "missing").string()), std::nullopt);
  // A directory gives nullopt just as a missing file does.
  EXPECT_EQ(MD5File(dir.string()), std::nullopt);
  fs::remove_all(dir);
}

}  // namespace
