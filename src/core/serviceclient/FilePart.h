#pragma once
#include <cstdint>

// Bytes per part: the service takes and gives a file's content in parts of this size, each
// part but the last full.
inline constexpr std::int64_t kFilePartSize = 2097152;
