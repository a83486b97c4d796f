// Script operations of the picture codecs: the DCT buffer and transform, the wavelet state and
// transform, VQ tables, and the picture decoders and sizes of every texture-compression kind.
#include "bitmap/vk_bitmapcodec.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// The bitmap argument n: a live bitmap, or null (reported by the caller).
vk_tbitmap *bitmaparg(int n) {
  void *p = P(n);
  return vk_bitmap_isbitmap(p) ? static_cast<vk_tbitmap *>(p) : nullptr;
}

// (bitmap, mode) -> size.
template <int (*op)(vk_tbitmap *, int)>
int size() {
  vk_tbitmap *b = bitmaparg(0);
  int mode = I(1);
  VK_PIMSCRIPT_NULL(b, 0);
  return op(b, mode);
}

// The encoders that write nothing: (bitmap, buffer, mode) -> 0.
int noencoder() {
  vk_tbitmap *b = bitmaparg(0);
  P(1);
  I(2);
  VK_PIMSCRIPT_NULL(b, 0);
  return 0;
}

// The kind a decoder operation decodes for a mode, or -1 for none.
int dctkind(int mode) { return mode == vk_bitmaptc_dct1 ? mode : vk_bitmaptc_dct2; }
int waveletkind(int mode) { return mode == vk_bitmaptc_wavelet1 ? mode : vk_bitmaptc_wavelet2; }
int vqkind(int mode) { return mode == vk_bitmaptc_vq2 || mode == vk_bitmaptc_vq4 ? mode : -1; }
int etckind(int mode) { return mode == vk_bitmaptc_etc1 || mode == vk_bitmaptc_etc1alpha ? mode : -1; }
int anykind(int mode) { return mode >= 0 && mode < vk_bitmaptc_nbformat ? mode : -1; }

// (bitmap, buffer, mode): a script's buffer whose extent is known is decoded with that bound (a
// picture longer than the buffer is refused and reported); otherwise the buffer is trusted to
// hold the picture.
template <void (*op)(vk_tbitmap *, void *, int), int (*kind)(int)>
int decoder() {
  vk_tbitmap *b = bitmaparg(0);
  void *buffer = P(1);
  int mode = I(2);
  VK_PIMSCRIPT_NULL(b, 0);
  int k = kind(mode);
  if (buffer == nullptr || k < 0) return 0;
  int extent = room(buffer);
  if (extent >= 0) vk_bitmap_decodevktcdata(b, buffer, extent, k);
  else op(b, buffer, mode);
  return 0;
}

// (bitmap, buffer, mode) -> bytes written. The picture is written whole: a buffer known to be too
// small is refused.
template <int (*size)(vk_tbitmap *, int), int (*op)(vk_tbitmap *, void *, int)>
int encoder() {
  vk_tbitmap *b = bitmaparg(0);
  void *buffer = P(1);
  int mode = I(2);
  VK_PIMSCRIPT_NULL(b, 0);
  if (buffer == nullptr || !holds(buffer, size(b, mode))) return 0;
  return op(b, buffer, mode);
}

int quality() {
  vk_tbitmap *b = bitmaparg(0);
  void *origin = P(1);
  int q = I(2);
  VK_PIMSCRIPT_NULL(b, 0);
  return vk_bitmap_getquality(b, vk_bitmap_isbitmap(origin) ? static_cast<vk_tbitmap *>(origin) : nullptr, q);
}

}  // namespace

const vk_tpimbinding vk_bitmapcodec_bindings[] = {
    vk_pim_bindint("vk_bitmap_getquality", quality),
    vk_pim_bindint("vk_bitmap_getvktcsize", size<vk_bitmap_getvktcsize>),
    vk_pim_bindint("vk_bitmap_converttovktc", noencoder),
    vk_pim_bindint("vk_bitmap_convertfromvktc", decoder<vk_bitmap_convertfromvktc, anykind>),
    VK_PIMAUTO(vk_bitmap_readdctblock),
    VK_PIMAUTO(vk_bitmap_writedctblock),
    vk_pim_bindvoid("vk_bitmap_getdctbuffer", [] { return static_cast<void *>(vk_bitmap_getdctbuffer()); }),
    VK_PIMAUTO(vk_bitmap_blockconverttodct),
    VK_PIMAUTO(vk_bitmap_blockconvertfromdct),
    vk_pim_bindint("vk_bitmap_getdctsize", size<vk_bitmap_getdctsize>),
    vk_pim_bindint("vk_bitmap_converttodct", noencoder),
    vk_pim_bindint("vk_bitmap_convertfromdct", decoder<vk_bitmap_convertfromdct, dctkind>),
    VK_PIMAUTO(vk_bitmap_initwavelet),
    VK_PIMAUTO(vk_bitmap_resetwavelet),
    VK_PIMAUTO(vk_bitmap_readwaveletblock),
    VK_PIMAUTO(vk_bitmap_writewaveletblock),
    vk_pim_bindvoid("vk_bitmap_getwaveletbuffer", [] { return static_cast<void *>(vk_bitmap_getwaveletbuffer()); }),
    VK_PIMAUTO(vk_bitmap_blockconverttowavelet),
    VK_PIMAUTO(vk_bitmap_blockconvertfromwavelet),
    vk_pim_bindint("vk_bitmap_getwaveletsize", size<vk_bitmap_getwaveletsize>),
    vk_pim_bindint("vk_bitmap_converttowavelet", noencoder),
    vk_pim_bindint("vk_bitmap_convertfromwavelet", decoder<vk_bitmap_convertfromwavelet, waveletkind>),
    vk_pim_bindint("vk_bitmap_getvqsize", size<vk_bitmap_getvqsize>),
    vk_pim_bindint("vk_bitmap_converttovq", encoder<vk_bitmap_getvqsize, vk_bitmap_converttovq>),
    vk_pim_bindint("vk_bitmap_convertfromvq", decoder<vk_bitmap_convertfromvq, vqkind>),
    vk_pim_bindvoid("vk_bitmap_newvqtable", [] { return static_cast<void *>(vk_bitmap_newvqtable(I(0))); }),
    VK_PIMAUTO(vk_bitmap_freevqtable),
    VK_PIMAUTO(vk_bitmap_addvqblock),
    VK_PIMAUTO(vk_bitmap_getvqnbblock),
    VK_PIMAUTO(vk_bitmap_getvqcolor),
    VK_PIMAUTO(vk_bitmap_setvqcolor),
    VK_PIMAUTO(vk_bitmap_getvqindex),
    VK_PIMAUTO(vk_bitmap_generatevq),
    vk_pim_bindint("vk_bitmap_getetcsize", size<vk_bitmap_getetcsize>),
    vk_pim_bindint("vk_bitmap_converttoetc", encoder<vk_bitmap_getetcsize, vk_bitmap_converttoetc>),
    vk_pim_bindint("vk_bitmap_convertfrometc", decoder<vk_bitmap_convertfrometc, etckind>),
};
const int vk_bitmapcodec_nbbindings = sizeof(vk_bitmapcodec_bindings) / sizeof(vk_bitmapcodec_bindings[0]);
