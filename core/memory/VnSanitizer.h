// Whether this build runs under AddressSanitizer, in the spelling of each
// compiler: GCC defines __SANITIZE_ADDRESS__, Clang answers __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VN_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VN_ADDRESS_SANITIZER
#define VN_ADDRESS_SANITIZER 0
#endif
