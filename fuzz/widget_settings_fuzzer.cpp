#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "settings/WidgetSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WidgetSettings first("", "");
  if (first.loadFromBytes(bytes) != 0) return 0;
  // What loaded writes back to something that loads to the same bytes again.
  const std::string written = first.toBytes();
  WidgetSettings second("", "");
  FUZZ_CHECK(second.loadFromBytes(written) == 0);
  FUZZ_CHECK(second.toBytes() == written);
  return 0;
}
