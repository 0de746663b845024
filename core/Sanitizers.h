// Whether this build runs under the address sanitizer. It reserves terabytes of address space for
// its shadow memory, so a limit of the address space (RLIMIT_AS) cannot be set in its processes.
#ifndef CORE_SANITIZERS_H
#define CORE_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizerBuild = true;
#else
constexpr bool AddressSanitizerBuild = false;
#endif
#else
constexpr bool AddressSanitizerBuild = false;
#endif

#endif // CORE_SANITIZERS_H
