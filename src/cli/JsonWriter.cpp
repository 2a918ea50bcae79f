/*
 * Builds JSON text by hand. JsonObject stores each field as its key plus value text that is
 * already serialized, so nested objects and arrays are kept as their str() output at the time they
 * are set. JsonArray stores its items the same way, and str() joins the pieces with commas.
 * quote() turns every key and string value into a JSON string literal.
 */
#include "cli/JsonWriter.h"

#include <cstdio>

JsonObject& JsonObject::setRaw(const std::string& key, std::string rawJson) {
  // Linear search. Setting a=1, b=2, then a=3 yields {"a":3,"b":2}: the key keeps its first place
  // and takes the new value.
  for (auto& field : fields_) {
    if (field.first == key) {
      field.second = std::move(rawJson);
      return *this;
    }
  }
  fields_.emplace_back(key, std::move(rawJson));
  return *this;
}

JsonObject& JsonObject::set(const std::string& key, const std::string& value) {
  return setRaw(key, quote(value));
}

JsonObject& JsonObject::set(const std::string& key, const char* value) {
  // A null pointer becomes JSON null.
  return value ? setRaw(key, quote(value)) : setNull(key);
}

JsonObject& JsonObject::set(const std::string& key, long long value) {
  return setRaw(key, std::to_string(value));
}

JsonObject& JsonObject::set(const std::string& key, bool value) {
  return setRaw(key, value ? "true" : "false");
}

JsonObject& JsonObject::setNull(const std::string& key) { return setRaw(key, "null"); }

JsonObject& JsonObject::set(const std::string& key, const JsonObject& value) {
  // The nested object is serialized now, so later changes to `value` do not reach this field.
  return setRaw(key, value.str());
}

std::string JsonObject::str() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : fields_) {
    if (!first) out += ',';
    first = false;
    out += quote(key);
    out += ':';
    out += value;
  }
  out += '}';
  return out;
}

std::string JsonObject::quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Bytes are read as unsigned char so that UTF-8 bytes of 0x80 and above stay above 0x20 and pass
  // through unescaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

JsonArray& JsonArray::add(const JsonObject& value) {
  items_.push_back(value.str());
  return *this;
}

JsonArray& JsonArray::add(const std::string& value) {
  items_.push_back(JsonObject::quote(value));
  return *this;
}

std::string JsonArray::str() const {
  std::string out = "[";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // A comma goes before every item except the first, so an empty array prints as [].
    if (i) out += ',';
    out += items_[i];
  }
  out += ']';
  return out;
}
