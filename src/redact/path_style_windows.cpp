/*
 * Reports Windows path rules for this build's transcript classification.
 */
#include "redact/transcripts.h"

namespace tarvik::redact {

PathStyle HostPathStyle() { return PathStyle::Windows; }

}  // namespace tarvik::redact
