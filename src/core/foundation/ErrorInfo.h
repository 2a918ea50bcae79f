#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Where and on what a file or service operation failed, handed back beside its result code so
// that the caller can log one detailed line. Strings start null (nullopt); setting a null or
// empty value empties a field that holds text and leaves a null field null.
// Not shared between threads: one record per operation.
class ErrorInfo {
 public:
  void setErrorInfo(int errorCode, const char* file, const char* func, int line,
                    const char* loginId);
  void setLoginId(const char* value) { assign(loginId_, value); }
  void setLoginId(const std::string& value) { assign(loginId_, value.c_str()); }
  void setFilePath(const char* value) { assign(filePath_, value); }
  void setFilePath(const std::string& value) { assign(filePath_, value.c_str()); }
  void setFileSize(std::int64_t value) { fileSize_ = value; }
  void setParentId(const char* value) { assign(parentId_, value); }
  void setParentId(const std::string& value) { assign(parentId_, value.c_str()); }
  void setServerStatusCode(int value) { serverStatusCode_ = value; }
  void setServerErrorCode(int value) { serverErrorCode_ = value; }

  int getErrorCode() const { return errorCode_; }
  const std::optional<std::string>& getFile() const { return file_; }
  const std::optional<std::string>& getFunc() const { return func_; }
  int getLine() const { return line_; }
  const std::optional<std::string>& getLoginId() const { return loginId_; }
  const std::optional<std::string>& getFilePath() const { return filePath_; }
  std::int64_t getFileSize() const { return fileSize_; }
  const std::optional<std::string>& getParentId() const { return parentId_; }
  int getServerStatusCode() const { return serverStatusCode_; }
  int getServerErrorCode() const { return serverErrorCode_; }

  // One tab-separated log line (Log2) with the message of the code, the login id, the file
  // path and size, and, when a parent id is set, the parent id and (when both are non-zero)
  // the service's status and error codes. Writes nothing without a file path.
  void writeErrorLog() const;

 private:
  static void assign(std::optional<std::string>& field, const char* value);

  int errorCode_ = 0;
  std::optional<std::string> file_;
  std::optional<std::string> func_;
  int line_ = 0;
  std::optional<std::string> loginId_;
  std::optional<std::string> filePath_;
  std::int64_t fileSize_ = 0;
  std::optional<std::string> parentId_;
  int serverStatusCode_ = 0;
  int serverErrorCode_ = 0;
};
