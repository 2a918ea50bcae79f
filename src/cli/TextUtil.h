#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers of the command line.
namespace TextUtil {

// Characters (code points) of UTF-8 text; a stray continuation byte counts as one.
std::size_t utf8Length(std::string_view text);
// Without leading and trailing blanks (space, tab, ideographic space).
std::string trimBlanks(std::string_view text);
// "a,b" -> {"a","b"}; an empty text gives one empty part.
std::vector<std::string> split(std::string_view text, char separator);

}  // namespace TextUtil
