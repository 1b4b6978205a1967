// InferAgentAndFormat under both path styles: a value is either taken apart as
// agent:format:path with a valid agent, or kept whole as the path and classified
// into one of the known agent and format pairs.
#include <cstdlib>
#include <string_view>

#include "redact/transcripts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvik::redact;
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  for (PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
    const InferredTranscript t = InferAgentAndFormat(value, style);
    if (!isValidCodingAgent(t.agent)) std::abort();
    if (t.path == value) {
      if (t.agent == "other") std::abort();  // inference never yields "other"
    } else if (value != t.agent + ":" + t.format + ":" + t.path) {
      std::abort();
    }
  }
  return 0;
}
