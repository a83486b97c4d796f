// System module: random numbers, CRC-32, the engine's digests, base16 and base64 texts, bit stream.
#include <climits>

#include "core/vk_sys.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(_WIN32)
#include <cpuid.h>
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// Permutation tables: four fixed permutations of 0..255 without fixed points. Stored digests,
// signatures and enciphered data depend on every value.

const uint32_t vk_sys_randomtable1[256] = {
    0xd3, 0x34, 0x67, 0x5b, 0x96, 0x16, 0x85, 0xae, 0x8c, 0xa6, 0x07, 0xc5, 0xfd, 0xc2, 0x8f, 0xed,
    0xd8, 0xb7, 0x8b, 0x21, 0xda, 0xd9, 0xa7, 0xb2, 0xf5, 0x8e, 0x9b, 0xac, 0x2f, 0xdf, 0x95, 0xf6,
    0x11, 0x75, 0x31, 0xf0, 0x0e, 0x57, 0x4d, 0x08, 0x26, 0xaf, 0xf3, 0x9f, 0x86, 0x3f, 0x8d, 0xab,
    0x5c, 0xb9, 0x06, 0x9e, 0xd0, 0x01, 0x90, 0xcc, 0x25, 0x2d, 0x03, 0x4c, 0x9a, 0xe9, 0x82, 0xdb,
    0x72, 0x6a, 0x51, 0xbb, 0x98, 0xea, 0x3c, 0x5e, 0xfb, 0xcd, 0xf1, 0xc0, 0x6b, 0x1b, 0x54, 0xe5,
    0xcf, 0x84, 0x33, 0x49, 0x44, 0x3e, 0x29, 0x40, 0x0d, 0x27, 0x17, 0xe1, 0xe7, 0xce, 0x37, 0x58,
    0xe4, 0xd4, 0x7b, 0xba, 0x22, 0x2c, 0xbc, 0x73, 0x60, 0x1d, 0x7e, 0xa3, 0x28, 0x74, 0x23, 0x5d,
    0x2a, 0x09, 0x18, 0x4a, 0xd5, 0xad, 0xff, 0x78, 0xe6, 0xb4, 0x61, 0x19, 0x32, 0x8a, 0x13, 0xfe,
    0x1e, 0xd6, 0xd2, 0xb3, 0x15, 0x99, 0x50, 0x3d, 0x30, 0xc8, 0xa0, 0x53, 0x10, 0x68, 0xdc, 0x9c,
    0xdd, 0x20, 0xb0, 0x77, 0xf4, 0xa1, 0x56, 0xb8, 0x14, 0x04, 0x45, 0xca, 0x6e, 0xbf, 0x55, 0xa2,
    0xfc, 0xd1, 0x42, 0xf7, 0x05, 0x81, 0x7d, 0x64, 0x43, 0x66, 0x2e, 0x6c, 0x0a, 0x38, 0x65, 0x3a,
    0xc1, 0xd7, 0x80, 0x36, 0xfa, 0x52, 0x0c, 0x71, 0xf9, 0xee, 0xb6, 0x89, 0xc6, 0xec, 0xe0, 0x4b,
    0x7a, 0x9d, 0x5a, 0xe2, 0x0f, 0x5f, 0x4f, 0xe3, 0xa9, 0x39, 0x62, 0x7f, 0x88, 0xf8, 0xaa, 0x02,
    0x2b, 0xa4, 0x00, 0x93, 0x1a, 0x97, 0xbe, 0x7c, 0xc4, 0x79, 0xc9, 0x1c, 0x59, 0x48, 0x91, 0x3b,
    0x35, 0x6d, 0x76, 0x92, 0x83, 0xe8, 0xb5, 0xc3, 0x24, 0x46, 0x94, 0x87, 0xbd, 0xf2, 0x12, 0x4e,
    0xa5, 0x1f, 0xa8, 0x63, 0xeb, 0xc7, 0x69, 0xcb, 0x70, 0x6f, 0xb1, 0x47, 0x0b, 0xde, 0xef, 0x41,
};
const uint32_t vk_sys_randomtable2[256] = {
    0xed, 0x80, 0x51, 0xc5, 0xb5, 0x37, 0x5f, 0x23, 0x5c, 0xaf, 0x60, 0xf2, 0xa9, 0x8a, 0x49, 0x2b,
    0xf4, 0x0b, 0x63, 0xb3, 0x46, 0x1d, 0xf0, 0xb4, 0xc4, 0xc1, 0x8b, 0xce, 0x98, 0x61, 0x5d, 0x52,
    0xf9, 0xdd, 0x57, 0x19, 0x78, 0xa5, 0xcd, 0xb1, 0x3d, 0x31, 0xb9, 0xf8, 0x01, 0xbd, 0x28, 0xe0,
    0xd5, 0x12, 0xde, 0xc3, 0x0a, 0x1a, 0x74, 0xab, 0x27, 0xe8, 0xa6, 0x4b, 0xfd, 0xa7, 0x72, 0x11,
    0x87, 0xc7, 0xd6, 0xcb, 0x90, 0xef, 0xf1, 0xee, 0xd3, 0xe6, 0x32, 0xb7, 0x83, 0x2d, 0x54, 0xa8,
    0x0f, 0xba, 0x42, 0x48, 0xff, 0x77, 0xc2, 0x39, 0x71, 0x09, 0xfb, 0xa0, 0xb2, 0x67, 0x9c, 0x22,
    0x6b, 0x6e, 0x84, 0x26, 0x9e, 0x1e, 0xc6, 0x69, 0x79, 0xd1, 0xaa, 0x70, 0x30, 0x3f, 0x3b, 0x7f,
    0x6c, 0x13, 0xe5, 0xa2, 0xdc, 0xa4, 0x7c, 0xbe, 0x65, 0x9b, 0xd7, 0x0d, 0xf6, 0x94, 0x64, 0xe7,
    0xe2, 0x1c, 0x0e, 0xac, 0xc8, 0x99, 0xd2, 0x05, 0x6f, 0xc0, 0xb0, 0x7e, 0x82, 0x4d, 0x3e, 0x44,
    0x04, 0xea, 0xe9, 0x53, 0xbf, 0x73, 0x14, 0x56, 0xe3, 0x8e, 0x62, 0x91, 0x50, 0x81, 0x40, 0xe1,
    0xd9, 0x03, 0xfe, 0x35, 0xdf, 0x8f, 0x2c, 0xdb, 0x02, 0xfc, 0x45, 0x6a, 0x8d, 0x2f, 0x9a, 0xec,
    0x8c, 0x17, 0x86, 0x9f, 0x4a, 0x93, 0x5a, 0x55, 0xca, 0x95, 0xbc, 0xda, 0xc9, 0x6d, 0xf7, 0x21,
    0xeb, 0x75, 0x29, 0xae, 0x20, 0x4f, 0x7a, 0xd8, 0x92, 0xa1, 0x3c, 0xa3, 0xd0, 0x36, 0x25, 0xad,
    0x58, 0x24, 0x38, 0x34, 0x68, 0x3a, 0xe4, 0xb6, 0x1b, 0x15, 0xf5, 0x88, 0x10, 0x4c, 0x9d, 0x66,
    0x89, 0x85, 0x1f, 0x5b, 0x7d, 0x59, 0x41, 0x16, 0x08, 0x7b, 0xb8, 0x18, 0x97, 0xbb, 0x76, 0x2e,
    0x43, 0x06, 0xf3, 0x47, 0xd4, 0xcc, 0xcf, 0x0c, 0xfa, 0x07, 0x96, 0x00, 0x4e, 0x33, 0x5e, 0x2a,
};
const uint32_t vk_sys_randomtable3[256] = {
    0xf7, 0x0e, 0x19, 0x1e, 0xb5, 0xb2, 0xec, 0xbb, 0x47, 0x76, 0x90, 0x5a, 0x32, 0x48, 0xaf, 0x26,
    0x2f, 0xc9, 0x74, 0x40, 0x83, 0xa1, 0x23, 0xaa, 0x16, 0x0b, 0x85, 0x80, 0x20, 0xa8, 0x15, 0xd2,
    0x6d, 0x73, 0xa6, 0x4f, 0xbc, 0x60, 0x01, 0x57, 0x84, 0xab, 0x08, 0xb4, 0x3d, 0xea, 0xa2, 0x66,
    0x9e, 0xda, 0x8b, 0xee, 0x67, 0x68, 0x05, 0x2d, 0x7b, 0xbf, 0xf0, 0x30, 0x0d, 0xd9, 0x92, 0x8d,
    0xca, 0xce, 0x04, 0xa5, 0x98, 0xc0, 0x89, 0x7c, 0x09, 0xd7, 0xdd, 0x3a, 0x18, 0xfc, 0x0c, 0x8a,
    0xf9, 0x82, 0xa0, 0xb6, 0x69, 0xfd, 0xfe, 0xac, 0x42, 0x70, 0xf8, 0x49, 0xb8, 0x41, 0x37, 0x81,
    0xc5, 0xe5, 0x5b, 0x38, 0xe7, 0x7d, 0xf6, 0xdb, 0x34, 0x50, 0x59, 0xf4, 0x3b, 0x3f, 0x35, 0x36,
    0xc1, 0x29, 0x5c, 0x8f, 0x4d, 0xdc, 0x1f, 0xe4, 0x6b, 0x3c, 0xf3, 0x8c, 0x5e, 0x97, 0x62, 0x7a,
    0x7e, 0xe8, 0xd6, 0x28, 0x4e, 0x52, 0xc2, 0xe0, 0x21, 0xba, 0x88, 0x1c, 0xd5, 0x55, 0x39, 0x7f,
    0xfb, 0xcc, 0xb0, 0x17, 0x56, 0x4b, 0x00, 0xa4, 0xb1, 0xc7, 0xa7, 0x43, 0xcb, 0xb7, 0xf2, 0x24,
    0x14, 0x3e, 0x33, 0x44, 0x10, 0x54, 0x4c, 0xeb, 0xd8, 0x9b, 0x71, 0x4a, 0x91, 0x95, 0x8e, 0x13,
    0xe3, 0x9f, 0x1b, 0xf1, 0xe1, 0x07, 0xc8, 0xad, 0x0f, 0x9a, 0xa3, 0x03, 0x1a, 0x45, 0x87, 0x6f,
    0xa9, 0x0a, 0x2a, 0xbd, 0x1d, 0x5d, 0x79, 0xc4, 0xf5, 0xd0, 0xcd, 0x58, 0x46, 0x99, 0x9d, 0xd4,
    0xdf, 0x6e, 0xc3, 0x25, 0x6c, 0x51, 0x78, 0x06, 0x02, 0x64, 0xd3, 0x93, 0x12, 0x5f, 0xff, 0x77,
    0xd1, 0x27, 0x75, 0x86, 0xfa, 0x2c, 0x94, 0x53, 0x2b, 0xc6, 0xed, 0xcf, 0x96, 0xde, 0xb9, 0xbe,
    0x65, 0x2e, 0x22, 0x31, 0x72, 0x11, 0xb3, 0x9c, 0x63, 0x61, 0xe2, 0xe9, 0xae, 0xef, 0xe6, 0x6a,
};
const uint32_t vk_sys_randomtable4[256] = {
    0x84, 0x54, 0x83, 0x90, 0x91, 0xc3, 0xff, 0xa3, 0x53, 0xaf, 0x6f, 0x39, 0x47, 0x04, 0x7d, 0xfa,
    0x6c, 0x5b, 0x28, 0x41, 0x45, 0x85, 0x66, 0x2b, 0xf5, 0xcc, 0xc8, 0x3e, 0xe1, 0xd8, 0xef, 0x7a,
    0xa6, 0x19, 0x2f, 0x4b, 0xd3, 0x26, 0xe0, 0xea, 0xd0, 0x24, 0x3b, 0xb4, 0xa5, 0x78, 0x5f, 0x96,
    0x20, 0xca, 0xc2, 0x08, 0x0f, 0x71, 0x77, 0x6e, 0x80, 0x43, 0x06, 0xa4, 0x01, 0x9e, 0x3f, 0x16,
    0xee, 0xec, 0x68, 0xf6, 0xb2, 0x31, 0x05, 0x35, 0xbc, 0x12, 0xf1, 0xf4, 0x88, 0xed, 0x56, 0xe3,
    0x15, 0xf3, 0x17, 0x03, 0x22, 0x51, 0x18, 0xf7, 0x65, 0x36, 0x82, 0x9d, 0x40, 0x1c, 0xe8, 0x23,
    0xfb, 0x42, 0x27, 0xac, 0xd6, 0xcd, 0xdd, 0xd5, 0x2c, 0x25, 0x7e, 0x81, 0xb1, 0x44, 0x1d, 0x69,
    0x74, 0x75, 0x9f, 0x9c, 0xe5, 0xb8, 0x09, 0xa9, 0xb0, 0x48, 0xbe, 0xad, 0xab, 0x32, 0x4e, 0xc4,
    0x4d, 0x4f, 0x3c, 0x00, 0x29, 0x07, 0x49, 0x64, 0x2e, 0xa0, 0xf2, 0x76, 0x0e, 0x70, 0x1a, 0x6b,
    0xa1, 0xa8, 0x87, 0xe4, 0x7f, 0x8e, 0x5c, 0xc5, 0x34, 0xda, 0xd4, 0xce, 0xf9, 0x8b, 0xd9, 0xc1,
    0x99, 0x89, 0xfc, 0xe9, 0x1e, 0xb5, 0x57, 0xdb, 0x50, 0x92, 0xb9, 0x79, 0x37, 0xa7, 0xcf, 0x8a,
    0xba, 0x30, 0x63, 0x94, 0x8f, 0xb3, 0xe7, 0xd2, 0x21, 0xbd, 0x67, 0x7c, 0x52, 0xfe, 0xa2, 0xdc,
    0x3a, 0xae, 0x13, 0x58, 0x2a, 0x14, 0xdf, 0xb7, 0x61, 0x0b, 0x11, 0x7b, 0x55, 0x1b, 0x98, 0xd7,
    0xfd, 0x9a, 0x8d, 0x6a, 0x59, 0x60, 0xe2, 0x73, 0x6d, 0x46, 0x86, 0xd1, 0x93, 0x2d, 0x97, 0xc0,
    0x02, 0xb6, 0x33, 0xc9, 0x3d, 0x9b, 0xcb, 0x10, 0xde, 0x0a, 0xc6, 0x1f, 0x4a, 0x8c, 0x38, 0xe6,
    0x0d, 0x5a, 0xf8, 0xeb, 0x5d, 0x72, 0x95, 0x62, 0x0c, 0x4c, 0xbb, 0xf0, 0xc7, 0xbf, 0xaa, 0x5e,
};

namespace {

struct bitcursor {
  int32_t count;     // bytes passed
  uint8_t *pointer;  // current byte (a native pointer: native callers hand any buffer)
  int32_t accumulator;
  int32_t readbit;   // 7 (most significant) down to 0
  int32_t writebits; // bits waiting in the accumulator, 0..7
  int32_t size;      // bytes in the buffer
  int32_t overflow;
};
static_assert(sizeof(bitcursor) == (sizeof(void *) == 4 ? 28 : 40), "bit cursor is six words and a pointer");

bitcursor g_bits = {0, nullptr, 0, 7, 0, 0, 0};
int32_t g_seed = 0;

inline uint32_t b0(uint32_t x) { return x & 0xff; }
inline uint32_t b1(uint32_t x) { return (x >> 8) & 0xff; }
inline uint32_t b2(uint32_t x) { return (x >> 16) & 0xff; }
inline uint32_t b3(uint32_t x) { return x >> 24; }

// One digest step on n words (2, 4 or 8); every new word is made from the old ones.
template <int n>
inline void digeststep(uint32_t *w, uint32_t c) {
  uint32_t old[n];
  for (int k = 0; k < n; k++) old[k] = w[k];
  w[0] = vk_sys_getcrc(old[0], static_cast<uint8_t>(c));
  w[1] = ((vk_sys_randomtable1[b3(old[1])] << 24) | (vk_sys_randomtable2[b2(old[1])] << 16) |
          (vk_sys_randomtable3[b1(old[0])] << 8) | vk_sys_randomtable4[c]) ^
         vk_sys_crctable[(old[1] ^ old[0]) & 0xff];
  if constexpr (n >= 3) {
    w[2] = ((vk_sys_randomtable1[b3(old[2])] << 24) | (vk_sys_randomtable2[b2(old[1])] << 16) |
            (vk_sys_randomtable3[b1(old[0])] << 8) | vk_sys_randomtable4[c]) ^
           vk_sys_crctable[(old[2] ^ old[1]) & 0xff];
  }
  for (int k = 3; k < n; k++)
    w[k] = ((vk_sys_randomtable1[b3(old[k])] << 24) | (vk_sys_randomtable2[b2(old[k - 1])] << 16) |
            (vk_sys_randomtable3[b1(old[k - 2])] << 8) | vk_sys_randomtable4[b0(old[k - 3])]) ^
           vk_sys_crctable[(old[k] ^ old[k - 1]) & 0xff];
}

// The four permutation tables with their values moved to the byte they take in a word.
struct placedtables {
  uint32_t t1[256], t2[256], t3[256], t4[256];
};
const placedtables &placed() {
  static const placedtables t = [] {
    placedtables p{};
    for (int v = 0; v < 256; v++) {
      p.t1[v] = vk_sys_randomtable1[v] << 24;
      p.t2[v] = vk_sys_randomtable2[v] << 16;
      p.t3[v] = vk_sys_randomtable3[v] << 8;
      p.t4[v] = vk_sys_randomtable4[v];
    }
    return p;
  }();
  return t;
}

// The portable byte step over a buffer: the words stay in locals (the caller's words could alias
// the bytes, which would store them after every byte), the tables' values come placed, and words 1
// and 2 share their three low bytes.
template <int n>
void digestbuffer(uint32_t *words, const uint8_t *p, int size) {
  const placedtables &t = placed();
  const uint32_t *crc = vk_sys_crctable;
  uint32_t w[n];
  for (int k = 0; k < n; k++) w[k] = words[k];
  for (int i = 0; i < size; i++) {
    const uint32_t c = p[i];
    uint32_t o[n];
    for (int k = 0; k < n; k++) o[k] = w[k];
    w[0] = crc[(o[0] ^ c) & 0xff] ^ (o[0] >> 8);
    const uint32_t low = t.t2[b2(o[1])] | t.t3[b1(o[0])] | t.t4[c];
    w[1] = (t.t1[b3(o[1])] | low) ^ crc[(o[1] ^ o[0]) & 0xff];
    if constexpr (n >= 3) w[2] = (t.t1[b3(o[2])] | low) ^ crc[(o[2] ^ o[1]) & 0xff];
    for (int k = 3; k < n; k++)
      w[k] = (t.t1[b3(o[k])] | t.t2[b2(o[k - 1])] | t.t3[b1(o[k - 2])] | t.t4[b0(o[k - 3])]) ^
             crc[(o[k] ^ o[k - 1]) & 0xff];
  }
  for (int k = 0; k < n; k++) words[k] = w[k];
}

void portablebuffer(uint32_t *words, int nbword, const uint8_t *p, int size) {
  if (nbword == 2)
    digestbuffer<2>(words, p, size);
  else if (nbword == 4)
    digestbuffer<4>(words, p, size);
  else if (nbword == 8)
    digestbuffer<8>(words, p, size);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(_WIN32)
#define VK_DIGEST_BYTEPERMUTE 1
// The byte step on processors with 64-byte registers, byte permutes over two registers and bit
// matrix multiplies. Every output byte of words 1..7 is one table byte of one state byte, xor one
// byte of CRC[x] where x is a xor of two low bytes; the CRC table is linear over bits, so its four
// bytes are four 8 x 8 bit matrices. Words 1..7 are kept by columns: lane 8 g + k holds byte
// place(g) of word k, so the lanes that read one table fill one 64-bit group, the unit a bit matrix
// applies to. Each byte place is a register of its own: the four places' steps do not wait for
// one another (a place's bytes come only from its own column, the CRC indexes from the place-0
// column of the step before). Word 0 is a plain CRC-32 register, run in a general register; its
// two low bytes and the input byte enter through table rows. (Not on Windows: its compilers
// cannot align spilled 64-byte values.)
#define VK_DIGEST_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512bitalg,gfni")))

struct permuteconstants {
  alignas(64) uint8_t tables[4][256];   // by byte place: T4, T3, T2, T1
  alignas(64) uint8_t source[64];       // in-lane shuffle: the state byte each lane's table reads
  alignas(64) uint8_t topbits[64];      // in-lane bit of each lane's source byte's bit 7
  alignas(64) uint8_t same[64];         // in-lane shuffle: byte 0 of word k to lane k
  alignas(64) uint8_t previous[64];     // in-lane shuffle: byte 0 of word k - 1 to lane k (none for word 1)
  alignas(64) uint8_t bycolumn[64];     // words to columns
  alignas(64) uint8_t byword[64];       // columns to words
  alignas(64) uint64_t matrices[8];     // bytes 0..3 of CRC[x] as bit matrices, by group
  alignas(64) uint8_t input[256][64];   // the input byte's share: T4[c] in words 1 and 2
  alignas(64) uint8_t first[256][64];   // byte 0 of word 0: CRC[b] in word 1 (its x), T4[b] in word 3
  alignas(64) uint8_t second[256][64];  // byte 1 of word 0: T3[b] in words 1 and 2
  uint64_t place[4];                    // lanes whose table reads a column byte, by byte place
  uint64_t lanes[4];                    // lanes of words 1..7, by byte place
};

// The 64-bit groups of the register: byte places 0, 1, 2 and 3 in groups 0, 1, 2 and 4; copies of
// place 0 in groups 3 and 5, so that every 128-bit lane holds a place-0 column (the CRC indexes)
// beside its place; groups 6 and 7 are not used.
constexpr int kgroupplace[8] = {0, 1, 2, 0, 3, 0, -1, -1};
constexpr int kplacegroup[4] = {0, 1, 2, 4};

permuteconstants *makepermuteconstants() {
  static permuteconstants c{};
  const uint32_t *tables[4] = {vk_sys_randomtable4, vk_sys_randomtable3, vk_sys_randomtable2, vk_sys_randomtable1};
  for (int p = 0; p < 4; p++)
    for (int v = 0; v < 256; v++) c.tables[p][v] = static_cast<uint8_t>(tables[p][v]);
  for (int lane = 0; lane < 64; lane++) c.source[lane] = c.same[lane] = c.previous[lane] = c.bycolumn[lane] = 0x80;
  for (int g = 0; g < 8; g++) {
    const int p = kgroupplace[g];
    if (p < 0) continue;
    const int inlane = 8 * (g & 1), zerocolumn = g < 2 ? 0 : 8;  // in-lane offsets
    for (int k = 1; k < 8; k++) {
      const int lane = 8 * g + k;
      // Word k reads byte 3 of itself, byte 2 of word k - 1, byte 1 of word k - 2, byte 0 of word
      // k - 3; words 1 and 2 read byte 2 of word 1, and byte 1 of word 0 and the input byte (rows).
      int from = -1;
      if (p == 3) from = k;
      if (p == 2) from = k < 3 ? 1 : k - 1;
      if (p == 1 && k > 2) from = k - 2;
      if (p == 0 && k > 3) from = k - 3;
      if (from >= 0) {
        c.source[lane] = static_cast<uint8_t>(inlane + from);
        c.topbits[lane] = static_cast<uint8_t>(8 * from + 7);
        c.place[p] |= uint64_t{1} << lane;
      }
      c.same[lane] = static_cast<uint8_t>(zerocolumn + k);
      if (k > 1) c.previous[lane] = static_cast<uint8_t>(zerocolumn + k - 1);
      c.bycolumn[lane] = static_cast<uint8_t>(4 * k + p);
      if (g == kplacegroup[p]) c.byword[4 * k + p] = static_cast<uint8_t>(lane);
      c.lanes[p] |= uint64_t{1} << lane;
    }
    // Output bit i of byte p of CRC[x] is the parity of row i and x; row i sits in byte 7 - i.
    uint64_t m = 0;
    for (int i = 0; i < 8; i++) {
      uint64_t row = 0;
      for (int j = 0; j < 8; j++) row |= uint64_t{(vk_sys_crctable[1u << j] >> (8 * p + i)) & 1u} << j;
      m |= row << (8 * (7 - i));
    }
    c.matrices[g] = m;
    for (int v = 0; v < 256; v++) {
      c.first[v][8 * g + 1] = static_cast<uint8_t>(vk_sys_crctable[v] >> (8 * p));
      if (p == 0) {
        c.input[v][8 * g + 1] = c.input[v][8 * g + 2] = static_cast<uint8_t>(vk_sys_randomtable4[v]);
        c.first[v][8 * g + 3] = static_cast<uint8_t>(vk_sys_randomtable4[v]);
      }
      if (p == 1) c.second[v][8 * g + 1] = c.second[v][8 * g + 2] = static_cast<uint8_t>(vk_sys_randomtable3[v]);
    }
  }
  return &c;
}

const permuteconstants &permutes() {
  static const permuteconstants *c = makepermuteconstants();
  return *c;
}

// One place's step: its table in two halves of 128 bytes, picked by a mask of the source bytes'
// top bits, xor the CRC bytes and the rows. Lanes of other places come out as garbage no lane of
// this place reads.
#define VK_DIGEST_PLACE(s, from, t)                                                             \
  do {                                                                                          \
    const __mmask64 high = _mm512_bitshuffle_epi64_mask(s, topbits);                            \
    const __m512i a = _mm512_maskz_permutex2var_epi8(place##t, tab[t][0], from, tab[t][1]);     \
    const __m512i b = _mm512_maskz_permutex2var_epi8(place##t, tab[t][2], from, tab[t][3]);     \
    s = _mm512_ternarylogic_epi64(_mm512_mask_blend_epi8(high, a, b), crc, rows, 0x96);          \
  } while (0)

VK_DIGEST_TARGET void permutebuffer(uint32_t *words, const uint8_t *p, int size) {
  const permuteconstants &c = permutes();
  __m512i tab[4][4];
  for (int t = 0; t < 4; t++)
    for (int j = 0; j < 4; j++) tab[t][j] = _mm512_load_si512(c.tables[t] + 64 * j);
  const __m512i source = _mm512_load_si512(c.source), topbits = _mm512_load_si512(c.topbits);
  const __m512i same = _mm512_load_si512(c.same), previous = _mm512_load_si512(c.previous);
  const __m512i matrices = _mm512_load_si512(c.matrices);
  const __mmask64 place0 = c.place[0], place1 = c.place[1], place2 = c.place[2], place3 = c.place[3];
  const __mmask64 used = c.lanes[0] | c.lanes[1] | c.lanes[2] | c.lanes[3];
  const __m512i start =
      _mm512_maskz_permutexvar_epi8(used, _mm512_load_si512(c.bycolumn), _mm512_maskz_loadu_epi8(0xffffffffu, words));
  __m512i s0 = start, s1 = start, s2 = start, s3 = start;
  const uint32_t *crctable = vk_sys_crctable;
  uint32_t w0 = words[0];
  for (int i = 0; i < size; i++) {
    const uint32_t ch = p[i];
    const __m512i rows = _mm512_ternarylogic_epi64(_mm512_load_si512(c.input[ch]), _mm512_load_si512(c.first[w0 & 0xff]),
                                                   _mm512_load_si512(c.second[(w0 >> 8) & 0xff]), 0x96);
    w0 = crctable[(w0 ^ ch) & 0xff] ^ (w0 >> 8);
    const __m512i x = _mm512_xor_si512(_mm512_shuffle_epi8(s0, same), _mm512_shuffle_epi8(s0, previous));
    const __m512i crc = _mm512_gf2p8affine_epi64_epi8(x, matrices, 0);
    const __m512i from0 = _mm512_shuffle_epi8(s0, source), from1 = _mm512_shuffle_epi8(s1, source);
    const __m512i from2 = _mm512_shuffle_epi8(s2, source);
    VK_DIGEST_PLACE(s0, from0, 0);
    VK_DIGEST_PLACE(s1, from1, 1);
    VK_DIGEST_PLACE(s2, from2, 2);
    VK_DIGEST_PLACE(s3, s3, 3);  // place 3 reads its own lanes
  }
  __m512i s = _mm512_mask_blend_epi8(c.lanes[1], s0, s1);
  s = _mm512_mask_blend_epi8(c.lanes[2], s, s2);
  s = _mm512_mask_blend_epi8(c.lanes[3], s, s3);
  uint32_t out[8];
  _mm512_mask_storeu_epi8(out, 0xffffffffu, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_load_si512(c.byword), s));
  words[0] = w0;
  for (int k = 1; k < 8; k++) words[k] = out[k];
}
#undef VK_DIGEST_PLACE

// The processor and the system must both keep the 64-byte registers and their masks.
bool haspermutes() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27))) return false;  // the system saves extended state
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0xe6) != 0xe6) return false;  // SSE, AVX, mask, upper and high registers
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool avx512f = b & (1u << 16), avx512bw = b & (1u << 30), vbmi = c & (1u << 1), gfni = c & (1u << 8);
  const bool bitalg = c & (1u << 12);
  return avx512f && avx512bw && vbmi && gfni && bitalg;
}

// Chosen once: the permute step where the processor has it and it gives the portable step's words
// on a sample, else the portable step.
bool usepermutes() {
  static const bool use = [] {
    if (!haspermutes()) return false;
    uint8_t sample[300];
    for (int i = 0; i < 300; i++) sample[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    uint32_t a[8], b[8];
    for (int k = 0; k < 8; k++) a[k] = b[k] = 0x9e3779b9u * static_cast<uint32_t>(k + 1);
    digestbuffer<8>(a, sample, 300);
    permutebuffer(b, sample, 300);
    for (int k = 0; k < 8; k++)
      if (a[k] != b[k]) return false;
    return true;
  }();
  return use;
}
#endif

template <int n>
void digestpointers(int *const (&ref)[n], int value) {
  uint32_t w[n];
  for (int k = 0; k < n; k++) w[k] = ref[k] ? static_cast<uint32_t>(*ref[k]) : 0;
  digeststep<n>(w, static_cast<uint32_t>(value) & 0xff);
  for (int k = 0; k < n; k++)
    if (ref[k]) *ref[k] = static_cast<int>(w[k]);
}

// Value of a base16 digit, -1 for any other character.
inline int hexvalue(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// Value of a base64 character, -1 for any other character ("=" included).
inline int base64value(int ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

const char kbase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kbase16[] = "0123456789ABCDEF";

struct reversetable {
  uint8_t v[256];
  constexpr reversetable() : v() {
    for (int i = 0; i < 256; i++) {
      int r = 0;
      for (int k = 0; k < 8; k++) r |= ((i >> k) & 1) << (7 - k);
      v[i] = static_cast<uint8_t>(r);
    }
  }
};
constexpr reversetable kreverse;

// The n low bits of v in reverse order.
inline uint32_t reversebits(uint32_t v, int n) {
  uint32_t r = (static_cast<uint32_t>(kreverse.v[v & 0xff]) << 24) | (static_cast<uint32_t>(kreverse.v[(v >> 8) & 0xff]) << 16) |
               (static_cast<uint32_t>(kreverse.v[(v >> 16) & 0xff]) << 8) | kreverse.v[v >> 24];
  return n >= 32 ? r : r >> (32 - n);
}

// Reads n (1..32) bits, a byte at a time: the bits at read positions p down to 0 of the current
// byte come first. The inverted read takes bit 7 - p at position p, that is the bit-reversed byte.
inline uint32_t readbits(int n, bool invert) {
  uint32_t r = 0;
  while (n > 0) {
    int avail = g_bits.readbit + 1;
    int take = n < avail ? n : avail;
    uint32_t byte = 0;
    if (g_bits.count < g_bits.size && g_bits.pointer != nullptr)
      byte = invert ? kreverse.v[*g_bits.pointer] : *g_bits.pointer;
    else
      g_bits.overflow = 1;
    r = (r << take) | ((byte >> (avail - take)) & ((1u << take) - 1));
    n -= take;
    g_bits.readbit -= take;
    if (g_bits.readbit < 0) {
      g_bits.readbit = 7;
      g_bits.count++;
      if (g_bits.pointer) g_bits.pointer++;
    }
  }
  return r;
}

// Stores a byte at the cursor and moves on, or marks the overflow when the buffer is full.
inline void storebyte(uint8_t byte) {
  if (g_bits.count < g_bits.size && g_bits.pointer != nullptr) {
    *g_bits.pointer++ = byte;
    g_bits.count++;
  } else {
    g_bits.overflow = 1;
  }
}

// Writes the n (1..32) low bits of v, highest first, into the accumulator; full bytes are stored.
inline void writebits(uint32_t v, int n) {
  while (n > 0) {
    int room = 8 - g_bits.writebits;
    int take = n < room ? n : room;
    uint32_t chunk = (v >> (n - take)) & ((1u << take) - 1);
    g_bits.accumulator = static_cast<int32_t>((static_cast<uint32_t>(g_bits.accumulator) << take) | chunk);
    g_bits.writebits += take;
    n -= take;
    if (g_bits.writebits < 8) continue;
    storebyte(static_cast<uint8_t>(g_bits.accumulator));
    g_bits.accumulator = 0;
    g_bits.writebits = 0;
  }
}

inline int clampbits(int nbbit) { return nbbit > 32 ? 32 : nbbit; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Random numbers

uint32_t vk_sys_getrandommix(uint32_t x) {
  return (vk_sys_randomtable1[b2(x)] << 24) + (vk_sys_randomtable2[b1(x)] << 16) + (vk_sys_randomtable3[b0(x)] << 8) +
         vk_sys_randomtable4[b3(x)];
}

int vk_sys_getrandomseed() { return g_seed; }
void vk_sys_setrandomseed(int value) { g_seed = value; }

int vk_sys_getrandom() {
  uint32_t s = static_cast<uint32_t>(g_seed);
  s = s + vk_sys_getrandommix(s) + 1;
  g_seed = static_cast<int32_t>(s);
  return g_seed;
}

int vk_sys_getsegmentrandom(int min, int max) {
  if (max < min) {
    int t = min;
    min = max;
    max = t;
  }
  // The range holds 1 to 2^32 values. Up to 2^31 values: the low 31 bits of the step modulo the
  // range. Wider ranges scale all 32 bits of the step onto the range (the whole int range takes the
  // step as it is).
  uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
  uint32_t r = static_cast<uint32_t>(vk_sys_getrandom());
  uint32_t offset;
  if (range <= 0x80000000u)
    offset = static_cast<uint32_t>((r & 0x7fffffffu) % range);
  else
    offset = static_cast<uint32_t>((r * range) >> 32);
  return static_cast<int>(static_cast<uint32_t>(min) + offset);
}

// ---------------------------------------------------------------------------------------------
// Digests

void vk_sys_getcrc64(int *lastcrc0, int *lastcrc1, int value) {
  int *const ref[2] = {lastcrc0, lastcrc1};
  digestpointers<2>(ref, value);
}

void vk_sys_getcrc128(int *lastcrc0, int *lastcrc1, int *lastcrc2, int *lastcrc3, int value) {
  int *const ref[4] = {lastcrc0, lastcrc1, lastcrc2, lastcrc3};
  digestpointers<4>(ref, value);
}

void vk_sys_getcrc256(int *lastcrc0, int *lastcrc1, int *lastcrc2, int *lastcrc3, int *lastcrc4, int *lastcrc5,
                      int *lastcrc6, int *lastcrc7, int value) {
  int *const ref[8] = {lastcrc0, lastcrc1, lastcrc2, lastcrc3, lastcrc4, lastcrc5, lastcrc6, lastcrc7};
  digestpointers<8>(ref, value);
}

void vk_sys_getcrcbuffer(uint32_t *words, int nbword, const void *buffer, int size) {
  if (words == nullptr || buffer == nullptr || size <= 0) return;
#ifdef VK_DIGEST_BYTEPERMUTE
  if (nbword == 8 && usepermutes()) {
    permutebuffer(words, static_cast<const uint8_t *>(buffer), size);
    return;
  }
#endif
  portablebuffer(words, nbword, static_cast<const uint8_t *>(buffer), size);
}

void vk_sys_getcrcbufferportable(uint32_t *words, int nbword, const void *buffer, int size) {
  if (words == nullptr || buffer == nullptr || size <= 0) return;
  portablebuffer(words, nbword, static_cast<const uint8_t *>(buffer), size);
}

int vk_sys_getcrcbufferkind() {
#ifdef VK_DIGEST_BYTEPERMUTE
  if (usepermutes()) return 1;
#endif
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Base16 and base64

int vk_sys_convertbufferfrombase16(const void *base16buffer, void *buffer, int size) {
  if (base16buffer == nullptr || buffer == nullptr) return -1;
  const uint8_t *t = static_cast<const uint8_t *>(base16buffer);
  uint8_t *out = static_cast<uint8_t *>(buffer);
  int n = 0;
  for (; n < size; n++, t += 2) {
    if (t[0] == 0) break;
    int high = hexvalue(t[0]);
    if (high < 0) return -1;
    int low = hexvalue(t[1]);  // t[1] exists: t[0] was not the terminator
    if (low < 0) return -1;
    out[n] = static_cast<uint8_t>((high << 4) | low);
  }
  return n;
}

int vk_sys_convertbufferfrombase64(const void *src, void *dst, int size) {
  if (src == nullptr || dst == nullptr) return -1;
  const uint8_t *t = static_cast<const uint8_t *>(src);
  uint8_t *out = static_cast<uint8_t *>(dst);
  int n = 0;
  while (n < size) {
    if (t[0] == 0) break;
    // A group: two characters of the alphabet, then two more or "=" padding. Each character is
    // looked at only once the one before it was not the terminator.
    int a = base64value(t[0]);
    if (a < 0) return -1;
    int b = base64value(t[1]);
    if (b < 0) return -1;
    out[n++] = static_cast<uint8_t>((a << 2) | (b >> 4));
    if (n == size) break;
    if (t[2] == '=') {
      if (t[3] != '=') return -1;
      break;
    }
    int c = base64value(t[2]);
    if (c < 0) return -1;
    if (t[3] == '=') {
      out[n++] = static_cast<uint8_t>((b << 4) | (c >> 2));
      break;
    }
    int d = base64value(t[3]);
    if (d < 0) return -1;
    out[n++] = static_cast<uint8_t>((b << 4) | (c >> 2));
    if (n == size) break;
    out[n++] = static_cast<uint8_t>((c << 6) | d);
    t += 4;
  }
  return n;
}

int vk_sys_getbase64size(int size) {
  if (size <= 0) return 0;
  int64_t n = (static_cast<int64_t>(size) + 2) / 3 * 4;
  return n > INT_MAX ? -1 : static_cast<int>(n);
}

int vk_sys_convertbuffertobase16(const void *buffer, int size, void *base16buffer) {
  if (buffer == nullptr || base16buffer == nullptr || size < 0 || size > INT_MAX / 2) return -1;
  const uint8_t *p = static_cast<const uint8_t *>(buffer);
  char *out = static_cast<char *>(base16buffer);
  for (int i = 0; i < size; i++) {
    out[2 * i] = kbase16[p[i] >> 4];
    out[2 * i + 1] = kbase16[p[i] & 15];
  }
  return 2 * size;
}

int vk_sys_convertbuffertobase64(const void *src, int size, void *dst) {
  if (src == nullptr || dst == nullptr || size < 0) return -1;
  int total = vk_sys_getbase64size(size);
  if (total < 0) return -1;
  const uint8_t *p = static_cast<const uint8_t *>(src);
  char *out = static_cast<char *>(dst);
  for (int i = 0; i < size; i += 3, out += 4) {
    int rest = size - i;
    uint32_t v = static_cast<uint32_t>(p[i]) << 16;
    if (rest > 1) v |= static_cast<uint32_t>(p[i + 1]) << 8;
    if (rest > 2) v |= p[i + 2];
    out[0] = kbase64[v >> 18];
    out[1] = kbase64[(v >> 12) & 63];
    out[2] = rest > 1 ? kbase64[(v >> 6) & 63] : '=';
    out[3] = rest > 2 ? kbase64[v & 63] : '=';
  }
  return total;
}

// ---------------------------------------------------------------------------------------------
// Bit stream

void vk_sys_bitstreamstart(void *buffer, int size) {
  g_bits.count = 0;
  g_bits.pointer = static_cast<uint8_t *>(buffer);
  g_bits.accumulator = 0;
  g_bits.readbit = 7;
  g_bits.writebits = 0;
  g_bits.size = (buffer != nullptr && size > 0) ? size : 0;
  g_bits.overflow = 0;
}

int vk_sys_bitstreamread(int nbbit) {
  if (nbbit <= 0) return 0;
  return static_cast<int>(readbits(clampbits(nbbit), false));
}

int vk_sys_bitstreamreadinvert(int nbbit) {
  if (nbbit <= 0) return 0;
  return static_cast<int>(readbits(clampbits(nbbit), true));
}

void vk_sys_bitstreamwrite(int nbbit, int value) {
  if (nbbit <= 0) return;
  writebits(static_cast<uint32_t>(value), clampbits(nbbit));
}

void vk_sys_bitstreamwriteinvert(int nbbit, int value) {
  if (nbbit <= 0) return;
  nbbit = clampbits(nbbit);
  writebits(reversebits(static_cast<uint32_t>(value), nbbit), nbbit);
}

int vk_sys_bitstreamisoverflow() { return g_bits.overflow; }

int vk_sys_bitstreamstop() {
  if (g_bits.writebits > 0)
    storebyte(static_cast<uint8_t>(static_cast<uint32_t>(g_bits.accumulator) << (8 - g_bits.writebits)));
  if (g_bits.readbit != 7) g_bits.count++;
  g_bits.pointer = nullptr;
  g_bits.accumulator = 0;
  g_bits.writebits = 0;
  g_bits.readbit = 7;
  return g_bits.overflow ? -1 : g_bits.count;
}
