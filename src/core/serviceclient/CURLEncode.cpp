/*
 * Percent-encodes text byte by byte. isUnsafe decides for each byte, and convert turns an unsafe
 * byte into "%" plus two digits from decToHex, which collects digits lowest first and then
 * reverses them.
 */
#include "serviceclient/CURLEncode.h"

#include <algorithm>
#include <cstring>

namespace {

// The reserved characters, in the order the encoder has always listed them.
constexpr char kUnsafe[] = "\"<>%\\^[]`+$,@:;/!#?=&'";
constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// The length leaves out the string's terminating zero, so memchr only searches the listed
// characters; byte 0 is caught by the range test instead.
CURLEncode::CURLEncode() : unsafeLength_(sizeof(kUnsafe) - 1) {}

bool CURLEncode::isUnsafe(unsigned char c) const {
  if (c < 33 || c >= 123) return true;
  return std::memchr(kUnsafe, c, unsafeLength_) != nullptr;
}

std::string CURLEncode::decToHex(unsigned value, unsigned base) {
  if (base < 2 || base > 16) base = 16;
  std::string digits;
  do {
    digits.push_back(kHexDigits[value % base]);
    value /= base;
  } while (value != 0);
  while (digits.size() < 2) digits.push_back('0');
  strrev(digits);
  return digits;
}

void CURLEncode::strrev(std::string& text) { std::reverse(text.begin(), text.end()); }

std::string CURLEncode::convert(unsigned char c) { return "%" + decToHex(c, 16); }

bool CURLEncode::URLEncode(std::string_view input, std::string& out, std::size_t* length) const {
  out.clear();
  out.reserve(input.size() * 3);
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnsafe(c)) {
      out += convert(c);
    } else {
      out.push_back(ch);
    }
  }
  if (length != nullptr) *length = out.size();
  return true;
}

std::string CURLEncode::encode(std::string_view input) {
  std::string out;
  CURLEncode().URLEncode(input, out);
  return out;
}
