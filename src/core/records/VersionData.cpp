/*
 * Compares two dotted version texts numerically. Each text is cut into at most four pieces, each
 * piece is read like atoi, and the two four-number arrays are compared element by element.
 */
#include "records/VersionData.h"

#include <array>
#include <climits>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/Log.h"

namespace {

// Like atoi on one piece: leading blanks, a sign, then digits up to the first other byte.
// Saturates instead of overflowing.
long long toNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping to INT_MAX + 1 stops a long run of digits from overflowing; a minus sign then gives
    // INT_MIN.
    if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
  }
  return negative ? -value : value;
}

std::array<long long, 4> split(std::string_view version) {
  std::array<long long, 4> parts{};
  for (std::size_t n = 0; n < parts.size(); ++n) {
    std::size_t dot = version.find('.');
    parts[n] = toNumber(version.substr(0, dot));
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

int VersionData::checkVersion(bool& newer, TextArg current, TextArg offered) {
  // A null TextArg has an empty view, so this test also catches null.
  if (current.empty() || offered.empty()) {
    TESSARA_LOG_ERROR("checkVersion", Code::kBadArgument);
    return Code::kBadArgument;
  }
  // std::array compares lexicographically, so "1.10" beats "1.2" ({1,10,0,0} > {1,2,0,0}) and
  // "2.0" equals "2".
  newer = split(offered.view()) > split(current.view());
  return Code::kOk;
}
