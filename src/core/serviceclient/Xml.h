#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Reading of the service's small XML answers. This is not an XML parser: an element is the
// text between the first "<name>" (no attributes) at or after a search start and the first
// "</name>" after it. Nesting, order and attributes are never checked; a missing element
// reads as empty and is never an error. Reading never goes past the document.
//
// The parse operations of each answer document build on these readers. Stateless; any thread.
class Xml {
 public:
  static constexpr std::size_t kTextMax = 1024;    // element text kept, in bytes
  static constexpr std::size_t kMessageMax = 600;  // in the message answer

  // Replaces "&lt;", "&gt;", "&#039;", "&quot;" and "&amp;", in this order, each until it no
  // longer occurs (searching again from the start after every replacement): "&amp;amp;" ends
  // as "&", "&amp;lt;" as "&lt;". Every other byte stays as it is (UTF-8 passes through).
  static void decode(std::string& text);

  // The decoded text of the element searched from the start of `document`; at most `max`
  // bytes (cut back to a whole UTF-8 character).
  static std::string readElement(std::string_view document, std::string_view name,
                                 std::size_t max = kTextMax);
  // The same from `cursor`; when both tags are found the cursor moves just past the closing
  // tag, otherwise it stays. This is how list items are read: an element missing from one
  // item is taken from the next.
  static std::string readElementFrom(std::string_view document, std::string_view name,
                                     std::size_t& cursor, std::size_t max = kTextMax);

  // The same with the width given (four arguments: a third one alone is always `max`).
  static std::string readElement(std::string_view document, std::string_view name,
                                 std::size_t& cursor, std::size_t max) {
    return readElementFrom(document, name, cursor, max);
  }

  // The count attribute of a list element: the text between `<list count="` and the next
  // `">`, decoded and read with atoi; 0 when absent.
  static int readCount(std::string_view document, std::string_view listName);

  // Conversions of element texts.
  static int toInt(const std::string& text);             // atoi
  static long long toLong(const std::string& text);      // atol
  static double toRate(const std::string& text);         // atof
  static char toChar(const std::string& text);           // first byte, '\0' when empty
  static bool toFlag(const std::string& text);           // begins with "1"
  static std::string toDigits(const std::string& text);  // without " ", "/" and ":"
};
