/*
 * Parses a multipart/form-data body in one forward pass. The boundary comes from the content type.
 * The body is then walked from delimiter to delimiter: each part's header lines run to the blank
 * line, and its content runs to the next delimiter. Parts keep views into the body, not copies.
 */
#include "server/MultipartForm.h"

#include <string.h>

#include <algorithm>
#include <cctype>

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// memmem is a two-way search: linear, and fast on long parts.
size_t findIn(std::string_view haystack, std::string_view needle, size_t from) {
  // A start at the very end searches an empty range.
  if (from > haystack.size()) return std::string_view::npos;
  const void* at =
      ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - haystack.data())
            : std::string_view::npos;
}

std::optional<std::string> boundaryOf(std::string_view contentType) {
  if (!startsWithNoCase(contentType, "multipart/form-data")) return std::nullopt;
  size_t at = 0;
  for (;;) {
    // Walks the parameters after each ';', skipping leading spaces, until one is boundary=.
    at = contentType.find(';', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
    while (at < contentType.size() && contentType[at] == ' ') ++at;
    if (!startsWithNoCase(contentType.substr(at), "boundary=")) continue;
    std::string_view value = contentType.substr(at + 9);
    if (!value.empty() && value.front() == '"') {
      const size_t end = value.find('"', 1);
      // A quoted value with no closing quote rejects the type; an unquoted one runs to the next
      // ';' with trailing spaces dropped.
      if (end == std::string_view::npos) return std::nullopt;
      value = value.substr(1, end - 1);
    } else {
      value = value.substr(0, value.find(';'));
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    }
    // Empty boundaries and those over 200 characters are refused.
    if (value.empty() || value.size() > 200) return std::nullopt;
    return std::string(value);
  }
}

// name="..." and filename="..." of a Content-Disposition line. A file name runs to the last
// quote of the line, so that quotes inside it survive as the client sent them.
bool readDisposition(std::string_view line, MultipartForm::Part& part) {
  static constexpr std::string_view kName = "name=\"";
  static constexpr std::string_view kFile = "filename=\"";
  const size_t file = line.find(kFile);
  // 'filename="' contains 'name="', so the name is sought only before it; a name written after the
  // file name is not found and fails.
  const std::string_view head = line.substr(0, file);
  // The name comes first, as browsers and the client write it.
  const size_t name = head.find(kName);
  if (name == std::string_view::npos) return false;
  const size_t nameEnd = head.find('"', name + kName.size());
  if (nameEnd == std::string_view::npos) return false;
  part.name = std::string(head.substr(name + kName.size(), nameEnd - name - kName.size()));
  if (file != std::string_view::npos) {
    const size_t begin = file + kFile.size();
    // For filename="a"b.txt" this gives a"b.txt.
    const size_t end = line.rfind('"');
    if (end == std::string_view::npos || end < begin) return false;
    part.filename = std::string(line.substr(begin, end - begin));
  }
  return true;
}

}  // namespace

bool MultipartForm::parse(std::string_view contentType, std::string_view body,
                          MultipartForm& form) {
  // Cleared first; on a false result, parts read before the failure stay.
  form.parts_.clear();
  const std::optional<std::string> boundary = boundaryOf(contentType);
  if (!boundary) return false;
  const std::string first = "--" + *boundary;
  // Later delimiters include the CRLF before them, so that line break is not part of the content.
  const std::string delimiter = "\r\n--" + *boundary;

  // The first delimiter opens the body or follows a preamble.
  size_t at = 0;
  if (body.starts_with(first)) {
    at = first.size();
  } else {
    at = findIn(body, delimiter, 0);
    if (at == std::string_view::npos) return false;
    at += delimiter.size();
  }
  for (;;) {
    // Whatever follows the closing delimiter is ignored.
    if (body.substr(at, 2) == "--") return true;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n") return false;
    at += 2;
    const size_t headersEnd = findIn(body, "\r\n\r\n", at);
    if (headersEnd == std::string_view::npos) return false;
    Part part;
    bool named = false;
    // Header lines up to the blank line; only Content-Disposition matters here.
    std::string_view headers = body.substr(at, headersEnd - at);
    while (!headers.empty()) {
      const size_t eol = headers.find("\r\n");
      const std::string_view line = headers.substr(0, eol);
      if (startsWithNoCase(line, "content-disposition:")) {
        // A malformed disposition fails the whole form; a second disposition line overwrites the
        // first.
        if (!readDisposition(line, part)) return false;
        named = true;
      }
      if (eol == std::string_view::npos) break;
      headers.remove_prefix(eol + 2);
    }
    if (!named) return false;
    const size_t contentBegin = headersEnd + 4;
    const size_t contentEnd = findIn(body, delimiter, contentBegin);
    if (contentEnd == std::string_view::npos) return false;
    // The content stays a view into the body.
    part.content = body.substr(contentBegin, contentEnd - contentBegin);
    form.parts_.push_back(std::move(part));
    at = contentEnd + delimiter.size();
  }
}

const MultipartForm::Part* MultipartForm::find(std::string_view name) const {
  // Linear scan; duplicates after the first are reached only through all().
  for (const Part& part : parts_)
    if (part.name == name) return &part;
  return nullptr;
}

std::vector<std::string_view> MultipartForm::all(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const Part& part : parts_)
    if (part.name == name) out.push_back(part.content);
  return out;
}
