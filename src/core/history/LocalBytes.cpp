// The byte layouts of the history files (class Local). Every file is a big-endian entry count
// followed by the entries; texts are a 4-byte length and the bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "history/Local.h"
#include "localfiles/ByteReader.h"
#include "records/BackupFileList.h"
#include "records/HistoryList.h"

namespace {

// Readers take texts of at most this many bytes; a longer one (a deep path) is written cut there,
// at a character boundary, so that the rest of the file stays readable.
constexpr std::size_t kMaxText = ByteReader::kMaxText;
// A run's local folder is kept whole: the previous run of a folder is found by it.
constexpr std::size_t kMaxPath = ByteReader::kMaxPathText;

// Reads entries [offset, ...) into the list until it holds `count`; see Local.h.
template <typename Record, typename ReadOne, typename Append, typename Size>
int readEntries(std::string_view bytes, std::int32_t count, std::int64_t offset, ReadOne readOne,
                Append append, Size size) {
  // Entries have variable length, so the reader cannot seek to entry `offset`. The count prefix
  // and every entry are parsed in order from the start, even the ones that are skipped.
  ByteReader reader(bytes);
  std::int32_t n = 0;
  // A negative count, or bytes too short for the prefix, makes the whole file unreadable rather
  // than an empty list.
  if (!reader.readInt32(n) || n < 0) return Code::kFileRead;
  // i is 64-bit so that it compares with the 64-bit offset without narrowing.
  for (std::int64_t i = 0; i < n; ++i) {
    Record record;
    // The first entry that fails to parse ends the read with kFileRead. Entries appended before it
    // stay in the list.
    if (!readOne(reader, record)) return Code::kFileRead;
    // An offset of -1 means no skipping. Otherwise, entries before offset are parsed only to step
    // past them. Example: offset 2 over five entries appends entries 2, 3 and 4.
    if (offset != -1 && i < offset) continue;
    const int rc = append(record);
    if (rc != Code::kOk) return rc;
    // A count of -1 reads to the end. The test uses the list's whole size, so entries already in
    // the list before the call count toward `count`. The test comes after the append.
    if (count != -1 && size() >= count) break;
  }
  // Bytes after the last entry read are not checked. Reaching n entries, or stopping at the count
  // limit, is success.
  return Code::kOk;
}

// The field order must match backupHistoryListBytes exactly. The setters run only after every
// field has parsed, so a failed read leaves h untouched.
bool readBackupRun(ByteReader& r, HistoryData& h) {
  std::string clientAutobackupId, autobackupId, startAt, endAt, fromFolder, fromFileId, toFileId;
  char fromFolderFlg = 0, status = 0, errorStatus = 0, execMode = 0;
  std::int32_t fileCount = 0;
  std::int64_t fileSize = 0;
  // fromFolder is read with the path limit kMaxPath, the same limit the writer cuts it at; every
  // other text uses the default kMaxText.
  if (!r.readText(clientAutobackupId) || !r.readText(autobackupId) || !r.readText(startAt) ||
      !r.readText(endAt) || !r.readText(fromFolder, kMaxPath) || !r.readText(fromFileId) ||
      !r.readByte(fromFolderFlg) || !r.readText(toFileId) || !r.readInt32(fileCount) ||
      !r.readInt64(fileSize) || !r.readByte(status) || !r.readByte(errorStatus) ||
      !r.readByte(execMode)) {
    return false;
  }
  h.setClientAutobackupId(clientAutobackupId);
  h.setAutobackupId(autobackupId);
  h.setStartAt(startAt);
  h.setEndAt(endAt);
  h.setFromFolder(fromFolder);
  h.setFromFileId(fromFileId);
  h.setFromFolderFlg(fromFolderFlg);
  h.setToFileId(toFileId);
  h.setFileCount(fileCount);
  h.setFileSize(fileSize);
  h.setStatus(status);
  h.setErrorStatus(errorStatus);
  h.setExecMode(execMode);
  return true;
}

// Mirrors restoreHistoryListBytes. The restore layout has no autobackup ids, file count or size.
// It adds a destination folder, a target date and a trailing flag.
bool readRestoreRun(ByteReader& r, HistoryData& h) {
  std::string clientRestoreId, startAt, endAt, fromFolder, fromFileId, toFolder, targetDate;
  char fromFolderFlg = 0, status = 0, errorStatus = 0, execMode = 0;
  bool notExistDownloadFlg = false;
  // Both folders, fromFolder and toFolder, are read with the path limit.
  if (!r.readText(clientRestoreId) || !r.readText(startAt) || !r.readText(endAt) ||
      !r.readText(fromFolder, kMaxPath) || !r.readText(fromFileId) || !r.readByte(fromFolderFlg) ||
      !r.readText(toFolder, kMaxPath) || !r.readByte(status) || !r.readByte(errorStatus) ||
      !r.readByte(execMode) || !r.readText(targetDate) || !r.readFlag(notExistDownloadFlg)) {
    return false;
  }
  h.setClientRestoreId(clientRestoreId);
  h.setStartAt(startAt);
  h.setEndAt(endAt);
  h.setFromFolder(fromFolder);
  h.setFromFileId(fromFileId);
  h.setFromFolderFlg(fromFolderFlg);
  h.setToFolder(toFolder);
  h.setStatus(status);
  h.setErrorStatus(errorStatus);
  h.setExecMode(execMode);
  h.setTargetDate(targetDate);
  h.setNotExistDownloadFlg(notExistDownloadFlg);
  return true;
}

// Mirrors backupHistoryFileListBytes: 13 fields per file, with every text within kMaxText.
bool readBackupFile(ByteReader& r, BackupFileData& f) {
  std::string fileId, filePath, fileName, fileRelativePath, toRelativePath;
  std::int64_t fileSize = 0;
  std::int32_t atime = 0, mtime = 0;
  bool folderFlg = false, hiddenFlg = false, target = false;
  char status = 0, errorStatus = 0;
  if (!r.readText(fileId) || !r.readText(filePath) || !r.readText(fileName) ||
      !r.readInt64(fileSize) || !r.readFlag(folderFlg) || !r.readInt32(atime) ||
      !r.readInt32(mtime) || !r.readFlag(hiddenFlg) || !r.readText(fileRelativePath) ||
      !r.readText(toRelativePath) || !r.readFlag(target) || !r.readByte(status) ||
      !r.readByte(errorStatus)) {
    return false;
  }
  f.setFileId(fileId);
  f.setFilePath(filePath);
  f.setFileName(fileName);
  f.setFileSize(fileSize);
  f.setFolderFlg(folderFlg);
  // Times keep only their low 32 bits on disk and read back unsigned.
  f.setAtime(static_cast<std::uint32_t>(atime));
  f.setMtime(static_cast<std::uint32_t>(mtime));
  f.setHiddenFlg(hiddenFlg);
  f.setFileRelativePath(fileRelativePath);
  f.setToRelativePath(toRelativePath);
  f.setTarget(target);
  f.setStatus(status);
  f.setErrorStatus(errorStatus);
  return true;
}

// A restore file entry holds only the relative path and three one-byte fields; the other fields of
// f are not set here.
bool readRestoreFile(ByteReader& r, BackupFileData& f) {
  std::string fileRelativePath;
  bool target = false;
  char status = 0, errorStatus = 0;
  if (!r.readText(fileRelativePath) || !r.readFlag(target) || !r.readByte(status) ||
      !r.readByte(errorStatus)) {
    return false;
  }
  f.setFileRelativePath(fileRelativePath);
  f.setTarget(target);
  f.setStatus(status);
  f.setErrorStatus(errorStatus);
  return true;
}

}  // namespace

// Runs are appended at the tail, so the list keeps the file's order after any entries it already
// held.
int Local::readBackupHistoryList(std::string_view bytes, HistoryList& list, std::int32_t count,
                                 std::int64_t offset) {
  return readEntries<HistoryData>(
      bytes, count, offset, readBackupRun,
      [&](const HistoryData& h) { return list.addHistoryData(h, HistoryList::kAtTail); },
      [&] { return list.getHistoryDataCount(); });
}

int Local::readRestoreHistoryList(std::string_view bytes, HistoryList& list, std::int32_t count,
                                  std::int64_t offset) {
  return readEntries<HistoryData>(
      bytes, count, offset, readRestoreRun,
      [&](const HistoryData& h) { return list.addHistoryData(h, HistoryList::kAtTail); },
      [&] { return list.getHistoryDataCount(); });
}

// Files are added with addBackupFileData; any return code other than kOk stops the read and is
// returned.
int Local::readBackupHistoryFileList(std::string_view bytes, BackupFileList& list,
                                     std::int32_t count, std::int64_t offset) {
  return readEntries<BackupFileData>(
      bytes, count, offset, readBackupFile,
      [&](const BackupFileData& f) { return list.addBackupFileData(f); },
      [&] { return list.getBackupFileDataCount(); });
}

int Local::readRestoreHistoryFileList(std::string_view bytes, BackupFileList& list,
                                      std::int32_t count, std::int64_t offset) {
  return readEntries<BackupFileData>(
      bytes, count, offset, readRestoreFile,
      [&](const BackupFileData& f) { return list.addBackupFileData(f); },
      [&] { return list.getBackupFileDataCount(); });
}

// Writes the count, then each run in readBackupRun's field order. Texts longer than their limit
// are cut, so a reader with the same limits can read every entry back.
std::string Local::backupHistoryListBytes(const HistoryList& list) {
  std::string out;
  ByteWriter a(out);
  const std::int32_t n = list.getHistoryDataCount();
  // The count is taken once, before the loop, and getHistoryData(i) is dereferenced for each index
  // below it.
  a.writeInt32(static_cast<std::int32_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const HistoryData& h = *list.getHistoryData(i);
    a.writeTextCut(h.getClientAutobackupId(), kMaxText);
    a.writeTextCut(h.getAutobackupId(), kMaxText);
    a.writeTextCut(h.getStartAt(), kMaxText);
    a.writeTextCut(h.getEndAt(), kMaxText);
    a.writeTextCut(h.getFromFolder(), kMaxPath);
    a.writeTextCut(h.getFromFileId(), kMaxText);
    // This flag is written as a raw byte, as readBackupRun reads it with readByte; bool flags
    // elsewhere go through writeFlag as '1' or '0'.
    a.writeByte(h.getFromFolderFlg());
    a.writeTextCut(h.getToFileId(), kMaxText);
    // Both values are cast to the layout's fixed 4-byte and 8-byte widths.
    a.writeInt32(static_cast<std::int32_t>(h.getFileCount()));
    a.writeInt64(static_cast<std::int64_t>(h.getFileSize()));
    a.writeByte(h.getStatus());
    a.writeByte(h.getErrorStatus());
    a.writeByte(h.getExecMode());
  }
  return out;
}

std::string Local::restoreHistoryListBytes(const HistoryList& list) {
  std::string out;
  ByteWriter a(out);
  const std::int32_t n = list.getHistoryDataCount();
  a.writeInt32(static_cast<std::int32_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const HistoryData& h = *list.getHistoryData(i);
    a.writeTextCut(h.getClientRestoreId(), kMaxText);
    a.writeTextCut(h.getStartAt(), kMaxText);
    a.writeTextCut(h.getEndAt(), kMaxText);
    a.writeTextCut(h.getFromFolder(), kMaxPath);
    a.writeTextCut(h.getFromFileId(), kMaxText);
    a.writeByte(h.getFromFolderFlg());
    // toFolder, like fromFolder, is cut at kMaxPath, which matches readRestoreRun.
    a.writeTextCut(h.getToFolder(), kMaxPath);
    a.writeByte(h.getStatus());
    a.writeByte(h.getErrorStatus());
    a.writeByte(h.getExecMode());
    a.writeTextCut(h.getTargetDate(), kMaxText);
    // This is the last field. readRestoreRun reads it back with readFlag, so only '1' means true.
    a.writeFlag(h.getNotExistDownloadFlg());
  }
  return out;
}

std::string Local::backupHistoryFileListBytes(const BackupFileList& list) {
  const std::int32_t n = list.getBackupFileDataCount();
  // The reserved size starts at 4 for the count prefix.
  std::size_t size = 4;
  for (std::int32_t i = 0; i < n; ++i) {
    const BackupFileData& f = *list.getBackupFileData(i);
    // Each file takes five 4-byte text lengths and the five texts' bytes. It also takes 8 bytes
    // for the size, 1 for the folder flag, 4 and 4 for the times, 1 for the hidden flag, and 3 for
    // target, status and error status. Texts may be cut, so the sum is an upper bound. Example:
    // with every text empty, a file takes 20+8+1+4+4+1+3 = 41 bytes.
    size += 5 * 4 + f.getFileId().size() + f.getFilePath().size() + f.getFileName().size() +
            f.getFileRelativePath().size() + f.getToRelativePath().size() + 8 + 1 + 4 + 4 + 1 + 3;
  }
  std::string out;
  // Reserving the computed size lets the whole list be appended without the string reallocating as
  // it grows.
  out.reserve(size);
  ByteWriter a(out);
  a.writeInt32(static_cast<std::int32_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const BackupFileData& f = *list.getBackupFileData(i);
    a.writeTextCut(f.getFileId(), kMaxText);
    a.writeTextCut(f.getFilePath(), kMaxText);
    a.writeTextCut(f.getFileName(), kMaxText);
    a.writeInt64(static_cast<std::int64_t>(f.getFileSize()));
    a.writeFlag(f.getFolderFlg());
    a.writeInt32(static_cast<std::int32_t>(f.getAtime()));  // low 32 bits
    a.writeInt32(static_cast<std::int32_t>(f.getMtime()));
    a.writeFlag(f.getHiddenFlg());
    a.writeTextCut(f.getFileRelativePath(), kMaxText);
    a.writeTextCut(f.getToRelativePath(), kMaxText);
    a.writeFlag(f.getTarget());
    a.writeByte(f.getStatus());
    a.writeByte(f.getErrorStatus());
  }
  return out;
}

std::string Local::restoreHistoryFileListBytes(const BackupFileList& list) {
  const std::int32_t n = list.getBackupFileDataCount();
  std::size_t size = 4;
  for (std::int32_t i = 0; i < n; ++i) {
    // Each file takes a 4-byte length, the path bytes and three one-byte fields. Example: a
    // 10-byte path takes 17 bytes.
    size += 4 + list.getBackupFileData(i)->getFileRelativePath().size() + 3;
  }
  std::string out;
  out.reserve(size);
  ByteWriter a(out);
  a.writeInt32(static_cast<std::int32_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const BackupFileData& f = *list.getBackupFileData(i);
    // The relative path is cut at kMaxText, the limit readRestoreFile reads it with.
    a.writeTextCut(f.getFileRelativePath(), kMaxText);
    a.writeFlag(f.getTarget());
    a.writeByte(f.getStatus());
    a.writeByte(f.getErrorStatus());
  }
  return out;
}
