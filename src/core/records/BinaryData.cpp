/*
 * Manages BinaryData's std::string buffer and its null flag. Setting or appending real bytes marks
 * the buffer non-null; clear() and a null setBinary free the memory and mark it null. Growing
 * calls catch bad_alloc and length_error, log them, and return the out-of-memory code instead of
 * throwing.
 */
#include "records/BinaryData.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "foundation/Error.h"
#include "foundation/Log.h"

void BinaryData::setBinary(const char* bytes, std::uint64_t length) {
  if (!bytes) {
    clear();
    return;
  }
  // length is cast to size_t and the bytes are copied; the string adds the trailing zero byte
  // itself.
  buffer_.assign(bytes, static_cast<std::size_t>(length));
  null_ = false;
}

void BinaryData::setBinary(std::string&& bytes) {
  buffer_ = std::move(bytes);
  null_ = false;
}

int BinaryData::addBinary(const char* bytes, std::uint64_t length) {
  // A null source keeps both the content and the null flag as they are.
  if (!bytes) return Code::kOk;
  try {
    // append gives the strong guarantee, so on failure the buffer and the null flag are unchanged.
    buffer_.append(bytes, static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    TESSARA_LOG_ERROR("addBinary", Code::kNoMemory);
    return Code::kNoMemory;
  } catch (const std::length_error&) {
    TESSARA_LOG_ERROR("addBinary", Code::kNoMemory);
    return Code::kNoMemory;
  }
  // A non-null source marks the buffer set even when length is 0.
  null_ = false;
  return Code::kOk;
}

int BinaryData::setSize(std::uint64_t size) {
  // Returning early leaves the null flag alone, so setSize(0) on a never-set buffer keeps
  // getBinary() null.
  if (size == buffer_.size()) return Code::kOk;
  try {
    // Growing fills the new bytes with zeros; shrinking keeps the capacity.
    buffer_.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    TESSARA_LOG_ERROR("setSize", Code::kNoMemory);
    return Code::kNoMemory;
  } catch (const std::length_error&) {
    TESSARA_LOG_ERROR("setSize", Code::kNoMemory);
    return Code::kNoMemory;
  }
  null_ = false;
  return Code::kOk;
}

// Changes capacity only: the size and the null flag stay as they are.
int BinaryData::reserve(std::uint64_t capacity) {
  try {
    buffer_.reserve(static_cast<std::size_t>(capacity));
  } catch (const std::bad_alloc&) {
    TESSARA_LOG_ERROR("reserve", Code::kNoMemory);
    return Code::kNoMemory;
  } catch (const std::length_error&) {
    TESSARA_LOG_ERROR("reserve", Code::kNoMemory);
    return Code::kNoMemory;
  }
  return Code::kOk;
}

void BinaryData::clear() {
  buffer_.clear();
  // shrink_to_fit asks for the memory to be released, not only the content.
  buffer_.shrink_to_fit();
  null_ = true;
}
