// Constants of the engine's own stream ciphers (crypt types 1 to 4).
//
// These values, with the four byte permutation tables of the system module, decide every byte
// that the own ciphers produce and every initialisation vector of the two AES types. Everything
// that enciphers for the engine (the packers, the archive builders and the test tools) must take
// them from here: a file enciphered with other values deciphers into other bytes.
#pragma once

#include <cstdint>

// Z: value of the module seed when the program starts; archive and packed-file loaders set the
// seed back to it before every deciphering.
constexpr uint32_t vk_crypt_seedstart = 0x6D3A91C5u;
// K: addend of every step of the shuffle and feedback cipher (type 2).
constexpr uint32_t vk_crypt_privatekeystep = 0x2B7E1516u;
// M3, M4: per-byte steps of the initialisation vectors of types 3 and 4 (odd, so the 16 vector
// bytes differ).
constexpr uint32_t vk_crypt_aesivstep = 0x9E3779B1u;
constexpr uint32_t vk_crypt_aesprivateivstep = 0x85EBCA77u;
// D3, D4: amounts taken from the seed once the vectors of types 3 and 4 are made.
constexpr uint32_t vk_crypt_aesseeddrop = 0x01000193u;
constexpr uint32_t vk_crypt_aesprivateseeddrop = 0x0C2B2AE3u;

// Signature keys of application archives: eight rows, one per word of the signature, of four
// (exponent, modulus) pairs, the first for the word's most significant byte. A signature byte c
// decodes to c^exponent mod modulus. With the prime modulus 257 and an odd exponent the decoding
// permutes 0..255, so the four decoded bytes or together into the word exactly; the archive tool
// signs with the inverse exponents. Anyone holding the executable can sign with them: a signed
// archive is one left unchanged since it was signed, not one from a known publisher.
// The exponents are a build setting (VK_SIGNEXPONENTS, 32 odd numbers below 256, separated by
// commas); the tools that sign take the same values.
#ifndef VK_SIGNEXPONENTS
#define VK_SIGNEXPONENTS                                                                                      \
  181, 37, 211, 89, 7, 233, 143, 61, 199, 11, 127, 53, 239, 97, 171, 29, 13, 223, 151, 83, 245, 41, 119, 67, \
      193, 23, 157, 101, 217, 59, 139, 43
#endif
struct vk_tcryptsignkey {
  uint16_t exponent;
  uint16_t modulus;
};
static_assert(sizeof(vk_tcryptsignkey) == 4, "a key pair is two 16-bit values");
constexpr uint16_t vk_crypt_signexponents[32] = {VK_SIGNEXPONENTS};
constexpr uint16_t vk_crypt_signmodulus = 257;
constexpr bool vk_crypt_signexponentsvalid() {
  for (uint16_t e : vk_crypt_signexponents)
    if ((e & 1) == 0 || e >= 256) return false;
  return true;
}
static_assert(vk_crypt_signexponentsvalid(), "signature exponents must be odd and below 256");
// The pair of row (signature word) row, byte byte (0 the most significant).
constexpr vk_tcryptsignkey vk_crypt_signkey(int row, int byte) {
  return {vk_crypt_signexponents[(row & 7) * 4 + (byte & 3)], vk_crypt_signmodulus};
}
