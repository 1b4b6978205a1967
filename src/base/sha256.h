#pragma once
// SHA-256 digests as lower-case hexadecimal text (libcrypto behind this header).

#include <string>
#include <string_view>

namespace tarvik::base {

/// The SHA-256 digest of data as 64 lower-case hexadecimal digits, high nibble
/// first. Empty only if libcrypto itself fails (it cannot run out of input).
std::string Sha256Hex(std::string_view data);

}  // namespace tarvik::base
