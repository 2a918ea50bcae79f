#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Reads the big-endian layout shared by every local file. Never reads past its input: a
// field that does not fit (or a text longer than its limit) fails and leaves the reader
// marked as damaged.
class ByteReader {
 public:
  // Texts of local files are read through a 1025-byte buffer: 1024 bytes at most.
  static constexpr std::size_t kMaxText = 1024;
  // A local folder path: 1023 characters may take up to 4092 bytes, within the system's 4096.
  static constexpr std::size_t kMaxPathText = 4096;

  explicit ByteReader(std::string_view data) : data_(data) {}

  bool readByte(char& value);
  bool readFlag(bool& value);  // true exactly when the byte is '1'
  bool readInt32(std::int32_t& value);
  bool readInt64(std::int64_t& value);
  bool readText(std::string& value, std::size_t maxLength = kMaxText);

  std::size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ == data_.size(); }
  bool damaged() const { return damaged_; }

 private:
  bool take(std::size_t n, std::string_view& out);

  std::string_view data_;
  std::size_t pos_ = 0;
  bool damaged_ = false;
};

class ByteWriter {
 public:
  ByteWriter() : data_(own_) {}
  // Appends to `out` instead: a large file (a run's file list) is built in place and written
  // in one write.
  explicit ByteWriter(std::string& out) : data_(out) {}
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void writeByte(char value) { data_.push_back(value); }
  void writeFlag(bool value) { data_.push_back(value ? '1' : '0'); }
  void writeInt32(std::int32_t value);
  void writeInt64(std::int64_t value);
  void writeText(std::string_view value);  // 4-byte length, then the bytes, no terminator
  // writeText of at most `maxLength` bytes of `value`, cut at a UTF-8 character boundary.
  void writeTextCut(std::string_view value, std::size_t maxLength);
  const std::string& data() const { return data_; }

 private:
  std::string own_;
  std::string& data_;  // own_ or the caller's string
};
