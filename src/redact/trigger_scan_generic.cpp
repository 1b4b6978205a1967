#include "redact/trigger_scan.h"

namespace tarvik::redact {

void findTriggers(std::string_view text, std::vector<std::size_t>& positions) {
  findTriggersPortable(text, positions);
}

}  // namespace tarvik::redact
