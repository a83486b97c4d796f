// Tracked heaps.
#include "core/vk_lowmem.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VK_CRCCLMUL 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/vk_consolsink.h"
#include "core/vk_dsp.h"
#include "core/vk_lowmemindex.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"

namespace {

struct lowmemstate {
  uint32_t total;
  uint32_t totalmax;
  uint32_t maxused;
  int32_t nextid;
  vk_tlowmemfatalcallback fatalcallback;
  int32_t watchedid;
  vk_tlowmemidcallback idcallback;
  uint32_t defaultheapsize;
  int32_t nbheap;
  vk_ref<vk_tlowmemheap> *heaps;  // 4-byte entries
  vk_tlowmemheap *primary;
};

lowmemstate g_lowmem;

const int kheader = vk_lowmem_blockheadersize;

inline uint8_t *bytes(void *p) { return static_cast<uint8_t *>(p); }
inline vk_tlowmemblock *blockat(void *p, uint32_t offset) {
  return reinterpret_cast<vk_tlowmemblock *>(bytes(p) + offset);
}
inline void *payload(vk_tlowmemblock *b) { return bytes(b) + kheader; }

// Header checksums: the engine's CRC-32 of the header's first 48 bytes. Started at 0 and without
// a final inversion it is linear in those bytes: each byte adds (xor) a value that depends only on
// the byte and on its position. One table per position, built once from the engine's CRC table,
// lets the 48 values be looked up side by side instead of one byte after the other.
enum { kcrcbytes = 48 };
uint32_t g_crcposition[kcrcbytes][256];
#if VK_CRCCLMUL
bool g_crcclmul;
#endif
// Entries of the short arrays beside the heaps that a scan takes at a time: 8 where the processor
// has AVX2, 4 with SSE2, else 1 (vk_lowmem_setscanwidth).
int g_scanwidth;
int g_widestscan;

void buildcrcpositions() {
  static bool built = false;
  if (built) return;
  // The last byte is followed by nothing: its values are the plain table's; every byte before it
  // is followed by one zero byte more.
  for (int v = 0; v < 256; v++) g_crcposition[kcrcbytes - 1][v] = vk_sys_crctable[v];
  for (int p = kcrcbytes - 2; p >= 0; p--)
    for (int v = 0; v < 256; v++) g_crcposition[p][v] = vk_sys_getcrc(g_crcposition[p + 1][v], 0);
#if VK_CRCCLMUL
  __builtin_cpu_init();
  g_crcclmul = __builtin_cpu_supports("pclmul");
  if (__builtin_cpu_supports("avx2")) g_widestscan = 8;
#endif
#if defined(__SSE2__)
  if (g_widestscan == 0) g_widestscan = 4;
#endif
  if (g_widestscan == 0) g_widestscan = 1;
  g_scanwidth = g_widestscan;
  built = true;
}

// The values of 4 bytes at position i.
inline uint32_t crcword(const uint8_t *q, int i) {
  uint32_t w;
  memcpy(&w, q + i, 4);
  return g_crcposition[i][w & 0xff] ^ g_crcposition[i + 1][(w >> 8) & 0xff] ^ g_crcposition[i + 2][(w >> 16) & 0xff] ^
         g_crcposition[i + 3][w >> 24];
}

// The file name's part of the checksum, for the last name seen: most headers that change in a row
// carry the same name. All zero bytes have the value 0.
enum { kfileat = 28 };
struct filecrc {
  uint64_t text[2];
  uint32_t value;
};
filecrc g_filecrc;

inline uint32_t filepart(const uint8_t *q) {
  uint64_t text[2];
  memcpy(text, q + kfileat, sizeof text);
  if (text[0] == g_filecrc.text[0] && text[1] == g_filecrc.text[1]) return g_filecrc.value;
  uint32_t v = crcword(q, kfileat) ^ crcword(q, kfileat + 4) ^ crcword(q, kfileat + 8) ^ crcword(q, kfileat + 12);
  g_filecrc = {{text[0], text[1]}, v};
  return v;
}

#if VK_CRCCLMUL
// The same CRC by carry-less multiplication, where the processor has it (g_crcclmul): the 48
// bytes are folded 16 at a time into one 128-bit remainder, which is then reduced to 32 bits
// (Barrett). The constants are powers of x modulo the CRC's polynomial, bit-reflected as the CRC is.

// The 48 bytes as three vectors of 16, in order.
__attribute__((target("pclmul"))) inline uint32_t crcofvectors(__m128i a, __m128i b, __m128i c) {
  const __m128i fold = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);  // x^(128+32), x^(128-32)
  const __m128i fold64 = _mm_set_epi64x(0, 0x0163cd6124LL);             // x^64
  const __m128i barrett = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
  const __m128i low = _mm_setr_epi32(~0, 0, ~0, 0);
  static_assert(kcrcbytes == 48, "three vectors");
  __m128i x1 =
      _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, fold, 0x11), _mm_clmulepi64_si128(a, fold, 0x00)), b);
  x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, fold, 0x11), _mm_clmulepi64_si128(x1, fold, 0x00)), c);
  __m128i x2 = _mm_clmulepi64_si128(x1, fold, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low), fold64, 0x00), x2);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low), barrett, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low), barrett, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

__attribute__((target("pclmul"))) uint32_t headercrcclmul(const uint8_t *q) {
  const __m128i *v = reinterpret_cast<const __m128i *>(q);
  return crcofvectors(_mm_loadu_si128(v), _mm_loadu_si128(v + 1), _mm_loadu_si128(v + 2));
}

// A whole header written from its twelve words at once, its checksum computed from them in
// hand: read back at once from the narrower stores that wrote it, the header would have to wait
// for them to reach the cache.
__attribute__((target("pclmul"))) void putheaderclmul(vk_tlowmemblock *b, __m128i a, __m128i c, __m128i d) {
  __m128i *v = reinterpret_cast<__m128i *>(b);
  _mm_storeu_si128(v, a);
  _mm_storeu_si128(v + 1, c);
  _mm_storeu_si128(v + 2, d);
  b->crc = crcofvectors(a, c, d);
}
#endif

inline uint32_t headercrc(const vk_tlowmemblock *b) {
  const uint8_t *q = reinterpret_cast<const uint8_t *>(b);
  static_assert(offsetof(vk_tlowmemblock, file) == kfileat, "file name at byte 28");
#if VK_CRCCLMUL
  if (g_crcclmul) return headercrcclmul(q);
#endif
  return (crcword(q, 0) ^ crcword(q, 4)) ^ (crcword(q, 8) ^ crcword(q, 12)) ^ (crcword(q, 16) ^ crcword(q, 20)) ^
         (crcword(q, 24) ^ crcword(q, 44)) ^ filepart(q);
}

inline void setcrc(vk_tlowmemblock *b) { b->crc = headercrc(b); }

// One word of a header changed in place: the checksum follows by the change alone, without
// reading the header again. On a sound header this gives exactly the checksum of its new bytes; on
// a header damaged behind the module's back the difference between the two is kept, so the damage
// is still reported at the next check instead of being written over by a fresh checksum.
template <int At>
inline void putword(vk_tlowmemblock *b, uint32_t value) {
  static_assert(At % 4 == 0 && (At + 4 <= kfileat || At == 44), "a word outside the file name");
  uint8_t *q = bytes(b) + At;
  uint32_t old;
  memcpy(&old, q, 4);
  memcpy(q, &value, 4);
  const uint32_t d = old ^ value;
  b->crc ^= g_crcposition[At][d & 0xff] ^ g_crcposition[At + 1][(d >> 8) & 0xff] ^
            g_crcposition[At + 2][(d >> 16) & 0xff] ^ g_crcposition[At + 3][d >> 24];
}
inline uint32_t wordof(vk_tlowmemblock *p) { return vk_ref<vk_tlowmemblock>(p).word(); }
inline void setlistprev(vk_tlowmemblock *b, vk_tlowmemblock *p) { putword<0>(b, wordof(p)); }
inline void setlistnext(vk_tlowmemblock *b, vk_tlowmemblock *p) { putword<4>(b, wordof(p)); }
inline void setphysprev(vk_tlowmemblock *b, vk_tlowmemblock *p) { putword<8>(b, wordof(p)); }
inline void setphysnext(vk_tlowmemblock *b, vk_tlowmemblock *p) { putword<12>(b, wordof(p)); }
inline void setsize(vk_tlowmemblock *b, uint32_t size) { putword<16>(b, size); }
static_assert(offsetof(vk_tlowmemblock, listnext) == 4 && offsetof(vk_tlowmemblock, physprev) == 8 &&
                  offsetof(vk_tlowmemblock, physnext) == 12 && offsetof(vk_tlowmemblock, size) == 16,
              "links and size lead the header");

// A source file name as a header holds it: a name of 16 characters or more keeps its last 15,
// and the rest of the 16 characters are zero.
// The 16 bytes are held as two 64-bit words, in memory order, read from the name by loads of fixed
// lengths that stay inside it.
inline uint64_t load64(const char *p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}
inline uint32_t load32(const char *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
struct fileimage {
  uint64_t lo = 0, hi = 0;
  explicit fileimage(const char *file) {
    if (file == nullptr) return;
    size_t n = strlen(file);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n >= 16) {
      lo = load64(file + n - 15);
      hi = load64(file + n - 8) >> 8;
    } else if (n >= 8) {
      lo = load64(file);
      if (n > 8) hi = load64(file + n - 8) >> (8 * (16 - n));
    } else if (n >= 4) {
      lo = load32(file) | static_cast<uint64_t>(load32(file + n - 4)) << (8 * (n - 4));
    } else {
      for (size_t i = 0; i < n; i++) lo |= static_cast<uint64_t>(static_cast<uint8_t>(file[i])) << (8 * i);
    }
#else
    char text[16] = {};
    size_t from = n >= 16 ? n - 15 : 0;
    for (size_t i = from; i < n; i++) text[i - from] = file[i];
    memcpy(&lo, text, 8);
    memcpy(&hi, text + 8, 8);
#endif
  }
};

void setfile(char *dst, const fileimage &file) {
  memcpy(dst, &file.lo, 8);
  memcpy(dst + 8, &file.hi, 8);
}

// The file name bytes a header holds, as they are.
inline fileimage fileof(const vk_tlowmemblock *b) {
  fileimage file(nullptr);
  memcpy(&file.lo, b->file, 8);
  memcpy(&file.hi, b->file + 8, 8);
  return file;
}

// Writes a whole header and its checksum, its links given as the words the header holds. Always
// inlined: called apart, its ten arguments cost more than the header's own stores.
__attribute__((always_inline)) inline void putheaderwords(vk_tlowmemblock *b, uint32_t listprev, uint32_t listnext,
                                                          uint32_t physprev, uint32_t physnext, uint32_t size,
                                                          uint32_t used, int32_t id, const fileimage &file,
                                                          int32_t line) {
#if VK_CRCCLMUL && defined(__SSE2__)
  if (g_crcclmul) {
    putheaderclmul(b,
                   _mm_setr_epi32(static_cast<int>(listprev), static_cast<int>(listnext), static_cast<int>(physprev),
                                  static_cast<int>(physnext)),
                   _mm_setr_epi32(static_cast<int>(size), static_cast<int>(used), id, static_cast<int>(file.lo)),
                   _mm_setr_epi32(static_cast<int>(file.lo >> 32), static_cast<int>(file.hi),
                                  static_cast<int>(file.hi >> 32), line));
    return;
  }
#endif
  b->listprev = vk_ref<vk_tlowmemblock>::fromword(listprev);
  b->listnext = vk_ref<vk_tlowmemblock>::fromword(listnext);
  b->physprev = vk_ref<vk_tlowmemblock>::fromword(physprev);
  b->physnext = vk_ref<vk_tlowmemblock>::fromword(physnext);
  b->size = size;
  b->used = used;
  b->id = id;
  setfile(b->file, file);
  b->line = line;
  setcrc(b);
}

// Writes a whole header and its checksum.
inline void putheader(vk_tlowmemblock *b, vk_tlowmemblock *listprev, vk_tlowmemblock *listnext,
                      vk_tlowmemblock *physprev, vk_tlowmemblock *physnext, uint32_t size, uint32_t used, int32_t id,
                      const fileimage &file, int32_t line) {
  putheaderwords(b, wordof(listprev), wordof(listnext), wordof(physprev), wordof(physnext), size, used, id, file, line);
}
void setfile(char *dst, const char *file) { setfile(dst, fileimage(file)); }

// The file name as the messages show it: its last 15 characters.
const char *shortfile(const char *file) {
  if (file == nullptr) return "";
  size_t n = strlen(file);
  return n >= 16 ? file + n - 15 : file;
}

void fatalwhere(const char *prefix, const char *file, int line, vk_tlowmemblock *block) {
  char text[600];
  snprintf(text, sizeof text, "%s%s, line:%d", prefix, shortfile(file), line);
  vk_lowmem_fatal(text, block);
}

[[noreturn]] void fatalneeded(const char *file, int line, uint32_t needed) {
  char text[600];
  snprintf(text, sizeof text, "Not enough memory, file:%s, line:%d, needed:%u", shortfile(file), line, needed);
  vk_lowmem_fatal(text, nullptr);
}

[[noreturn]] void fatalnomemory(const char *file, int line) {
  char text[600];
  snprintf(text, sizeof text, "Not enough memory, file:%s, line:%d", shortfile(file), line);
  vk_lowmem_fatal(text, nullptr);
}

[[noreturn]] void fatalunknown(const char *prefix, const void *address) {
  char text[600];
  snprintf(text, sizeof text, "%s0x%08x", prefix, static_cast<unsigned>(reinterpret_cast<uintptr_t>(address)));
  vk_lowmem_fatal(text, nullptr);
}

void verify(vk_tlowmemblock *b, const char *file, int line) {
  if (b == nullptr) return;
  if (headercrc(b) != b->crc) fatalwhere("Crc check failled, file:", file, line, b);
}

void verifyneighbours(vk_tlowmemblock *b, const char *file, int line) {
  if (b == nullptr) return;
  verify(b, file, line);
  verify(b->listprev, file, line);
  verify(b->listnext, file, line);
}

bool inheap(vk_tlowmemheap *h, const void *p) {
  const uint8_t *start = bytes(h);
  const uint8_t *q = static_cast<const uint8_t *>(p);
  return start < q && q < start + h->size;
}

// Position in the heap table of the heap that holds p; -1 for none.
int findheapat(const void *p) {
  for (int i = 0; i < g_lowmem.nbheap; i++)
    if (inheap(g_lowmem.heaps[i], p)) return i;
  return -1;
}

vk_tlowmemheap *findheap(const void *p) {
  int i = findheapat(p);
  return i < 0 ? nullptr : g_lowmem.heaps[i].get();
}

int positionof(vk_tlowmemheap *h) {
  for (int i = 0; i < g_lowmem.nbheap; i++)
    if (g_lowmem.heaps[i] == h) return i;
  return -1;
}

// ---- Free blocks beside the heaps
//
// For each entry of the heap table, in the table's order: the number of the heap's free blocks
// and, while they are few, their offsets and sizes in two short arrays in address order; once
// there are more of them, an index of them by size and address (see vk_lowmemindex.h). The best
// fit is then a scan of sizes or a look-up in the index, and the free block below an address a
// count of offsets or a look in a map of starts, none of them reading a header. This bookkeeping
// lives apart from the module state, which init clears without looking at it. When its memory
// runs out, the heaps walk their lists.

enum { kfewmax = 32, kindexfrom = kfewmax, kindexuntil = 16 };
static_assert(kfewmax % 8 == 0, "the scans read groups of eight");

// The entries past the count hold size 0 and the highest offset, so that a scan may read whole
// groups of four: a size of 0 never fits and that offset never lies below a block. So do the
// kfewmax entries behind each array, always: a block joins or leaves the arrays by moving the
// kfewmax entries from its place one place up or down whole, and what is read or written past
// the last entry lands among them.
enum : uint32_t { kfewnooffset = 0x7fffffffu };
struct fewfree {
  uint32_t size[2 * kfewmax];
  uint32_t offset[2 * kfewmax];
  int32_t on;  // the arrays hold every free block of the heap
  int32_t count;
};

void fewclear(fewfree *f) {
  f->count = 0;
#if defined(__SSE2__)
  // Sixteen plain stores: a loop of them may be turned into a string store, which is slow to start.
  const __m128i zero = _mm_setzero_si128(), none = _mm_set1_epi32(static_cast<int>(kfewnooffset));
  static_assert(kfewmax == 32, "sixteen groups of four in each array");
  __m128i *size = reinterpret_cast<__m128i *>(f->size), *offset = reinterpret_cast<__m128i *>(f->offset);
  _mm_storeu_si128(size, zero);
  _mm_storeu_si128(size + 1, zero);
  _mm_storeu_si128(size + 2, zero);
  _mm_storeu_si128(size + 3, zero);
  _mm_storeu_si128(size + 4, zero);
  _mm_storeu_si128(size + 5, zero);
  _mm_storeu_si128(size + 6, zero);
  _mm_storeu_si128(size + 7, zero);
  _mm_storeu_si128(size + 8, zero);
  _mm_storeu_si128(size + 9, zero);
  _mm_storeu_si128(size + 10, zero);
  _mm_storeu_si128(size + 11, zero);
  _mm_storeu_si128(size + 12, zero);
  _mm_storeu_si128(size + 13, zero);
  _mm_storeu_si128(size + 14, zero);
  _mm_storeu_si128(size + 15, zero);
  _mm_storeu_si128(offset, none);
  _mm_storeu_si128(offset + 1, none);
  _mm_storeu_si128(offset + 2, none);
  _mm_storeu_si128(offset + 3, none);
  _mm_storeu_si128(offset + 4, none);
  _mm_storeu_si128(offset + 5, none);
  _mm_storeu_si128(offset + 6, none);
  _mm_storeu_si128(offset + 7, none);
  _mm_storeu_si128(offset + 8, none);
  _mm_storeu_si128(offset + 9, none);
  _mm_storeu_si128(offset + 10, none);
  _mm_storeu_si128(offset + 11, none);
  _mm_storeu_si128(offset + 12, none);
  _mm_storeu_si128(offset + 13, none);
  _mm_storeu_si128(offset + 14, none);
  _mm_storeu_si128(offset + 15, none);
#else
  for (int32_t i = 0; i < 2 * kfewmax; i++) {
    f->size[i] = 0;
    f->offset[i] = kfewnooffset;
  }
#endif
}

#if VK_CRCCLMUL
__attribute__((target("avx2"))) int32_t fewbelowavx2(const fewfree *f, uint32_t offset) {
  const __m256i at = _mm256_set1_epi32(static_cast<int>(offset));
  const __m256i *offsets = reinterpret_cast<const __m256i *>(f->offset);
  // Every entry, those past the count too (they are never below): no branch to mispredict.
  // Each lane counts down by one per offset below; the four groups are written out, so that they
  // stay in registers at every optimisation level.
  static_assert(kfewmax == 32, "four groups of eight");
  const __m256i below = _mm256_add_epi32(_mm256_add_epi32(_mm256_cmpgt_epi32(at, _mm256_loadu_si256(offsets)),
                                                          _mm256_cmpgt_epi32(at, _mm256_loadu_si256(offsets + 1))),
                                         _mm256_add_epi32(_mm256_cmpgt_epi32(at, _mm256_loadu_si256(offsets + 2)),
                                                          _mm256_cmpgt_epi32(at, _mm256_loadu_si256(offsets + 3))));
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(below), _mm256_extracti128_si256(below, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
  return -_mm_cvtsi128_si32(half);
}

__attribute__((target("avx2"))) int32_t fewfitavx2(const fewfree *f, uint32_t need) {
  // size - need as unsigned numbers: below 2 GiB for a block that fits, above for one that does not.
  const __m256i needs = _mm256_set1_epi32(static_cast<int>(need));
  const __m256i *sizes = reinterpret_cast<const __m256i *>(f->size);
  // Every entry, those past the count too (they never fit): no branch to mispredict.
  // The four groups written out, so that they stay in registers at every optimisation level.
  static_assert(kfewmax == 32, "four groups of eight");
  const __m256i d0 = _mm256_sub_epi32(_mm256_loadu_si256(sizes), needs),
                d1 = _mm256_sub_epi32(_mm256_loadu_si256(sizes + 1), needs),
                d2 = _mm256_sub_epi32(_mm256_loadu_si256(sizes + 2), needs),
                d3 = _mm256_sub_epi32(_mm256_loadu_si256(sizes + 3), needs);
  __m256i least = _mm256_min_epu32(_mm256_min_epu32(d0, d1), _mm256_min_epu32(d2, d3));
  __m128i half = _mm_min_epu32(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
  half = _mm_min_epu32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
  half = _mm_min_epu32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
  const uint32_t m = static_cast<uint32_t>(_mm_cvtsi128_si32(half));
  if (m >= 0x80000000u) return -1;
  const __m256i want = _mm256_set1_epi32(static_cast<int>(m));
  const uint32_t e0 = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d0, want)))),
                 e1 = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d1, want)))),
                 e2 = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d2, want)))),
                 e3 = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(d3, want))));
  const uint32_t mask = e0 | e1 << 8 | e2 << 16 | e3 << 24;
  return __builtin_ctz(mask);
}
#endif

#if defined(__SSE2__)
inline int32_t fewbelowsse2(const fewfree *f, uint32_t offset) {
  const __m128i at = _mm_set1_epi32(static_cast<int>(offset));
  const __m128i *offsets = reinterpret_cast<const __m128i *>(f->offset);
  __m128i below = _mm_setzero_si128();  // each lane counts down by one per offset below
  const int32_t groups = (f->count + 3) >> 2;
  for (int32_t g = 0; g < groups; g++) below = _mm_add_epi32(below, _mm_cmplt_epi32(_mm_loadu_si128(offsets + g), at));
  below = _mm_add_epi32(below, _mm_shuffle_epi32(below, _MM_SHUFFLE(1, 0, 3, 2)));
  below = _mm_add_epi32(below, _mm_shuffle_epi32(below, _MM_SHUFFLE(2, 3, 0, 1)));
  return -_mm_cvtsi128_si32(below);
}
#endif

// Number of entries whose offset lies below offset (offsets lie below 2 GiB).
inline int32_t fewbelow(const fewfree *f, uint32_t offset) {
#if VK_CRCCLMUL
  if (g_scanwidth == 8) return fewbelowavx2(f, offset);
#endif
#if defined(__SSE2__)
  if (g_scanwidth == 4) return fewbelowsse2(f, offset);
#endif
  int32_t n = 0;
  while (n < f->count && f->offset[n] < offset) n++;
  return n;
}

// The entries from at up move one place up, four at a time from the top.
inline void fewopen(uint32_t *a, int32_t at, int32_t count) {
  int32_t i = count;
#if defined(__SSE2__)
  for (; i - at >= 4; i -= 4)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(a + i - 3),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i - 4)));
#endif
  for (; i > at; i--) a[i] = a[i - 1];
}

// The entries above at move one place down, four at a time from the bottom.
inline void fewclose(uint32_t *a, int32_t at, int32_t count) {
  int32_t i = at;
#if defined(__SSE2__)
  for (; count - 1 - i >= 4; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(a + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i + 1)));
#endif
  for (; i < count - 1; i++) a[i] = a[i + 1];
}

#if VK_CRCCLMUL
// The kfewmax entries of both arrays from place `from` on, read whole, then written from place
// `to` on (one place up or down): every entry that moves past the count, or past kfewmax, is a
// filler and lands where fillers are.
__attribute__((target("avx2"))) inline void fewshiftavx2(fewfree *f, int32_t from, int32_t to) {
  static_assert(kfewmax == 32, "four groups of eight");
  const __m256i *o = reinterpret_cast<const __m256i *>(f->offset + from),
                *s = reinterpret_cast<const __m256i *>(f->size + from);
  const __m256i o0 = _mm256_loadu_si256(o), o1 = _mm256_loadu_si256(o + 1), o2 = _mm256_loadu_si256(o + 2),
                o3 = _mm256_loadu_si256(o + 3);
  const __m256i s0 = _mm256_loadu_si256(s), s1 = _mm256_loadu_si256(s + 1), s2 = _mm256_loadu_si256(s + 2),
                s3 = _mm256_loadu_si256(s + 3);
  __m256i *ot = reinterpret_cast<__m256i *>(f->offset + to), *st = reinterpret_cast<__m256i *>(f->size + to);
  _mm256_storeu_si256(ot, o0);
  _mm256_storeu_si256(ot + 1, o1);
  _mm256_storeu_si256(ot + 2, o2);
  _mm256_storeu_si256(ot + 3, o3);
  _mm256_storeu_si256(st, s0);
  _mm256_storeu_si256(st + 1, s1);
  _mm256_storeu_si256(st + 2, s2);
  _mm256_storeu_si256(st + 3, s3);
}

// The entries above at move one place up (the count is below kfewmax) and the block takes at.
__attribute__((target("avx2"))) void fewinsertavx2(fewfree *f, int32_t at, uint32_t offset, uint32_t size) {
  fewshiftavx2(f, at, at + 1);
  f->offset[at] = offset;
  f->size[at] = size;
}

// The entries above at move one place down; the last of them comes from among the fillers behind
// the arrays.
__attribute__((target("avx2"))) void feweraseavx2(fewfree *f, int32_t at) { fewshiftavx2(f, at + 1, at); }
#endif

inline void fewinsert(fewfree *f, int32_t at, uint32_t offset, uint32_t size) {
#if VK_CRCCLMUL
  if (g_scanwidth == 8) {
    fewinsertavx2(f, at, offset, size);
    f->count++;
    return;
  }
#endif
  fewopen(f->offset, at, f->count);
  fewopen(f->size, at, f->count);
  f->offset[at] = offset;
  f->size[at] = size;
  f->count++;
}

inline void fewerase(fewfree *f, int32_t at) {
#if VK_CRCCLMUL
  if (g_scanwidth == 8) {
    feweraseavx2(f, at);
    f->count--;
    return;
  }
#endif
  fewclose(f->offset, at, f->count);
  fewclose(f->size, at, f->count);
  f->count--;
  f->size[f->count] = 0;
  f->offset[f->count] = kfewnooffset;
}

// Position of the best fit among the arrays' blocks, -1 for none: the smallest size of at least
// need, the first (lowest address) among equal sizes. Sizes lie below 2 GiB, so size - need is
// below 2 GiB for a block that fits and above it for one that does not.
#if defined(__SSE2__)
inline int32_t fewfitsse2(const fewfree *f, uint32_t need) {
  // Four sizes at a time; the differences compared as signed numbers after their top bit is
  // flipped, which orders them as unsigned ones.
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u - need));
  const __m128i *sizes = reinterpret_cast<const __m128i *>(f->size);
  __m128i least = _mm_setzero_si128();  // a difference of 2 GiB: nothing fits
  const int32_t groups = (f->count + 3) >> 2;
  for (int32_t g = 0; g < groups; g++) {
    __m128i d = _mm_add_epi32(_mm_loadu_si128(sizes + g), flip);
    __m128i less = _mm_cmplt_epi32(d, least);
    least = _mm_or_si128(_mm_and_si128(less, d), _mm_andnot_si128(less, least));
  }
  __m128i other = _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2));
  __m128i less = _mm_cmplt_epi32(other, least);
  least = _mm_or_si128(_mm_and_si128(less, other), _mm_andnot_si128(less, least));
  other = _mm_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1));
  less = _mm_cmplt_epi32(other, least);
  least = _mm_or_si128(_mm_and_si128(less, other), _mm_andnot_si128(less, least));
  if (_mm_cvtsi128_si32(least) == 0) return -1;
  for (int32_t g = 0;; g++) {
    __m128i d = _mm_add_epi32(_mm_loadu_si128(sizes + g), flip);
    int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(d, least)));
    if (mask) return g * 4 + __builtin_ctz(static_cast<unsigned>(mask));
  }
}
#endif

inline int32_t fewfit(const fewfree *f, uint32_t need) {
  if (f->count == 0) return -1;  // a full heap
#if VK_CRCCLMUL
  if (g_scanwidth == 8) return fewfitavx2(f, need);
#endif
#if defined(__SSE2__)
  if (g_scanwidth == 4) return fewfitsse2(f, need);
#endif
  uint32_t bestdiff = 0x80000000u;
  int32_t best = -1;
  for (int32_t i = 0; i < f->count; i++) {
    uint32_t diff = f->size[i] - need;
    if (diff < bestdiff) {
      bestdiff = diff;
      best = i;
    }
  }
  return best;
}

// While a heap's free blocks are indexed, a map of where they start also stands beside the heap:
// one bit for every 4 bytes (blocks start on multiples of 4), a bit over every word of those bits,
// and a bit over every word of the second level. The free block nearest below an address is then
// found in a few words instead of by walking the blocks in between, each a header read from
// memory. The map is kept all zero while it is not in use.
struct startmap {
  uint64_t *words;  // the three levels one after the other, null when there is no map
  int32_t nbword0, nbword1, nbword2;
};

struct heapfree {
  vk_tlowmembins index;
  int32_t nbfree;
  int32_t indexed;  // the index holds every free block of the heap
  startmap starts;  // in use while indexed and its words exist
  fewfree few;      // in use while on; never together with the index
};

void freestarts(startmap *m) {
  vk_driver_lowfree(m->words);
  memset(m, 0, sizeof *m);
}

// A zeroed map for a heap of this size; false when the memory is refused.
bool openstarts(startmap *m, uint32_t heapsize) {
  if (m->words) return true;
  int32_t n0 = static_cast<int32_t>((heapsize / 4 + 63) / 64);
  int32_t n1 = (n0 + 63) / 64, n2 = (n1 + 63) / 64;
  size_t bytes = static_cast<size_t>(n0 + n1 + n2) * 8;
  void *p = vk_driver_lowrealloc(nullptr, bytes);
  if (p == nullptr) return false;
  memset(p, 0, bytes);
  m->words = static_cast<uint64_t *>(p);
  m->nbword0 = n0;
  m->nbword1 = n1;
  m->nbword2 = n2;
  return true;
}

inline void markstart(startmap *m, uint32_t offset) {
  uint32_t w = offset >> 8;  // bit offset / 4 in word w of level 0
  uint64_t *l1 = m->words + m->nbword0, *l2 = l1 + m->nbword1;
  m->words[w] |= uint64_t{1} << ((offset >> 2) & 63);
  l1[w >> 6] |= uint64_t{1} << (w & 63);
  l2[w >> 12] |= uint64_t{1} << ((w >> 6) & 63);
}

inline void clearstart(startmap *m, uint32_t offset) {
  uint32_t w = offset >> 8;
  uint64_t *l1 = m->words + m->nbword0, *l2 = l1 + m->nbword1;
  if ((m->words[w] &= ~(uint64_t{1} << ((offset >> 2) & 63))) != 0) return;
  if ((l1[w >> 6] &= ~(uint64_t{1} << (w & 63))) != 0) return;
  l2[w >> 12] &= ~(uint64_t{1} << ((w >> 6) & 63));
}

inline int topbit(uint64_t v) { return 63 - __builtin_clzll(v); }

// The offset of the highest start below offset, or -1 for none.
int64_t startbelow(const startmap *m, uint32_t offset) {
  const uint64_t *l0 = m->words, *l1 = l0 + m->nbword0, *l2 = l1 + m->nbword1;
  uint32_t bit = offset >> 2;
  uint32_t w = bit >> 6;
  uint64_t v = l0[w] & ((uint64_t{1} << (bit & 63)) - 1);
  if (v == 0) {
    uint32_t w1 = w >> 6;
    uint64_t v1 = l1[w1] & ((uint64_t{1} << (w & 63)) - 1);
    if (v1 == 0) {
      int64_t w2 = w1 >> 6;
      uint64_t v2 = l2[w2] & ((uint64_t{1} << (w1 & 63)) - 1);
      while (v2 == 0) {
        if (--w2 < 0) return -1;
        v2 = l2[w2];
      }
      w1 = static_cast<uint32_t>(w2 * 64 + topbit(v2));
      v1 = l1[w1];
    }
    w = w1 * 64 + topbit(v1);
    v = l0[w];
  }
  return (static_cast<int64_t>(w) * 64 + topbit(v)) * 4;
}

struct freeindexes {
  heapfree *heap;
  int32_t capacity;
  int32_t off;
};
freeindexes g_free;
int g_walkonly;  // the heaps of the next init keep nothing beside them (vk_lowmem_setwalkonly)

void dropfree() {
  for (int i = 0; i < g_free.capacity; i++) {
    vk_lowmembins_free(&g_free.heap[i].index);
    freestarts(&g_free.heap[i].starts);
  }
  vk_driver_lowfree(g_free.heap);
  memset(&g_free, 0, sizeof g_free);
}

inline heapfree *freeat(int position) { return g_free.off ? nullptr : &g_free.heap[position]; }

// Room for the heap that was just appended to the table, with no free block yet.
void openfree() {
  int need = g_lowmem.nbheap;
  if (g_free.off || need <= g_free.capacity) return;
  int n = g_free.capacity ? g_free.capacity * 2 : 4;
  void *p = vk_driver_lowrealloc(g_free.heap, static_cast<size_t>(n) * sizeof(heapfree));
  if (p == nullptr) {
    dropfree();
    g_free.off = 1;
    return;
  }
  g_free.heap = static_cast<heapfree *>(p);
  memset(g_free.heap + g_free.capacity, 0, (n - g_free.capacity) * sizeof(heapfree));
  g_free.capacity = n;
}

// The heap at this position leaves the table (still counted in it): the later entries move down.
void closefree(int position) {
  if (g_free.off) return;
  // Its memory goes back; the record itself is written over below.
  heapfree *x = &g_free.heap[position];
  if (x->index.bins) vk_lowmembins_free(&x->index);
  if (x->starts.words) freestarts(&x->starts);
  // The entries past the table's are all zero already.
  int used = g_lowmem.nbheap < g_free.capacity ? g_lowmem.nbheap : g_free.capacity;
  if (position + 1 < used) {
    memmove(g_free.heap + position, g_free.heap + position + 1, (used - position - 1) * sizeof(heapfree));
    memset(g_free.heap + used - 1, 0, sizeof(heapfree));
    return;
  }
  // The last record: its index and map are all zero again but for the index's switch; its short
  // arrays are written whole when a heap takes the record again (formatheap), so only their
  // count and switch are cleared here.
  x->index.off = 0;
  x->nbfree = 0;
  x->indexed = 0;
  x->few.on = 0;
  x->few.count = 0;
}

inline uint64_t freekey(uint32_t size, uint32_t offset) { return (static_cast<uint64_t>(size) << 32) | offset; }
inline uint64_t freekey(vk_tlowmemheap *h, vk_tlowmemblock *b) {
  return freekey(b->size, static_cast<uint32_t>(bytes(b) - bytes(h)));
}

// A key joins an indexed heap's index (the index switched off, and the map of starts with it,
// when it cannot take it), or leaves it. The key's low word is the block's place in the heap.
inline void indexinsert(heapfree *x, uint64_t key) {
  vk_lowmembins_insert(&x->index, key);
  if (x->index.off) {
    x->indexed = 0;
    freestarts(&x->starts);
  } else if (x->starts.words) {
    markstart(&x->starts, static_cast<uint32_t>(key));
  }
}
inline void indexerase(heapfree *x, uint64_t key) {
  vk_lowmembins_erase(&x->index, key);
  if (x->starts.words) clearstart(&x->starts, static_cast<uint32_t>(key));
}

// A block joins the heap's free blocks, or leaves them; a free block that changes its size or its
// place leaves with its old key and joins with the new one.
inline void indexadd(heapfree *x, vk_tlowmemheap *h, vk_tlowmemblock *b) {
  if (x == nullptr) return;
  x->nbfree++;
  if (x->few.on) {
    if (x->few.count == kfewmax) {
      x->few.on = 0;  // too many: the index takes them at the next search
      return;
    }
    uint32_t offset = static_cast<uint32_t>(bytes(b) - bytes(h));
    fewinsert(&x->few, fewbelow(&x->few, offset), offset, b->size);
  } else if (x->indexed) {
    indexinsert(x, freekey(h, b));
  }
}
// The same for a heap without short arrays, given the block's key.
inline void indexaddkey(heapfree *x, uint64_t key) {
  x->nbfree++;
  if (x->indexed) indexinsert(x, key);
}
inline void indexremovekey(heapfree *x, uint64_t key) {
  x->nbfree--;
  if (x->indexed) indexerase(x, key);
}
inline void indexremove(heapfree *x, vk_tlowmemheap *h, vk_tlowmemblock *b) {
  if (x == nullptr) return;
  x->nbfree--;
  if (x->few.on) {
    fewerase(&x->few, fewbelow(&x->few, static_cast<uint32_t>(bytes(b) - bytes(h))));
  } else if (x->indexed) {
    indexerase(x, freekey(h, b));
  }
}

// A free block that stays free takes another key (size, place or both): as indexremove of the
// old key and indexadd of the block, with the key written over in place where it can be and the
// map of starts left alone when the start stays.
inline void indexmove(heapfree *x, vk_tlowmemheap *h, uint64_t oldkey, vk_tlowmemblock *b) {
  if (x == nullptr) return;
  if (x->few.on || !x->indexed) {
    // Neither reads the old block's header: its place is all they need.
    indexremove(x, h, blockat(h, static_cast<uint32_t>(oldkey)));
    indexadd(x, h, b);
    return;
  }
  const uint32_t from = static_cast<uint32_t>(oldkey), to = static_cast<uint32_t>(bytes(b) - bytes(h));
  vk_lowmembins_replace(&x->index, oldkey, freekey(h, b));
  if (x->index.off) {
    x->indexed = 0;
    freestarts(&x->starts);
  } else if (x->starts.words && from != to) {
    clearstart(&x->starts, from);
    markstart(&x->starts, to);
  }
}

// The short arrays filled from the heap's free list, which holds at most kfewmax blocks.
void fillfew(heapfree *x, vk_tlowmemheap *h) {
  fewfree *f = &x->few;
  fewclear(f);
  for (vk_tlowmemblock *b = h->freelist; b; b = b->listnext) {
    f->offset[f->count] = static_cast<uint32_t>(bytes(b) - bytes(h));
    f->size[f->count] = b->size;
    f->count++;
  }
  f->on = 1;
}

// Keeps the index when the heap has many free blocks and the short arrays when it has few.
void tunefree(heapfree *x, vk_tlowmemheap *h) {
  if (x->few.on) return;
  if (!x->indexed && x->nbfree <= kfewmax) {
    fillfew(x, h);
    return;
  }
  if (!x->indexed && x->nbfree > kindexfrom && !x->index.off) {
    x->indexed = 1;
    for (vk_tlowmemblock *b = h->freelist; b && x->indexed; b = b->listnext) {
      vk_lowmembins_insert(&x->index, freekey(h, b));
      if (x->index.off) x->indexed = 0;
    }
    if (!x->indexed) {
      freestarts(&x->starts);
    } else if (openstarts(&x->starts, h->size)) {
      for (vk_tlowmemblock *b = h->freelist; b; b = b->listnext)
        markstart(&x->starts, static_cast<uint32_t>(bytes(b) - bytes(h)));
    }
  } else if (x->indexed && x->nbfree < kindexuntil) {
    vk_lowmembins_clear(&x->index);
    x->indexed = 0;
    // Back to all zero for the next time, without going over the whole map.
    if (x->starts.words)
      for (vk_tlowmemblock *b = h->freelist; b; b = b->listnext)
        clearstart(&x->starts, static_cast<uint32_t>(bytes(b) - bytes(h)));
    fillfew(x, h);
  }
}

void raisemaxused() {
  uint32_t sum = 0;
  for (int i = 0; i < g_lowmem.nbheap; i++) sum += g_lowmem.heaps[i]->maxused;
  if (sum > g_lowmem.maxused) g_lowmem.maxused = sum;
}

// Writes the header and the first (free) block of the heap just appended to the table.
void formatheap(vk_tlowmemheap *h, uint32_t size, uint32_t flags, int32_t firstid) {
  openfree();
  h->flags = flags;
  h->size = size;
  h->maxused = vk_lowmem_heapheadersize + kheader;
  h->usedlist = nullptr;
  vk_tlowmemblock *b = blockat(h, vk_lowmem_heapheadersize);
  static const fileimage ownfile(VK_FILE);
  putheader(b, nullptr, nullptr, nullptr, nullptr, size - vk_lowmem_heapheadersize, 0, firstid, ownfile, 0);
  h->freelist = b;
  // The record of a new heap is all zero: its arrays start with this one block.
  if (heapfree *x = freeat(g_lowmem.nbheap - 1)) {
    fewclear(&x->few);
    x->few.offset[0] = vk_lowmem_heapheadersize;
    x->few.size[0] = b->size;
    x->few.count = 1;
    x->few.on = 1;
    x->nbfree = 1;
  }
}

// Unlinks a block from a doubly linked list whose head is *head.
inline void unlink(vk_ref<vk_tlowmemblock> *head, vk_tlowmemblock *b) {
  if (b->listprev) {
    setlistnext(b->listprev, b->listnext);
  } else {
    *head = b->listnext;
  }
  if (b->listnext) setlistprev(b->listnext, b->listprev);
}

// Links a free block into a free list right after prev (its address-order predecessor).
void linkafter(vk_tlowmemblock *prev, vk_tlowmemblock *b) {
  b->listprev = prev;
  b->listnext = prev->listnext;
  if (b->listnext) setlistprev(b->listnext, b);
  setlistnext(prev, b);
}

// After a free block header moved in memory, points its physical next and list neighbours to it,
// given in hand (as its header was just written with them) or read from it. The three take the
// same word, converted once.
inline void relinkfree(vk_tlowmemheap *h, vk_tlowmemblock *moved, vk_tlowmemblock *listprev, vk_tlowmemblock *listnext,
                       vk_tlowmemblock *physnext) {
  const uint32_t word = wordof(moved);
  if (physnext) putword<8>(physnext, word);
  if (listprev)
    putword<4>(listprev, word);
  else
    h->freelist = vk_ref<vk_tlowmemblock>::fromword(word);
  if (listnext) putword<0>(listnext, word);
}
void relink_moved_free(vk_tlowmemheap *h, vk_tlowmemblock *moved) {
  relinkfree(h, moved, moved->listprev, moved->listnext, moved->physnext);
}

// ---- The last heap given back, kept for the next heap
//
// A heap whose last block is freed leaves the table at once (the figures, the report and the
// heap count no longer show it), but its memory is kept aside, filled with 0x88 again where blocks
// ever reached, and becomes the next heap of the same size. Without it, a loop that takes and
// frees a block while the first heap is full gets a fresh region from the platform and fills it
// whole on every round. One region is kept, of at most kspareabove bytes or the default heap size;
// it goes back to the platform when a heap of another size is asked for (before the platform is
// asked, so no more is held than before), when another heap takes its place, at reset and at init.

enum : uint32_t { kspareabove = 64u << 20 };

vk_tlowmemheap *g_spare;  // its size field holds the region's size; the rest is all 0x88

void dropspare() {
  if (g_spare) vk_driver_memdealloc(g_spare);
  g_spare = nullptr;
}

// Keeps an emptied heap's memory aside, or gives it back when it is too large to keep.
void keepspare(vk_tlowmemheap *h) {
  uint32_t limit = g_lowmem.defaultheapsize > kspareabove ? g_lowmem.defaultheapsize : kspareabove;
  uint32_t size = h->size;
  if (size > limit) {
    vk_driver_memdealloc(h);
    return;
  }
  // Past the heap's high-water mark and the free block header that may follow it nothing was
  // written since the region was filled.
  uint32_t dirty = h->maxused + kheader;
  if (dirty > size) dirty = size;
  memset(h, vk_lowmem_fillvalue, dirty);
  dropspare();
  g_spare = h;
  g_spare->size = size;
}

// The kept region when it has this size, filled with 0x88 throughout; else null, and a kept
// region of another size goes back to the platform.
void *takespare(uint32_t size) {
  vk_tlowmemheap *h = g_spare;
  if (h == nullptr) return nullptr;
  if (h->size != size) {
    dropspare();
    return nullptr;
  }
  g_spare = nullptr;
  memset(h, vk_lowmem_fillvalue, sizeof *h);
  return h;
}

bool appendheaptable(const char *file, int line) {
  int n = g_lowmem.nbheap + 1;
  void *table = vk_driver_memrealloc(g_lowmem.heaps, n * 4);
  if (table == nullptr) fatalneeded(file, line, n * 4);
  g_lowmem.heaps = static_cast<vk_ref<vk_tlowmemheap> *>(table);
  return true;
}

// Adds a heap able to hold a block of need bytes; returns its first block.
vk_tlowmemblock *addheap(uint32_t need, const char *file, int line) {
  appendheaptable(file, line);
  uint32_t size;
  if (g_lowmem.defaultheapsize >= need + vk_lowmem_heapheadersize)
    size = g_lowmem.defaultheapsize;
  else
    size = need + need / 2 + 65556;
  void *memory = nullptr;
  if (size >= need + vk_lowmem_heapheadersize && size < 0x80000000u) {
    memory = takespare(size);
    if (memory == nullptr) {
      memory = vk_driver_memalloc(static_cast<int>(size));
      if (memory) memset(memory, vk_lowmem_fillvalue, size);
    }
  }
  if (memory == nullptr) {
    dropspare();
    size = need + 4116;
    if (size < 0x80000000u) memory = vk_driver_memalloc(static_cast<int>(size));
    if (memory == nullptr) fatalneeded(file, line, need + 4116);
    memset(memory, vk_lowmem_fillvalue, size);
  }
  vk_tlowmemheap *h = static_cast<vk_tlowmemheap *>(memory);
  g_lowmem.heaps[g_lowmem.nbheap++] = h;
  g_lowmem.total += size;
  if (g_lowmem.total > g_lowmem.totalmax) g_lowmem.totalmax = g_lowmem.total;
  formatheap(h, size, 0, g_lowmem.nextid++);
  raisemaxused();
  return h->freelist;
}

void removeheap(vk_tlowmemheap *h, const char *file, int line) {
  int index = -1;
  for (int i = 0; i < g_lowmem.nbheap; i++)
    if (g_lowmem.heaps[i] == h) index = i;
  if (index <= 0) return;
  if (g_lowmem.primary == h) g_lowmem.primary = nullptr;
  g_lowmem.total -= h->size;
  keepspare(h);
  closefree(index);
  for (int i = index; i + 1 < g_lowmem.nbheap; i++) g_lowmem.heaps[i] = g_lowmem.heaps[i + 1];
  g_lowmem.nbheap--;
  void *table = vk_driver_memrealloc(g_lowmem.heaps, g_lowmem.nbheap * 4);
  if (table == nullptr) fatalnomemory(file, line);
  g_lowmem.heaps = static_cast<vk_ref<vk_tlowmemheap> *>(table);
}

// The best fit among a heap's short arrays, its position in them in *fewat; null when none fits.
inline vk_tlowmemblock *fewbestfit(heapfree *x, vk_tlowmemheap *h, uint32_t need, int32_t *fewat) {
  const int32_t best = fewfit(&x->few, need);
  *fewat = best;
  return best < 0 ? nullptr : blockat(h, x->few.offset[best]);
}

// The best fit in the heap at this position: the smallest free block of at least need bytes,
// the lowest address among equal sizes; null when none fits.
// With the short arrays, *fewat is the block's position in them.
// The best fit of a heap whose free blocks are indexed: the lowest key of the size or above, which
// goes into *key.
inline vk_tlowmemblock *indexbestfit(heapfree *x, vk_tlowmemheap *h, uint32_t need, uint64_t *key) {
  if (!vk_lowmembins_lowerbound(&x->index, static_cast<uint64_t>(need) << 32, key)) return nullptr;
  return blockat(h, static_cast<uint32_t>(*key));
}

vk_tlowmemblock *bestfitslow(int position, uint32_t need, int32_t *fewat, uint64_t *key) {
  vk_tlowmemheap *h = g_lowmem.heaps[position];
  if (heapfree *x = freeat(position)) {
    tunefree(x, h);
    if (x->few.on) return fewbestfit(x, h, need, fewat);
    if (x->indexed) return indexbestfit(x, h, need, key);
  }
  // The list is in address order: the first block of exactly the need is the answer at once.
  vk_tlowmemblock *best = nullptr;
  uint32_t bestsize = 0xffffffffu;
  for (vk_tlowmemblock *b = h->freelist; b; b = b->listnext) {
    uint32_t size = b->size;
    if (size >= need && size < bestsize) {
      best = b;
      bestsize = size;
      if (size == need) break;
    }
  }
  return best;
}

// The same, at once for a heap that keeps its short arrays or its index as they are (tunefree
// would leave either in place). A fit found in the index leaves its key in *key.
inline vk_tlowmemblock *bestfit(int position, uint32_t need, int32_t *fewat, uint64_t *key) {
  heapfree *x = freeat(position);
  if (x == nullptr) return bestfitslow(position, need, fewat, key);
  if (x->few.on) return fewbestfit(x, g_lowmem.heaps[position], need, fewat);
  if (x->indexed && x->nbfree >= kindexuntil) return indexbestfit(x, g_lowmem.heaps[position], need, key);
  return bestfitslow(position, need, fewat, key);
}

// Whether a free block of size bytes taken for need bytes leaves a free rest (else it is taken
// whole).
inline bool leavesrest(uint32_t size, uint32_t need) { return size > need + kheader; }

bool validrequest(int size) { return size > 0 && static_cast<uint32_t>(size) <= 0x7fffffffu - kheader - 3; }

uint32_t needfor(int size) { return (static_cast<uint32_t>(size) + kheader + 3) & ~3u; }

// The free block nearest below a block that is not in the free list of its heap, whose head
// lies below it. From the map of free starts when the heap has one; otherwise the walk goes
// outward from the block, one step up and one step down per round, until it meets a free block
// (one met above gives its list predecessor); at the heap's end it goes on downwards only.
vk_tlowmemblock *freebelow(vk_tlowmemheap *h, heapfree *x, vk_tlowmemblock *b) {
  if (x && x->indexed && x->starts.words) {
    int64_t at = startbelow(&x->starts, static_cast<uint32_t>(bytes(b) - bytes(h)));
    if (at >= 0) return blockat(h, static_cast<uint32_t>(at));
  }
  vk_tlowmemblock *up = b->physnext;
  vk_tlowmemblock *down = b->physprev;
  while (up || down) {
    if (up) {
      if (!up->used) return up->listprev;
      up = up->physnext;
    }
    if (down) {
      if (!down->used) return down;
      down = down->physprev;
    }
  }
  return h->freelist;  // cannot happen: the head lies below the block
}

// Puts a freed block (already out of the used list, marked free) into the address-ordered free
// list, merging it with the free block that ends where it begins and with the one that begins
// where it ends. Every change to a header carries its checksum along; a header absorbed by a
// merge is payload from then on.
void insertfree(vk_tlowmemheap *h, heapfree *x, vk_tlowmemblock *b, const char *file, int line, int debug) {
  if (h->freelist == nullptr) {
    setlistprev(b, nullptr);
    setlistnext(b, nullptr);
    h->freelist = b;
    indexadd(x, h, b);
    return;
  }
  if (debug) verifyneighbours(h->freelist, file, line);
  // f: the free block below, null when the block becomes the head; n: the free block above.
  vk_tlowmemblock *f, *n;
  bool down, up;  // f ends where the block begins; n begins where it ends
  fewfree *few = x && x->few.on ? &x->few : nullptr;
  int32_t at = 0;  // with the short arrays: the position of n in them
  const uint32_t offset = static_cast<uint32_t>(bytes(b) - bytes(h));
  if (few) {
    // The neighbours' places and sizes from the arrays, before their headers are read.
    at = fewbelow(few, offset);
    f = at > 0 ? blockat(h, few->offset[at - 1]) : nullptr;
    n = at < few->count ? blockat(h, few->offset[at]) : nullptr;
    down = f && few->offset[at - 1] + few->size[at - 1] == offset;
    up = n && offset + b->size == few->offset[at];
  } else {
    f = h->freelist > b ? nullptr : freebelow(h, x, b);
    n = f ? f->listnext.get() : h->freelist.get();
    down = f && bytes(f) + f->size == bytes(b);
    up = n && bytes(b) + b->size == bytes(n);
  }
  vk_tlowmemblock *after = up ? n->physnext.get() : b->physnext.get();  // physical next of the result
  if (few) {
    // The arrays follow at the positions found: the merged block takes the place of f or of n.
    if (down && up) {
      few->size[at - 1] += b->size + n->size;
      fewerase(few, at);
      x->nbfree--;
    } else if (down) {
      few->size[at - 1] += b->size;
    } else if (up) {
      few->offset[at] = offset;
      few->size[at] += b->size;
    } else if (few->count < kfewmax) {
      fewinsert(few, at, offset, b->size);
      x->nbfree++;
    } else {
      few->on = 0;  // too many: the index takes them at the next search
      x->nbfree++;
    }
    x = nullptr;  // the arrays are done with
  }
  // Each word is written once, with its final value: a size that takes in both neighbours, the
  // list next beyond an absorbed n. The block that takes in a neighbour takes that neighbour's key
  // (f's, else n's); one absorbed beside it leaves.
  uint64_t key = 0;
  if (down) {
    if (x) key = freekey(h, f);
    if (up) indexremove(x, h, n);
    setsize(f, f->size + b->size + (up ? n->size : 0));
    b = f;
  } else {
    if (up && x) key = freekey(h, n);
    setlistprev(b, f);
    if (!up) setlistnext(b, n);
    if (f)
      setlistnext(f, b);
    else
      h->freelist = b;
    if (n && !up) setlistprev(n, b);
    if (up) setsize(b, b->size + n->size);
  }
  if (up) {
    setlistnext(b, n->listnext);
    if (b->listnext) setlistprev(b->listnext, b);
  }
  if (down || up) {
    setphysnext(b, after);
    if (after) setphysprev(after, b);
    indexmove(x, h, key, b);
  } else {
    indexadd(x, h, b);
  }
}

void checklevel2(const char *file, int line) {
  if (vk_sys_getdebugmode() == 2) vk_lowmem_checkall(file, line);
}

bool inusedlist(vk_tlowmemheap *h, vk_tlowmemblock *b, bool verifyeach, const char *file, int line) {
  for (vk_tlowmemblock *u = h->usedlist; u; u = u->listnext) {
    if (verifyeach) verify(u, file, line);
    if (u == b) return true;
  }
  return false;
}

// Listing of used blocks: heaps in table order, used list from its head.
vk_tlowmemblock *listed(int index) {
  if (g_lowmem.total == 0 || index < 0) return nullptr;
  int debug = vk_sys_getdebugmode();
  checklevel2(VK_HERE);
  int n = 0;
  for (int i = 0; i < g_lowmem.nbheap; i++)
    for (vk_tlowmemblock *b = g_lowmem.heaps[i]->usedlist; b; b = b->listnext) {
      if (debug == 1) verify(b, VK_HERE);
      if (n++ == index) return b;
    }
  return nullptr;
}

vk_tlowmemheap *heapat(int index) {
  if (index < 0 || index >= g_lowmem.nbheap) return nullptr;
  return g_lowmem.heaps[index];
}

struct heapfigures {
  uint32_t free, largest, used;
  int nbused, nbfree;
};

heapfigures figures(vk_tlowmemheap *h, int debug) {
  heapfigures f{};
  for (vk_tlowmemblock *b = h->freelist; b; b = b->listnext) {
    if (debug == 1) verify(b, VK_HERE);
    f.free += b->size;
    if (b->size > f.largest) f.largest = b->size;
    f.nbfree++;
  }
  for (vk_tlowmemblock *b = h->usedlist; b; b = b->listnext) {
    if (debug == 1) verify(b, VK_HERE);
    f.used += b->size;
    f.nbused++;
  }
  return f;
}

heapfigures allfigures() {
  heapfigures all{};
  int debug = vk_sys_getdebugmode();
  checklevel2(VK_HERE);
  for (int i = 0; i < g_lowmem.nbheap; i++) {
    heapfigures f = figures(g_lowmem.heaps[i], debug);
    all.free += f.free;
    if (f.largest > all.largest) all.largest = f.largest;
    all.used += f.used;
    all.nbused += f.nbused;
    all.nbfree += f.nbfree;
  }
  return all;
}

int largestpayload(uint32_t largest) {
  return largest > static_cast<uint32_t>(kheader) ? static_cast<int>(largest - kheader) : 0;
}

void printline(const char *text) { vk_consolsink_print(text, 0); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Heaps

void vk_lowmem_init(int heapsize) {
  memset(&g_lowmem, 0, sizeof g_lowmem);
  dropfree();
  g_free.off = g_walkonly;
  dropspare();
  buildcrcpositions();
  if (heapsize <= 0) return;
  uint32_t size = static_cast<uint32_t>(heapsize);
  void *memory = nullptr;
  for (;;) {
    memory = vk_driver_memalloc(static_cast<int>(size));
    if (memory) break;
    size -= size / 8;
    if (size <= 1024) fatalwhere("Not enough memory, file:", VK_FILE, __LINE__, nullptr);
  }
  memset(memory, vk_lowmem_fillvalue, size);
  g_lowmem.defaultheapsize = size;
  g_lowmem.heaps = static_cast<vk_ref<vk_tlowmemheap> *>(vk_driver_memalloc(4));
  if (g_lowmem.heaps == nullptr) fatalwhere("Not enough memory, file:", VK_FILE, __LINE__, nullptr);
  vk_tlowmemheap *h = static_cast<vk_tlowmemheap *>(memory);
  g_lowmem.heaps[0] = h;
  g_lowmem.nbheap = 1;
  g_lowmem.total = g_lowmem.totalmax = size;
  formatheap(h, size, 0, 0);
  g_lowmem.maxused = vk_lowmem_heapheadersize + kheader;
  g_lowmem.nextid = 1;
  vk_mem_install();
}

void vk_lowmem_reset() {
  vk_mem_uninstall();
  if (g_lowmem.total != 0) {
    for (int i = 0; i < g_lowmem.nbheap; i++)
      if (!(g_lowmem.heaps[i]->flags & 1)) vk_driver_memdealloc(g_lowmem.heaps[i]);
    vk_driver_memdealloc(g_lowmem.heaps);
  }
  memset(&g_lowmem, 0, sizeof g_lowmem);
  dropfree();
  g_free.off = g_walkonly;
  dropspare();
}

void vk_lowmem_addcustomheap(void *address, int size) {
  if (g_lowmem.total == 0 || address == nullptr || size <= 0) return;
  // A heap must hold its own header and one block header with room behind it.
  if (size < vk_lowmem_heapheadersize + kheader + 4) return;
#if VK_WIDEPOINTERS
  // Blocks link to each other through 32-bit references: the memory must lie below 4 GiB.
  if (reinterpret_cast<uintptr_t>(address) + static_cast<uint32_t>(size) - 1 > 0xffffffffu) {
    vk_consolsink_print("vk_lowmem_addcustomheap() error: memory above 4 GiB refused", 0);
    return;
  }
#endif
  uint32_t usize = static_cast<uint32_t>(size) & ~3u;
  memset(address, vk_lowmem_fillvalue, usize);
  appendheaptable(VK_HERE);
  vk_tlowmemheap *h = static_cast<vk_tlowmemheap *>(address);
  g_lowmem.heaps[g_lowmem.nbheap++] = h;
  g_lowmem.total += usize;
  if (g_lowmem.total > g_lowmem.totalmax) g_lowmem.totalmax = g_lowmem.total;
  formatheap(h, usize, 1, g_lowmem.nextid++);
  raisemaxused();
}

vk_tlowmemheap *vk_lowmem_getprimaryheap() { return g_lowmem.primary; }

void vk_lowmem_setprimaryheap(vk_tlowmemheap *heap) {
  g_lowmem.primary = heap;
  if (g_lowmem.total == 0) vk_lowmem_fatal("Error found in vk_lowmem_setprimaryheap(), heap not initialized", nullptr);
  if (heap == nullptr) return;
  for (int i = 0; i < g_lowmem.nbheap; i++)
    if (g_lowmem.heaps[i] == heap) return;
  g_lowmem.primary = nullptr;
  vk_lowmem_fatal("Error found in vk_lowmem_setprimaryheap(), unknow heap used", nullptr);
}

void vk_lowmem_checkall(const char *file, int line) {
  for (int i = 0; i < g_lowmem.nbheap; i++) {
    vk_tlowmemheap *h = g_lowmem.heaps[i];
    for (vk_tlowmemblock *b = h->freelist; b; b = b->listnext) verify(b, file, line);
    for (vk_tlowmemblock *b = h->usedlist; b; b = b->listnext) verify(b, file, line);
  }
}

// ---------------------------------------------------------------------------------------------
// Allocation

void *vk_lowmem_alloc(int size, const char *file, int line) {
  if (g_lowmem.total == 0) {
    if (size == 0) return nullptr;
    if (size < 0) fatalneeded(file, line, static_cast<uint32_t>(size));
    void *p = vk_driver_memalloc(size);
    if (p == nullptr) fatalneeded(file, line, static_cast<uint32_t>(size));
    memset(p, vk_lowmem_fillvalue, size);
    return p;
  }
  int debug = vk_sys_getdebugmode();
  if (debug == 2) vk_lowmem_checkall(file, line);
  if (size == 0) return nullptr;
  if (!validrequest(size)) fatalneeded(file, line, static_cast<uint32_t>(size));
  uint32_t need = needfor(size);

  int at = -1;          // position of the heap in the table
  int32_t fewat = 0;    // position of the block in the heap's short arrays, when it has them
  uint64_t fitkey = 0;  // the block's key, when the heap's index gave it
  vk_tlowmemblock *b = nullptr;
  if (g_lowmem.primary) {
    at = positionof(g_lowmem.primary);
    b = bestfit(at, need, &fewat, &fitkey);
  }
  for (int i = 0; b == nullptr && i < g_lowmem.nbheap; i++) {
    at = i;
    b = bestfit(i, need, &fewat, &fitkey);
  }
  if (b == nullptr) {
    b = addheap(need, file, line);
    at = g_lowmem.nbheap - 1;
    fewat = 0;
  }
  vk_tlowmemheap *heap = g_lowmem.heaps[at];
  heapfree *x = freeat(at);
  if (debug) verify(b, file, line);

  fileimage name(file);
  if (x && x->few.on) {
    // The free rest keeps the block's place in the arrays; a block taken whole leaves them.
    fewfree *few = &x->few;
    if (leavesrest(b->size, need)) {
      few->offset[fewat] += need;
      few->size[fewat] -= need;
    } else {
      fewerase(few, fewat);
      x->nbfree--;
    }
    x = nullptr;
  } else if (x && x->indexed && fitkey &&
             static_cast<uint32_t>(fitkey) == static_cast<uint32_t>(bytes(b) - bytes(heap))) {
    // The index's keys follow from the key in hand, before the block's header has been read
    // from memory: the index's work need not wait for it. The key is the header's size and
    // place; a header damaged behind the module's back is met below.
    const uint32_t size = static_cast<uint32_t>(fitkey >> 32);
    indexremovekey(x, fitkey);
    const uint64_t restkey = leavesrest(size, need) ? freekey(size - need, static_cast<uint32_t>(fitkey) + need) : 0;
    if (restkey) indexaddkey(x, restkey);
    if (b->size != size) {
      // The index follows the header, as it does without the key.
      if (restkey) indexremovekey(x, restkey);
      indexaddkey(x, fitkey);
      indexremove(x, heap, b);
    } else {
      x = nullptr;  // done with
    }
  } else {
    indexremove(x, heap, b);
  }
  // The headers are written from the words the old header holds, and the block's own word.
  const uint32_t self = wordof(b);
  uint32_t physnext = b->physnext.word();
  if (leavesrest(b->size, need)) {
    // The free rest takes the block's place in the free list and follows it in memory.
    vk_tlowmemblock *r = blockat(b, need);
    const uint32_t listprev = b->listprev.word(), listnext = b->listnext.word();
    putheaderwords(r, listprev, listnext, self, physnext, b->size - need, 0, g_lowmem.nextid++, name, line);
    relinkfree(heap, r, vk_ref<vk_tlowmemblock>::fromword(listprev), vk_ref<vk_tlowmemblock>::fromword(listnext),
               vk_ref<vk_tlowmemblock>::fromword(physnext));
    indexadd(x, heap, r);
    physnext = wordof(r);
  } else {
    unlink(&heap->freelist, b);
    need = b->size;
  }
  if (debug && heap->usedlist) verify(heap->usedlist, file, line);

  // The block heads the used list.
  vk_tlowmemblock *head = heap->usedlist;
  if (head) putword<0>(head, self);  // its list predecessor
  const uint32_t headword = heap->usedlist.word();
  heap->usedlist = vk_ref<vk_tlowmemblock>::fromword(self);
  int32_t id = g_lowmem.nextid++;
  putheaderwords(b, 0, headword, b->physprev.word(), physnext, need, 1, id, name, line);

  // The sum of the heaps' marks changes only when this heap's mark rises.
  uint32_t end = static_cast<uint32_t>(bytes(b) + b->size - bytes(heap));
  if (end > heap->maxused) {
    heap->maxused = end;
    raisemaxused();
  }
  if (g_lowmem.idcallback && b->id == g_lowmem.watchedid) g_lowmem.idcallback(b);
  if (debug) memset(payload(b), vk_lowmem_fillvalue, need - kheader);
  return payload(b);
}

void *vk_lowmem_allocalign(int size, int align, const char *file, int line) {
  if (align <= 0 || size < 0) return nullptr;
  if (size > 0x7fffffff - align) fatalneeded(file, line, static_cast<uint32_t>(size) + align);
  uint8_t *p = static_cast<uint8_t *>(vk_lowmem_alloc(size + align, file, line));
  if (p == nullptr) return nullptr;
  uint8_t *q = p;
  *q++ = 0;
  while (reinterpret_cast<uintptr_t>(q) % static_cast<uint32_t>(align) != 0) *q++ = 0xff;
  return q;
}

void *vk_lowmem_clearallocalign(int size, int align, const char *file, int line) {
  void *p = vk_lowmem_allocalign(size, align, file, line);
  if (p) memset(p, 0, size);
  return p;
}

void *vk_lowmem_copyalloc(const void *source, int size, const char *file, int line) {
  void *p = vk_lowmem_alloc(size, file, line);
  if (p && source) memcpy(p, source, size);
  return p;
}

void vk_lowmem_dealloc(void *pointer, const char *file, int line) {
  if (g_lowmem.total == 0) {
    vk_driver_memdealloc(pointer);
    return;
  }
  int debug = vk_sys_getdebugmode();
  if (debug == 2) vk_lowmem_checkall(file, line);
  if (pointer == nullptr) return;
  int at = findheapat(pointer);
  if (at < 0) fatalunknown("Could not deallocate unknow block: ", pointer);
  vk_tlowmemheap *h = g_lowmem.heaps[at];
  vk_tlowmemblock *b = vk_lowmem_getheader(pointer);
  if (debug == 2 && !inusedlist(h, b, false, file, line)) fatalunknown("Could not deallocate unknow block: ", b);
  if (debug) {
    memset(payload(b), vk_lowmem_fillvalue, b->size - kheader);
    verifyneighbours(b, file, line);
  }
  if (!debug && at != 0 && !(h->flags & 1) && h->usedlist == b && b->listnext == nullptr && !g_free.off) {
    // The last used block of a heap that is given back: at level 0 nothing reads the heap's lists
    // again, and every byte that putting the block into them would write lies below the mark
    // that the heap's memory is filled anew up to (or the memory goes back to the platform).
    removeheap(h, file, line);
    return;
  }
  unlink(&h->usedlist, b);
  putword<20>(b, 0);  // used
  insertfree(h, freeat(at), b, file, line, debug);
  if (h != g_lowmem.heaps[0] && h->usedlist == nullptr && !(h->flags & 1)) removeheap(h, file, line);
}

void vk_lowmem_deallocalign(void *pointer, const char *file, int line) {
  if (pointer == nullptr) return;
  if (g_lowmem.total != 0 && findheap(pointer) == nullptr)
    vk_lowmem_fatal("Could not deallocate unknow block!", nullptr);
  uint8_t *p = static_cast<uint8_t *>(pointer) - 1;
  while (*p == 0xff) p--;
  vk_lowmem_dealloc(p, file, line);
}

void *vk_lowmem_realloc(void *pointer, int size, const char *file, int line) {
  if (g_lowmem.total == 0) {
    void *p = vk_driver_memrealloc(pointer, size < 0 ? 0 : size);
    if (p == nullptr && size != 0) fatalnomemory(file, line);
    return p;
  }
  if (size == 0) {
    vk_lowmem_dealloc(pointer, file, line);
    return nullptr;
  }
  if (pointer == nullptr) return vk_lowmem_alloc(size, file, line);
  int debug = vk_sys_getdebugmode();
  if (debug == 2) vk_lowmem_checkall(file, line);
  int at = findheapat(pointer);
  if (at < 0) fatalunknown("Could not reallocate unknow block: ", pointer);
  vk_tlowmemheap *h = g_lowmem.heaps[at];
  if (!validrequest(size)) fatalneeded(file, line, static_cast<uint32_t>(size));
  vk_tlowmemblock *b = vk_lowmem_getheader(pointer);
  uint32_t capacity = b->size - kheader;

  if (!vk_mem_isreallocresizeenabled()) {
    void *n = vk_lowmem_alloc(size, file, line);
    memcpy(n, pointer, capacity < static_cast<uint32_t>(size) ? capacity : size);
    vk_lowmem_dealloc(pointer, file, line);
    return n;
  }
  uint32_t need = needfor(size);
  if (debug == 2 && !inusedlist(h, b, true, file, line)) fatalunknown("Could not reallocate unknow block: ", pointer);
  if (need == b->size) return pointer;

  vk_tlowmemblock *n = b->physnext;
  heapfree *x = freeat(at);
  if (need < b->size) {
    uint32_t rest = b->size - need;
    if (n && !n->used) {
      indexremove(x, h, n);
      vk_tlowmemblock *moved = blockat(b, need);
      memmove(moved, n, sizeof *moved);
      moved->size += rest;
      memset(payload(moved), vk_lowmem_fillvalue, moved->size - kheader);
      b->size = need;
      b->physnext = moved;
      setcrc(b);
      relink_moved_free(h, moved);
      setcrc(moved);
      indexadd(x, h, moved);
    } else if (rest > 55) {
      vk_tlowmemblock *r = blockat(b, need);
      r->size = rest;
      r->used = 0;
      r->physprev = b;
      r->physnext = n;
      if (n) {
        n->physprev = r;
        setcrc(n);
      }
      b->size = need;
      b->physnext = r;
      setcrc(b);
      r->id = g_lowmem.nextid++;
      setfile(r->file, file);
      r->line = line;
      memset(payload(r), vk_lowmem_fillvalue, rest - kheader);
      vk_tlowmemblock *below = b->physprev;
      while (below && below->used) below = below->physprev;
      if (below) {
        linkafter(below, r);
      } else {
        vk_tlowmemblock *above = n;
        while (above && above->used) above = above->physnext;
        r->listprev = nullptr;
        r->listnext = above;
        if (above) {
          above->listprev = r;
          setcrc(above);
        }
        h->freelist = r;
      }
      setcrc(r);
      indexadd(x, h, r);
    }
    return pointer;
  }

  uint32_t extra = need - b->size;
  if (n == nullptr || n->used || n->size <= extra) {
    void *m = vk_lowmem_alloc(size, file, line);
    memcpy(m, pointer, capacity < static_cast<uint32_t>(size) ? capacity : size);
    vk_lowmem_dealloc(pointer, file, line);
    return m;
  }
  if (n->size - extra > 55) {
    // The free block after it gives up its first extra bytes and keeps the rest: its header moves
    // up by as much. Both headers are written whole from the words in hand, their checksums
    // computed from them, and the free block keeps its place among the heap's free blocks.
    const uint32_t listprev = n->listprev.word(), listnext = n->listnext.word(), physnext = n->physnext.word();
    const uint32_t oldoffset = static_cast<uint32_t>(bytes(n) - bytes(h));
    const uint64_t oldkey = freekey(h, n);
    vk_tlowmemblock *moved = blockat(n, extra);
    putheaderwords(moved, listprev, listnext, wordof(b), physnext, n->size - extra, n->used, n->id, fileof(n), n->line);
    memset(bytes(b) + b->size, vk_lowmem_fillvalue, extra);
    putheaderwords(b, b->listprev.word(), b->listnext.word(), b->physprev.word(), wordof(moved), need, b->used, b->id,
                   fileof(b), b->line);
    relinkfree(h, moved, vk_ref<vk_tlowmemblock>::fromword(listprev), vk_ref<vk_tlowmemblock>::fromword(listnext),
               vk_ref<vk_tlowmemblock>::fromword(physnext));
    if (x && x->few.on) {
      fewfree *few = &x->few;
      const int32_t place = fewbelow(few, oldoffset);
      few->offset[place] += extra;
      few->size[place] -= extra;
    } else {
      indexmove(x, h, oldkey, moved);
    }
    uint32_t end = static_cast<uint32_t>(bytes(moved) + kheader - bytes(h));
    if (end > h->maxused) h->maxused = end;
  } else {
    indexremove(x, h, n);
    unlink(&h->freelist, n);
    b->size += n->size;
    b->physnext = n->physnext;
    if (b->physnext) {
      b->physnext->physprev = b;
      setcrc(b->physnext);
    }
    setcrc(b);
    uint32_t end = static_cast<uint32_t>(bytes(b) + b->size - bytes(h));
    if (end > h->maxused) h->maxused = end;
  }
  raisemaxused();
  if (g_lowmem.idcallback && b->id == g_lowmem.watchedid) g_lowmem.idcallback(b);
  return pointer;
}

int vk_lowmem_getsize(void *pointer) {
  if (pointer == nullptr || g_lowmem.total == 0) return 0;
  int debug = vk_sys_getdebugmode();
  if (debug == 2) vk_lowmem_checkall(VK_HERE);
  if (debug && findheap(pointer) == nullptr) return 0;
  return static_cast<int>(vk_lowmem_getheader(pointer)->size) - kheader;
}

int vk_lowmem_getsizealign(void *pointer) {
  if (pointer == nullptr || g_lowmem.total == 0) return 0;
  int debug = vk_sys_getdebugmode();
  if (debug == 2) vk_lowmem_checkall(VK_HERE);
  if (debug && findheap(pointer) == nullptr) return 0;
  uint8_t *p = static_cast<uint8_t *>(pointer) - 1;
  while (*p == 0xff) p--;
  return static_cast<int>(vk_lowmem_getheader(p)->size) - kheader;
}

vk_tlowmemblock *vk_lowmem_getheader(void *pointer) {
  return reinterpret_cast<vk_tlowmemblock *>(static_cast<uint8_t *>(pointer) - kheader);
}

void vk_lowmem_setwalkonly(int on) { g_walkonly = on ? 1 : 0; }

int vk_lowmem_setscanwidth(int lanes) {
  buildcrcpositions();
  int was = g_scanwidth;
  g_scanwidth = lanes >= 8 ? 8 : lanes >= 4 ? 4 : 1;
  if (g_scanwidth > g_widestscan) g_scanwidth = g_widestscan;
  return was;
}

void vk_lowmem_setcrccallback(vk_tlowmemfatalcallback callback) { g_lowmem.fatalcallback = callback; }

void vk_lowmem_setidcallback(vk_tlowmemidcallback callback, int id) {
  if (g_lowmem.total == 0) return;
  g_lowmem.idcallback = callback;
  g_lowmem.watchedid = id;
}

// ---------------------------------------------------------------------------------------------
// Fatal report

void vk_lowmem_fatal(const char *message, vk_tlowmemblock *block) {
  if (g_lowmem.fatalcallback) {
    g_lowmem.fatalcallback(message, block);
    vk_driver_exitfatal();
  }
  vk_lowmem_fatalreport(message, block);
}

void vk_lowmem_fatalreport(const char *message, vk_tlowmemblock *block) {
  char text[700];
  printline("Morvelan Vk memory manager error:");
  printline(message);
  int n =
      snprintf(text, sizeof text, "Crash address:0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(block)));
  if (block) {
    char file[16];
    memcpy(file, block->file, 15);
    file[15] = 0;
    snprintf(text + n, sizeof text - n, " Block id:%d File:%s Line:%d", block->id, file, block->line);
  }
  printline(text);
  vk_driver_messagebox(text);
  printline("Memory status:");
  snprintf(text, sizeof text, "Heap:    %d", g_lowmem.total ? g_lowmem.nbheap : 0);
  printline(text);
  snprintf(text, sizeof text, "Total: %u", g_lowmem.total ? g_lowmem.total : 8000000u);
  printline(text);
  snprintf(text, sizeof text, "Max used: %u", g_lowmem.total ? g_lowmem.maxused : 0u);
  printline(text);
  if (!vk_driver_isconsolemode()) {
    printline("Click to quit program...");
    vk_consolsink_direct();
  }
  vk_driver_exitfatal();
}

// ---------------------------------------------------------------------------------------------
// Statistics and listings

int vk_lowmem_getnbheap() { return g_lowmem.total ? g_lowmem.nbheap : 0; }

void vk_lowmem_getheap(int index, void **pointer, int *size) {
  vk_tlowmemheap *h = heapat(index);
  if (pointer) *pointer = h;
  if (size) *size = h ? static_cast<int>(h->size) : 0;
}

int vk_lowmem_gettotal() { return g_lowmem.total ? static_cast<int>(g_lowmem.total) : 8000000; }
int vk_lowmem_gettotalmax() { return g_lowmem.total ? static_cast<int>(g_lowmem.totalmax) : 8000000; }
int vk_lowmem_getmaxused() { return g_lowmem.total ? static_cast<int>(g_lowmem.maxused) : 0; }

int vk_lowmem_getfree() { return g_lowmem.total ? static_cast<int>(allfigures().free) : 8000000; }
int vk_lowmem_getlargest() { return g_lowmem.total ? largestpayload(allfigures().largest) : 8000000; }
// Used bytes: the blocks' own sizes, headers counted once.
int vk_lowmem_getused() { return g_lowmem.total ? static_cast<int>(allfigures().used) : 0; }
int vk_lowmem_getnbusedblock() { return g_lowmem.total ? allfigures().nbused : 0; }
int vk_lowmem_getnbfreeblock() { return g_lowmem.total ? allfigures().nbfree : 0; }

int vk_lowmem_getheapmaxused(int index) {
  vk_tlowmemheap *h = heapat(index);
  return h ? static_cast<int>(h->maxused) : 0;
}

namespace {
template <typename F>
int perheap(int index, int noheap, F value) {
  if (g_lowmem.total == 0) return noheap;
  int debug = vk_sys_getdebugmode();
  checklevel2(VK_HERE);
  vk_tlowmemheap *h = heapat(index);
  if (h == nullptr) return 0;
  return value(figures(h, debug));
}
}  // namespace

int vk_lowmem_getheapfree(int index) {
  return perheap(index, 8000000, [](const heapfigures &f) { return static_cast<int>(f.free); });
}
int vk_lowmem_getheaplargest(int index) {
  return perheap(index, 8000000, [](const heapfigures &f) { return largestpayload(f.largest); });
}
int vk_lowmem_getheapused(int index) {
  return perheap(index, 0, [](const heapfigures &f) { return static_cast<int>(f.used); });
}
int vk_lowmem_getheapnbusedblock(int index) {
  return perheap(index, 0, [](const heapfigures &f) { return f.nbused; });
}
int vk_lowmem_getheapnbfreeblock(int index) {
  return perheap(index, 0, [](const heapfigures &f) { return f.nbfree; });
}

void *vk_lowmem_getblock(int index) {
  vk_tlowmemblock *b = listed(index);
  return b ? payload(b) : nullptr;
}
int vk_lowmem_getblocksize(int index) {
  vk_tlowmemblock *b = listed(index);
  return b ? static_cast<int>(b->size) : 0;
}
int vk_lowmem_getblockid(int index) {
  vk_tlowmemblock *b = listed(index);
  return b ? b->id : -1;
}
char *vk_lowmem_getblockfile(int index) {
  vk_tlowmemblock *b = listed(index);
  return b ? b->file : nullptr;
}
int vk_lowmem_getblockline(int index) {
  vk_tlowmemblock *b = listed(index);
  return b ? b->line : 0;
}
int vk_lowmem_getfile(char *text, int index) {
  if (g_lowmem.total == 0) {
    if (text) text[0] = 0;
    return -1;
  }
  vk_tlowmemblock *b = listed(index);
  if (b == nullptr) return -1;
  if (text) {
    memcpy(text, b->file, 15);
    text[15] = 0;
  }
  return 0;
}
int vk_lowmem_getline(int index) {
  vk_tlowmemblock *b = listed(index);
  return b ? b->line : -1;
}

void vk_lowmem_printblock(int sizemin, int mode) {
  if (g_lowmem.total == 0) return;
  int debug = vk_sys_getdebugmode();
  checklevel2(VK_HERE);
  printline("");
  printline("Morvelan Vk memory manager used blocks:");
  char text[700];
  uint32_t minimum = static_cast<uint32_t>(sizemin);
  if (mode == vk_lowmem_blockinfosimple) {
    int n = 0;
    for (int i = 0; i < g_lowmem.nbheap; i++)
      for (vk_tlowmemblock *b = g_lowmem.heaps[i]->usedlist; b; b = b->listnext, n++) {
        if (debug == 1) verify(b, VK_HERE);
        if (b->size >= minimum) {
          snprintf(text, sizeof text, "Block number:%d id:%d size:%u file:%.15s line:%d", n, b->id, b->size, b->file,
                   b->line);
          printline(text);
        }
      }
    return;
  }
  if (mode != vk_lowmem_blockinfosource && mode != vk_lowmem_blockinfosourceline) return;
  auto keyof = [mode](vk_tlowmemblock *b) {
    uint32_t key = static_cast<uint32_t>(vk_dsp_getcrc(0, b->file, static_cast<int>(strnlen(b->file, 15))));
    if (mode == vk_lowmem_blockinfosourceline) key += static_cast<uint32_t>(b->line);
    return key;
  };
  // Distinct keys in order of first occurrence, held on the platform allocator so that
  // the report does not change the heaps it lists.
  uint32_t *keys = nullptr;
  int nbkey = 0;
  for (int i = 0; i < g_lowmem.nbheap; i++)
    for (vk_tlowmemblock *b = g_lowmem.heaps[i]->usedlist; b; b = b->listnext) {
      if (debug == 1) verify(b, VK_HERE);
      uint32_t key = keyof(b);
      bool found = false;
      for (int k = 0; k < nbkey && !found; k++) found = keys[k] == key;
      if (found) continue;
      uint32_t *grown = static_cast<uint32_t *>(vk_driver_memrealloc(keys, (nbkey + 1) * 4));
      if (grown == nullptr) break;
      keys = grown;
      keys[nbkey++] = key;
    }
  for (int k = 0; k < nbkey; k++) {
    int count = 0;
    uint32_t sum = 0;
    vk_tlowmemblock *last = nullptr;
    for (int i = 0; i < g_lowmem.nbheap; i++)
      for (vk_tlowmemblock *b = g_lowmem.heaps[i]->usedlist; b; b = b->listnext)
        if (keyof(b) == keys[k]) {
          count++;
          sum += b->size;
          last = b;
        }
    if (last && sum >= minimum) {
      if (mode == vk_lowmem_blockinfosource)
        snprintf(text, sizeof text, "Block number:%d size:%u file:%.15s", count, sum, last->file);
      else
        snprintf(text, sizeof text, "Block number:%d size:%u file:%.15s line:%d", count, sum, last->file, last->line);
      printline(text);
    }
  }
  vk_driver_memdealloc(keys);
}

void vk_lowmem_printstatus() {
  char text[200];
  int total = vk_lowmem_gettotal();
  int free = vk_lowmem_getfree();
  printline("");
  printline("Memory status");
  printline("-------------");
  snprintf(text, sizeof text, "Nbheap:      %d", vk_lowmem_getnbheap());
  printline(text);
  snprintf(text, sizeof text, "Total:       %d", total);
  printline(text);
  snprintf(text, sizeof text, "Current:     %d", total - free);
  printline(text);
  snprintf(text, sizeof text, "Max used:    %d", vk_lowmem_getmaxused());
  printline(text);
  snprintf(text, sizeof text, "Free:        %d", free);
  printline(text);
  snprintf(text, sizeof text, "Largest:     %d", vk_lowmem_getlargest());
  printline(text);
  snprintf(text, sizeof text, "Used blocks: %d", vk_lowmem_getnbusedblock());
  printline(text);
  snprintf(text, sizeof text, "Free blocks: %d", vk_lowmem_getnbfreeblock());
  printline(text);
}

void vk_lowmem_idcallback(vk_tlowmemblock *block) {
  char text[200];
  printline("Morvelan Vk memory manager id callback:");
  snprintf(text, sizeof text, "Id address:0x%08x Block id:%d",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(block)), block ? block->id : 0);
  printline(text);
  printline("Press OK to continue...");
  vk_consolsink_direct();
}

int vk_lowmem_getblockrest(const void *pointer) {
  vk_tlowmemheap *h = (g_lowmem.total && pointer) ? findheap(pointer) : nullptr;
  if (h == nullptr) return -1;
  const uint8_t *at = static_cast<const uint8_t *>(pointer);
  for (uint32_t offset = vk_lowmem_heapheadersize; offset < h->size;) {
    vk_tlowmemblock *b = blockat(h, offset);
    if (b->size < static_cast<uint32_t>(kheader) || b->size > h->size - offset) return -1;
    const uint8_t *end = bytes(b) + b->size;
    if (at < end) return b->used && at >= bytes(payload(b)) ? static_cast<int>(end - at) : -1;
    offset += b->size;
  }
  return -1;
}

void vk_lowmem_getvalidaddress(void *pointer, int *start, int *size) {
  if (start == nullptr || size == nullptr) return;
  vk_tlowmemheap *h = (g_lowmem.total && pointer) ? findheap(pointer) : nullptr;
  if (h == nullptr) {
    *start = 0;
    *size = 0;
    return;
  }
  uint32_t hs = h->size;
  uint32_t s = static_cast<uint32_t>(*start);
  uint32_t n = static_cast<uint32_t>(*size);
  if (s > hs) s = hs;
  if (s + n > hs) n = hs - s;
  *start = static_cast<int>(s);
  *size = static_cast<int>(n);
}
