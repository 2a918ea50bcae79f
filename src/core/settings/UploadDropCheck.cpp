/*
 * Maps the backup eligibility check onto drop-to-upload codes and applies it to each dropped path
 * until one is refused. Both checkDrop forms share firstRefusal and differ only in whether a home
 * directory is passed to the check.
 */
#include "settings/UploadDropCheck.h"

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "settings/BackupPossible.h"

namespace UploadDropCheck {

namespace {

constexpr int kForbidden = 8014;
constexpr int kProgramLocation = 8015;
constexpr int kOtherUsersLocation = 8016;
constexpr int kTooLong = 9010;
constexpr int kForbiddenShown = 8029;
constexpr int kTooLongShown = 9012;

int mapped(int code) {
  if (code == kProgramLocation || code == kOtherUsersLocation) return Code::kOk;
  if (code == kForbidden) return kForbiddenShown;
  if (code == kTooLong) return kTooLongShown;
  return code;
}

// check is any callable taking a path and answering an already mapped code; a null refused is
// allowed and then left unset.
int firstRefusal(const std::vector<std::string>& paths, std::size_t* refused, const auto& check) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const int code = check(paths[i]);
    if (code == Code::kOk) continue;
    // For paths [a, b, c] where b is refused with 9010, this returns 9012, sets refused to 1 and
    // never checks c.
    if (refused) *refused = i;
    if (code != kForbiddenShown)
      Log2::writeErrorLog(__FILE__, "checkDrop", __LINE__, Error::getErrorMessage(code), "",
                          "filePath", paths[i].c_str(), "fileSize", -1LL);
    return code;
  }
  return Code::kOk;
}

}  // namespace

int checkPath(std::string_view path, std::string_view homeDir) {
  return mapped(BackupPossible::checkBackupPossible(path, nullptr, homeDir));
}

int checkDrop(const std::vector<std::string>& paths, std::string_view homeDir,
              std::size_t* refused) {
  return firstRefusal(paths, refused,
                      [&](const std::string& path) { return checkPath(path, homeDir); });
}

int checkDrop(const std::vector<std::string>& paths, std::size_t* refused) {
  return firstRefusal(paths, refused, [](const std::string& path) {
    return mapped(BackupPossible::checkBackupPossible(path, nullptr));
  });
}

}  // namespace UploadDropCheck
