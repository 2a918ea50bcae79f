#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// MD5 message digest (RFC 1321). Used for the client-side run ids, never for security.
// One object digests one message: Init (done by the constructor), Update any number of times,
// Finalize once, then read the digest.
class md5 {
 public:
  md5() { Init(); }

  void Init();
  void Update(const unsigned char* input, std::size_t length);
  void Update(std::string_view input);
  void Finalize();

  // Valid after Finalize.
  const std::array<unsigned char, 16>& digest() const { return digest_; }
  std::string hexdigest() const;  // 32 lowercase hexadecimal characters

 private:
  void Transform(const unsigned char block[64]);
  static void Encode(unsigned char* output, const std::uint32_t* input, std::size_t length);
  static void Decode(std::uint32_t* output, const unsigned char* input, std::size_t length);

  std::array<std::uint32_t, 4> state_{};
  std::uint64_t bitCount_ = 0;
  std::array<unsigned char, 64> buffer_{};
  std::array<unsigned char, 16> digest_{};
  bool finalized_ = false;
};

// Digest of the text's bytes as 32 lowercase hexadecimal characters.
std::string MD5String(std::string_view text);

// Digest of a file's content; nullopt when it cannot be opened or read.
std::optional<std::string> MD5File(const std::string& path);
