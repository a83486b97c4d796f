// Box (nearest pixel) and bilinear resizing of whole pictures.
//
// Bilinear positions are exact: target pixel i of a pass from src to dst pixels starts at source
// pixel i * src / dst with the remainder r, so its fraction is r / dst and every interpolated
// channel is c + floor((c' - c) * r / dst), the same on every build.
#include "core/vk_dsp.h"
#include "core/vk_dsppixel.h"
#include "core/vk_scratchbuffer.h"

using namespace vk_dsppixel;

int vk_dsp_zoomsizesok(int srcsizex, int srcsizey, int dstsizex, int dstsizey) {
  auto ok = [](int s) { return s >= 1 && s <= vk_dsp_zoommaxsize; };
  return ok(srcsizex) && ok(srcsizey) && ok(dstsizex) && ok(dstsizey) ? 1 : 0;
}

namespace {

// Nearest source pixel by 16.16 steps; pixel(p, d) writes the target pixel of out bytes.
template <int out, typename F>
void boxzoom(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex, int dstsizey, F pixel) {
  if (source == nullptr || target == nullptr || !vk_dsp_zoomsizesok(srcsizex, srcsizey, dstsizex, dstsizey)) return;
  const int stepx = (srcsizex << 16) / dstsizex, stepy = (srcsizey << 16) / dstsizey;
  const uint8_t *s = bytes(source);
  uint8_t *d = bytes(target);
  int fy = 0;
  for (int i = 0; i < dstsizey; i++, fy += stepy) {
    const uint8_t *row = s + static_cast<size_t>(srcsizex) * (fy >> 16) * 2;
    int fx = 0;
    for (int j = 0; j < dstsizex; j++, fx += stepx, d += out) pixel(load16(row + (fx >> 16) * 2), d);
  }
}

// The box zooms through an optional screen table: the table test is taken once, the fixed form
// being its own loop.
template <int out, void (*convert)(const uint8_t *, unsigned, uint8_t *)>
void tableboxzoom(const void *screentable, const void *source, int srcsizex, int srcsizey, void *target,
                  int dstsizex, int dstsizey) {
  const uint8_t *t = bytes(screentable);
  if (t)
    boxzoom<out>(source, srcsizex, srcsizey, target, dstsizex, dstsizey, [t](unsigned p, uint8_t *d) { convert(t, p, d); });
  else
    boxzoom<out>(source, srcsizex, srcsizey, target, dstsizex, dstsizey,
                 [](unsigned p, uint8_t *d) { convert(nullptr, p, d); });
}

// Channels of the two bilinear formats.
struct rgb565 {
  static const int n = 3;
  static void split(unsigned p, int *c) {
    c[0] = vk_screen_pixelred(p);
    c[1] = vk_screen_pixelgreen(p);
    c[2] = vk_screen_pixelblue(p);
  }
  static unsigned join(const int *c) { return vk_screen_pixelpack(c[0], c[1], c[2]); }
};

// 4-4-4-4: an alpha nibble above 8 enters with its low bits set.
struct argb4444 {
  static const int n = 4;
  static void split(unsigned p, int *c) {
    int a = (p >> 8) & 0xF0;
    c[0] = a > 0x80 ? a | 0x0F : a;
    c[1] = (p >> 4) & 0xF0;
    c[2] = p & 0xF0;
    c[3] = (p & 0x0F) << 4;
  }
  static unsigned join(const int *c) { return ((c[0] & 0xF0) << 8) | ((c[1] & 0xF0) << 4) | (c[2] & 0xF0) | (c[3] >> 4); }
};

// Steps through the positions i * src / dst for i = 0, 1, ...: whole part and remainder.
struct position {
  int whole = 0, rest = 0;
  int stepwhole, steprest, dst;
  position(int src, int d) : stepwhole(src / d), steprest(src % d), dst(d) {}
  void next() {
    whole += stepwhole;
    rest += steprest;
    if (rest >= dst) {
      rest -= dst;
      whole++;
    }
  }
};

// The thresholds below which an enlarged pixel takes its source pixel alone: horizontally the
// single-precision value 0x3B820821 (8521761 / 2^31), vertically 1/256.
inline bool farenough(int rest, int dst, bool horizontal) {
  if (horizontal) return (static_cast<int64_t>(rest) << 31) >= static_cast<int64_t>(dst) * 8521761;
  return rest * 256 >= dst;
}

// Division by the target size of a pass, as a multiplication: for numerators below 2^23 (a
// channel times a size of at most 32,767), (n * ceil(2^38 / d)) >> 38 is exactly n / d, the
// excess of the multiplier times n staying below 2^38.
struct divider {
  uint64_t m;
  explicit divider(int d) : m(((uint64_t{1} << 38) + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d)) {}
  int operator()(int n) const { return static_cast<int>((static_cast<uint64_t>(n) * m) >> 38); }
};

// c + floor((c' - c) * rest / dst), both terms of the numerator non-negative.
inline int mix(int c, int c2, int rest, int dst, const divider &by) { return by(c * (dst - rest) + c2 * rest); }

// The horizontal pass: every row from src to dst pixels.
template <class fmt>
void passx(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex) {
  if (source == nullptr || target == nullptr || !vk_dsp_zoomsizesok(srcsizex, srcsizey, dstsizex, 1)) return;
  if (dstsizex == srcsizex) {
    vk_dsp_move(source, target, dstsizex * srcsizey * 2);
    return;
  }
  const int src = srcsizex, dst = dstsizex;
  int a[fmt::n], b[fmt::n];
  if (dst < src) {
    for (int y = 0; y < srcsizey; y++) {
      const uint8_t *s = bytes(source) + static_cast<size_t>(y) * src * 2;
      uint8_t *d = bytes(target) + static_cast<size_t>(y) * dst * 2;
      position from(src, dst);
      for (int i = 0; i < dst; i++, d += 2) {
        int x0 = from.whole;
        from.next();
        int count = from.whole - x0;
        if (count < 1) count = 1;
        int sum[fmt::n] = {};
        for (int k = 0; k < count; k++) {
          fmt::split(load16(s + (x0 + k) * 2), a);
          for (int c = 0; c < fmt::n; c++) sum[c] += a[c];
        }
        if (count != 1)
          for (int c = 0; c < fmt::n; c++) sum[c] /= count;
        store16(d, fmt::join(sum));
      }
    }
    return;
  }
  // Enlarging: the source pixel and fraction of each target column, worked out once for a block
  // of columns and then used by every row (a fraction of -1: the source pixel alone).
  const divider by(dst);
  position at(src, dst);
  struct column {
    int whole, rest;
  } columns[256];
  for (int first = 0; first < dst; first += 256) {
    const int n = dst - first < 256 ? dst - first : 256;
    for (int k = 0; k < n; k++, at.next())
      columns[k] = {at.whole, at.whole + 1 < src && farenough(at.rest, dst, true) ? at.rest : -1};
    for (int y = 0; y < srcsizey; y++) {
      const uint8_t *s = bytes(source) + static_cast<size_t>(y) * src * 2;
      uint8_t *d = bytes(target) + (static_cast<size_t>(y) * dst + first) * 2;
      for (int k = 0; k < n; k++, d += 2) {
        const column &c = columns[k];
        fmt::split(load16(s + c.whole * 2), a);
        if (c.rest >= 0) {
          fmt::split(load16(s + c.whole * 2 + 2), b);
          for (int ch = 0; ch < fmt::n; ch++) a[ch] = mix(a[ch], b[ch], c.rest, dst, by);
        }
        store16(d, fmt::join(a));
      }
    }
  }
}

// The vertical pass row by row: every column of a target row from the same source rows.
template <class fmt>
void passy(const void *source, int srcsizex, int srcsizey, void *target, int dstsizey) {
  if (source == nullptr || target == nullptr || !vk_dsp_zoomsizesok(srcsizex, srcsizey, 1, dstsizey)) return;
  if (dstsizey == srcsizey) {
    vk_dsp_move(source, target, dstsizey * srcsizex * 2);
    return;
  }
  const size_t pitch = static_cast<size_t>(srcsizex) * 2;
  const uint8_t *s = bytes(source);
  uint8_t *d = bytes(target);
  int a[fmt::n], b[fmt::n];
  if (dstsizey < srcsizey) {
    position from(srcsizey, dstsizey);
    for (int j = 0; j < dstsizey; j++, d += pitch) {
      int y0 = from.whole;
      from.next();
      int count = from.whole - y0;
      if (count < 1) count = 1;
      for (int x = 0; x < srcsizex; x++) {
        int sum[fmt::n] = {};
        for (int k = 0; k < count; k++) {
          fmt::split(load16(s + (y0 + k) * pitch + x * 2), a);
          for (int c = 0; c < fmt::n; c++) sum[c] += a[c];
        }
        if (count != 1)
          for (int c = 0; c < fmt::n; c++) sum[c] /= count;
        store16(d + x * 2, fmt::join(sum));
      }
    }
    return;
  }
  position at(srcsizey, dstsizey);
  const divider by(dstsizey);
  for (int j = 0; j < dstsizey; j++, d += pitch, at.next()) {
    const uint8_t *row = s + at.whole * pitch;
    if (!(at.whole + 1 < srcsizey && farenough(at.rest, dstsizey, false))) {
      vk_dsp_move(row, d, static_cast<int>(pitch));
      continue;
    }
    for (int x = 0; x < srcsizex; x++) {
      fmt::split(load16(row + x * 2), a);
      fmt::split(load16(row + pitch + x * 2), b);
      for (int c = 0; c < fmt::n; c++) a[c] = mix(a[c], b[c], at.rest, dstsizey, by);
      store16(d + x * 2, fmt::join(a));
    }
  }
}

template <class fmt>
void bothpasses(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex, int dstsizey) {
  if (source == nullptr || target == nullptr || !vk_dsp_zoomsizesok(srcsizex, srcsizey, dstsizex, dstsizey)) return;
  if (dstsizex == srcsizex) {
    passy<fmt>(source, srcsizex, srcsizey, target, dstsizey);
    return;
  }
  if (dstsizey == srcsizey) {
    passx<fmt>(source, srcsizex, srcsizey, target, dstsizex);
    return;
  }
  void *between = vk_scratchbuffer_lock(dstsizex * srcsizey * 2);
  if (between) {
    passx<fmt>(source, srcsizex, srcsizey, between, dstsizex);
    passy<fmt>(between, dstsizex, srcsizey, target, dstsizey);
  }
  vk_scratchbuffer_unlock(1);
}

}  // namespace

void vk_dsp_boxzoom16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex, int dstsizey) {
  boxzoom<2>(source, srcsizex, srcsizey, target, dstsizex, dstsizey, [](unsigned p, uint8_t *d) { store16(d, p); });
}

void vk_dsp_boxzoominvert16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex,
                            int dstsizey) {
  boxzoom<2>(source, srcsizex, srcsizey, target, dstsizex, dstsizey,
             [](unsigned p, uint8_t *d) { store16(d, swap16(p)); });
}

void vk_dsp_boxzoom16to15(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex,
                          int dstsizey) {
  boxzoom<2>(source, srcsizex, srcsizey, target, dstsizex, dstsizey,
             [](unsigned p, uint8_t *d) { store16(d, to15(p)); });
}

void vk_dsp_boxzoominvert16to15(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex,
                                int dstsizey) {
  boxzoom<2>(source, srcsizex, srcsizey, target, dstsizex, dstsizey,
             [](unsigned p, uint8_t *d) { store16(d, swap16(to15(p))); });
}

void vk_dsp_boxzoom16to24(const void *screentable, const void *source, int srcsizex, int srcsizey, void *target,
                          int dstsizex, int dstsizey) {
  tableboxzoom<3, to24>(screentable, source, srcsizex, srcsizey, target, dstsizex, dstsizey);
}

void vk_dsp_boxzoominvert16to24(const void *screentable, const void *source, int srcsizex, int srcsizey,
                                void *target, int dstsizex, int dstsizey) {
  vk_dsp_boxzoom16to24(screentable, source, srcsizex, srcsizey, target, dstsizex, dstsizey);
}

void vk_dsp_boxzoom16to32(const void *screentable, const void *source, int srcsizex, int srcsizey, void *target,
                          int dstsizex, int dstsizey) {
  tableboxzoom<4, to32>(screentable, source, srcsizex, srcsizey, target, dstsizex, dstsizey);
}

void vk_dsp_boxzoominvert16to32(const void *screentable, const void *source, int srcsizex, int srcsizey,
                                void *target, int dstsizex, int dstsizey) {
  vk_dsp_boxzoom16to32(screentable, source, srcsizex, srcsizey, target, dstsizex, dstsizey);
}

void vk_dsp_bilinearzoomx16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex) {
  passx<rgb565>(source, srcsizex, srcsizey, target, dstsizex);
}
void vk_dsp_bilinearzoomy16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizey) {
  passy<rgb565>(source, srcsizex, srcsizey, target, dstsizey);
}
void vk_dsp_bilinearzoom16(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex,
                           int dstsizey) {
  bothpasses<rgb565>(source, srcsizex, srcsizey, target, dstsizex, dstsizey);
}
void vk_dsp_bilinearzoomx12(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex) {
  passx<argb4444>(source, srcsizex, srcsizey, target, dstsizex);
}
void vk_dsp_bilinearzoomy12(const void *source, int srcsizex, int srcsizey, void *target, int dstsizey) {
  passy<argb4444>(source, srcsizex, srcsizey, target, dstsizey);
}
void vk_dsp_bilinearzoom12(const void *source, int srcsizex, int srcsizey, void *target, int dstsizex,
                           int dstsizey) {
  bothpasses<argb4444>(source, srcsizex, srcsizey, target, dstsizex, dstsizey);
}
