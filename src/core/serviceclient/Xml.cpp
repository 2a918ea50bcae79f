/*
 * Reads single elements and list counts out of the service's answer texts by plain substring
 * search. findElement locates an element's raw text and where it ends. finish cuts that text to a
 * byte limit on a character boundary and then decodes entities. readElement searches from the
 * start, and readElementFrom advances a caller's cursor past each element read. readCount reads a
 * list's count attribute, and the conversion helpers turn element texts into numbers, characters
 * and flags.
 */
#include "serviceclient/Xml.h"

#include <cstdlib>

namespace {

// Cuts `text` to at most `max` bytes without splitting a UTF-8 character.
void cutUtf8(std::string& text, std::size_t max) {
  if (text.size() <= max) return;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) at the cut. For "aé" (61 C3 A9) with max
  // 2, byte 2 is a continuation byte, so the text ends at 1 as "a".
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

// Finds the element from `from`; on success gives the text and the position after "</name>".
bool findElement(std::string_view document, std::string_view name, std::size_t from,
                 std::string_view& text, std::size_t& after) {
  // A start beyond the document finds nothing. A start equal to its size is allowed and simply
  // finds nothing.
  if (from > document.size()) return false;
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  const std::size_t start = document.find(open, from);
  if (start == std::string_view::npos) return false;
  // The closing tag is searched from the opening tag, so "<a></a>" gives empty text, and the next
  // search begins after "</a>".
  const std::size_t end = document.find(close, start);
  if (end == std::string_view::npos) return false;
  const std::size_t textStart = start + open.size();
  text = end > textStart ? document.substr(textStart, end - textStart) : std::string_view();
  after = end + close.size();
  return true;
}

std::string finish(std::string_view raw, std::size_t max) {
  std::string text(raw);
  // Cutting comes before decoding, so `max` limits the raw bytes, and the decoded text can be
  // shorter.
  cutUtf8(text, max);
  Xml::decode(text);
  return text;
}

}  // namespace

void Xml::decode(std::string& text) {
  static constexpr std::string_view kEntities[][2] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&#039;", "'"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& entity : kEntities) {
    std::size_t pos;
    while ((pos = text.find(entity[0])) != std::string::npos) {
      text.replace(pos, entity[0].size(), entity[1]);
    }
  }
}

std::string Xml::readElement(std::string_view document, std::string_view name, std::size_t max) {
  std::size_t cursor = 0;
  return readElementFrom(document, name, cursor, max);
}

std::string Xml::readElementFrom(std::string_view document, std::string_view name,
                                 std::size_t& cursor, std::size_t max) {
  std::string_view text;
  std::size_t after = 0;
  if (!findElement(document, name, cursor, text, after)) return {};
  // The cursor moves only on success. A missing element leaves it where it was.
  cursor = after;
  return finish(text, max);
}

int Xml::readCount(std::string_view document, std::string_view listName) {
  const std::string open = "<" + std::string(listName) + " count=\"";
  const std::size_t start = document.find(open);
  if (start == std::string_view::npos) return 0;
  const std::size_t textStart = start + open.size();
  const std::size_t end = document.find("\">", textStart);
  if (end == std::string_view::npos) return 0;
  // Absent list, missing closing `">`, or text that is not a number all give 0.
  return toInt(finish(document.substr(textStart, end - textStart), kTextMax));
}

int Xml::toInt(const std::string& text) { return std::atoi(text.c_str()); }
long long Xml::toLong(const std::string& text) { return std::atoll(text.c_str()); }
double Xml::toRate(const std::string& text) { return std::atof(text.c_str()); }
char Xml::toChar(const std::string& text) { return text.empty() ? '\0' : text[0]; }
bool Xml::toFlag(const std::string& text) { return !text.empty() && text[0] == '1'; }

// Keeps every byte except spaces, slashes and colons: "12/34 5:6" gives "123456".
std::string Xml::toDigits(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '/' && c != ':') out.push_back(c);
  }
  return out;
}
