#pragma once
#include <string>

// "ORB.log" in the real path of the working directory. Each call appends one whole line;
// lines from several threads never interleave. Callers ignore the result.
// `file` is the caller's source file: required, never written. The time stamp is local time
// from Clock::process() (platform/Clock.h).
// Results: 0, 1001 (null file/function/message or line < 1), 1101 (cannot open; also any type
// other than kNormal/kError), 1103 (short write).
class Log {
 public:
  static constexpr int kNormal = 1;
  static constexpr int kError = 2;

  static int writeLog(int type, const char* file, const char* function, int line,
                      const char* message, const char* extra);
  static int writeNormalLog(const char* file, const char* function, int line, const char* message);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           const char* extra);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           long long value);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           long long value1, long long value2);
  static int getFilepath(std::string& out, int type);
  static int getFilename(std::string& out, int type);
};

// Tab-separated lines with the login id and named values; pairs with an empty key or value
// are left out.
class Log2 {
 public:
  static int writeLog(int type, const char* file, const char* function, int line,
                      const char* message, const char* loginId, const char* key1,
                      const char* value1, const char* key2, const char* value2, const char* key3,
                      const char* value3, const char* key4, const char* value4, const char* key5,
                      const char* value5, const char* key6, const char* value6, const char* key7,
                      const char* value7, const char* key8, const char* value8, const char* key9,
                      const char* value9);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           const char* loginId, const char* key1, const char* value1);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           const char* loginId, const char* key1, long long value1);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           const char* loginId, const char* key1, const char* value1,
                           const char* key2, const char* value2);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           const char* loginId, const char* key1, long long value1,
                           const char* key2, long long value2);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           const char* loginId, const char* key1, const char* value1,
                           const char* key2, long long value2);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           const char* loginId, const char* key1, const char* value1,
                           const char* key2, long long value2, const char* key3,
                           const char* value3);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           const char* loginId, const char* key1, const char* value1,
                           const char* key2, long long value2, const char* key3, long long value3);
  static int writeErrorLog(const char* file, const char* function, int line, const char* message,
                           const char* loginId, const char* key1, const char* value1,
                           const char* key2, long long value2, const char* key3, const char* value3,
                           const char* key4, long long value4, const char* key5, long long value5);
  // Same file as Log.
  static int getFilepath(std::string& out, int type);
  static int getFilename(std::string& out, int type);
};

// Logs the message of `code` for the calling function at this line.
#define TESSARA_LOG_ERROR(function, code) \
  Log::writeErrorLog(__FILE__, (function), __LINE__, Error::getErrorMessage(code))
