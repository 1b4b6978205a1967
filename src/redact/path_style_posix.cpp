/*
 * Reports POSIX as the host's path style, with no check at run time.
 */
#include "redact/transcripts.h"

namespace tarvik::redact {

PathStyle HostPathStyle() { return PathStyle::Posix; }

}  // namespace tarvik::redact
