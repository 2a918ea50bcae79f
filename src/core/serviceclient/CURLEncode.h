#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Percent-encoder for form values sent to the service. Works on bytes: every byte of a
// multi-byte UTF-8 character is encoded on its own. A space becomes "%20", never "+".
// Stateless apart from the table length; any thread may use its own object.
class CURLEncode {
 public:
  CURLEncode();
  virtual ~CURLEncode() = default;

  // Replaces `out` with the encoded input and stores its length in `length` when given.
  // Always true.
  bool URLEncode(std::string_view input, std::string& out, std::size_t* length = nullptr) const;
  // The same as a value.
  static std::string encode(std::string_view input);

  // True for the 22 reserved characters of the table, for bytes below 33 (space, controls)
  // and for bytes from 123 up ("{", "|", "}", "~", DEL and every non-ASCII byte).
  bool isUnsafe(unsigned char c) const;
  // "%" and two upper-case hexadecimal digits of the byte.
  static std::string convert(unsigned char c);
  // Digits of `value` in `base` (2 to 16, upper case), at least two of them: base 16 gives a
  // byte as exactly two digits.
  static std::string decToHex(unsigned value, unsigned base);
  static void strrev(std::string& text);

  std::size_t unsafeTableLength() const { return unsafeLength_; }

 private:
  std::size_t unsafeLength_;
};
