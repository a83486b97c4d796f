// Ciphers.
#include "file/vk_crypt.h"

#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_sys.h"
#include "file/vk_cryptkeys.h"
#include "file/vk_filescriptwrap.h"
#include "math/vk_math.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

// Running state of types 1 to 4: each run starts from this value and leaves another behind.
// Deciphering works only if the seed is the one the enciphering started from, so a series of
// buffers must be treated in the same order and with the same sizes. DES, Blowfish and RC4 neither
// read nor change it.
uint32_t g_seed = vk_crypt_seedstart;

// ---- The engine's own stream ciphers ----

int keylength(const char *key) {
  // A null key counts as empty, and an empty key makes vk_crypt_decrypt and vk_crypt_encrypt
  // return 0 with the buffer untouched. The length found here also keeps the "% len" in the
  // ciphers from dividing by zero.
  if (key == nullptr) return 0;
  int n = 0;
  while (n < vk_stringmax && key[n]) n++;
  return n;
}

// Type 1: additive stream; sign +1 enciphers, -1 deciphers.
void publickey(uint8_t *buffer, int size, const char *key, int len, int sign) {
  const uint32_t *t4 = vk_sys_randomtable4;
  uint32_t s = g_seed;
  for (int i = 0; i < size; i++) {
    // The state moves by the key bytes alone, not by the data, so a second run from the same seed
    // with the other sign meets the same t at each position. The key byte counts as unsigned here,
    // unlike in type 2.
    s += static_cast<uint8_t>(key[i % len]);
    // The four bytes of the state are folded into one index of 0..255, so the high bytes of the
    // seed count too.
    uint8_t t = static_cast<uint8_t>(t4[(s ^ (s >> 8) ^ (s >> 16) ^ (s >> 24)) & 0xFF]);
    // The cast wraps modulo 256, which makes the two signs undo each other: 250 with t = 10
    // becomes 4, and 4 - 10 = -6 becomes 250 again.
    buffer[i] = static_cast<uint8_t>(buffer[i] + sign * t);
  }
  g_seed = s;
}

// The shuffle of type 2 from seed s0: pairs of bytes mirrored around the middle swap places as
// the key stream says; it is its own inverse.
void privatekeyshuffle(uint8_t *buffer, int size, const char *key, int len, uint32_t s0) {
  // With fewer than two bytes there is no pair. With an odd size the middle byte stays: for 5
  // bytes the pairs are (0,4) and (1,3).
  if (size < 2) return;
  uint32_t s = s0;
  int k = 0;
  for (int i = 0; i < size / 2; i++) {
    // The cast to signed char fixes the sign on platforms where plain char is unsigned: key byte
    // 0xE9 adds -23, not 233. Changing it would break data enciphered with such keys.
    uint32_t x = s + static_cast<uint32_t>(static_cast<int>(static_cast<signed char>(key[k])));
    k = (k + 1) % len;
    s = (x + vk_sys_getrandommix(x) + 1 + vk_crypt_privatekeystep) ^ x;
    // The low bit decides the swap. It comes from the seed and the key, never from the buffer, so
    // a second run makes the same choices and swaps the same pairs back.
    if (s & 1) {
      uint8_t v = buffer[i];
      buffer[i] = buffer[size - 1 - i];
      buffer[size - 1 - i] = v;
    }
  }
}

// The feedback stream's next state: the key byte (signed) and the mix of the state.
inline uint32_t privatekeystep(uint32_t s, const char *key, int *k, int len) {
  uint32_t x = s + static_cast<uint32_t>(static_cast<int>(static_cast<signed char>(key[*k])));
  *k = (*k + 1) % len;
  // This is not the formula of the shuffle's stream, though it uses the same mix and constant; the
  // two must not be merged. The arithmetic wraps at 32 bits.
  return 2 * x + vk_sys_getrandommix(x) + 1 + vk_crypt_privatekeystep;
}

// Type 2 deciphered: the shuffle of the two halves, then a feedback stream.
void privatekey(uint8_t *buffer, int size, const char *key, int len) {
  // Both passes start from this one seed. The shuffle leaves g_seed alone, and only the feedback
  // stream's last state is stored at the end.
  const uint32_t s0 = g_seed;
  privatekeyshuffle(buffer, size, key, len, s0);
  uint32_t s = s0;
  int k = 0;
  for (int i = 0; i < size; i++) {
    s = privatekeystep(s, key, &k, len);
    uint8_t c = buffer[i];
    buffer[i] = static_cast<uint8_t>(c - (s & 0xFF));
    // The enciphered byte, saved before the line above overwrote it, goes into the state. Both
    // directions feed on that same byte, which keeps their states equal; feeding the plain byte
    // here would spoil all that follows.
    s ^= c;
  }
  g_seed = s;
}

// Type 2 enciphered: the feedback stream run forwards (it feeds on the enciphered byte, as the
// decipherment does), then the same shuffle, which is its own inverse.
void privatekeyencrypt(uint8_t *buffer, int size, const char *key, int len) {
  const uint32_t s0 = g_seed;
  uint32_t s = s0;
  int k = 0;
  for (int i = 0; i < size; i++) {
    s = privatekeystep(s, key, &k, len);
    uint8_t c = static_cast<uint8_t>(buffer[i] + (s & 0xFF));
    buffer[i] = c;
    s ^= c;
  }
  // Deciphering shuffles first, so enciphering must shuffle last, and from s0 rather than from the
  // state the stream has reached.
  privatekeyshuffle(buffer, size, key, len, s0);
  // The final state matches the one privatekey reaches on the same data, so both sides stay in
  // step for the next buffer.
  g_seed = s;
}

// Types 3 and 4: AES-256-CBC over the whole blocks with the key's digest and a vector made from
// the seed.
void aespart(uint8_t *buffer, int n, const char *key, uint32_t ivstep, uint32_t seeddrop) {
  // n must be a multiple of 16. It may be 0: no block is then deciphered, but the seed still
  // drops.
  uint8_t k[32];
  vk_crypt_keydigest(key, k);
  vk_tcryptaeskey schedule;
  vk_crypt_aesdecryptkey(k, &schedule);
  uint8_t iv[16];
  // Byte i of the vector is the low byte of seed + i * ivstep. With a step of 1, for example, a
  // seed of 0x1FE would give FE, FF, 00, 01 and so on. The vector has to be made before the seed
  // drops below.
  for (uint32_t i = 0; i < 16; i++) iv[i] = static_cast<uint8_t>(g_seed + i * ivstep);
  g_seed -= seeddrop;
  vk_crypt_aesdecryptcbc(&schedule, iv, buffer, n);
}

// ---- AES ----

uint8_t gmul(uint8_t a, uint8_t b) {
  // Multiplies in the AES field: shift and add without carries, reduced by 0x1B whenever bit 7 is
  // shifted out. For 0x80 times 2, a becomes 0x1B, b becomes 1, and the result is 0x1B.
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return r;
}

// n must be 1..31, since a shift by 32 is undefined; the callers here pass 8, 16 and 24.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// AES tables computed instead of listed: the S-box, its inverse, and td, which joins the inverse
// S-box with the inverse column mix so that a round needs four lookups per column.
struct aestables {
  uint8_t s[256], si[256];
  uint32_t td[4][256];
  aestables() {
    for (int x = 0; x < 256; x++) {
      // The inverse in the field is found by trial; 0 has none and keeps 0.
      uint8_t inv = 0;
      if (x)
        for (int y = 1; y < 256; y++)
          if (gmul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
            inv = static_cast<uint8_t>(y);
            break;
          }
      // XORs the inverse with its four left rotations, then with 0x63. For x = 1 the inverse is 1,
      // the XOR gives 0x1F and the entry is 0x7C.
      uint8_t b = inv, v = inv;
      for (int k = 0; k < 4; k++) {
        b = static_cast<uint8_t>((b << 1) | (b >> 7));
        v ^= b;
      }
      s[x] = static_cast<uint8_t>(v ^ 0x63);
      si[s[x]] = static_cast<uint8_t>(x);
    }
    // This needs a loop of its own, because si is complete only after the first loop has run
    // through every x.
    for (int x = 0; x < 256; x++) {
      uint8_t v = si[x];
      td[0][x] = (static_cast<uint32_t>(gmul(v, 0x0E)) << 24) | (static_cast<uint32_t>(gmul(v, 0x09)) << 16) |
                 (static_cast<uint32_t>(gmul(v, 0x0D)) << 8) | gmul(v, 0x0B);
      // The other three tables are the first one rotated by 8, 16 and 24 bits, one for each byte
      // position in a column.
      for (int k = 1; k < 4; k++) td[k][x] = rotr(td[0][x], 8 * k);
    }
  }
};

// The tables are built on the first call and shared afterwards; C++ guarantees that a local static
// is initialised once even if several threads arrive together.
const aestables &aes() {
  static const aestables t;
  return t;
}

// Reads bytewise, so the result depends neither on the host's byte order nor on the alignment of
// p.
uint32_t load32be(const uint8_t *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void store32be(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// ---- DES ----

const uint8_t kdesip[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                            62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                            57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                            61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
const uint8_t kdesp[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                           2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Leaves out bits 8, 16 up to 64, the parity bits, so the lowest bit of each key byte has no
// effect.
const uint8_t kdespc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                             35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                             46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const uint8_t kdespc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                             26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                             51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, the width of each key half, so after sixteen rounds both halves are
// back where they started.
const uint8_t kdesshift[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of 16 columns, laid out one after the other.
const uint8_t kdessbox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9, 7, 2,  13, 12, 0, 5,  10, 3, 13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4, 13, 1, 5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0, 5,  14, 9},
    {10, 0, 9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5, 3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6, 4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7, 5,  11, 10, 15, 4,  2,  7, 12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5, 2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1, 7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5, 10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9, 3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2, 7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Picks n bits of in (inbits wide, bit 1 the most significant) in the order of table.
uint64_t permute(uint64_t in, int inbits, const uint8_t *table, int n) {
  // Table entries count from 1 at the top: in a 64-bit input, entry 1 shifts by 63 and entry 64 by
  // 0.
  uint64_t out = 0;
  for (int i = 0; i < n; i++) out = (out << 1) | ((in >> (inbits - table[i])) & 1);
  return out;
}

struct destables {
  uint32_t sp[8][64];  // each S-box followed by the P permutation
  uint8_t fp[64];      // inverse of the initial permutation
  destables() {
    for (int b = 0; b < 8; b++)
      for (int v = 0; v < 64; v++) {
        // The outer two of the six bits choose the row, the inner four the column. v = 38 (binary
        // 100110) gives row 2, column 3, which in the first box holds 8.
        int row = ((v >> 4) & 2) | (v & 1), col = (v >> 1) & 0xF;
        // Puts the box's four bits in their place in the word, the first box at the top, so that
        // the permutation can be applied in advance and the eight results simply combined.
        uint32_t s = static_cast<uint32_t>(kdessbox[b][row * 16 + col]) << (28 - 4 * b);
        sp[b][v] = static_cast<uint32_t>(permute(s, 32, kdesp, 32));
      }
    // Turns the table round: kdesip[0] is 58, so fp[57] becomes 1, and bit 1 returns to place 58.
    for (int i = 0; i < 64; i++) fp[kdesip[i] - 1] = static_cast<uint8_t>(i + 1);
  }
};

const destables &des() {
  static const destables t;
  return t;
}

uint32_t desround(uint32_t r, uint64_t subkey) {
  const destables &t = des();
  // The expansion step: r with its last bit copied in front and its first bit behind makes 34
  // bits. Windows of six bits taken every four bits then overlap by two, as DES requires, without
  // a table.
  uint64_t x = (static_cast<uint64_t>(r & 1) << 33) | (static_cast<uint64_t>(r) << 1) | (r >> 31);
  uint32_t f = 0;
  // Box j takes window j XORed with six bits of the 48-bit subkey, both counted from the top. The
  // boxes fill separate bits of f, so XOR merges them without loss.
  for (int j = 0; j < 8; j++) f ^= t.sp[j][((x >> (28 - 4 * j)) ^ (subkey >> (42 - 6 * j))) & 0x3F];
  return f;
}

// ---- Blowfish ----

#include "file/vk_cryptpi.inc"

// Blowfish state: eighteen subkeys and four boxes, all dependent on the key. setkey must run
// before encrypt or decrypt, and itself uses encrypt to fill them.
struct blowfish {
  uint32_t p[18];
  uint32_t s[4][256];
  uint32_t f(uint32_t x) const {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
  }
  void encrypt(uint32_t &l, uint32_t &r) const {
    for (int i = 0; i < 16; i++) {
      l ^= p[i];
      r ^= f(l);
      uint32_t t = l;
      l = r;
      r = t;
    }
    // The loop swaps the halves once too often; this undoes the last swap while applying the two
    // remaining subkeys.
    uint32_t t = l;
    l = r ^ p[17];
    r = t ^ p[16];
  }
  void decrypt(uint32_t &l, uint32_t &r) const {
    // The same network as encrypt with the subkeys taken from 17 down to 2, leaving 1 and 0 for
    // the end.
    for (int i = 17; i > 1; i--) {
      l ^= p[i];
      r ^= f(l);
      uint32_t t = l;
      l = r;
      r = t;
    }
    uint32_t t = l;
    l = r ^ p[0];
    r = t ^ p[1];
  }
  void setkey(const uint8_t *key, int keysize) {
    // kpidigits must supply 18 words for p followed by 1024 for the boxes.
    memcpy(p, kpidigits, sizeof p);
    memcpy(s, kpidigits + 18, sizeof s);
    int k = 0;
    for (int i = 0; i < 18; i++) {
      uint32_t w = 0;
      for (int j = 0; j < 4; j++) {
        // The key repeats cyclically, most significant byte first: a three-byte key ABC gives the
        // words ABCA, BCAB and so on. The 18 words take 72 bytes, so key bytes beyond the 72nd
        // have no effect. keysize must be above 0.
        w = (w << 8) | key[k];
        k = (k + 1) % keysize;
      }
      p[i] ^= w;
    }
    // One pair of halves runs on through all of p and then all the boxes, each encryption using
    // the entries already replaced. The order of these loops is therefore part of the cipher.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
      encrypt(l, r);
      p[i] = l;
      p[i + 1] = r;
    }
    for (int b = 0; b < 4; b++)
      for (int i = 0; i < 256; i += 2) {
        encrypt(l, r);
        s[b][i] = l;
        s[b][i + 1] = r;
      }
  }
};

}  // namespace

// Nothing to prepare: the AES and DES tables are built on first use and the seed has a static
// start value.
void vk_crypt_install() {}

void vk_crypt_uninstall() {}

int vk_crypt_getseed() { return static_cast<int>(g_seed); }

// Before deciphering with types 1 to 4, put back the seed that was in force when the data was
// enciphered.
void vk_crypt_setseed(int seed) { g_seed = static_cast<uint32_t>(seed); }

// Deciphers in place. Triple DES and type numbers out of range give -1 before anything else is
// looked at; type none, an empty key, no bytes or a null buffer give 0 and leave both buffer and
// seed alone.
int vk_crypt_decrypt(int size, void *buffer, const char *key, int type) {
  if (type == vk_crypt_typetripledes || type < 0 || type >= vk_crypt_nbtype) return -1;
  int len = keylength(key);
  if (type == vk_crypt_typenone || len == 0 || size <= 0 || buffer == nullptr) return 0;
  uint8_t *b = static_cast<uint8_t *>(buffer);
  // The whole 16-byte blocks: a size of 37 gives n = 32 and a tail of 5.
  const int n = size & ~15;
  switch (type) {
    case vk_crypt_typepublickey:
      publickey(b, size, key, len, -1);
      break;
    case vk_crypt_typeprivatekey:
      privatekey(b, size, key, len);
      break;
    case vk_crypt_typeaes: {
      // The tail goes through the type 1 stream and the blocks through AES, both starting from the
      // same seed. The restore matters because aespart makes its vector from g_seed; afterwards
      // the seed is s0 less the drop, whatever the tail's length.
      uint32_t s0 = g_seed;
      publickey(b + n, size - n, key, len, -1);
      g_seed = s0;
      aespart(b, n, key, vk_crypt_aesivstep, vk_crypt_aesseeddrop);
      break;
    }
    case vk_crypt_typeaesprivatekey: {
      // The type 2 layer covers the whole buffer and comes off first, then AES treats the whole
      // blocks with a vector from the starting seed. The seed left behind is that of the type 2
      // stream, so aespart's drop is discarded.
      uint32_t s0 = g_seed;
      privatekey(b, size, key, len);
      uint32_t s2 = g_seed;
      g_seed = s0;
      aespart(b, n, key, vk_crypt_aesprivateivstep, vk_crypt_aesprivateseeddrop);
      g_seed = s2;
      break;
    }
    case vk_crypt_typedes: {
      // A key of up to 8 characters is repeated to fill the eight bytes ("abc" gives "abcabcab");
      // a longer one is folded by XOR, its ninth character landing on byte 0.
      uint8_t k[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      if (len <= 8)
        for (int j = 0; j < 8; j++) k[j] = static_cast<uint8_t>(key[j % len]);
      else
        for (int i = 0; i < len; i++) k[i % 8] ^= static_cast<uint8_t>(key[i]);
      // DES and Blowfish work on 8-byte blocks; the last size % 8 bytes stay as they are.
      vk_crypt_desdecrypt(k, b, size);
      break;
    }
    case vk_crypt_typeblowfish:
      vk_crypt_blowfishdecrypt(reinterpret_cast<const uint8_t *>(key), len, b, size);
      break;
    case vk_crypt_typearcfour:
      vk_crypt_rc4(reinterpret_cast<const uint8_t *>(key), len, b, size);
      break;
  }
  return 0;
}

int vk_crypt_encrypt(int size, void *buffer, const char *key, int type) {
  if (type == vk_crypt_typenone) return 0;
  // Only the two stream ciphers can encipher. Other types give -1 even with an empty key or
  // buffer, since this test comes first.
  if (type != vk_crypt_typepublickey && type != vk_crypt_typeprivatekey) return -1;
  int len = keylength(key);
  if (len == 0 || size <= 0 || buffer == nullptr) return 0;
  if (type == vk_crypt_typepublickey) publickey(static_cast<uint8_t *>(buffer), size, key, len, 1);
  else privatekeyencrypt(static_cast<uint8_t *>(buffer), size, key, len);
  return 0;
}

void vk_crypt_keydigest(const char *key, uint8_t out[32]) {
  int w[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  vk_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], key, keylength(key));
  // Writes each word lowest byte first on any host: 0x11223344 becomes 44 33 22 11. The AES key
  // depends on this order.
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 4; j++) out[i * 4 + j] = static_cast<uint8_t>(static_cast<uint32_t>(w[i]) >> (8 * j));
}

int vk_crypt_rsadecryptvalue(int value, int power, int modulus) { return vk_math_powermod(value, power, modulus); }

namespace {
// Each byte of the word through its pair, with the exponent the pair gives or its inverse.
int mapsignword(int word, int row, bool sign) {
  uint32_t out = 0;
  for (int k = 0; k < 4; k++) {
    const vk_tcryptsignkey key = vk_crypt_signkey(row, k);
    // Used as it stands for decoding. For signing, the loop looks for its inverse: exponent 3
    // gives 171, since 3 * 171 = 513 = 2 * 256 + 1. An even exponent has no inverse and would be
    // kept unchanged.
    int exponent = key.exponent;
    // The inverse of an odd exponent modulo 256 (the order of the group of a prime modulus 257).
    for (int d = 1; sign && d < 256; d += 2)
      if ((d * key.exponent & 255) == 1) {
        exponent = d;
        break;
      }
    const int shift = 24 - 8 * k;
    const int byte = static_cast<int>(static_cast<uint32_t>(word) >> shift & 255);
    // With modulus 257 and an odd exponent, only 256 maps to 256, so a byte gives a result of
    // 0..255 and does not spill into its neighbour.
    out |= static_cast<uint32_t>(vk_crypt_rsadecryptvalue(byte, exponent, key.modulus)) << shift;
  }
  return static_cast<int>(out);
}
}  // namespace

// For pairs with modulus 257 and an odd exponent, this and vk_crypt_signword undo each other,
// provided both get the same row.
int vk_crypt_decodesignword(int word, int row) { return mapsignword(word, row, false); }
int vk_crypt_signword(int word, int row) { return mapsignword(word, row, true); }

void vk_crypt_aesdecryptkey(const uint8_t key[32], vk_tcryptaeskey *schedule) {
  const aestables &t = aes();
  // 60 words make 15 round keys of four. The first eight are the key itself; at each multiple of
  // eight the previous word is rotated by a byte, substituted and given the round constant, which
  // doubles each time.
  uint32_t w[60];
  for (int i = 0; i < 8; i++) w[i] = load32be(key + 4 * i);
  uint32_t rcon = 1;
  auto sub = [&t](uint32_t x) {
    return (static_cast<uint32_t>(t.s[x >> 24]) << 24) | (static_cast<uint32_t>(t.s[(x >> 16) & 0xFF]) << 16) |
           (static_cast<uint32_t>(t.s[(x >> 8) & 0xFF]) << 8) | t.s[x & 0xFF];
  };
  for (int i = 8; i < 60; i++) {
    uint32_t x = w[i - 1];
    if (i % 8 == 0) {
      x = sub((x << 8) | (x >> 24)) ^ (rcon << 24);
      rcon = gmul(static_cast<uint8_t>(rcon), 2);
    } else if (i % 8 == 4) {
      // The extra substitution halfway through each group of eight belongs to 256-bit keys only.
      x = sub(x);
    }
    w[i] = w[i - 8] ^ x;
  }
  // Round keys in reverse order; the inner ones through the inverse column mix.
  for (int r = 0; r <= 14; r++)
    for (int c = 0; c < 4; c++) {
      // td contains the inverse S-box, so looking up t.s first cancels it and leaves the bare
      // inverse column mix. The first and last round keys go without it, as AES has no column mix
      // there.
      uint32_t x = w[(14 - r) * 4 + c];
      if (r > 0 && r < 14)
        x = t.td[0][t.s[x >> 24]] ^ t.td[1][t.s[(x >> 16) & 0xFF]] ^ t.td[2][t.s[(x >> 8) & 0xFF]] ^
            t.td[3][t.s[x & 0xFF]];
      schedule->round[r * 4 + c] = x;
    }
}

// The schedule must come from vk_crypt_aesdecryptkey, whose keys are already reversed and mixed
// for this form of the rounds. The input is read completely before out is written, so both may be
// the same block.
void vk_crypt_aesdecryptblock(const vk_tcryptaeskey *schedule, const uint8_t in[16], uint8_t out[16]) {
  const aestables &t = aes();
  const uint32_t *rk = schedule->round;
  uint32_t s[4], n[4];
  for (int c = 0; c < 4; c++) s[c] = load32be(in + 4 * c) ^ rk[c];
  for (int r = 1; r < 14; r++) {
    // Each new column takes its top byte from column c and the next ones from c - 1, c - 2 and c -
    // 3 modulo 4, which is the inverse row shift. It reads all four old columns, hence the
    // separate n.
    for (int c = 0; c < 4; c++)
      n[c] = t.td[0][s[c] >> 24] ^ t.td[1][(s[(c + 3) & 3] >> 16) & 0xFF] ^ t.td[2][(s[(c + 2) & 3] >> 8) & 0xFF] ^
             t.td[3][s[(c + 1) & 3] & 0xFF] ^ rk[r * 4 + c];
    memcpy(s, n, sizeof s);
  }
  // The last round has no column mix, so it uses the plain inverse S-box instead of td.
  for (int c = 0; c < 4; c++) {
    uint32_t v = (static_cast<uint32_t>(t.si[s[c] >> 24]) << 24) |
                 (static_cast<uint32_t>(t.si[(s[(c + 3) & 3] >> 16) & 0xFF]) << 16) |
                 (static_cast<uint32_t>(t.si[(s[(c + 2) & 3] >> 8) & 0xFF]) << 8) | t.si[s[(c + 1) & 3] & 0xFF];
    store32be(out + 4 * c, v ^ rk[56 + c]);
  }
}

void vk_crypt_aesdecryptcbc(const vk_tcryptaeskey *schedule, const uint8_t iv[16], void *buffer, int size) {
  if (buffer == nullptr || size < 16) return;
  uint8_t *b = static_cast<uint8_t *>(buffer);
  uint8_t previous[16], cipher[16];
  memcpy(previous, iv, 16);
  for (int i = 0; i + 16 <= size; i += 16) {
    // The block is deciphered in place, but its enciphered form is needed to unmask the next one,
    // so it is copied first. Bytes after the last whole block are not touched.
    memcpy(cipher, b + i, 16);
    vk_crypt_aesdecryptblock(schedule, cipher, b + i);
    for (int j = 0; j < 16; j++) b[i + j] ^= previous[j];
    memcpy(previous, cipher, 16);
  }
}

void vk_crypt_desdecrypt(const uint8_t key[8], void *buffer, int size) {
  if (buffer == nullptr || size < 8) return;
  uint64_t k = 0;
  for (int i = 0; i < 8; i++) k = (k << 8) | key[i];
  uint64_t cd = permute(k, 64, kdespc1, 56);
  uint32_t c = static_cast<uint32_t>(cd >> 28), d = static_cast<uint32_t>(cd & 0xFFFFFFF);
  uint64_t subkey[16];
  for (int i = 0; i < 16; i++) {
    for (int s = 0; s < kdesshift[i]; s++) {
      // Rotates within 28 bits; the mask drops the bit that has come round to the bottom.
      c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
    }
    subkey[i] = permute((static_cast<uint64_t>(c) << 28) | d, 56, kdespc2, 48);
  }
  const destables &t = des();
  uint8_t *b = static_cast<uint8_t *>(buffer);
  for (int i = 0; i + 8 <= size; i += 8) {
    uint64_t block = 0;
    for (int j = 0; j < 8; j++) block = (block << 8) | b[i + j];
    block = permute(block, 64, kdesip, 64);
    uint32_t l = static_cast<uint32_t>(block >> 32), r = static_cast<uint32_t>(block);
    // Running the subkeys from last to first is what makes this deciphering; the round itself is
    // the same in both directions.
    for (int round = 15; round >= 0; round--) {
      uint32_t next = l ^ desround(r, subkey[round]);
      l = r;
      r = next;
    }
    // The halves go back exchanged, r on top, to cancel the swap of the last round.
    block = permute((static_cast<uint64_t>(r) << 32) | l, 64, t.fp, 64);
    for (int j = 7; j >= 0; j--) {
      b[i + j] = static_cast<uint8_t>(block);
      block >>= 8;
    }
  }
}

void vk_crypt_blowfishdecrypt(const uint8_t *key, int keysize, void *buffer, int size) {
  if (key == nullptr || keysize <= 0 || buffer == nullptr || size < 8) return;
  blowfish bf;
  bf.setkey(key, keysize);
  uint8_t *b = static_cast<uint8_t *>(buffer);
  for (int i = 0; i + 8 <= size; i += 8) {
    uint32_t l = load32be(b + i), r = load32be(b + i + 4);
    bf.decrypt(l, r);
    store32be(b + i, l);
    store32be(b + i + 4, r);
  }
}

// XOR with a key stream, so the same call enciphers and deciphers. The state is rebuilt from the
// key on each call: a buffer treated in two calls does not give the same bytes as in one.
void vk_crypt_rc4(const uint8_t *key, int keysize, void *buffer, int size) {
  if (key == nullptr || keysize <= 0 || buffer == nullptr || size <= 0) return;
  uint8_t s[256];
  for (int i = 0; i < 256; i++) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; i++) {
    // j wraps modulo 256 through its type, as x and y do below, so the indices stay within s.
    j = static_cast<uint8_t>(j + s[i] + key[i % keysize]);
    uint8_t v = s[i];
    s[i] = s[j];
    s[j] = v;
  }
  uint8_t *b = static_cast<uint8_t *>(buffer);
  uint8_t x = 0, y = 0;
  for (int i = 0; i < size; i++) {
    x = static_cast<uint8_t>(x + 1);
    y = static_cast<uint8_t>(y + s[x]);
    uint8_t v = s[x];
    s[x] = s[y];
    s[y] = v;
    b[i] ^= s[static_cast<uint8_t>(s[x] + s[y])];
  }
}

// ---- Script operations ----

namespace {

using namespace vk_pimscript;
using vk_filescriptwrap::plain;

// (int size; void buffer; string password; int type): a null buffer with bytes to treat is reported.
template <int (*op)(int, void *, const char *, int)>
int bufferop() {
  int size = I(0);
  void *buffer = P(1);
  // With a size of 0 or less a null buffer passes, and the operation settles the result itself: 0,
  // or -1 for a type it refuses.
  if (size > 0) VK_PIMSCRIPT_NULL(buffer, -1);
  return op(size, buffer, S(2), I(3));
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_crypt_ginstall", vk_crypt_ginstall),
    vk_pim_bindint("vk_crypt_getseed", plain<vk_crypt_getseed>),
    vk_pim_bindint("vk_crypt_setseed", plain<vk_crypt_setseed>),
    vk_pim_bindint("vk_crypt_encrypt", bufferop<vk_crypt_encrypt>),
    vk_pim_bindint("vk_crypt_decrypt", bufferop<vk_crypt_decrypt>),
    vk_pim_bindint("vk_crypt_rsadecryptvalue", plain<vk_crypt_rsadecryptvalue>),
    // The enciphering side of the value cipher and the key makers have no work here: their
    // arguments are read and the values given back as they came.
    vk_pim_bindint("vk_crypt_rsaencryptvalue", [] { return I(0), I(1), 0; }),
    vk_pim_bindint("vk_crypt_rsageneratepublickeyvalue", [] {
      I(0);
      vk_pim_setargumentint(1, I(1));
      vk_pim_setargumentint(2, I(2));
      return 0;
    }),
    vk_pim_bindint("vk_crypt_generatepublickey", [] { return S(0), S(1), I(2), 0; }),
};

}  // namespace

// The count comes from the table itself, so a new binding needs only its row.
int vk_crypt_importcb() { return vk_pim_importmodule("vk_crypt", table, sizeof table / sizeof table[0]); }
int vk_crypt_ginstall() { return vk_crypt_importcb(); }
