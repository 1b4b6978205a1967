#pragma once
// The client's version. The build passes the project's version in as
// TARVIK_VERSION, so the number is written down once, in the top CMakeLists.txt.

#ifndef TARVIK_VERSION
#error "TARVIK_VERSION comes from the build; link tarvik_base to get it"
#endif

namespace tarvik::base {

/// The version text: printed by "tarvik version" and sent with every submission.
inline constexpr const char* Version = TARVIK_VERSION;

}  // namespace tarvik::base
