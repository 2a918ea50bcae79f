#pragma once
#include <string>
#include <string_view>

// The date and time texts shown to the user, cut by position from a 14-digit date-time
// (year 4 digits, then month, day, hour, minute, second 2 each) and followed by `addText`.
// Modes: "11" "YYYY/MM/DD hh:mm:ss", "12" "YYYY/MM/DD hh:mm", "21" "YYYY年MM月DD日 hh時mm分ss秒",
// "22" "YYYY年MM月DD日 hh時mm分". Another mode, or a date-time shorter than 14 characters, gives
// "".
namespace DateText {

std::string convDatetimeToDatetimestr(std::string_view datetime, std::string_view mode,
                                      std::string_view addText = {});
// Date only: "11" "YYYY/MM/DD", "21" "YYYY年MM月DD日"; other modes give "".
std::string convDatetimeToDatestr(std::string_view datetime, std::string_view mode,
                                  std::string_view addText = {});

}  // namespace DateText
