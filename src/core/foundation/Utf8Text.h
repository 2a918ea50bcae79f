#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Small UTF-8 text helpers shared by the rules on names and tags. Text stays UTF-8 bytes.
namespace Utf8Text {

// Characters (code points); a stray continuation byte at the start counts as one.
std::size_t length(std::string_view text);
// Without leading and trailing blanks: space, tab and the ideographic space U+3000.
std::string trimBlanks(std::string_view text);

}  // namespace Utf8Text
