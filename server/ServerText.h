#pragma once
// Small text helpers of the service: ids, dates, sizes, XML escaping.

#include <cstdint>
#include <string>
#include <string_view>

namespace servertext {

// 2*bytes lowercase hex characters from the CSPRNG (libsodium randombytes_buf).
std::string randomHex(size_t bytes);

// 14-digit local time (YYYYMMDDhhmmss) of seconds since the epoch.
std::string dateDigits(int64_t epochSeconds);

// Only the decimal digits of a text ("2024/01/02 03:04:05" -> "20240102030405").
std::string digitsOnly(std::string_view text);

// Human size with steps of 1,024, as the client shows sizes ("%lldB", "%0.1fKB", ...).
std::string sizeText(int64_t bytes);

// Escapes & < > " ' for element text. The apostrophe becomes &#039;, the form the client's
// reader decodes.
std::string xmlEscape(std::string_view text);

// Parses a whole decimal number; false for anything else (sign allowed when allowNegative).
bool parseInt(std::string_view text, int64_t& value, bool allowNegative = false);

}  // namespace servertext
