// Ciphers: deciphering of buffers in place for archives, packed files and streams.
//
// A buffer is deciphered with a key text (its characters are the key, its length without the
// terminator the key length) and a crypt type. Types 1 and 2 are the engine's own stream ciphers,
// driven by one process-wide seed and the system module's byte permutation tables; types 3 and 4
// combine them with AES-256-CBC; 5 is DES, 7 Blowfish and 8 RC4. Types 1 and 2 also encipher.
// The module stores no key.
#pragma once

#include "core/vk_types.h"

enum {
  vk_crypt_typenone = 0,
  vk_crypt_typepublickey = 1,
  vk_crypt_typeprivatekey = 2,
  vk_crypt_typeaes = 3,
  vk_crypt_typeaesprivatekey = 4,
  vk_crypt_typedes = 5,
  vk_crypt_typetripledes = 6,
  vk_crypt_typeblowfish = 7,
  vk_crypt_typearcfour = 8,
  vk_crypt_nbtype = 9
};

void vk_crypt_install();
void vk_crypt_uninstall();

// Deciphers size bytes in place. 0 when done or when there was nothing to do (type 0, an empty
// key, a size of 0 or less); -1, with the buffer unchanged, for a type that cannot decipher
// (triple DES, or a number outside the types).
int vk_crypt_decrypt(int size, void *buffer, const char *key, int type);
// Enciphers in place, the inverse of the decipherment; types 1 and 2 only. 0 when done or when
// there was nothing to do (type 0, an empty key, a size of 0 or less); -1, with the buffer
// unchanged, for every other type.
int vk_crypt_encrypt(int size, void *buffer, const char *key, int type);

int vk_crypt_getseed();
void vk_crypt_setseed(int seed);

// The AES-256 key of a key text: its 256-bit digest from eight zero words, each word least
// significant byte first.
void vk_crypt_keydigest(const char *key, uint8_t out[32]);

// value^power mod modulus (the math module's modular power): 1 when power <= 0, 0 for a modulus
// of 0, signed remainders.
int vk_crypt_rsadecryptvalue(int value, int power, int modulus);
// A word of an archive signature decoded with row row (0..7) of the signature keys: each byte,
// most significant first, decoded with its pair and the four results or'ed back in place. The
// signing is its inverse: signword (decodesignword (w, r), r) == w for every word.
int vk_crypt_decodesignword(int word, int row);
int vk_crypt_signword(int word, int row);

// The standard ciphers on their own.
struct vk_tcryptaeskey {
  uint32_t round[60];  // the decryption schedule: 15 round keys of four words
};
static_assert(sizeof(vk_tcryptaeskey) == 240, "AES-256 schedule is 15 round keys");
// Expands a 32-byte key into the AES-256 decryption schedule.
void vk_crypt_aesdecryptkey(const uint8_t key[32], vk_tcryptaeskey *schedule);
// Deciphers one 16-byte block from in to out (they may be the same).
void vk_crypt_aesdecryptblock(const vk_tcryptaeskey *schedule, const uint8_t in[16], uint8_t out[16]);
// Deciphers the whole 16-byte blocks of size bytes in place in CBC mode; iv is not changed.
void vk_crypt_aesdecryptcbc(const vk_tcryptaeskey *schedule, const uint8_t iv[16], void *buffer, int size);
// DES in ECB mode with an 8-byte key (parity bits ignored); whole 8-byte blocks, the rest untouched.
void vk_crypt_desdecrypt(const uint8_t key[8], void *buffer, int size);
// Blowfish in ECB mode with a key of keysize bytes (taken cyclically); whole 8-byte blocks.
void vk_crypt_blowfishdecrypt(const uint8_t *key, int keysize, void *buffer, int size);
// RC4: XORs one keystream from a key of keysize bytes over size bytes.
void vk_crypt_rc4(const uint8_t *key, int keysize, void *buffer, int size);
