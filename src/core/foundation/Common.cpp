// Names and dates of Common.
#include "foundation/Common.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "foundation/Error.h"
#include "foundation/Log.h"

int Common::getNameFromPath(std::string* directory, std::string& name, const std::string& path,
                            const std::string& separator, ErrorInfo*) {
  // rfind of an empty separator matches at the end of the path, which would give an empty name.
  if (separator.empty()) {
    TESSARA_LOG_ERROR("getNameFromPath", Code::kBadArgument);
    return Code::kBadArgument;
  }
  const std::size_t pos = path.rfind(separator);
  if (pos == std::string::npos) return Code::kOk;
  // Example: path "a/b/c.txt" with separator "/" gives pos 3, name "c.txt" and directory "a/b".
  name.assign(path, pos + separator.size(), std::string::npos);
  if (directory != nullptr) directory->assign(path, 0, pos);
  return Code::kOk;
}

void Common::getNowDate(std::string& out) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct instead of a shared buffer, so any thread may call this.
  localtime_r(&now, &local);
  char buffer[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  out = buffer;
}

std::string Common::getNowDate() {
  std::string out;
  getNowDate(out);
  return out;
}

int Common::convDatetimeToDatetimestr(std::string& out, std::string_view datetime) {
  // Only the first 14 characters are read; anything after them is ignored, and the digits are not
  // checked.
  if (datetime.size() < 14) {
    TESSARA_LOG_ERROR("convDatetimeToDatetimestr", Code::kBadArgument);
    return Code::kBadArgument;
  }
  std::string text;
  text.reserve(19);
  text.append(datetime.substr(0, 4)).append("/");
  text.append(datetime.substr(4, 2)).append("/");
  text.append(datetime.substr(6, 2)).append(" ");
  text.append(datetime.substr(8, 2)).append(":");
  text.append(datetime.substr(10, 2)).append(":");
  text.append(datetime.substr(12, 2));
  out = std::move(text);
  return Code::kOk;
}

int Common::convDatetimeToDatestr(std::string& out, std::string_view datetime) {
  // Only the first 8 characters are used, so a full 14-digit date-time gives just its date part.
  if (datetime.size() < 8) {
    TESSARA_LOG_ERROR("convDatetimeToDatestr", Code::kBadArgument);
    return Code::kBadArgument;
  }
  std::string text;
  text.reserve(10);
  text.append(datetime.substr(0, 4)).append("/");
  text.append(datetime.substr(4, 2)).append("/");
  text.append(datetime.substr(6, 2));
  out = std::move(text);
  return Code::kOk;
}

int Common::getSizeText(std::string& out, long long size) {
  if (size < 0) return Code::kBadArgument;
  char buffer[64];
  // Each step divides by the next power of 1024. For example, 1023 gives "1023B" and 1536 gives
  // "1.5KB".
  if (size < 1024LL) {
    std::snprintf(buffer, sizeof buffer, "%lldB", size);
  } else if (size < 1048576LL) {
    std::snprintf(buffer, sizeof buffer, "%0.1fKB", static_cast<double>(size) / 1024.0);
  } else if (size < 1073741824LL) {
    std::snprintf(buffer, sizeof buffer, "%0.1fMB", static_cast<double>(size) / 1048576.0);
  } else {
    std::snprintf(buffer, sizeof buffer, "%0.1fGB", static_cast<double>(size) / 1073741824.0);
  }
  out = buffer;
  return Code::kOk;
}
