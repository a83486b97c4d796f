// Math: helpers shared by the units of the module (wrapping 32-bit arithmetic, the square root).
#pragma once

#include <cmath>
#include <cstdint>

// 32-bit integer arithmetic that wraps instead of overflowing.
inline int vk_wrapadd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int vk_wrapsub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int vk_wrapmul(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int vk_wrapneg(int a) { return static_cast<int>(0u - static_cast<uint32_t>(a)); }
inline int vk_wrapshl(int a, int n) { return static_cast<int>(static_cast<uint32_t>(a) << n); }
// Truncating quotient; -2147483648 / -1 wraps to -2147483648 instead of trapping.
inline int vk_wrapdiv(int a, int b) { return (b == -1) ? vk_wrapneg(a) : a / b; }
// Product of two fixed values shifted at once, wrapping in 32 bits.
inline int vk_plainmul(int a, int b) { return vk_wrapmul(a, b) >> 12; }

// A float intermediate kept at single precision (the build evaluates floats in SSE registers).
inline float vk_floatstore(float value) { return value; }

// The platform square root: 0 for 0, negative values and what is not a number.
inline float vk_sqrt(float value) { return value > 0.0f ? std::sqrt(value) : 0.0f; }
