#pragma once
// Builds the service's answer documents. The client reads them by searching for
// "<name>" ... "</name>" substrings, so every element is written with both tags (never
// self-closed), lists carry their count as the only attribute, and text is always escaped.

#include <cstdint>
#include <string>
#include <string_view>

class XmlWriter {
 public:
  XmlWriter();
  XmlWriter& element(std::string_view name, std::string_view text);
  XmlWriter& element(std::string_view name, int64_t value);
  XmlWriter& open(std::string_view name);
  XmlWriter& openList(std::string_view name, int64_t count);  // <name count="N">
  XmlWriter& close(std::string_view name);
  std::string finish();  // closes the document element

 private:
  std::string m_text;
};
