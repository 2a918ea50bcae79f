/*
 * Decodes big-endian fields from a string_view with bounds checks, and encodes the same layout by
 * appending to a string. Every read goes through take, which sets a damaged flag on the first
 * short or invalid field; the flag stays set, so every later read fails too. Texts are a signed
 * 4-byte length followed by the raw bytes, with no terminator. The writer can cut a text at a
 * UTF-8 boundary so that it stays within the limit the reader will accept.
 */
#include "localfiles/ByteReader.h"

bool ByteReader::take(std::size_t n, std::string_view& out) {
  // Once the reader is damaged, every later take fails even when bytes remain.
  if (damaged_ || n > remaining()) {
    damaged_ = true;
    return false;
  }
  out = data_.substr(pos_, n);
  pos_ += n;
  return true;
}

bool ByteReader::readByte(char& value) {
  std::string_view bytes;
  if (!take(1, bytes)) return false;
  value = bytes[0];
  return true;
}

bool ByteReader::readFlag(bool& value) {
  char c = 0;
  if (!readByte(c)) return false;
  value = c == '1';
  return true;
}

bool ByteReader::readInt32(std::int32_t& value) {
  std::string_view bytes;
  if (!take(4, bytes)) return false;
  std::uint32_t v = 0;
  // Bytes fold most significant first: 00 00 01 02 gives 258. The unsigned char cast keeps a byte
  // such as 0x80 from sign-extending into the higher bits.
  for (char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
  value = static_cast<std::int32_t>(v);
  return true;
}

bool ByteReader::readInt64(std::int64_t& value) {
  std::string_view bytes;
  if (!take(8, bytes)) return false;
  std::uint64_t v = 0;
  for (char c : bytes) v = (v << 8) | static_cast<unsigned char>(c);
  value = static_cast<std::int64_t>(v);
  return true;
}

bool ByteReader::readText(std::string& value, std::size_t maxLength) {
  std::int32_t length = 0;
  if (!readInt32(length)) return false;
  // A negative or over-limit length marks damage before any bytes are taken, so a corrupt length
  // never leads to a large string being built.
  if (length < 0 || static_cast<std::size_t>(length) > maxLength) {
    damaged_ = true;
    return false;
  }
  std::string_view bytes;
  if (!take(static_cast<std::size_t>(length), bytes)) return false;
  value.assign(bytes);
  return true;
}

void ByteWriter::writeInt32(std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8)
    data_.push_back(static_cast<char>((v >> shift) & 0xff));
}

void ByteWriter::writeInt64(std::int64_t value) {
  auto v = static_cast<std::uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8)
    data_.push_back(static_cast<char>((v >> shift) & 0xff));
}

void ByteWriter::writeTextCut(std::string_view value, std::size_t maxLength) {
  if (value.size() > maxLength) {
    std::size_t cut = maxLength;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    value = value.substr(0, cut);
  }
  writeText(value);
}

void ByteWriter::writeText(std::string_view value) {
  // The length prefix is the byte count, not the character count.
  writeInt32(static_cast<std::int32_t>(value.size()));
  data_.append(value);
}
