#include "foundation/ToFolderName.h"

namespace ToFolderName {
namespace {
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
constexpr std::size_t kMaxLength = 255;  // characters
}  // namespace

std::size_t utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80 || i == 0) ++n;
  }
  return n;
}

std::string trimBlanks(std::string_view text) {
  for (;;) {
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
      text.remove_prefix(1);
    } else if (text.substr(0, 3) == kIdeographicSpace) {
      text.remove_prefix(3);
    } else if (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
      text.remove_suffix(1);
    } else if (text.size() >= 3 && text.substr(text.size() - 3) == kIdeographicSpace) {
      text.remove_suffix(3);
    } else {
      return std::string(text);
    }
  }
}

int check(std::string_view name) {
  if (trimBlanks(name).empty()) return 8001;
  if (utf8Length(name) > kMaxLength) return 8013;
  if (name.front() == '.') return 8012;
  if (name.find_first_of("\\/:,;*?\"<>|") != std::string_view::npos) return 8011;
  return 0;
}

}  // namespace ToFolderName
