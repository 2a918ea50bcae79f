/*
 * Splits at every separator and keeps empty parts: "a,,b" gives three parts, and ",a" begins with
 * an empty one.
 */
#include "cli/TextUtil.h"

namespace TextUtil {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = text.find(separator, pos);
    if (end == std::string_view::npos) {
      parts.emplace_back(text.substr(pos));
      return parts;
    }
    parts.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
}

}  // namespace TextUtil
