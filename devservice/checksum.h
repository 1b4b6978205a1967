#pragma once
// SHA-256 for the bundles the stand-in hands out.

#include <string>
#include <string_view>

namespace tarvik::devservice {

/// The SHA-256 digest of data as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);

}  // namespace tarvik::devservice
