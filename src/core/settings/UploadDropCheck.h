#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whether dropped paths may be uploaded. A drop is taken whole or refused whole: the paths are
// checked in order and the first refusal decides. Pure apart from the log line.
namespace UploadDropCheck {

// The code to show for one path, 0 when it may be uploaded. Refusals of the eligibility check
// (settings/BackupPossible, without backup settings) are mapped: 8014 (system location, a
// leading "." or a forbidden character in the name) → 8029, 9010 (over 1023 characters) → 9012,
// any other refusal unchanged. 8015 (installed programs) and 8016 (other users' folders) are
// accepted. homeDir: the user's home directory.
int checkPath(std::string_view path, std::string_view homeDir);

// Every path in order; 0 when all are accepted, else the first refusal's code, with its index
// in `refused` when given. A refusal other than 8029 is logged with the path ("filePath") and
// "fileSize" -1.
int checkDrop(const std::vector<std::string>& paths, std::string_view homeDir,
              std::size_t* refused = nullptr);
// The same with the process's home directory.
int checkDrop(const std::vector<std::string>& paths, std::size_t* refused = nullptr);

}  // namespace UploadDropCheck
