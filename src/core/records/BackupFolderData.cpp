/*
 * Derives a folder's display name from its path, and builds per-run ids as the MD5 of the path,
 * the add date, the current time in seconds and clientIdNonce().
 */
#include "records/BackupFolderData.h"

#include <ctime>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/md5.h"
#include "records/ClientIdNonce.h"

void BackupFolderData::setFolderPath(TextArg value) {
  folderPath_.assign(value.view());
  // Only '/' splits the path, so a trailing slash gives an empty name: "/home/u/Docs/" yields "",
  // while "/home/u/Docs" yields "Docs".
  std::size_t slash = folderPath_.rfind('/');
  folderName_ = slash == std::string::npos ? folderPath_ : folderPath_.substr(slash + 1);
}

int BackupFolderData::makeClientAutobackupId(std::string& out) const {
  // The seconds value changes the text each second; two calls for one folder in the same second
  // share every part except clientIdNonce().
  std::string text = "ClientAutobackupId|" + folderPath_ + "|" + addDate_ + "|" +
                     std::to_string(static_cast<long>(std::time(nullptr))) + clientIdNonce();
  out = MD5String(text);
  return Code::kOk;
}
