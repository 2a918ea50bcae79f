/*
 * Checks a destination folder name against each rule in a fixed order and returns the first
 * failing code, or 0 when all pass.
 */
#include "foundation/ToFolderName.h"

#include "foundation/Utf8Text.h"

namespace ToFolderName {
namespace {
constexpr std::size_t kMaxLength = 255;  // characters
}  // namespace

bool isBlank(std::string_view name) { return Utf8Text::trimBlanks(name).empty(); }

int check(std::string_view name) {
  if (isBlank(name)) return 8001;
  if (Utf8Text::length(name) > kMaxLength) return 8013;
  // Calling front() is fine here because the blank check above has already turned away the empty
  // name.
  if (name.front() == '.') return 8012;
  if (name.find_first_of("\\/:,;*?\"<>|") != std::string_view::npos) return 8011;
  return 0;
}

}  // namespace ToFolderName
