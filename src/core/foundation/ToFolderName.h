#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The name the user gives the destination folder on the service, as the first setup step and
// `tessara-cli setup --to-folder` take it. UTF-8 throughout.
namespace ToFolderName {

// Code points of UTF-8 text; a stray continuation byte at the start counts as one.
std::size_t utf8Length(std::string_view text);
// Without leading and trailing blanks (space, tab, ideographic space U+3000).
std::string trimBlanks(std::string_view text);

// The checks in the order the user meets them, the name taken as typed: 0; 8001 blank (only
// blanks or empty); 8013 256 characters or more; 8012 starting with "."; 8011 holding one of
// \ / : , ; * ? " < > |.
int check(std::string_view name);

}  // namespace ToFolderName
