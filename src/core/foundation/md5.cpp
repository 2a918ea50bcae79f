/*
 * Computes MD5 digests. Update gathers input into 64-byte blocks and runs Transform on each full
 * block. Finalize pads the message, appends its bit length and writes the four-word state out as
 * the 16-byte digest. The md5 object carries the state, the running bit count and the partial
 * block between calls, so the calls must go Update, Finalize, then digest or hexdigest. MD5String
 * and MD5File each drive one object over a string or a file's bytes.
 */
#include "foundation/md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// n is always a kShift value between 4 and 23, so neither shift reaches 32.
inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) | (~x & z);
}
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & z) | (y & ~z);
}
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Per-step shift amounts of the four rounds.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32)
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

void md5::Init() {
  state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  bitCount_ = 0;
  // Zeroing buffer_ and digest_ lets an object be reused after Finalize; hexdigest before any
  // Finalize gives 32 '0' characters.
  buffer_.fill(0);
  digest_.fill(0);
  finalized_ = false;
}

void md5::Update(const unsigned char* input, std::size_t length) {
  // Input after Finalize is dropped, so a digest already taken cannot change.
  if (finalized_ || length == 0) return;
  // index is the count of bytes already waiting in buffer_, which is the total byte count mod 64.
  std::size_t index = static_cast<std::size_t>((bitCount_ >> 3) & 0x3f);
  bitCount_ += static_cast<std::uint64_t>(length) << 3;
  const std::size_t partLength = 64 - index;
  std::size_t i = 0;
  // For example, with 60 bytes buffered and 100 new ones, 4 bytes complete the buffer, one block
  // is taken straight from input[4..67], and the remaining 32 bytes are buffered at index 0.
  if (length >= partLength) {
    std::memcpy(&buffer_[index], input, partLength);
    Transform(buffer_.data());
    // Whole blocks are hashed directly from input without copying; the loop stops when fewer than
    // 64 bytes remain.
    for (i = partLength; i + 63 < length; i += 64) Transform(&input[i]);
    index = 0;
  }
  std::memcpy(&buffer_[index], &input[i], length - i);
}

void md5::Update(std::string_view input) {
  Update(reinterpret_cast<const unsigned char*>(input.data()), input.size());
}

void md5::Finalize() {
  if (finalized_) return;
  unsigned char bits[8];
  // The length is captured before padding because the padding Updates below advance bitCount_. It
  // is split into low and high words so Encode writes it as a little-endian 64-bit value.
  const std::uint32_t count[2] = {static_cast<std::uint32_t>(bitCount_),
                                  static_cast<std::uint32_t>(bitCount_ >> 32)};
  Encode(bits, count, 8);
  // Pad to 56 bytes mod 64: a one bit, then zeros, then the length.
  static const unsigned char kPadding[64] = {0x80};
  const std::size_t index = static_cast<std::size_t>((bitCount_ >> 3) & 0x3f);
  // The padding brings the length to 56 mod 64 so the 8 length bytes end a block. For example,
  // index 10 gets 46 bytes, and index 60 gets 60 bytes, making 120, which leaves 56 after the
  // first block.
  const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
  // These Updates must run while finalized_ is still false, or they would be ignored.
  Update(kPadding, padLength);
  Update(bits, 8);
  Encode(digest_.data(), state_.data(), 16);
  // Clears the last partial block, whose bytes are no longer needed.
  buffer_.fill(0);
  finalized_ = true;
}

std::string md5::hexdigest() const {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  // The high nibble is written first, so byte 0x3a becomes "3a".
  for (unsigned char b : digest_) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

void md5::Transform(const unsigned char block[64]) {
  std::uint32_t x[16];
  Decode(x, block, 64);
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    // Each round of 16 steps picks its function and its own order k of the 16 words. For example,
    // step 16, the first step of round 1, uses word (5*16+1)%16 = 1.
    const int round = i / 16;
    std::uint32_t f;
    int k;
    switch (round) {
      case 0:
        f = F(b, c, d);
        k = i;
        break;
      case 1:
        f = G(b, c, d);
        k = (5 * i + 1) % 16;
        break;
      case 2:
        f = H(b, c, d);
        k = (3 * i + 5) % 16;
        break;
      default:
        f = I(b, c, d);
        k = (7 * i) % 16;
        break;
    }
    // Only the new b is computed; the other three words shift one place along.
    const std::uint32_t next = b + rotl(a + f + x[k] + kSine[i], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding into the state chains this block's result into the next block's start.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

// Little-endian words to bytes; `length` is in bytes, a multiple of 4.
void md5::Encode(unsigned char* output, const std::uint32_t* input, std::size_t length) {
  for (std::size_t i = 0, j = 0; j < length; ++i, j += 4) {
    output[j] = static_cast<unsigned char>(input[i] & 0xff);
    output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
    output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
    output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
  }
}

void md5::Decode(std::uint32_t* output, const unsigned char* input, std::size_t length) {
  // Decode is the inverse of Encode: it builds each word from four bytes, the lowest byte first.
  for (std::size_t i = 0, j = 0; j < length; ++i, j += 4) {
    output[i] = static_cast<std::uint32_t>(input[j]) |
                (static_cast<std::uint32_t>(input[j + 1]) << 8) |
                (static_cast<std::uint32_t>(input[j + 2]) << 16) |
                (static_cast<std::uint32_t>(input[j + 3]) << 24);
  }
}

std::string MD5String(std::string_view text) {
  md5 context;
  context.Update(text);
  context.Finalize();
  return context.hexdigest();
}

std::optional<std::string> MD5File(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from leaking into any program exec'ed while the file is open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  md5 context;
  unsigned char block[1024];
  ssize_t n;
  // read returns 0 at end of file; because md5 buffers partial blocks, the 1024-byte piece size
  // does not affect the digest.
  while ((n = ::read(fd, block, sizeof block)) != 0) {
    if (n < 0) {
      // An interrupted read is retried rather than treated as a failure.
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;  // a directory lands here too (EISDIR)
    }
    context.Update(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  context.Finalize();
  return context.hexdigest();
}
