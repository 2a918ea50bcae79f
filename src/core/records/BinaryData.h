#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A byte buffer for request bodies and file parts. The content is always followed by one
// zero byte, and getSize() always equals the number of bytes held, so getBinary()/getSize()
// can be handed to C APIs as they are. A part can be read straight into the buffer:
//   data.resize(n); got = read(fd, data.data(), n); data.resize(got);
// and passed on with data()/size() without another copy.
class BinaryData {
 public:
  // Replaces the content with `length` bytes; a null `bytes` frees the buffer (size 0).
  void setBinary(const char* bytes, std::uint64_t length);
  // Takes over `bytes` without copying.
  void setBinary(std::string&& bytes);
  // Appends; a null `bytes` does nothing. 0, or 1002 when memory runs out (logged).
  int addBinary(const char* bytes, std::uint64_t length);

  // Null when no buffer was ever set (or after setBinary(nullptr, ...)).
  const char* getBinary() const { return null_ ? nullptr : buffer_.data(); }
  std::uint64_t getSize() const { return buffer_.size(); }
  // Truncates or zero-extends the content. 0, or 1002 when memory runs out (logged).
  int setSize(std::uint64_t size);

  int resize(std::uint64_t size) { return setSize(size); }
  int reserve(std::uint64_t capacity);
  char* data() { return buffer_.data(); }
  const char* data() const { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }
  std::string_view view() const { return buffer_; }
  bool isNull() const { return null_; }
  void clear();

  void set(const BinaryData& other) { *this = other; }

 private:
  std::string buffer_;
  bool null_ = true;
};
