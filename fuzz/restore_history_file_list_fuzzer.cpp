#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "history/Local.h"
#include "records/BackupFileList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A page somewhere in the file, then the whole file.
  const std::int32_t count = size > 0 ? data[0] % 8 - 1 : -1;
  const std::int64_t offset = size > 1 ? data[1] % 8 - 1 : -1;
  BackupFileList page;
  const int pageResult = Local::readRestoreHistoryFileList(bytes, page, count, offset);
  FUZZ_CHECK(pageResult == 0 || pageResult == 1102);

  BackupFileList all;
  const int result = Local::readRestoreHistoryFileList(bytes, all, -1, -1);
  FUZZ_CHECK(result == 0 || result == 1102);
  // Whatever was read (all of it, or the entries before the damage) writes back to a file
  // that reads whole and writes the same bytes again.
  const std::string written = Local::restoreHistoryFileListBytes(all);
  BackupFileList again;
  FUZZ_CHECK(Local::readRestoreHistoryFileList(written, again, -1, -1) == 0);
  FUZZ_CHECK(Local::restoreHistoryFileListBytes(again) == written);
  return 0;
}
