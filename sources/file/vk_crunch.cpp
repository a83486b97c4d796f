// The lossless packer and unpacker. Every stream is read and written through bounded cursors:
// a packer never writes past the room it is given and an unpacker never reads past the packed
// data, writes past its count or copies from before the bytes it may refer to.
#include "file/vk_crunch.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_consolsink.h"
#include "core/vk_dsp.h"
#include "core/vk_lowmem.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_filescriptwrap.h"
#include "script/vk_pimscript.h"

namespace {

enum {
  lzwindow = 65536,   // farthest match distance
  lzmaxmatch = 64,    // longest match
  maxrun = 128,       // longest literal or repeat run
  lznearest = 16384,  // candidates examined from the nearest one back
  lzoldest = 256,     // positions of another 64 bytes skipped in a hash chain
  treebits = 9,       // bits of a node slot
};

// ---- Bounded byte output -------------------------------------------------------------------

struct output {
  uint8_t *p;
  size_t left;
  bool full;
  // True when n more bytes fit; otherwise marks the output as full.
  bool room(size_t n) {
    if (n > left) full = true;
    return !full;
  }
  void put(uint8_t b) {
    *p++ = b;
    left--;
  }
  void put(const uint8_t *bytes, size_t n) {
    memcpy(p, bytes, n);
    p += n;
    left -= n;
  }
};

// ---- Bit streams, most significant bit first -----------------------------------------------

struct bitwriter {
  uint8_t *p;
  size_t left;
  size_t used;
  uint64_t acc;
  int nbit;
  bool full;

  void start(uint8_t *buffer, size_t room) {
    p = buffer;
    left = room;
    used = 0;
    acc = 0;
    nbit = 0;
    full = false;
  }
  void store(uint8_t b) {
    if (left == 0) {
      full = true;
      return;
    }
    *p++ = b;
    left--;
    used++;
  }
  // Writes the nb (0..32) low bits of value, highest first.
  void write(uint32_t value, int nb) {
    if (nb <= 0) return;
    acc = (acc << nb) | (value & ((uint64_t(1) << nb) - 1));
    nbit += nb;
    while (nbit >= 8) {
      nbit -= 8;
      store(static_cast<uint8_t>(acc >> nbit));
    }
    acc &= (uint64_t(1) << nbit) - 1;
  }
  // Completes the last byte with 0 bits; the bytes used.
  size_t stop() {
    if (nbit > 0) store(static_cast<uint8_t>(acc << (8 - nbit)));
    nbit = 0;
    acc = 0;
    return used;
  }
};

struct bitreader {
  const uint8_t *start;
  size_t nbbit;   // bits in the buffer
  size_t bitpos;  // bits taken
  bool fail;
  bool bounded;   // the buffer's size is known, so whole words inside it may be read ahead

  void begin(const uint8_t *buffer, size_t size, bool known) {
    start = buffer;
    nbbit = size <= SIZE_MAX / 8 ? size * 8 : SIZE_MAX & ~size_t(7);
    bitpos = 0;
    fail = false;
    bounded = known;
  }
  // True when the next 64 bits lie inside a buffer of known size.
  bool has64() const { return bounded && nbbit - bitpos >= 64; }
  // The next 64 bits, the first one in the top bit of the result: 57 of them at least are the
  // buffer's (the rest are zero); only when has64().
  uint64_t peek57() const {
    uint64_t v;
    memcpy(&v, start + (bitpos >> 3), 8);
    return __builtin_bswap64(v) << (bitpos & 7);
  }
  int bit() {
    if (bitpos >= nbbit) {
      fail = true;
      return 0;
    }
    int b = (start[bitpos >> 3] >> (7 - (bitpos & 7))) & 1;
    bitpos++;
    return b;
  }
  uint32_t read(int nb) {
    if (nb <= 24 && bitpos <= nbbit && nbbit - bitpos >= 32) {
      const uint8_t *at = start + (bitpos >> 3);
      uint32_t window = (uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]) << (bitpos & 7);
      bitpos += static_cast<size_t>(nb);
      return nb == 0 ? 0 : window >> (32 - nb);
    }
    uint32_t v = 0;
    for (int i = 0; i < nb; i++) v = (v << 1) | static_cast<uint32_t>(bit());
    return v;
  }
  // The next 8 bits without taking them; only when 8 bits are left.
  bool has8() const { return nbbit - bitpos >= 8 && bitpos <= nbbit; }
  unsigned peek8() const {
    size_t i = bitpos >> 3;
    unsigned shift = bitpos & 7;
    unsigned v = static_cast<unsigned>(start[i]) << 8;
    if (shift) v |= start[i + 1];
    return (v >> (8 - shift)) & 0xFF;
  }
  // Bytes used, a partly read byte counted as whole.
  size_t used() const { return (bitpos + 7) >> 3; }
};

// ---- Working memory --------------------------------------------------------------------------

template <typename T>
struct workbuffer {
  T *data = nullptr;
  workbuffer() = default;
  explicit workbuffer(size_t count) { allocate(count); }
  void allocate(size_t count) {
    if (count > 0 && count <= static_cast<size_t>(INT_MAX) / sizeof(T))
      data = static_cast<T *>(vk_mem_alloc(static_cast<int>(count * sizeof(T)), VK_HERE));
  }
  ~workbuffer() { vk_mem_dealloc(data, VK_HERE); }
  workbuffer(const workbuffer &) = delete;
  workbuffer &operator=(const workbuffer &) = delete;
};

size_t roomfor(size_t n) { return 2 * n + 65536; }

// ---- Huffman code tree -----------------------------------------------------------------------

enum {
  widebits = 11,   // bits of a wide table index
  multibits = 12,  // bits of a multiple-code table index
  widefrom = 4096,  // symbols of the shortest stream decoded with the wide tables
};

struct codetree {
  int16_t left[vk_crunch_nbnode];
  int16_t right[vk_crunch_nbnode];
  int root;
  // Decoding by 8 bits at once: the node reached from the root by each 8-bit pattern (stopping
  // at a leaf) and the bits that took.
  int16_t fastnode[256];
  uint8_t fastbits[256];
  // The same by widebits bits at once, for streams that can be read ahead by whole words: the
  // node in the low 9 bits, the bits taken above them.
  uint16_t wide[1 << widebits];
  // The byte values of the first codes, up to three, that lie wholly inside each multibits-bit
  // pattern, in bits 0..7, 8..15 and 16..23; their lengths together in bits 24..27 and their
  // number (0 when the first code is longer) in bits 28..29.
  uint32_t multi[1 << multibits];

  // The wide tables only when they are to be used (their building costs more than a short
  // stream's decoding).
  void makefast(bool widetables) {
    for (unsigned v = 0; v < 256; v++) {
      int node = root, nb = 0;
      while (node >= 256 && nb < 8) node = (v >> (7 - nb++)) & 1 ? right[node] : left[node];
      fastnode[v] = static_cast<int16_t>(node);
      fastbits[v] = static_cast<uint8_t>(nb);
    }
    if (!widetables) return;
    makewide(root, 0, 0);
    // Each code of a pattern from the wide table: its first widebits bits (zero past the end of
    // the pattern) settle a code no longer than the bits left.
    const unsigned mask = (1u << multibits) - 1;
    for (unsigned v = 0; v <= mask; v++) {
      unsigned symbols = 0, k = 0, at = 0;
      for (; k < 3; k++) {
        unsigned entry = wide[((v << at) & mask) >> (multibits - widebits)], nb = entry >> 9;
        if ((entry & 511) >= 256 || at + nb > multibits) break;
        symbols |= (entry & 255) << (8 * k);
        at += nb;
      }
      multi[v] = symbols | at << 24 | k << 28;
    }
  }
  // Fills the entries of every pattern that starts with the depth bits of prefix, which lead
  // from the root to node. Children always name earlier slots, so the walk ends.
  void makewide(int node, int depth, unsigned prefix) {
    if (node >= 256 && depth < widebits) {
      makewide(left[node], depth + 1, prefix << 1);
      makewide(right[node], depth + 1, prefix << 1 | 1);
      return;
    }
    unsigned first = prefix << (widebits - depth), n = 1u << (widebits - depth);
    uint16_t entry = static_cast<uint16_t>(node | depth << 9);
    for (unsigned i = 0; i < n; i++) wide[first + i] = entry;
  }
};

// Explicit form: root slot, number m of inner nodes, then the two children of slots 256..255+m.
// A child must name a leaf or an inner node made before its parent, so every walk ends.
bool readexplicittree(bitreader &rd, codetree &t) {
  t.root = static_cast<int>(rd.read(treebits));
  int m = static_cast<int>(rd.read(8));
  for (int s = 256; s < 256 + m; s++) {
    int l = static_cast<int>(rd.read(treebits));
    int r = static_cast<int>(rd.read(treebits));
    if (l >= s || r >= s) return false;
    t.left[s] = static_cast<int16_t>(l);
    t.right[s] = static_cast<int16_t>(r);
  }
  if (rd.fail || t.root >= 256 + m) return false;
  t.makefast(rd.bounded);
  return true;
}

// Weight-table form: per byte value a 0 bit (weight 0) or a 1 bit, a 2-bit width code (8, 16,
// 24 or 32 bits) and the weight; the tree is rebuilt from these weights.
bool readweighttree(bitreader &rd, codetree &t) {
  workbuffer<vk_tcrunchnode> nodes(vk_crunch_nbnode);
  if (nodes.data == nullptr) return false;
  for (int b = 0; b < 256; b++) {
    nodes.data[b].value = b;
    nodes.data[b].weight = 0;
    if (rd.bit()) {
      int width = (static_cast<int>(rd.read(2)) + 1) * 8;
      nodes.data[b].weight = rd.read(width);
    }
  }
  if (rd.fail) return false;
  t.root = vk_crunch_buildhuffmantree(nodes.data);
  for (int s = 256; s < vk_crunch_nbnode - 1; s++) {
    t.left[s] = static_cast<int16_t>(nodes.data[s].leftindex);
    t.right[s] = static_cast<int16_t>(nodes.data[s].rightindex);
  }
  t.makefast(rd.bounded);
  return true;
}

// Reads the tree of a Huffman stream: after the marker byte 0xFF the explicit form, otherwise
// the weight table starting at the first byte. *marker is the marker's byte count (1 or 0);
// readahead tells that srcleft is the real size of the source (not just a bound of the address
// space) and that the stream is long enough for decoding by whole words.
bool readtree(const uint8_t *src, size_t srcleft, bool readahead, bitreader &rd, codetree &t, size_t *marker) {
  if (srcleft == 0) return false;
  if (src[0] == 0xFF) {
    *marker = 1;
    rd.begin(src + 1, srcleft - 1, readahead);
    return readexplicittree(rd, t);
  }
  *marker = 0;
  rd.begin(src, srcleft, readahead);
  return readweighttree(rd, t);
}

// Symbols of a packed stream: bytes as they stand, or the codes of a Huffman stream.
struct bytesource {
  const uint8_t *p;
  size_t left;
  bool fail;
  int next() {
    if (left == 0) {
      fail = true;
      return 0;
    }
    left--;
    return *p++;
  }
  void copy(uint8_t *d, size_t n) {
    if (n > left) {
      fail = true;
      return;
    }
    memcpy(d, p, n);
    p += n;
    left -= n;
  }
};

struct huffmansource {
  bitreader rd;
  const codetree *t;
  bool fail;
  int next() {
    if (rd.has64()) {
      uint64_t window = rd.peek57();
      unsigned entry = t->wide[window >> (64 - widebits)];
      int node = entry & 511, nb = static_cast<int>(entry >> 9);
      for (; node >= 256 && nb < 57; nb++) node = (window << nb) >> 63 ? t->right[node] : t->left[node];
      rd.bitpos += static_cast<size_t>(nb);
      while (node >= 256) node = rd.bit() ? t->right[node] : t->left[node];
      if (rd.fail) fail = true;
      return node;
    }
    int node = t->root;
    if (rd.has8()) {
      unsigned v = rd.peek8();
      node = t->fastnode[v];
      rd.bitpos += t->fastbits[v];
    }
    while (node >= 256) node = rd.bit() ? t->right[node] : t->left[node];
    if (rd.fail) fail = true;
    return node;
  }
  // n symbols: while the source can be read ahead, the short codes of one 57-bit window are
  // taken up to three at a time without going back to memory.
  void copy(uint8_t *d, size_t n) {
    size_t i = 0;
    while (i < n && !fail) {
      if (!rd.has64()) {
        d[i++] = static_cast<uint8_t>(next());
        continue;
      }
      uint64_t window = rd.peek57();
      int used = 0;
      // Three bytes stored each time (the ones past the codes found are written again later).
      while (used <= 57 - multibits && i + 3 <= n) {
        uint32_t entry = t->multi[window >> (64 - multibits)];
        if (entry < 1u << 28) break;
        d[i] = static_cast<uint8_t>(entry);
        d[i + 1] = static_cast<uint8_t>(entry >> 8);
        d[i + 2] = static_cast<uint8_t>(entry >> 16);
        i += entry >> 28;
        int nb = static_cast<int>(entry >> 24) & 15;
        window <<= nb;
        used += nb;
      }
      rd.bitpos += static_cast<size_t>(used);
      if (i < n) d[i++] = static_cast<uint8_t>(next());  // a longer code, or the last ones
    }
  }
};

// ---- Token decoders --------------------------------------------------------------------------

// Run-length tokens until count bytes are out; the last run is cut short.
template <typename S>
bool decoderle(S &s, uint8_t *dst, size_t count) {
  size_t out = 0;
  while (out < count) {
    int c = s.next();
    if (s.fail) return false;
    size_t n = static_cast<size_t>(c & 0x7F) + 1;
    if (n > count - out) n = count - out;
    if (c & 0x80) {
      s.copy(dst + out, n);
    } else {
      int v = s.next();
      memset(dst + out, v, n);
    }
    if (s.fail) return false;
    out += n;
  }
  return true;
}

// LZ77 tokens until count bytes are out; matches may reach dictionary bytes before dst.
template <typename S>
bool decodelz(S &s, uint8_t *dst, size_t count, size_t dictionary) {
  size_t out = 0;
  while (out < count) {
    int c = s.next();
    if (s.fail) return false;
    if (c < 0x80) {
      size_t n = static_cast<size_t>(c) + 1;
      if (n > count - out) n = count - out;
      s.copy(dst + out, n);
      if (s.fail) return false;
      out += n;
      continue;
    }
    size_t n = static_cast<size_t>(c & 0x3F) + 1;
    size_t distance;
    if (c >= 0xC0) {
      distance = static_cast<size_t>(s.next()) + 1;
    } else {
      size_t h = static_cast<size_t>(s.next());
      distance = ((h << 8) | static_cast<size_t>(s.next())) + 1;
    }
    if (s.fail || distance > out + dictionary) return false;
    if (n > count - out) n = count - out;
    uint8_t *d = dst + out;
    const uint8_t *from = d - distance;
    size_t i = 0;
    // Eight bytes at a time while each group lies wholly before the bytes it writes.
    if (distance >= 8)
      for (; i + 8 <= n; i += 8) memcpy(d + i, from + i, 8);
    for (; i < n; i++) d[i] = from[i];
    out += n;
  }
  return true;
}

bool unpackhuffman(const uint8_t *src, size_t srcleft, bool known, uint8_t *dst, size_t count, size_t *consumed) {
  workbuffer<codetree> tree(1);
  if (tree.data == nullptr) return false;
  codetree &t = *tree.data;
  huffmansource s{};
  size_t marker;
  if (!readtree(src, srcleft, known && count >= widefrom, s.rd, t, &marker)) return false;
  s.t = &t;
  s.copy(dst, count);
  if (s.fail) return false;
  *consumed = marker + s.rd.used();
  return true;
}

bool unpackrlehuffman(const uint8_t *src, size_t srcleft, bool known, uint8_t *dst, size_t count, size_t *consumed) {
  if (srcleft < 4) return false;
  uint32_t rlesize = src[0] | (src[1] << 8) | (src[2] << 16) | (static_cast<uint32_t>(src[3]) << 24);
  workbuffer<codetree> tree(1);
  if (tree.data == nullptr) return false;
  codetree &t = *tree.data;
  huffmansource s{};
  size_t marker;
  if (!readtree(src + 4, srcleft - 4, known && count >= widefrom, s.rd, t, &marker)) return false;
  s.t = &t;
  if (marker) {
    // Explicit tree: the symbols are read as run-length tokens as they come.
    if (!decoderle(s, dst, count)) return false;
  } else {
    // Weight table: exactly rlesize symbols, then the run-length tokens among them.
    if (static_cast<uint64_t>(rlesize) > static_cast<uint64_t>(count) * 2 + 65536) return false;
    workbuffer<uint8_t> tokens(rlesize);
    if (rlesize > 0 && tokens.data == nullptr) return false;
    s.copy(tokens.data, rlesize);
    if (s.fail) return false;
    bytesource b{tokens.data, rlesize, false};
    if (!decoderle(b, dst, count)) return false;
  }
  *consumed = 4 + marker + s.rd.used();
  return true;
}

bool unpacklzhuffman(const uint8_t *src, size_t srcleft, bool known, uint8_t *dst, size_t count, size_t dictionary,
                     size_t *consumed) {
  workbuffer<codetree> tree(1);
  if (tree.data == nullptr) return false;
  codetree &t = *tree.data;
  huffmansource s{};
  size_t marker;
  if (!readtree(src, srcleft, known && count >= widefrom, s.rd, t, &marker)) return false;
  s.t = &t;
  if (!decodelz(s, dst, count, dictionary)) return false;
  *consumed = marker + s.rd.used();
  return true;
}

bool unpackmethod(int method, const uint8_t *src, size_t srcleft, bool known, uint8_t *dst, size_t count,
                  size_t dictionary, size_t *consumed) {
  switch (method) {
    case vk_crunch_typestore:
      if (count > srcleft) return false;
      memcpy(dst, src, count);
      *consumed = count;
      return true;
    case vk_crunch_typerle: {
      bytesource s{src, srcleft, false};
      if (!decoderle(s, dst, count)) return false;
      *consumed = srcleft - s.left;
      return true;
    }
    case vk_crunch_typerlehuffman:
      return unpackrlehuffman(src, srcleft, known, dst, count, consumed);
    case vk_crunch_typelzss: {
      bytesource s{src, srcleft, false};
      if (!decodelz(s, dst, count, dictionary)) return false;
      *consumed = srcleft - s.left;
      return true;
    }
    case vk_crunch_typehuffman:
      return unpackhuffman(src, srcleft, known, dst, count, consumed);
    case vk_crunch_typelzsshuffman:
      return unpacklzhuffman(src, srcleft, known, dst, count, dictionary, consumed);
    case vk_crunch_typemultiple: {
      if (srcleft == 0 || src[0] > vk_crunch_typelzsshuffman) return false;
      size_t inner;
      if (!unpackmethod(src[0], src + 1, srcleft - 1, known, dst, count, dictionary, &inner)) return false;
      *consumed = 1 + inner;
      return true;
    }
    default:
      return false;
  }
}

// ---- Packers ---------------------------------------------------------------------------------

// The scan the run-length and the LZ77 coders share: the bytes of b[start .. end) are gathered as
// literals until match(p, j) (j literals pending before p) finds a repeat at p worth taking; the
// literals go out in blocks of at most maxrun, each headed by (count - 1) | literalflag, and emit(p)
// writes the repeat and gives its length (0 when out is full).
template <typename Match, typename Emit>
bool packblocks(const uint8_t *b, size_t start, size_t end, uint8_t literalflag, output &out, Match match, Emit emit) {
  while (start < end) {
    size_t p = start;
    bool taken = false, flushed = false;
    for (;; p++) {
      size_t j = p - start;
      if (p == end) break;
      if (match(p, j)) {
        taken = true;
        break;
      }
      if (j + 1 == maxrun) {
        if (!out.room(1 + maxrun)) return false;
        out.put(static_cast<uint8_t>((maxrun - 1) | literalflag));
        out.put(b + start, maxrun);
        start = p + 1;
        flushed = true;
        break;
      }
    }
    if (flushed) continue;
    size_t j = p - start;
    if (j > 0) {
      if (!out.room(1 + j)) return false;
      out.put(static_cast<uint8_t>((j - 1) | literalflag));
      out.put(b + start, j);
    }
    if (taken) {
      size_t length = emit(p);
      if (length == 0) return false;
      p += length;
    }
    start = p;
  }
  return true;
}

// Run-length code of n bytes.
bool packrle(const uint8_t *src, size_t n, output &out) {
  size_t run = 0;
  auto match = [&](size_t p, size_t j) {
    run = 0;
    if (p > 0) {
      size_t limit = n - p < size_t(maxrun) ? n - p : size_t(maxrun);
      while (run < limit && src[p + run] == src[p]) run++;
    }
    return run >= 3 || (run >= 2 && j >= 125);
  };
  auto emit = [&](size_t p) -> size_t {
    if (!out.room(2)) return 0;
    out.put(static_cast<uint8_t>(run - 1));
    out.put(src[p]);
    return run;
  };
  return packblocks(src, 0, n, 0x80, out, match, emit);
}

// LZ77 code of the bytes base[dictionary .. dictionary + n); base[0 .. dictionary) may be referred to.
class lzpacker {
 public:
  lzpacker(const uint8_t *base, size_t dictionary, size_t n)
      : b(base),
        end(dictionary + n),
        first(dictionary),
        link64(end > size_t(lzmaxmatch) ? end - lzmaxmatch + 1 : 1) {
    // Key tables of about twice as many entries as positions, from 1024 to 65536.
    while (keybits < 16 && (size_t(1) << keybits) < 2 * end) keybits++;
    head64.allocate(size_t(1) << keybits);
    for (int level = 0; level < nblevel; level++) {
      head[level].allocate(size_t(1) << keybits);
      prev[level].allocate(end < ringsize ? (end > 0 ? end : 1) : ringsize);
      if (head[level].data)
        for (size_t k = 0; k < (size_t(1) << keybits); k++) head[level].data[k] = -1;
      hash[level] = 0;
      top[level] = power(static_cast<size_t>(levelbytes[level]));
    }
  }

  bool pack(output &out) {
    if (head64.data == nullptr || link64.data == nullptr) return false;
    for (int level = 0; level < nblevel; level++)
      if (head[level].data == nullptr || prev[level].data == nullptr) return false;
    buildchain64();
    size_t length = 0, distance = 0;
    auto match = [&](size_t p, size_t j) {
      length = find(p, &distance);
      return distance <= 256 ? (length >= 3 || (length >= 2 && j >= 124)) : (length >= 4 || (length >= 3 && j >= 125));
    };
    auto emit = [&](size_t) -> size_t {
      size_t c = distance - 1;
      if (distance <= 256) {
        if (!out.room(2)) return 0;
        out.put(static_cast<uint8_t>(0xC0 | (length - 1)));
        out.put(static_cast<uint8_t>(c));
      } else {
        if (!out.room(3)) return 0;
        out.put(static_cast<uint8_t>(0x80 | (length - 1)));
        out.put(static_cast<uint8_t>(c >> 8));
        out.put(static_cast<uint8_t>(c & 0xFF));
      }
      return length;
    };
    return packblocks(b, first, end, 0, out, match, emit);
  }

 private:
  const uint8_t *b;
  size_t end, first;
  // Per level, the positions whose first 2, 3, 4, 8, 16 or 32 bytes are alike (by a hash of them;
  // equal bytes are verified by the match itself), newest first: the newest position per key,
  // and per position the previous one, in a ring that outlives the window.
  static constexpr int nblevel = 6;
  static constexpr int levelbytes[nblevel] = {2, 3, 4, 8, 16, 32};
  static constexpr size_t ringsize = 2 * lzwindow;
  workbuffer<int32_t> head[nblevel];
  workbuffer<int32_t> prev[nblevel];
  uint32_t hash[nblevel];          // rolling hash of the bytes from the next position to insert
  uint32_t top[nblevel];           // 31^(bytes - 1)
  size_t inserted[nblevel] = {};   // positions below this are in the level's chains
  // The positions of each hash of 64 bytes, oldest first: the first still in use per hash and
  // the next position of the same hash.
  workbuffer<int32_t> head64;
  workbuffer<int32_t> link64;

  int keybits = 10;
  uint32_t key(const uint8_t *at) const { return bucket((at[0] << 8) | at[1]); }
  uint32_t bucket(uint32_t h) const { return (h * 2654435769u) >> (32 - keybits); }
  static uint32_t power(size_t width) {  // 31^(width - 1)
    uint32_t top = 1;
    for (size_t i = 1; i < width; i++) top *= 31;
    return top;
  }
  uint32_t hashat(size_t k, size_t width) const {  // sum of byte[k + i] * 31^(width - 1 - i), wrapping
    uint32_t h = 0;
    for (size_t i = 0; i < width; i++) h = h * 31 + b[k + i];
    return h;
  }
  // The key of the next position to insert (the position searched) at a level it has bytes for.
  uint32_t keyofnext(int level) const {
    return level == 0 ? key(b + inserted[0]) : bucket(hash[level]);
  }
  int32_t &link(int level, size_t k) { return prev[level].data[k % ringsize]; }

  void buildchain64() {
    for (size_t k = 0; k < (size_t(1) << keybits); k++) head64.data[k] = -1;
    if (end < size_t(lzmaxmatch)) return;
    size_t last = end - lzmaxmatch;
    uint32_t h = hashat(0, lzmaxmatch), top = power(lzmaxmatch);
    for (size_t k = 0;; k++) {
      link64.data[k] = static_cast<int32_t>(bucket(h));
      if (k == last) break;
      h = (h - b[k] * top) * 31 + b[k + lzmaxmatch];
    }
    for (size_t k = last + 1; k-- > 0;) {
      int32_t slot = link64.data[k];
      link64.data[k] = head64.data[slot];
      head64.data[slot] = static_cast<int32_t>(k);
    }
  }

  // Enters the positions below p into the level's chains (a level is brought up to date only
  // when a search needs it), and readies the key of p.
  void insertupto(int level, size_t p) {
    size_t width = static_cast<size_t>(levelbytes[level]);
    int32_t *heads = head[level].data;
    for (size_t &k = inserted[level]; k < p; k++) {
      if (k + width > end) continue;
      uint32_t slot;
      if (level == 0) {
        slot = key(b + k);
      } else {
        if (k == 0) hash[level] = hashat(0, width);
        slot = bucket(hash[level]);
        if (k + width < end) hash[level] = (hash[level] - b[k] * top[level]) * 31 + b[k + width];
      }
      link(level, k) = heads[slot];
      heads[slot] = static_cast<int32_t>(k);
    }
    if (level > 0 && p == 0 && width <= end) hash[level] = hashat(0, width);
  }

  size_t matchlength(size_t q, size_t p, size_t maxlen) const {
    size_t x = 0;
    while (x < maxlen && b[q + x] == b[p + x]) x++;
    return x;
  }

  // The first (oldest) candidate in the window whose 64 bytes equal those at p, or SIZE_MAX. The
  // hash chain lists the positions of one hash oldest first; heads older than the window are
  // dropped for good.
  size_t oldest64(size_t p, size_t winstart) {
    int32_t &first64 = head64.data[bucket(hashat(p, lzmaxmatch))];
    while (first64 >= 0 && static_cast<size_t>(first64) < winstart) first64 = link64.data[first64];
    int collisions = 0;
    for (int32_t o = first64; o >= 0 && static_cast<size_t>(o) < p; o = link64.data[o]) {
      if (memcmp(b + o, b + p, lzmaxmatch) == 0) return static_cast<size_t>(o);
      if (++collisions == lzoldest) break;
    }
    return SIZE_MAX;
  }

  // The match at p as a walk of every candidate from the oldest on finds it: the first (oldest)
  // candidate of 64 bytes, or else the nearest of the longest. The 64-byte case comes from its
  // own chain; otherwise the candidates are walked from the nearest back: once the best is
  // len bytes long only candidates sharing len + 1 bytes can win, so the walk moves on to the
  // chain of the widest level within that. At most lznearest candidates are examined (only a
  // walk cut there can give another result than the full walk).
  size_t find(size_t p, size_t *distance) {
    if (p == 0 || p + 2 > end) return 0;
    insertupto(0, p);
    insertupto(1, p);
    size_t winstart = p > lzwindow ? p - lzwindow : 0;
    size_t maxlen = end - p < size_t(lzmaxmatch) ? end - p : size_t(lzmaxmatch);
    if (maxlen == size_t(lzmaxmatch)) {
      // A 64-byte match shares the 3-byte key: look for one only when that chain has a candidate.
      int32_t wide = head[1].data[keyofnext(1)];
      if (wide >= 0 && static_cast<size_t>(wide) >= winstart) {
        size_t o = oldest64(p, winstart);
        if (o != SIZE_MAX) {
          *distance = p - o;
          return lzmaxmatch;
        }
      }
    }
    size_t bestlen = 0, bestq = 0, found64 = SIZE_MAX;
    int level = 0;
    int32_t q = head[0].data[keyofnext(0)];
    for (int examined = 0; q >= 0 && static_cast<size_t>(q) >= winstart && examined < lznearest; examined++) {
      size_t uq = static_cast<size_t>(q);
      if (bestlen == 0 || b[uq + bestlen] == b[p + bestlen]) {
        size_t len = matchlength(uq, p, maxlen);
        if (len == size_t(lzmaxmatch)) {
          found64 = uq;  // only when the hash chain gave up: the oldest seen wins
        } else if (len > bestlen) {
          bestlen = len;
          bestq = uq;
          if (bestlen == maxlen) break;  // the nearest of the longest possible
        }
      }
      q = link(level, uq);
      while (level + 1 < nblevel && bestlen + 1 >= static_cast<size_t>(levelbytes[level + 1])) {
        level++;
        insertupto(level, p);
        int32_t r = head[level].data[keyofnext(level)];
        while (r >= 0 && static_cast<size_t>(r) >= uq) r = link(level, static_cast<size_t>(r));
        q = r;
      }
    }
    if (found64 != SIZE_MAX) {
      *distance = p - found64;
      return lzmaxmatch;
    }
    *distance = p - bestq;
    return bestlen;
  }
};

// Huffman code of n bytes (explicit-tree form).
bool packhuffman(const uint8_t *src, size_t n, output &out) {
  workbuffer<vk_tcrunchnode> nodes(vk_crunch_nbnode);
  if (nodes.data == nullptr) return false;
  vk_tcrunchnode *t = nodes.data;
  for (int v = 0; v < 256; v++) {
    t[v].value = v;
    t[v].weight = 0;
  }
  for (size_t i = 0; i < n; i++) t[src[i]].weight++;
  int root = vk_crunch_buildhuffmantree(t);
  if (!out.room(1)) return false;
  out.put(0xFF);
  bitwriter w;
  w.start(out.p, out.left);
  w.write(static_cast<uint32_t>(root), treebits);
  w.write(255, 8);
  for (int s = 256; s < 511; s++) {
    w.write(static_cast<uint32_t>(t[s].leftindex), treebits);
    w.write(static_cast<uint32_t>(t[s].rightindex), treebits);
  }
  for (size_t i = 0; i < n && !w.full; i++) {
    const vk_tcrunchnode &leaf = t[src[i]];
    int len = leaf.codelength, k = 0;
    for (; len >= 32; len -= 32) w.write(leaf.code[k++], 32);
    if (len > 0) w.write(leaf.code[k] >> (32 - len), len);
  }
  size_t used = w.stop();
  if (w.full) {
    out.full = true;
    return false;
  }
  out.p += used;
  out.left -= used;
  return true;
}

bool packmethod(int method, const uint8_t *src, size_t n, size_t dictionary, output &out);

// A first code into a working buffer, then the Huffman code of its tokens.
template <typename F>
bool packchained(size_t n, output &out, bool withsize, F firstpass) {
  workbuffer<uint8_t> tokens(roomfor(n));
  if (tokens.data == nullptr) return false;
  output mid{tokens.data, roomfor(n), false};
  if (!firstpass(mid)) return false;
  size_t size = roomfor(n) - mid.left;
  if (withsize) {
    if (!out.room(4)) return false;
    for (int i = 0; i < 4; i++) out.put(static_cast<uint8_t>(size >> (8 * i)));
  }
  return packhuffman(tokens.data, size, out);
}

bool packbest(const uint8_t *src, size_t n, size_t dictionary, output &out) {
  if (!out.room(1)) return false;
  int best = -1;
  size_t bestsize = SIZE_MAX;
  for (int m = vk_crunch_typerle; m <= vk_crunch_typelzsshuffman; m++) {
    output trial{out.p + 1, out.left - 1, false};
    if (packmethod(m, src, n, dictionary, trial)) {
      size_t size = out.left - 1 - trial.left;
      if (size < bestsize) {
        bestsize = size;
        best = m;
      }
    }
  }
  if (bestsize > n) best = vk_crunch_typestore;
  out.put(static_cast<uint8_t>(best));
  if (best == vk_crunch_typelzsshuffman) {  // the last trial's bytes are already in place
    out.p += bestsize;
    out.left -= bestsize;
    return true;
  }
  return packmethod(best, src, n, dictionary, out);
}

bool packmethod(int method, const uint8_t *src, size_t n, size_t dictionary, output &out) {
  switch (method) {
    case vk_crunch_typestore:
      if (!out.room(n)) return false;
      out.put(src, n);
      return true;
    case vk_crunch_typerle:
      return packrle(src, n, out);
    case vk_crunch_typerlehuffman:
      return packchained(n, out, true, [&](output &mid) { return packrle(src, n, mid); });
    case vk_crunch_typelzss: {
      lzpacker lz(src, dictionary, n);
      return lz.pack(out);
    }
    case vk_crunch_typehuffman:
      return packhuffman(src, n, out);
    case vk_crunch_typelzsshuffman:
      return packchained(n, out, false, [&](output &mid) {
        lzpacker lz(src, dictionary, n);
        return lz.pack(mid);
      });
    case vk_crunch_typemultiple:
      return packbest(src, n, dictionary, out);
    default:
      return false;
  }
}

void report(const char *text) { vk_winbox_printconsol(text); }

int packlegacy(const char *name, const uint8_t *src, uint8_t *dst, int dictionary, int *size, int method) {
  if (size == nullptr || *size <= 0) return 1;
  if (method < vk_crunch_typestore || method > vk_crunch_typemultiple) return 0;
  if (vk_crunch_packchecked(src, dst, vk_crunch_getsize(*size), dictionary, size, method)) return 1;
  vk_tstring text;
  snprintf(text, sizeof text, "%s error: packed data larger than its buffer!", name);
  report(text);
  return 0;
}

int unpacklegacy(const char *name, const uint8_t **src, uint8_t **dst, int count, int method) {
  if (count <= 0 || src == nullptr || dst == nullptr) return 1;
  if (method < vk_crunch_typestore || method > vk_crunch_typemultiple) return 0;
  // The packed length is not known here: input that lies in a block of the engine's heaps is read
  // no further than the block's end, other input is bounded by the address space only. Matches
  // may reach any bytes the caller placed before the destination.
  uintptr_t at = reinterpret_cast<uintptr_t>(*src);
  size_t srcleft = static_cast<size_t>(UINTPTR_MAX - at);
  const int blockrest = vk_lowmem_getblockrest(*src);
  if (blockrest >= 0) srcleft = static_cast<size_t>(blockrest);
  size_t dictionary = static_cast<size_t>(reinterpret_cast<uintptr_t>(*dst));
  size_t consumed = 0;
  if (unpackmethod(method, *src, srcleft, blockrest >= 0, *dst, static_cast<size_t>(count), dictionary, &consumed)) {
    *src += consumed;
    *dst += count;
    return 1;
  }
  memset(*dst, 0, static_cast<size_t>(count));
  vk_tstring text;
  snprintf(text, sizeof text, "%s error: corrupt packed data!", name);
  report(text);
  return 0;
}

}  // namespace

int vk_crunch_getsize(int size) {
  int64_t room = 2 * static_cast<int64_t>(size) + 65536;
  return room > INT_MAX ? INT_MAX : static_cast<int>(room);  // no wrap for sizes past 1 GiB
}

int vk_crunch_packchecked(const uint8_t *src, uint8_t *dst, int dstsize, int dictionary, int *size, int method) {
  if (size == nullptr || *size <= 0) return 1;
  if (method < vk_crunch_typestore || method > vk_crunch_typemultiple || dstsize < 0) return 0;
  if (dictionary < 0) {  // packs from before src, with nothing in front to refer to
    src += dictionary;
    dictionary = 0;
  }
  output out{dst, static_cast<size_t>(dstsize), false};
  if (!packmethod(method, src, static_cast<size_t>(*size), static_cast<size_t>(dictionary), out)) return 0;
  *size = static_cast<int>(static_cast<size_t>(dstsize) - out.left);
  return 1;
}

int vk_crunch_unpackchecked(const uint8_t **src, int srcsize, uint8_t **dst, int count, int dictionary, int method) {
  if (count <= 0) return 1;
  if (src == nullptr || dst == nullptr || *dst == nullptr) return 0;
  if (*src == nullptr || srcsize < 0 || dictionary < 0 || method < vk_crunch_typestore ||
      method > vk_crunch_typemultiple) {
    memset(*dst, 0, static_cast<size_t>(count));
    return 0;
  }
  size_t consumed = 0;
  if (!unpackmethod(method, *src, static_cast<size_t>(srcsize), true, *dst, static_cast<size_t>(count),
                    static_cast<size_t>(dictionary), &consumed)) {
    memset(*dst, 0, static_cast<size_t>(count));
    return 0;
  }
  *src += consumed;
  *dst += count;
  return 1;
}

int vk_crunch_pack(const uint8_t *src, uint8_t *dst, int dictionary, int *size, int method) {
  return packlegacy("vk_crunch_pack()", src, dst, dictionary, size, method);
}

int vk_crunch_unpack(const uint8_t **src, uint8_t **dst, int count, int method) {
  return unpacklegacy("vk_crunch_unpack()", src, dst, count, method);
}

int vk_crunch_packrle(const uint8_t *src, uint8_t *dst, int *size) {
  return packlegacy("vk_crunch_packrle()", src, dst, 0, size, vk_crunch_typerle);
}
int vk_crunch_packrlehuffman(const uint8_t *src, uint8_t *dst, int *size) {
  return packlegacy("vk_crunch_packrlehuffman()", src, dst, 0, size, vk_crunch_typerlehuffman);
}
int vk_crunch_packlz(const uint8_t *src, uint8_t *dst, int dictionary, int *size) {
  return packlegacy("vk_crunch_packlz()", src, dst, dictionary, size, vk_crunch_typelzss);
}
int vk_crunch_packhuffman(const uint8_t *src, uint8_t *dst, int *size) {
  return packlegacy("vk_crunch_packhuffman()", src, dst, 0, size, vk_crunch_typehuffman);
}
int vk_crunch_packlzhuffman(const uint8_t *src, uint8_t *dst, int dictionary, int *size) {
  return packlegacy("vk_crunch_packlzhuffman()", src, dst, dictionary, size, vk_crunch_typelzsshuffman);
}
int vk_crunch_packbest(const uint8_t *src, uint8_t *dst, int dictionary, int *size) {
  return packlegacy("vk_crunch_packbest()", src, dst, dictionary, size, vk_crunch_typemultiple);
}
int vk_crunch_unpackrle(const uint8_t **src, uint8_t **dst, int count) {
  return unpacklegacy("vk_crunch_unpackrle()", src, dst, count, vk_crunch_typerle);
}
int vk_crunch_unpackrlehuffman(const uint8_t **src, uint8_t **dst, int count) {
  return unpacklegacy("vk_crunch_unpackrlehuffman()", src, dst, count, vk_crunch_typerlehuffman);
}
int vk_crunch_unpacklz(const uint8_t **src, uint8_t **dst, int count) {
  return unpacklegacy("vk_crunch_unpacklz()", src, dst, count, vk_crunch_typelzss);
}
int vk_crunch_unpackhuffman(const uint8_t **src, uint8_t **dst, int count) {
  return unpacklegacy("vk_crunch_unpackhuffman()", src, dst, count, vk_crunch_typehuffman);
}
int vk_crunch_unpacklzhuffman(const uint8_t **src, uint8_t **dst, int count) {
  return unpacklegacy("vk_crunch_unpacklzhuffman()", src, dst, count, vk_crunch_typelzsshuffman);
}
int vk_crunch_unpackbest(const uint8_t **src, uint8_t **dst, int count) {
  return unpacklegacy("vk_crunch_unpackbest()", src, dst, count, vk_crunch_typemultiple);
}

int vk_crunch_buildhuffmantree(vk_tcrunchnode *nodes) {
  // The working list: the 256 leaves in byte order. Each round merges F (the last node lighter
  // than B, or the lightest node A) and B (the first node, or the second when the first is A).
  int list[256];
  int len = 256;
  for (int i = 0; i < 256; i++) {
    list[i] = i;
    vk_tcrunchnode &leaf = nodes[i];
    leaf.value = i;
    leaf.leftindex = leaf.rightindex = -1;
    leaf.left = leaf.right = leaf.parent = nullptr;
  }
  int slot = 256;
  while (len > 1) {
    int a = 0;
    for (int i = 1; i < len; i++)
      if (nodes[list[i]].weight < nodes[list[a]].weight) a = i;
    int bi = a == 0 ? 1 : 0;
    int64_t bweight = nodes[list[bi]].weight;
    int f = a;
    for (int i = len - 1; i >= 0; i--)
      if (nodes[list[i]].weight < bweight) {
        f = i;
        break;
      }
    vk_tcrunchnode &inner = nodes[slot];
    vk_tcrunchnode &fn = nodes[list[f]];
    vk_tcrunchnode &bn = nodes[list[bi]];
    inner.value = -1;
    inner.weight = fn.weight + bn.weight;
    inner.codelength = 0;
    inner.leftindex = list[f];
    inner.rightindex = list[bi];
    inner.left = &fn;
    inner.right = &bn;
    inner.parent = nullptr;
    fn.parent = &inner;
    bn.parent = &inner;
    list[f] = slot++;
    for (int i = bi; i + 1 < len; i++) list[i] = list[i + 1];
    len--;
  }
  int root = list[0];
  // Codes: walk from each leaf up to the root, then store the path root-level bit first.
  for (int v = 0; v < 256; v++) {
    vk_tcrunchnode &leaf = nodes[v];
    uint8_t path[vk_crunch_nbnode];
    int depth = 0;
    for (vk_tcrunchnode *n = &leaf; n->parent != nullptr; n = n->parent) path[depth++] = n->parent->right == n ? 1 : 0;
    leaf.codelength = depth;
    memset(leaf.code, 0, sizeof leaf.code);
    for (int i = 0; i < depth; i++)
      if (path[depth - 1 - i]) leaf.code[i / 32] |= 0x80000000u >> (i % 32);
  }
  return root;
}

// ---- Script operations -------------------------------------------------------------------------

namespace {

using namespace vk_pimscript;
using vk_filescriptwrap::plain;

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_crunch_ginstall", vk_crunch_ginstall),
    vk_pim_bindint("vk_crunch_getsize", plain<vk_crunch_getsize>),
    // (buffer src, buffer dst, int startsrc, int& size, int method): the packed size is written back.
    vk_pim_bindint("vk_crunch_pack",
                   [] {
                     const uint8_t *src = static_cast<const uint8_t *>(P(0));
                     uint8_t *dst = static_cast<uint8_t *>(P(1));
                     VK_PIMSCRIPT_NULL(src, -1);
                     VK_PIMSCRIPT_NULL(dst, -1);
                     int size = I(3);
                     vk_crunch_pack(src, dst, I(2), &size, I(4));
                     vk_pim_setargumentint(3, size);
                     return 0;
                   }),
    // (void& src, void& dst, int size, int method): both advanced pointers are written back.
    vk_pim_bindint("vk_crunch_unpack",
                   [] {
                     const uint8_t *src = static_cast<const uint8_t *>(P(0));
                     uint8_t *dst = static_cast<uint8_t *>(P(1));
                     VK_PIMSCRIPT_NULL(src, -1);
                     VK_PIMSCRIPT_NULL(dst, -1);
                     vk_crunch_unpack(&src, &dst, I(2), I(3));
                     vk_pim_setargumentvoid(0, const_cast<uint8_t *>(src));
                     vk_pim_setargumentvoid(1, dst);
                     return 0;
                   }),
};

}  // namespace

int vk_crunch_importcb() { return vk_pim_importmodule("vk_crunch", table, sizeof table / sizeof table[0]); }
int vk_crunch_ginstall() { return vk_crunch_importcb(); }

// ---------------------------------------------------------------------------------------------
// Crunched 24-bit video frames

namespace {

// Decodes the record's payload into an ordinary 24-bit bitmap and writes its pixels as RGB565;
// false when the record does not decode.
bool decodergb24frame(const uint8_t *record, int packedsize, uint8_t *out, int width, int height) {
  enum { kheader = 8, kmaxexpansion = 512 };
  if (packedsize <= kheader) return false;
  int32_t kind, unpacked;
  memcpy(&kind, record, 4);
  memcpy(&unpacked, record + 4, 4);
  // No method unpacks more than 512 bytes from one packed byte.
  if (unpacked <= 0 || static_cast<int64_t>(unpacked) > static_cast<int64_t>(packedsize - kheader) * kmaxexpansion)
    return false;
  uint8_t *data = static_cast<uint8_t *>(vk_scratchbuffer_lock(unpacked));
  const uint8_t *src = record + kheader;
  uint8_t *dst = data;
  bool ok = false;
  if (vk_crunch_unpackchecked(&src, packedsize - kheader, &dst, unpacked, 0, vk_crunch_typemultiple)) {
    vk_tbitmap *picture = vk_bitmap_create("", width, height, 24);
    if (vk_bitmap_decodevktc(picture, data, unpacked, kind)) {
      // Some kinds decode to another depth: the frame is flushed from 24 bits.
      vk_bitmap_convertto24(picture);
      ok = vk_bitmap_getbitpixel(picture) == 24 && vk_bitmap_getsize(picture) == width * height * 3;
      if (ok) vk_dsp_flush24to16(vk_bitmap_getpicture(picture), out, width * height);
    }
    vk_bitmap_free(picture);
  }
  vk_scratchbuffer_unlock(1);
  return ok;
}

}  // namespace

void vk_crunch_unpackrgb24frame(const int32_t **src, uint16_t **dst, int width, int height, int packedsize) {
  if (src == nullptr || dst == nullptr || *src == nullptr || *dst == nullptr || packedsize <= 0) return;
  bool sized = width >= 1 && height >= 1 && static_cast<int64_t>(width) * height * 3 <= INT_MAX;
  int nbpixel = sized ? width * height : 0;
  if (nbpixel > 0 &&
      !decodergb24frame(reinterpret_cast<const uint8_t *>(*src), packedsize, reinterpret_cast<uint8_t *>(*dst), width, height))
    memset(*dst, 0, static_cast<size_t>(nbpixel) * 2);
  *src = reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(*src) + packedsize);
  *dst += nbpixel;
}
