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
