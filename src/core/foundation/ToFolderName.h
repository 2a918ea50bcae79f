#pragma once
#include <string_view>

// The name the user gives the destination folder on the service, as the first setup step and
// `tessara-cli setup --to-folder` take it. UTF-8 throughout.
namespace ToFolderName {

// Whether the name is blank (empty or blanks only, Utf8Text's blanks): nothing to check yet.
bool isBlank(std::string_view name);

// The checks in the order the user meets them, the name taken as typed: 0; 8001 blank (only
// blanks or empty); 8013 256 characters or more; 8012 starting with "."; 8011 holding one of
// \ / : , ; * ? " < > |.
int check(std::string_view name);

}  // namespace ToFolderName
