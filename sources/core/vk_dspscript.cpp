// Script operations of the dsp module: fill, move, compare and checksums (the wide checksums take
// their words as in-out arguments), the pixel-format conversions and the resizes.
#include "core/vk_dsp.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

template <void (*op)(void *, int, int)>
int fill() {
  op(P(0), I(1), I(2));
  return 0;
}
template <void (*op)(const void *, void *, int)>
int move() {
  op(P(0), P(1), I(2));
  return 0;
}

// The buffers, tables and counts of the conversions and resizes come from the script: a null
// buffer, a count below 1, a size outside 1..32767 or a heap block or table too small for the
// span the operation reads or writes is reported and nothing is done.
int refused(const char *file, int line) {
  vk_pim_executionerror(file, line);
  return 0;
}
bool span(const void *p, int64_t bytes) { return p != nullptr && holds(p, bytes); }

// The tables of 16to15, 16to24, 16to32 and of the 24- and 32-bit box zooms: 65,536 words.
enum { screentablesize = 65536 * 4 };

// Conversions of nbpixel pixels of in bytes into pixels of out bytes: (source, target, count), or
// (source, target, table, count) with a table that may be missing unless it is required.
template <int in, int out, void (*op)(const void *, void *, int)>
int convert() {
  void *source = P(0), *target = P(1);
  int nbpixel = I(2);
  if (!(nbpixel >= 1 && span(source, int64_t{nbpixel} * in) && span(target, int64_t{nbpixel} * out)))
    return refused(VK_HERE);
  op(source, target, nbpixel);
  return 0;
}
template <int in, int out, void (*op)(const void *, void *, const void *, int), int tablesize, bool required>
int tableconvert() {
  void *source = P(0), *target = P(1), *table = P(2);
  int nbpixel = I(3);
  if (!(nbpixel >= 1 && span(source, int64_t{nbpixel} * in) && span(target, int64_t{nbpixel} * out) &&
        (table ? holds(table, tablesize) : !required)))
    return refused(VK_HERE);
  op(source, target, table, nbpixel);
  return 0;
}

// A whole picture of srcsizex by srcsizey RGB565 pixels at argument n into one of dstsizex by
// dstsizey pixels of out bytes at argument n + 3.
bool pictures(int n, int out, int srcsizex, int srcsizey, int dstsizex, int dstsizey) {
  return vk_dsp_zoomsizesok(srcsizex, srcsizey, dstsizex, dstsizey) &&
         span(P(n), int64_t{srcsizex} * srcsizey * 2) && span(P(n + 3), int64_t{dstsizex} * dstsizey * out);
}
template <int out, void (*op)(const void *, int, int, void *, int, int)>
int zoom() {
  int sx = I(1), sy = I(2), dx = I(4), dy = I(5);
  if (!pictures(0, out, sx, sy, dx, dy)) return refused(VK_HERE);
  op(P(0), sx, sy, P(3), dx, dy);
  return 0;
}
template <int out, void (*op)(const void *, const void *, int, int, void *, int, int)>
int tablezoom() {
  void *table = P(0);
  int sx = I(2), sy = I(3), dx = I(5), dy = I(6);
  if (!(pictures(1, out, sx, sy, dx, dy) && (table == nullptr || holds(table, screentablesize))))
    return refused(VK_HERE);
  op(table, P(1), sx, sy, P(4), dx, dy);
  return 0;
}
// One bilinear pass: the rows (x) or the columns (y) to a new size.
template <bool rows, void (*op)(const void *, int, int, void *, int)>
int bilinearpass() {
  int sx = I(1), sy = I(2), size = I(4);
  if (!(rows ? pictures(0, 2, sx, sy, size, sy) : pictures(0, 2, sx, sy, sx, size))) return refused(VK_HERE);
  op(P(0), sx, sy, P(3), size);
  return 0;
}

// Checksums over n words passed as in-out arguments 0 .. n-1, then the buffer and its size.
template <int n>
int widecrc() {
  int w[8];
  for (int k = 0; k < n; k++) w[k] = I(k);
  void *buffer = P(n);
  int size = I(n + 1);
  if (n == 2) vk_dsp_getcrc64(&w[0], &w[1], buffer, size);
  if (n == 4) vk_dsp_getcrc128(&w[0], &w[1], &w[2], &w[3], buffer, size);
  if (n == 8) vk_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], buffer, size);
  for (int k = 0; k < n; k++) out(k, w[k]);
  return 0;
}

const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_dsp_ginstall", vk_dsp_ginstall),
    vk_pim_bindint("vk_dsp_fill", fill<vk_dsp_fill>),
    vk_pim_bindint("vk_dsp_fill64", fill<vk_dsp_fill64>),
    vk_pim_bindint("vk_dsp_cmp", [] { return vk_dsp_cmp(P(0), P(1), I(2)); }),
    vk_pim_bindint("vk_dsp_move", move<vk_dsp_move>),
    vk_pim_bindint("vk_dsp_move8", move<vk_dsp_move8>),
    vk_pim_bindint("vk_dsp_move16", move<vk_dsp_move16>),
    vk_pim_bindint("vk_dsp_move32", move<vk_dsp_move32>),
    vk_pim_bindint("vk_dsp_move64", move<vk_dsp_move64>),
    vk_pim_bindint("vk_dsp_getcrc", [] { return vk_dsp_getcrc(I(0), P(1), I(2)); }),
    vk_pim_bindint("vk_dsp_getcrc64", widecrc<2>),
    vk_pim_bindint("vk_dsp_getcrc128", widecrc<4>),
    vk_pim_bindint("vk_dsp_getcrc256", widecrc<8>),
    vk_pim_bindint("vk_dsp_flush8to16", tableconvert<1, 2, vk_dsp_flush8to16, 256 * 2, true>),
    vk_pim_bindint("vk_dsp_flush16to8", tableconvert<2, 1, vk_dsp_flush16to8, 65536, true>),
    vk_pim_bindint("vk_dsp_flush16to15", tableconvert<2, 2, vk_dsp_flush16to15, screentablesize, false>),
    vk_pim_bindint("vk_dsp_flush16to24", tableconvert<2, 3, vk_dsp_flush16to24, screentablesize, false>),
    vk_pim_bindint("vk_dsp_flush16to32", tableconvert<2, 4, vk_dsp_flush16to32, screentablesize, false>),
    vk_pim_bindint("vk_dsp_flush24to16", convert<3, 2, vk_dsp_flush24to16>),
    vk_pim_bindint("vk_dsp_flush32to15", convert<4, 2, vk_dsp_flush32to15>),
    vk_pim_bindint("vk_dsp_flush32to12", convert<4, 2, vk_dsp_flush32to12>),
    vk_pim_bindint("vk_dsp_flushblur16", convert<2, 2, vk_dsp_flushblur16>),
    vk_pim_bindint("vk_dsp_invert16",
                   [] {
                     void *src = P(0), *dst = P(1);
                     int size = I(2);
                     if (!(size >= 1 && span(src, size & ~1) && span(dst, size & ~1))) return refused(VK_HERE);
                     vk_dsp_invert16(src, dst, size);
                     return 0;
                   }),
    vk_pim_bindvoid("vk_dsp_createchunkytoplanartable",
                    [] {
                      Here h;
                      return vk_dsp_createchunkytoplanartable(I(0), h.file, h.line);
                    }),
    vk_pim_bindint("vk_dsp_getchunkytableoffset", [] { return vk_dsp_getchunkytableoffset(I(0)); }),
    vk_pim_bindint("vk_dsp_chunky16toplanar",
                   [] {
                     void *screentable = P(0), *chunkytable = P(1), *source = P(3), *target = P(4);
                     int offset = I(2), nbbyte = I(5);
                     if (!(nbbyte >= 1 && offset >= 0 && span(screentable, 65536) &&
                           span(chunkytable, int64_t{offset} + vk_dsp_chunkyplanesize) &&
                           span(source, int64_t{nbbyte} * 16) && span(target, nbbyte)))
                       return refused(VK_HERE);
                     vk_dsp_chunky16toplanar(screentable, chunkytable, offset, source, target, nbbyte);
                     return 0;
                   }),
    vk_pim_bindint("vk_dsp_fastchunky16toplanar",
                   [] {
                     void *screentable = P(0), *chunkytable = P(1), *source = P(2), *target = P(3);
                     int nbbyte = I(4), nbplane = I(5), planeoffset = I(6);
                     // A plane below the target is refused where the target's room is known.
                     if (!(nbbyte >= 1 && nbplane >= 1 && nbplane <= 8 && span(screentable, 65536) &&
                           span(chunkytable, int64_t{nbplane} * vk_dsp_chunkyplanesize) &&
                           span(source, int64_t{nbbyte} * 16) && (planeoffset >= 0 || room(target) < 0) &&
                           span(target, int64_t{nbplane - 1} * planeoffset + nbbyte)))
                       return refused(VK_HERE);
                     vk_dsp_fastchunky16toplanar(screentable, chunkytable, source, target, nbbyte, nbplane, planeoffset);
                     return 0;
                   }),
    vk_pim_bindint("vk_dsp_boxzoom16", zoom<2, vk_dsp_boxzoom16>),
    vk_pim_bindint("vk_dsp_boxzoominvert16", zoom<2, vk_dsp_boxzoominvert16>),
    vk_pim_bindint("vk_dsp_boxzoom16to15", zoom<2, vk_dsp_boxzoom16to15>),
    vk_pim_bindint("vk_dsp_boxzoominvert16to15", zoom<2, vk_dsp_boxzoominvert16to15>),
    vk_pim_bindint("vk_dsp_boxzoom16to24", tablezoom<3, vk_dsp_boxzoom16to24>),
    vk_pim_bindint("vk_dsp_boxzoominvert16to24", tablezoom<3, vk_dsp_boxzoominvert16to24>),
    vk_pim_bindint("vk_dsp_boxzoom16to32", tablezoom<4, vk_dsp_boxzoom16to32>),
    vk_pim_bindint("vk_dsp_boxzoominvert16to32", tablezoom<4, vk_dsp_boxzoominvert16to32>),
    vk_pim_bindint("vk_dsp_bilinearzoomx16", bilinearpass<true, vk_dsp_bilinearzoomx16>),
    vk_pim_bindint("vk_dsp_bilinearzoomy16", bilinearpass<false, vk_dsp_bilinearzoomy16>),
    vk_pim_bindint("vk_dsp_bilinearzoom16", zoom<2, vk_dsp_bilinearzoom16>),
    vk_pim_bindint("vk_dsp_bilinearzoomx12", bilinearpass<true, vk_dsp_bilinearzoomx12>),
    vk_pim_bindint("vk_dsp_bilinearzoomy12", bilinearpass<false, vk_dsp_bilinearzoomy12>),
    vk_pim_bindint("vk_dsp_bilinearzoom12", zoom<2, vk_dsp_bilinearzoom12>),
};

}  // namespace

int vk_dsp_importcb() { return vk_pim_importmodule("vk_dsp", table, sizeof table / sizeof table[0]); }
int vk_dsp_ginstall() { return vk_dsp_importcb(); }
