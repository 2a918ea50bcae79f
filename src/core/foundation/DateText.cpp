/*
 * Formats a date-time of at least 14 characters into display text. cut slices it by fixed position
 * into six views, and each public function picks a layout by mode and joins separators, parts and
 * the caller's suffix with join. The views point into the caller's text, so each result is built
 * completely before the function returns.
 */
#include "foundation/DateText.h"

namespace DateText {
namespace {

struct Parts {
  std::string_view year, month, day, hour, minute, second;
};

// Only the length is checked. Characters past the 14th are ignored and non-digits pass through, so
// "12345678901234" in mode "11" gives "1234/56/78 90:12:34".
bool cut(std::string_view datetime, Parts& p) {
  if (datetime.size() < 14) return false;
  p = {datetime.substr(0, 4), datetime.substr(4, 2),  datetime.substr(6, 2),
       datetime.substr(8, 2), datetime.substr(10, 2), datetime.substr(12, 2)};
  return true;
}

std::string join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

}  // namespace

std::string convDatetimeToDatetimestr(std::string_view datetime, std::string_view mode,
                                      std::string_view addText) {
  Parts p;
  if (!cut(datetime, p)) return {};
  if (mode == "11") {
    return join(
        {p.year, "/", p.month, "/", p.day, " ", p.hour, ":", p.minute, ":", p.second, addText});
  }
  if (mode == "12") {
    return join({p.year, "/", p.month, "/", p.day, " ", p.hour, ":", p.minute, addText});
  }
  if (mode == "21") {
    return join({p.year, "年", p.month, "月", p.day, "日 ", p.hour, "時", p.minute, "分", p.second,
                 "秒", addText});
  }
  if (mode == "22") {
    return join({p.year, "年", p.month, "月", p.day, "日 ", p.hour, "時", p.minute, "分", addText});
  }
  return {};
}

std::string convDatetimeToDatestr(std::string_view datetime, std::string_view mode,
                                  std::string_view addText) {
  Parts p;
  if (!cut(datetime, p)) return {};
  if (mode == "11") return join({p.year, "/", p.month, "/", p.day, addText});
  if (mode == "21") return join({p.year, "年", p.month, "月", p.day, "日", addText});
  return {};
}

}  // namespace DateText
