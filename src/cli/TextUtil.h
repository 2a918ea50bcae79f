#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers of the command line.
namespace TextUtil {

// "a,b" -> {"a","b"}; an empty text gives one empty part.
std::vector<std::string> split(std::string_view text, char separator);

}  // namespace TextUtil
