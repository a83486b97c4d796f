// The smoothing pass of the second family of block decoders and the unpacking of their packed
// payloads.
#include "blockcodec/vk_blocksupport.h"

#include <cstdio>

#include "blockcodec/vk_blockdecodertemplate.h"
#include "blockcodec/vk_crunch_blocksb.h"
#include "core/vk_consolsink.h"
#include "core/vk_scratchbuffer.h"
#include "file/vk_crunch.h"

const int32_t vk_crunch_dithertable4444[16] = {0, 9, 4, 13, 12, 5, 8, 1, 6, 15, 2, 11, 10, 3, 14, 7};

int64_t vk_crunch_picturebytes(int width, int height, int size) {
  if (size <= 0 || width < 0 || height < 0) return -1;
  int64_t bytes = 2 * static_cast<int64_t>(width) * height;
  return bytes > size ? -1 : bytes;
}

namespace {

using vk_blockdecoding::min255;

// Formats as traits: the components of a pixel (those of the block modes), the threshold test
// and the replacement pixel of an average (its components, the weighted alpha sum and the dither
// cell).
struct rgb565 : vk_blockdecoding::rgb565 {
  static const int channels = 3;
  static bool replaced(int diff, int threshold) { return diff <= threshold; }
  static uint16_t dithered(const vk_tcrunchcomps &a, int cell) {
    int rb = vk_crunch_dithertable[cell], g = vk_crunch_dithertable[16 + cell];
    int r = min255(a.r + rb), gg = min255(a.g + g), b = min255(a.b + rb);
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((gg & 0xFC) << 3) | (b >> 3));
  }
};

struct argb1555 : vk_blockdecoding::argb1555 {
  static const int channels = 4;
  static bool replaced(int diff, int threshold) { return diff < threshold; }
  static uint16_t dithered(const vk_tcrunchcomps &a, int cell) {
    int d = vk_crunch_dithertable[cell];
    int r = min255(a.r + d), g = min255(a.g + d), b = min255(a.b + d);
    return static_cast<uint16_t>(((a.a & 0x80) << 8) | ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
  }
};

struct argb4444 : vk_blockdecoding::argb4444 {
  static const int channels = 4;
  static bool replaced(int diff, int threshold) { return diff < threshold; }
  static uint16_t dithered(const vk_tcrunchcomps &a, int cell) {
    int d = vk_crunch_dithertable4444[cell];
    int r = min255(a.r + d), g = min255(a.g + d), b = min255(a.b + d);
    return static_cast<uint16_t>(((a.a >> 4) << 12) | ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4));
  }
};

// Components travel as four 16-bit lanes of one word (alpha, red, green, blue), so that the nine
// weighted neighbours add up without carries.
template <class F>
uint64_t lanes(unsigned p) {
  vk_tcrunchcomps c = F::widen(p);
  return static_cast<uint64_t>(c.a) << 48 | static_cast<uint64_t>(c.r) << 32 | static_cast<uint64_t>(c.g) << 16 |
         static_cast<uint64_t>(c.b);
}

uint64_t half(uint64_t v) { return (v >> 1) & 0x007F007F007F007Full; }
int lane(uint64_t v, int i) { return static_cast<int>((v >> (16 * i)) & 0xFFFF); }

// Pixels above and to the left are already rewritten when a pixel is looked at; those to the right
// and below still hold the block stage's values. A neighbour left or right of the picture counts
// as the pixel itself; the missing row above the first counts as three times the pixel, the
// missing row below the last as twice it. The window of the three rows slides along a row, so
// that every pixel is widened once for each of its three rows.
template <class F>
void smooth(uint16_t *picture, int w, int h, int threshold) {
  for (int y = 0; y < h; y++) {
    uint16_t *row = picture + static_cast<int64_t>(y) * w;
    const uint16_t *up = y > 0 ? row - w : nullptr, *down = y + 1 < h ? row + w : nullptr;
    // Columns x - 1, x and x + 1 of the rows above (a), own (c) and below (b).
    uint64_t a0 = 0, a1 = 0, a2 = 0, c1 = 0, c2 = 0, b0 = 0, b1 = 0, b2 = 0;
    for (int x = 0; x < w; x++) {
      if (x == 0) {
        c1 = lanes<F>(row[0]);
        a1 = up ? lanes<F>(up[0]) : c1;
        b1 = down ? lanes<F>(down[0]) : c1;
        a0 = b0 = c1;
      } else {
        a0 = a1, a1 = a2, b0 = b1, b1 = b2, c1 = c2;
      }
      bool right = x + 1 < w;
      if (right) {
        c2 = lanes<F>(row[x + 1]);
        a2 = up ? lanes<F>(up[x + 1]) : c1;
        b2 = down ? lanes<F>(down[x + 1]) : c1;
      } else {
        a2 = b2 = c2 = c1;
      }
      const uint64_t v = c1;
      uint64_t left = x > 0 ? lanes<F>(row[x - 1]) : v;  // already rewritten
      uint64_t sum = v + left + c2;
      sum += up ? (x > 0 ? a0 : v) + a1 + a2 : 3 * v;
      sum += down ? half(x > 0 ? b0 : v) + b1 + half(b2) : 2 * v;
      // Each lane sums to at most 8 x 255: after the shift a lane keeps its own low 8 bits only
      // (the bits shifted down from the lane above are dropped).
      uint64_t avg = (sum >> 3) & 0x00FF00FF00FF00FFull;
      int diff = 0;
      for (int i = F::channels - 1; i >= 0; i--) {
        int d = lane(avg, i) - lane(v, i);
        diff += d < 0 ? -d : d;
      }
      if (!F::replaced(diff, threshold)) continue;
      vk_tcrunchcomps c = {lane(avg, 3), lane(avg, 2), lane(avg, 1), lane(avg, 0)};
      row[x] = F::dithered(c, ((y & 3) << 2) | (x & 3));
    }
  }
}

}  // namespace

void vk_crunch_smoothpicture(uint16_t *picture, int width, int height, int threshold, int format) {
  if (picture == nullptr || threshold == 0 || width <= 0 || height <= 0) return;
  if (format == vk_crunch_formatrgb565)
    smooth<rgb565>(picture, width, height, threshold);
  else if (format == vk_crunch_formatargb1555)
    smooth<argb1555>(picture, width, height, threshold);
  else
    smooth<argb4444>(picture, width, height, threshold);
}

uint8_t *vk_crunch_lockpayload(const char *name, const uint8_t **cursor, int length, int width, int height, int *n) {
  vk_tstring text;
  const uint8_t *s = *cursor;
  if (length < 4) {
    snprintf(text, sizeof text, "%s error: packed picture too short!", name);
    vk_winbox_printconsol(text);
    return nullptr;
  }
  uint32_t count = static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16 |
                   static_cast<uint32_t>(s[3]) << 24;
  int64_t room = 4 * static_cast<int64_t>(width) * height + vk_crunch_blockscratchextra;
  if (count > room || room > 0x7fffffff) {
    snprintf(text, sizeof text, "%s error: unpacked length larger than its buffer!", name);
    vk_winbox_printconsol(text);
    return nullptr;
  }
  s += 4;
  uint8_t *scratch = static_cast<uint8_t *>(vk_scratchbuffer_lock(static_cast<int>(room)));
  if (scratch == nullptr) return nullptr;
  uint8_t *dst = scratch;
  if (!vk_crunch_unpackchecked(&s, length - 4, &dst, static_cast<int>(count), 0, vk_crunch_typemultiple)) {
    vk_scratchbuffer_unlock(1);
    snprintf(text, sizeof text, "%s error: corrupt packed data!", name);
    vk_winbox_printconsol(text);
    return nullptr;
  }
  *cursor = s;
  *n = static_cast<int>(count);
  return scratch;
}

int vk_crunch_decodepacked(const char *name, vk_crunch_blockstage stage, int format, const uint8_t **cursor, int length,
                           const uint16_t *previous, uint16_t **output, int width, int height, int size) {
  int64_t bytes = vk_crunch_picturebytes(width, height, size);
  if (bytes < 0 || cursor == nullptr || *cursor == nullptr || output == nullptr || *output == nullptr ||
      previous == nullptr)
    return 0;
  int n = 0;
  uint8_t *payload = vk_crunch_lockpayload(name, cursor, length, width, height, &n);
  if (payload == nullptr) return 0;
  const uint8_t *s = payload, *end = payload + n;
  if (stage(&s, end, previous, *output, width, height, format) && s < end)
    vk_crunch_smoothpicture(*output, width, height, *s, format);
  vk_scratchbuffer_unlock(1);
  *output += bytes / 2;
  return static_cast<int>(bytes);
}
