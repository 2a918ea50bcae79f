/*
 * Accumulates one document in m_text. The constructor writes the XML declaration and opens the
 * response element, and each call appends its tags in call order. finish closes the response
 * element and moves the text out, after which the writer should not be used again. Nothing checks
 * that open and close names pair up, so callers must keep them balanced themselves.
 */
#include "server/XmlWriter.h"

#include "server/ServerText.h"

XmlWriter::XmlWriter() { m_text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>"; }

XmlWriter& XmlWriter::element(std::string_view name, std::string_view text) {
  m_text.append("<").append(name).append(">");
  m_text += servertext::xmlEscape(text);
  m_text.append("</").append(name).append(">");
  return *this;
}

XmlWriter& XmlWriter::element(std::string_view name, int64_t value) {
  return element(name, std::to_string(value));
}

XmlWriter& XmlWriter::open(std::string_view name) {
  m_text.append("<").append(name).append(">");
  return *this;
}

XmlWriter& XmlWriter::openList(std::string_view name, int64_t count) {
  // The count is written from std::to_string, so the attribute value is digits only and needs no
  // escaping.
  m_text.append("<").append(name).append(" count=\"").append(std::to_string(count)).append("\">");
  return *this;
}

XmlWriter& XmlWriter::close(std::string_view name) {
  m_text.append("</").append(name).append(">");
  return *this;
}

std::string XmlWriter::finish() {
  m_text += "</response>\n";
  return std::move(m_text);
}
