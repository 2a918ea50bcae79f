#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class BinaryData;
class FileData;
class FileList;
class ErrorInfo;

// What `Common::getFileAttribute` reports about a path (links followed).
struct S_FILE_ATTRIBUTE {
  bool isDir = false;
  long long size = 0;    // bytes; 0 for a directory
  long long atime = 0;   // seconds since 1970
  long long mtime = 0;   // seconds since 1970
  bool hidden = false;   // never set on this platform
  bool special = false;  // a FIFO, socket or device: no content of its own to copy
};

// Shared file and text helpers. Every function may be called from any thread.
//
// Where a function takes an ErrorInfo and one is given, a failure fills it instead of writing a
// log line; without one the failure is logged. Functions return result codes (foundation/Error.h).
//
// The file members are defined in localfiles/CommonFiles.cpp and the schedule members in
// schedule/CommonSchedule.cpp, each beside the layer it needs.
class Common {
 public:
  // ---- Files ----

  // Copies the bytes of `from` into `to` (created or truncated). 1101 open, 1102 read,
  // 1103 write. Copying a file onto itself does nothing and returns 0.
  static int copy(const std::string& from, const std::string& to);

  // 1001 for an empty path; 1004 (neither logged nor put into errorInfo) when the path does
  // not exist.
  static int getFileAttribute(S_FILE_ATTRIBUTE& attribute, const std::string& path,
                              ErrorInfo* errorInfo = nullptr);

  // The adders below add to what the caller already holds in size / count.
  // A directory reached again through a symbolic link is not descended twice.
  static int getSize(long long& size, const std::string& path, ErrorInfo* errorInfo = nullptr);
  static int getFileSize(long long& size, const std::string& path, ErrorInfo* errorInfo = nullptr);
  static int getDirSize(long long& size, const std::string& path, ErrorInfo* errorInfo = nullptr);
  // Counts files below path (path itself when it is a file); folders are not counted.
  static int getFileCount(long long& count, const std::string& path,
                          ErrorInfo* errorInfo = nullptr);

  // False on any failure.
  static bool isDir(const std::string& path, ErrorInfo* errorInfo = nullptr);

  // Reads up to `length` bytes at `offset` into binary (its bytes and size are replaced).
  // Reaching the end early is no error: the size is then smaller. `flag` is unused.
  // 1001 empty path or negative offset/length, 1004 missing, 1101 open or not a regular file
  // (a FIFO is opened without waiting for a writer), 1102 read error.
  static int readFile(BinaryData& binary, const std::string& path, long long offset,
                      long long length, int flag = 0, ErrorInfo* errorInfo = nullptr);

  // Writes binary's bytes to path opened with the fopen `mode` ("wb", "ab", ...).
  // 1101 open, 1103 short write or failed close.
  static int writeFile(const std::string& path, const BinaryData& binary, const char* mode,
                       ErrorInfo* errorInfo = nullptr);

  // Sets access and modification times (seconds). 1001 empty path (logged) or negative time
  // (not logged), 1004 missing, 1402 when the system refuses. The flags are unused.
  static int setFileAttribute(const std::string& path, long long atime, long long mtime,
                              int flag1 = 0, int flag2 = 0);

  // ---- The folder walk ----

  // Appends the entries of the folder `path` to list in the order the directory returns them,
  // each sub-folder's entries right after it when recursive. Dangling links are skipped; links are
  // followed, but a folder reached again (one on the way down from the walk's start, or one already
  // walked) is listed and not walked again. count, when given, grows by one per entry listed (files
  // and folders), size by each file's bytes; a set cancel stops the walk with 0. A sub-folder that
  // cannot be opened or read to its end is marked (FileData::getUnreadable) and the walk goes on
  // with its siblings; any other failure stops the walk and leaves what was found in the list.
  // Names that begin with "." are the hidden ones: listed (hiddenFlg set) only with
  // `includeHidden`. `flag` changes nothing. REQUIRES: *cancel may be set from another thread;
  // count and size belong to the caller.
  static int getFileList(FileList& list, const std::string& path, bool includeHidden,
                         bool recursive, ErrorInfo* errorInfo = nullptr);
  static int getFileList(FileList& list, const std::string& path, bool includeHidden,
                         bool recursive, int flag, long long* count, long long* size,
                         const std::atomic<bool>* cancel, ErrorInfo* errorInfo = nullptr);
  // The same, calling `found` on the walking thread after every entry listed, with the count
  // and size so far (when count and size are given). `found` must be cheap and not block.
  static int getFileList(FileList& list, const std::string& path, bool includeHidden,
                         bool recursive, long long* count, long long* size,
                         const std::atomic<bool>* cancel,
                         const std::function<void(long long count, long long size)>& found,
                         ErrorInfo* errorInfo = nullptr);

  // ---- Names and dates ----

  // name receives what follows the last `separator` in path; directory, when given, what
  // precedes it. Both are left alone when path holds no separator. 1001 for an empty
  // separator. Works on UTF-8 bytes: a UTF-8 separator only ever matches whole characters.
  static int getNameFromPath(std::string* directory, std::string& name, const std::string& path,
                             const std::string& separator, ErrorInfo* errorInfo = nullptr);

  // Local time now as 14 digits YYYYMMDDHHMMSS.
  static void getNowDate(std::string& out);
  static std::string getNowDate();

  // "YYYYMMDDHHMMSS" -> "YYYY/MM/DD HH:MM:SS" and "YYYY/MM/DD". 1001 for a text shorter than
  // the digits needed.
  static int convDatetimeToDatetimestr(std::string& out, std::string_view datetime);
  static int convDatetimeToDatestr(std::string& out, std::string_view datetime);

  // "%lldB", "%0.1fKB", "%0.1fMB", "%0.1fGB" in steps of 1024. 1001 (out untouched) when
  // size is negative.
  static int getSizeText(std::string& out, long long size);

  // ---- Text ----

  // Unicode normalisation of UTF-8 text (forms C and D). Text that is not valid UTF-8 gives
  // 1001 and is copied to out unchanged.
  static int convToNfc(std::string& out, std::string_view text);
  static int convToNfd(std::string& out, std::string_view text);

  // Kept for the callers' names: text stays UTF-8 end to end, so these copy. status is 0.
  static std::string mallocUtf8ToSjis(int& status, std::string_view bytes,
                                      ErrorInfo* errorInfo = nullptr);
  // The first `length` bytes of the NFC form of text (all of it when shorter).
  static std::string mallocSjisToUtf8(int& status, std::string_view text, std::size_t length,
                                      ErrorInfo* errorInfo = nullptr);

  // Replaces every occurrence of from, looking again for occurrences that a replacement forms
  // with the text before it ("aab", "ab" -> "b" gives "b"). An empty from does nothing; when
  // to contains from, each original occurrence is replaced once.
  static void strrep(std::string& text, std::string_view from, std::string_view to);
  // The same for text of any characters: on UTF-8 a byte match is a character match.
  static void wcsrep(std::string& text, std::string_view from, std::string_view to);
  // Replaces left to right, continuing after each replacement. Returns text.
  static std::string& strReplace(std::string& text, std::string_view from, std::string_view to);

  // Value of the leading lowercase hexadecimal digits; 0 when there are none. 16 digits read
  // as an unsigned 64-bit number give its two's-complement value.
  static long long toDec(std::string_view hex);

  // In place: letters move by 13, digits by 5, every other byte stays. Its own inverse.
  static void rot13(std::string& text);

  // Schedule (CommonSchedule.cpp)
  // Due times of the automatic backup, in the process's local time zone (TZ). Types come from
  // Utils/Schedule.h. `now` is seconds since 1970; the overloads without it read
  // Clock::process(). A monthly day beyond the end of a month stands for that month's last
  // day, as the trigger runs it. A due time inside a skipped hour moves forward by the gap; in
  // a repeated hour the earlier occurrence counts.
  // 0, or 9999 (logged) for a weekly timing without a weekday, a timing that is not set up
  // ('1'/'2'), or a day, hour or minute out of range.
  static int getNextTimeAutobackupDatetime(struct S_DATETIME& out,
                                           const class BackupSettings* settings);
  static int getNextTimeAutobackupDatetime(struct S_DATETIME& out,
                                           const struct S_AUTOBACKUP_TIMING& timing, long long now);
  static int getLastTimeAutobackupDatetime(struct S_DATETIME& out,
                                           const class BackupSettings* settings);
  static int getLastTimeAutobackupDatetime(struct S_DATETIME& out,
                                           const struct S_AUTOBACKUP_TIMING& timing, long long now);
  // base plus n days / n months, normalised in local time; the time of day is kept. A month
  // step that lands beyond the end of the month gives its last day. Always 0.
  static int calcDay(struct S_DATETIME& out, const struct S_DATETIME& base, int days);
  static int calcMonth(struct S_DATETIME& out, const struct S_DATETIME& base, int months);
  // Seconds since 1970 of a local date-time (fields normalised first).
  static long long getLocalTime(const struct S_DATETIME& datetime);
  static bool isLeapYear(int year);
  static int getLastDay(int year, int month);  // days of the month, month 1 to 12
  // True during the one minute in which the trigger starts a round: automatic backup on,
  // today a due day, and now inside the minute of today's due time.
  static bool isAutobackupDue(const struct S_AUTOBACKUP_TIMING& timing, long long now);
  static bool isAutobackupDue(const class BackupSettings* settings, long long now);
  // Computes the next due time and writes the account's schedule file. 0, 1001 for null
  // settings, else the code of the failing step (nothing is written on 9999).
  static int makeAutobackupNextSchedule(const class BackupSettings* settings);
  static int makeAutobackupNextSchedule(const class BackupSettings* settings, long long now);
  // "毎月%d日 %d時%02d分" or "毎週月水金 9時05分"; "" for a timing that is not set up.
  static void getBackupTimingText(std::string& out, const struct S_AUTOBACKUP_TIMING& timing);
  // -- end schedule --
};
