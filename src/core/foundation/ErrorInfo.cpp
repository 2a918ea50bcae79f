/*
 * Fills an error record and writes it as one Log2 line. setErrorInfo overwrites the code, location
 * and login id together through assign. writeErrorLog turns unset strings into null with orNull,
 * so Log2 leaves those fields out.
 */
#include "foundation/ErrorInfo.h"

#include "foundation/Error.h"
#include "foundation/Log.h"

void ErrorInfo::assign(std::optional<std::string>& field, const char* value) {
  // An emptied field stays engaged. A file path set and then cleared still passes the check in
  // writeErrorLog, and a cleared parent id still counts as present when deciding whether to log
  // the service codes.
  if (value == nullptr || *value == '\0') {
    if (field) field->clear();
    return;
  }
  field = value;
}

void ErrorInfo::setErrorInfo(int errorCode, const char* file, const char* func, int line,
                             const char* loginId) {
  errorCode_ = errorCode;
  assign(file_, file);
  assign(func_, func);
  line_ = line;
  assign(loginId_, loginId);
}

namespace {
const char* orNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}
}  // namespace

// Log2 rejects a null file or function, so nothing is written unless setErrorInfo was given both
// and a line of at least 1.
void ErrorInfo::writeErrorLog() const {
  if (!filePath_) return;
  const std::string size = std::to_string(fileSize_);
  const bool withParent = parentId_.has_value();
  const bool withCodes = withParent && serverStatusCode_ != 0 && serverErrorCode_ != 0;
  const std::string status = std::to_string(serverStatusCode_);
  const std::string error = std::to_string(serverErrorCode_);
  // A log that cannot be written loses the line and nothing else.
  Log2::writeLog(Log::kError, orNull(file_), orNull(func_), line_,
                 Error::getErrorMessage(errorCode_), orNull(loginId_), "filePath",
                 filePath_->c_str(), "fileSize", size.c_str(), withParent ? "parentId" : nullptr,
                 withParent ? parentId_->c_str() : nullptr, withCodes ? "statusCode" : nullptr,
                 withCodes ? status.c_str() : nullptr, withCodes ? "errorCode" : nullptr,
                 withCodes ? error.c_str() : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
}
