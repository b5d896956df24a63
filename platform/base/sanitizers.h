// sanitizers.h — whether this code is built with AddressSanitizer (GCC or Clang), whose
// allocator replaces the system's.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define CARDYX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CARDYX_ADDRESS_SANITIZER 1
#endif
#endif

namespace Cardyx {
#if defined(CARDYX_ADDRESS_SANITIZER)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
}  // namespace Cardyx
