// Text helpers of Common: normalisation, replacement, hexadecimal fields, scrambling.
#include <utf8proc.h>

#include <cstdlib>
#include <memory>

#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"

namespace {

struct FreeDeleter {
  void operator()(utf8proc_uint8_t* p) const { std::free(p); }  // utf8proc allocates with malloc
};

int normalize(std::string& out, std::string_view text, utf8proc_option_t form,
              const char* function) {
  utf8proc_uint8_t* raw = nullptr;
  const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                          static_cast<utf8proc_ssize_t>(text.size()), &raw,
                                          static_cast<utf8proc_option_t>(UTF8PROC_STABLE | form));
  std::unique_ptr<utf8proc_uint8_t, FreeDeleter> result(raw);
  if (n < 0) {
    // Not UTF-8 (a foreign file name): the bytes are still the best name we have.
    out.assign(text);
    TESSARA_LOG_ERROR(function, Code::kBadArgument);
    return Code::kBadArgument;
  }
  out.assign(reinterpret_cast<const char*>(result.get()), static_cast<std::size_t>(n));
  return Code::kOk;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int Common::convToNfc(std::string& out, std::string_view text) {
  return normalize(out, text, UTF8PROC_COMPOSE, "convToNfc");
}

int Common::convToNfd(std::string& out, std::string_view text) {
  return normalize(out, text, UTF8PROC_DECOMPOSE, "convToNfd");
}

std::string Common::mallocUtf8ToSjis(int& status, std::string_view bytes, ErrorInfo*) {
  status = Code::kOk;
  return std::string(bytes);
}

std::string Common::mallocSjisToUtf8(int& status, std::string_view text, std::size_t length,
                                     ErrorInfo*) {
  std::string nfc;
  // Invalid UTF-8 comes back unchanged, which is what a plain copy would give.
  convToNfc(nfc, text);
  if (nfc.size() > length) nfc.resize(length);
  status = Code::kOk;
  return nfc;
}

void Common::strrep(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  if (to.find(from) != std::string_view::npos) {
    // Looking again from the start would never end.
    strReplace(text, from, to);
    return;
  }
  // Nothing before the last match was an occurrence, so a new occurrence must overlap the
  // replacement: looking again from just before it equals looking again from the start.
  std::size_t pos = text.find(from);
  while (pos != std::string::npos) {
    text.replace(pos, from.size(), to);
    const std::size_t back = from.size() - 1;
    pos = text.find(from, pos > back ? pos - back : 0);
  }
}

void Common::wcsrep(std::string& text, std::string_view from, std::string_view to) {
  // UTF-8 is self-synchronising: a byte match of a whole UTF-8 text starts and ends on
  // character boundaries, so this is the character-wise replacement.
  strrep(text, from, to);
}

std::string& Common::strReplace(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, start)) {
    out.append(text, start, pos - start);
    out.append(to);
    start = pos + from.size();
  }
  out.append(text, start, std::string::npos);
  text.swap(out);
  return text;
}

long long Common::toDec(std::string_view hex) {
  unsigned long long value = 0;
  for (char c : hex) {
    const int d = hexDigit(c);
    if (d < 0) break;
    value = (value << 4) | static_cast<unsigned>(d);
  }
  return static_cast<long long>(value);
}

void Common::rot13(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    } else if (c >= '0' && c <= '9') {
      c = static_cast<char>('0' + (c - '0' + 5) % 10);
    }
  }
}
