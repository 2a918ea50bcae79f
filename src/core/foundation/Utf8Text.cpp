/*
 * Works on UTF-8 at the byte level without decoding it. length counts code points by skipping
 * continuation bytes, and trimBlanks strips spaces, tabs and kIdeographicSpace from both ends.
 */
#include "foundation/Utf8Text.h"

namespace Utf8Text {

namespace {
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
}  // namespace

std::size_t length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A byte counts unless its top two bits are 10, so a two-byte character counts once; the i ==
    // 0 test makes a leading continuation byte count too.
    if ((c & 0xC0) != 0x80 || i == 0) ++n;
  }
  return n;
}

std::string trimBlanks(std::string_view text) {
  bool changed = true;
  // Each pass removes at most one blank from each end and repeats until nothing changes, so a
  // mixed run such as tab, kIdeographicSpace, space is stripped whole.
  while (changed && !text.empty()) {
    changed = false;
    if (text.front() == ' ' || text.front() == '\t') {
      text.remove_prefix(1);
      changed = true;
    } else if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
      changed = true;
    }
    // Removing from the front may have emptied the view; stopping here keeps back() off an empty
    // view.
    if (text.empty()) break;
    if (text.back() == ' ' || text.back() == '\t') {
      text.remove_suffix(1);
      changed = true;
    } else if (text.ends_with(kIdeographicSpace)) {
      text.remove_suffix(kIdeographicSpace.size());
      changed = true;
    }
  }
  return std::string(text);
}

}  // namespace Utf8Text
