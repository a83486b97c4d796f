// Bitmap module: vector-quantisation tables (square colour blocks with an index), the codebook
// generator, the VQ picture encoder and decoder, and the quality measure of a converted picture.
#include <cstdlib>
#include <cstring>

#include "core/vk_mem.h"
#include "driver/vk_driver.h"
#include "math/vk_math.h"
#include "bitmap/vk_bitmapcodecprivate.h"

namespace {

vk_tbitmapvqblock *block(vk_tbitmapvqtable *table, int index) {
  // Cell 0 also serves callers as the start of a plain array, so they fetch it after the cells
  // have been inserted.
  if (table == nullptr) return nullptr;
  return static_cast<vk_tbitmapvqblock *>(vk_xarray_getcell(table->blocks, index, 0));
}

// The sum of the colour distances of two blocks divided by the side.
int distance(const vk_tbitmapvqblock *a, const vk_tbitmapvqblock *b, int n) {
  float total = 0.0f;
  for (int y = 0; y < n; y++) {
    float row = 0.0f;
    for (int x = 0; x < n; x++) {
      const uint8_t *p = a->color[x + y * n], *q = b->color[x + y * n];
      int sq = 0;
      for (int c = 0; c < 4; c++) sq += (p[c] - q[c]) * (p[c] - q[c]);
      row += vk_driver_sqrt(static_cast<float>(sq));
    }
    total += row / static_cast<float>(n);
  }
  // The fraction is cut off, so nearly equal blocks can have distance 0. With side 2, a difference
  // of 10 in one channel of each pixel gives 10 + 10 = 20, while a difference of 1 in a single
  // pixel gives 0.5, hence 0.
  return static_cast<int>(total);
}

// Every data block's index becomes its nearest entry, the first of equals.
void assign(vk_tbitmapvqblock *d, int nd, const vk_tbitmapvqblock *k, int nk, int n) {
  for (int i = 0; i < nd; i++) {
    int best = 0, bestdistance = INT32_MAX;
    for (int j = 0; j < nk; j++) {
      int e = distance(&d[i], &k[j], n);
      if (e < bestdistance) {
        bestdistance = e;
        best = j;
      }
    }
    d[i].index = best;
  }
}

// A bitmap read as a picture (uncrunched first); false when it has no raw picture.
bool view(vk_tbitmapcodectarget *t, vk_tbitmap *bitmap) {
  // Reading has a side effect: a crunched bitmap is left uncrunched.
  if (bitmap == nullptr || !vk_bitmap_uncrunch(bitmap) || bitmap->picture == nullptr) return false;
  *t = {bitmap, bitmap->picture, bitmap->sizex, bitmap->sizey, bitmap->bitpixel, bitmap->ptrpalette, nullptr, 0, -1, 0};
  // The target is filled before this test, so it may be used only when the result is true.
  return bitmap->size >= vk_bitmap_calculatepixelsize(bitmap->sizex, bitmap->sizey, bitmap->bitpixel);
}

// 0 marks a mode that is not a VQ kind; callers test for it before dividing by the side.
int blockside(int mode) { return mode == vk_bitmaptc_vq2 ? 2 : (mode == vk_bitmaptc_vq4 ? 4 : 0); }

}  // namespace

vk_tbitmapvqtable *vk_bitmap_newvqtable(int blocksize) {
  vk_tbitmapvqtable *t = static_cast<vk_tbitmapvqtable *>(vk_mem_alloc(sizeof(vk_tbitmapvqtable), VK_HERE));
  // A block stores 16 colours, enough for a side of 4; any side other than 1, 2 or 4 becomes 2.
  t->blocksize = blocksize == 1 || blocksize == 2 || blocksize == 4 ? blocksize : 2;
  t->blocks = vk_xarray_newarray(sizeof(vk_tbitmapvqblock), VK_HERE);
  return t;
}

void vk_bitmap_freevqtable(vk_tbitmapvqtable *table) {
  if (table == nullptr) return;
  vk_xarray_free(table->blocks, VK_HERE);
  vk_mem_dealloc(table, VK_HERE);
}

void vk_bitmap_addvqblock(vk_tbitmapvqtable *table, int nbblock) {
  if (table == nullptr || nbblock <= 0) return;
  // New blocks go at the end, so the indexes of existing blocks stay valid.
  vk_xarray_insertblock(table->blocks, vk_xarray_getnbcell(table->blocks), nbblock, VK_HERE);
}

int vk_bitmap_getvqnbblock(vk_tbitmapvqtable *table) { return table ? vk_xarray_getnbcell(table->blocks) : 0; }

void vk_bitmap_getvqcolor(vk_tbitmapvqtable *table, int blockindex, int x, int y, int *alpha, int *red, int *green,
                          int *blue) {
  *alpha = *red = *green = *blue = 0;
  vk_tbitmapvqblock *b = block(table, blockindex);
  unsigned n = table ? static_cast<unsigned>(table->blocksize) : 0;
  // The casts turn negative coordinates into huge values, so one comparison covers both ends of
  // the range.
  if (b == nullptr || static_cast<unsigned>(x) >= n || static_cast<unsigned>(y) >= n) return;
  const uint8_t *c = b->color[x + y * n];
  *alpha = c[0];
  *red = c[1];
  *green = c[2];
  *blue = c[3];
}

void vk_bitmap_setvqcolor(vk_tbitmapvqtable *table, int blockindex, int x, int y, int alpha, int red, int green,
                          int blue) {
  vk_tbitmapvqblock *b = block(table, blockindex);
  unsigned n = table ? static_cast<unsigned>(table->blocksize) : 0;
  if (b == nullptr || static_cast<unsigned>(x) >= n || static_cast<unsigned>(y) >= n) return;
  uint8_t *c = b->color[x + y * n];
  // Channels are not limited but reduced to their low byte: 256 is stored as 0.
  c[0] = static_cast<uint8_t>(alpha);
  c[1] = static_cast<uint8_t>(red);
  c[2] = static_cast<uint8_t>(green);
  c[3] = static_cast<uint8_t>(blue);
}

int vk_bitmap_getvqindex(vk_tbitmapvqtable *table, int blockindex) {
  vk_tbitmapvqblock *b = block(table, blockindex);
  return b ? b->index : 0;
}

void vk_bitmap_generatevq(vk_tbitmapvqtable *data, vk_tbitmapvqtable *index, int nbvq) {
  if (data == nullptr || index == nullptr) return;
  // The old codebook is dropped first, so it does not survive a call that then finds nothing to
  // do.
  vk_xarray_deleteall(index->blocks, VK_HERE);
  int nd = vk_xarray_getnbcell(data->blocks);
  // Without data blocks or entries there is nothing to stand for: the codebook stays empty.
  if (nd < 1 || nbvq < 1) return;
  vk_xarray_insertblock(index->blocks, 0, nbvq, VK_HERE);
  vk_tbitmapvqblock *d = block(data, 0), *k = block(index, 0);
  // The side comes from the data table alone, so both tables should have been made with the same
  // block size.
  int n = data->blocksize;
  memcpy(k[0].color, d[0].color, sizeof(d[0].color));
  // While seeding, index holds not an entry number but the block's distance to its nearest seed so
  // far; assign overwrites it afterwards.
  for (int i = 0; i < nd; i++) d[i].index = distance(&d[i], &k[0], n);
  // Farthest-point seeding.
  for (int j = 1; j < nbvq; j++) {
    int far = -1, fardistance = 0;
    for (int i = 0; i < nd; i++) {
      int e = distance(&d[i], &k[j - 1], n);
      if (e < d[i].index) d[i].index = e;
      if (d[i].index > fardistance) {
        fardistance = d[i].index;
        far = i;
      }
    }
    // Every block is at distance 0 from some seed. The remaining entries are filled with copies of
    // the first block; they gain no members, since assign prefers entry 0 among equals.
    if (far < 0) {
      for (int m = j; m < nbvq; m++) memcpy(k[m].color, d[0].color, sizeof(d[0].color));
      break;
    }
    memcpy(k[j].color, d[far].color, sizeof(d[far].color));
  }
  assign(d, nd, k, nbvq, n);
  // One update of every entry to the mean of its members.
  for (int j = 0; j < nbvq; j++) {
    // 64 sums are 16 pixels of 4 channels: c >> 2 is the pixel and c & 3 the channel. For smaller
    // sides the extra pixels are averaged too, but distance does not read them.
    int sums[64] = {0}, members = 0;
    for (int i = 0; i < nd; i++) {
      if (d[i].index != j) continue;
      members++;
      for (int c = 0; c < 64; c++) sums[c] += d[i].color[c >> 2][c & 3];
    }
    // An entry without members keeps its seed colour, which also avoids a division by zero.
    if (members == 0) continue;
    for (int c = 0; c < 64; c++) k[j].color[c >> 2][c & 3] = static_cast<uint8_t>(sums[c] / members);
  }
  // The means have moved the entries, so the nearest one is looked up again; these are the final
  // indexes.
  assign(d, nd, k, nbvq, n);
}

int vk_bitmap_getvqsize(vk_tbitmap *bitmap, int mode) {
  int n = blockside(mode);
  if (n == 0) return 0;
  int sx = bitmap ? bitmap->sizex : 0, sy = bitmap ? bitmap->sizey : 0;
  // The codebook has 256 entries of n * n two-byte words, followed by one index byte per block. At
  // 64 x 64, side 2 takes 2048 + 1024 = 3072 bytes and side 4 takes 8192 + 256 = 8448.
  int64_t size = 256 * n * n * 2 + static_cast<int64_t>((sx + n - 1) / n) * ((sy + n - 1) / n);
  return size > INT32_MAX ? 0 : static_cast<int>(size);
}

int vk_bitmap_converttovq(vk_tbitmap *bitmap, void *buffer, int mode) {
  int n = blockside(mode);
  vk_tbitmapcodectarget t;
  // The buffer must have room for vk_bitmap_getvqsize bytes; its size is not passed in.
  if (n == 0 || buffer == nullptr || !view(&t, bitmap)) return 0;
  int bx = (t.sizex + n - 1) / n, by = (t.sizey + n - 1) / n;
  // Alpha decides between ARGB4444 and RGB565 words. The output does not record the choice:
  // vk_bitmapcodec_decodevq goes by the depth of its target.
  bool argb = vk_bitmap_isalphapresent(bitmap) != 0;
  vk_tbitmapvqtable *data = vk_bitmap_newvqtable(n), *index = vk_bitmap_newvqtable(n);
  vk_bitmap_addvqblock(data, bx * by);
  vk_tbitmapvqblock *d = block(data, 0);
  for (int v = 0; v < by; v++) {
    for (int u = 0; u < bx; u++) {
      vk_tbitmapvqblock *b = &d[v * bx + u];
      for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
          int a = 0, r = 0, g = 0, bl = 0;
          // Reads past the right or bottom edge are clamped, so border blocks are filled up with
          // the last column or row.
          vk_bitmapcodec_get(t, u * n + x, v * n + y, &a, &r, &g, &bl);
          uint8_t *c = b->color[x + y * n];
          c[0] = static_cast<uint8_t>(a);
          c[1] = static_cast<uint8_t>(r);
          c[2] = static_cast<uint8_t>(g);
          c[3] = static_cast<uint8_t>(bl);
        }
      }
    }
  }
  vk_bitmap_generatevq(data, index, 256);
  uint8_t *out = static_cast<uint8_t *>(buffer);
  vk_tbitmapvqblock *k = block(index, 0);
  for (int e = 0; e < 256; e++) {
    for (int i = 0; i < n * n; i++) {
      const uint8_t *c = k[e].color[i];
      // Example: colour FF 12 34 56 becomes F135 with alpha and 11AA without, written high byte
      // first.
      int w = argb ? ((c[0] & 0xF0) << 8) | ((c[1] & 0xF0) << 4) | (c[2] & 0xF0) | (c[3] >> 4)
                   : ((c[1] & 0xF8) << 8) | ((c[2] & 0xFC) << 3) | (c[3] >> 3);
      *out++ = static_cast<uint8_t>(w >> 8);
      *out++ = static_cast<uint8_t>(w);
    }
  }
  // With 256 entries an index fits one byte. The data table still holds them because generatevq
  // left them in its blocks.
  for (int i = 0; i < bx * by; i++) *out++ = static_cast<uint8_t>(d[i].index);
  vk_bitmap_freevqtable(data);
  vk_bitmap_freevqtable(index);
  return vk_bitmap_getvqsize(bitmap, mode);
}

void vk_bitmapcodec_decodevq(vk_tbitmapcodectarget *t, const uint8_t *data, int mode) {
  int n = blockside(mode);
  if (n == 0) return;
  // The codebook as colours: ARGB4444 words for a 32-bit picture, RGB565 for any other depth.
  uint8_t book[256][16][4];
  const uint8_t *p = data;
  // Expanding the codebook once makes each block a plain copy, and leaves p at the first index
  // byte.
  for (int e = 0; e < 256; e++) {
    for (int i = 0; i < n * n; i++, p += 2) {
      int w = (p[0] << 8) | p[1];
      uint8_t *c = book[e][i];
      if (t->bitpixel == 32) {
        int a = (w >> 8) & 0xF0;
        c[0] = static_cast<uint8_t>(a > 0x80 ? a | 0x0F : a);
        c[1] = static_cast<uint8_t>((w >> 4) & 0xF0);
        c[2] = static_cast<uint8_t>(w & 0xF0);
        c[3] = static_cast<uint8_t>((w << 4) & 0xF0);
      } else {
        c[0] = 255;
        c[1] = static_cast<uint8_t>((w >> 8) & 0xF8);
        c[2] = static_cast<uint8_t>((w >> 3) & 0xFC);
        c[3] = static_cast<uint8_t>((w << 3) & 0xF8);
      }
    }
  }
  int bx = (t->sizex + n - 1) / n, by = (t->sizey + n - 1) / n;
  for (int r = 0; r < by; r++) {
    for (int q = 0; q < bx; q++) {
      // An index byte cannot exceed 255, so it needs no range check against the book.
      const uint8_t(*b)[4] = book[*p++];
      for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
          const uint8_t *c = b[i + j * n];
          vk_bitmapcodec_put(*t, q * n + i, r * n + j, c[0], c[1], c[2], c[3]);
        }
    }
  }
}

void vk_bitmap_convertfromvq(vk_tbitmap *bitmap, void *buffer, int mode) {
  vk_tbitmapcodectarget t;
  // The picture keeps its own depth, which also selects the word format; a null bitmap is turned
  // away by vk_bitmapcodec_begin.
  if (blockside(mode) == 0 || buffer == nullptr || !vk_bitmapcodec_begin(&t, bitmap, bitmap ? bitmap->bitpixel : 0))
    return;
  vk_bitmapcodec_decodevq(&t, static_cast<const uint8_t *>(buffer), mode);
  vk_bitmapcodec_commit(&t);
}

int vk_bitmap_getquality(vk_tbitmap *bitmap, vk_tbitmap *origin, int q) {
  vk_tbitmapcodectarget t, o;
  // With no rows the error counts as 0, which is within any q that is not negative.
  if (bitmap == nullptr || bitmap->sizey <= 0) return 0 > q ? vk_bitmap_qualitylimit : 0;
  // Without an origin (or a raw one to read) there is nothing the bitmap is close to.
  if (!view(&t, bitmap) || !view(&o, origin) || t.sizex <= 0) return vk_bitmap_qualitylimit;
  auto mix = [](int &r, int &g, int &b) {
    // Each channel is blended with half of the other two, so a pure red of 200 becomes 100, 50,
    // 50. Temporaries are needed because all three results use the unmixed values.
    int r2 = (r + (g >> 1) + (b >> 1)) >> 1, g2 = (g + (r >> 1) + (b >> 1)) >> 1, b2 = (b + (r >> 1) + (g >> 1)) >> 1;
    r = r2;
    g = g2;
    b = b2;
  };
  int64_t total = 0;
  for (int y = 0; y < t.sizey; y++) {
    int64_t row = 0;
    for (int x = 0; x < t.sizex; x++) {
      int a0 = 0, r0 = 0, g0 = 0, b0 = 0, a = 0, r = 0, g = 0, b = 0;
      // An origin smaller than the bitmap is read with clamping, so its edge pixels are compared
      // repeatedly.
      vk_bitmapcodec_get(o, x, y, &a0, &r0, &g0, &b0);
      vk_bitmapcodec_get(t, x, y, &a, &r, &g, &b);
      mix(r0, g0, b0);
      mix(r, g, b);
      int da = a - a0, dr = r - r0, dg = g - g0, db = b - b0;
      // A single bad pixel ends the comparison: with q = 10, channel differences adding up to more
      // than 20 give the limit at once.
      if (static_cast<int64_t>(abs(da)) + abs(dr) + abs(dg) + abs(db) > 2 * static_cast<int64_t>(q))
        return vk_bitmap_qualitylimit;
      row += vk_math_isqrt(da * da + dr * dr + dg * dg + db * db);
    }
    total += row / t.sizex;
  }
  // Dividing the summed row means by a quarter of the height gives about four times the average
  // row error: 16 rows of 3 make 48 / 4 = 12. Below 4 rows the sum stays undivided.
  if ((t.sizey >> 2) >= 1) total /= t.sizey >> 2;
  return total > q ? vk_bitmap_qualitylimit : static_cast<int>(total);
}
