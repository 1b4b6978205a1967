// Round trip of generic JSON values: whatever the reader accepts, the writer
// writes back as text that reads to the same value and writes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "textfmt/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvik::textfmt;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = ParseJson(input);
  if (!parsed) return 0;
  for (auto style : {JsonWriter::Style::Compact, JsonWriter::Style::Indented}) {
    const std::string written = WriteJson(*parsed, style);
    auto reread = ParseJson(written);
    if (!reread) std::abort();
    if (WriteJson(*reread, style) != written) std::abort();
  }
  static_cast<void>(PlainForm(*parsed));
  return 0;
}
