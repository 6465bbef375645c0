// Whether this build runs under AddressSanitizer: the tests are built with
// the game's own flags, so the game and the tool are too.  Its shadow
// memory and quarantine are in every figure of a process's memory there.
#pragma once

namespace vantrellis::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

}  // namespace vantrellis::testing
