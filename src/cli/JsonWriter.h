#pragma once
#include <string>
#include <utility>
#include <vector>

// The one JSON object that a command prints with --json. Keys keep their insertion order; a
// key set twice keeps its first place and takes the last value. Text is UTF-8 and passes
// through unchanged apart from the escapes JSON requires.
class JsonObject {
 public:
  JsonObject& set(const std::string& key, const std::string& value);
  JsonObject& set(const std::string& key, const char* value);
  JsonObject& set(const std::string& key, long long value);
  JsonObject& set(const std::string& key, int value) {
    return set(key, static_cast<long long>(value));
  }
  JsonObject& set(const std::string& key, bool value);
  JsonObject& setNull(const std::string& key);
  JsonObject& set(const std::string& key, const JsonObject& value);
  // `rawJson` must already be valid JSON (an array made by JsonArray, ...).
  JsonObject& setRaw(const std::string& key, std::string rawJson);

  bool empty() const { return fields_.empty(); }
  std::string str() const;

  static std::string quote(const std::string& text);

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

class JsonArray {
 public:
  JsonArray& add(const JsonObject& value);
  JsonArray& add(const std::string& value);
  std::size_t size() const { return items_.size(); }
  std::string str() const;

 private:
  std::vector<std::string> items_;
};
