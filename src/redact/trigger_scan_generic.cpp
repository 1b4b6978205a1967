/*
 * Only the byte-at-a-time scan exists in this build, so findTriggers and the test list both use
 * it.
 */
#include "redact/trigger_scan.h"

namespace tarvik::redact {

std::size_t findTriggers(std::string_view text, std::vector<std::size_t>& positions) {
  return findTriggersPortable(text, positions);
}

std::vector<TriggerScan> triggerScanVersions() { return {findTriggersPortable}; }

}  // namespace tarvik::redact
