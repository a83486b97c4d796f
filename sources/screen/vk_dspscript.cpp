// Script operations of the memory fill, move, compare and checksum routines; the wide checksums
// take their words as in-out arguments.
#include "screen/vk_dsp.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Makes the memory routines callable from scripts. Each entry of the table pairs a script name
// with a small adapter that reads the call's arguments by position, runs the routine and answers
// an int. The installer at the end hands the whole table over under the module name vk_dsp.
template <void (*op)(void *, int, int)>
int fill() {
  op(P(0), I(1), I(2));
  return 0;
}
// The adapter answers 0 because the wrapped moves return nothing.
template <void (*op)(const void *, void *, int)>
int move() {
  op(P(0), P(1), I(2));
  return 0;
}

// Checksums over n words passed as in-out arguments 0 .. n-1, then the buffer and its size.
template <int n>
int widecrc() {
  // Sized for the widest form: all three calls below are compiled for every n, so even n = 2 needs
  // w[7] to exist.
  int w[8];
  for (int k = 0; k < n; k++) w[k] = I(k);
  void *buffer = P(n);
  // The positions shift with n: for n = 4 the buffer is argument 4 and the size argument 5.
  int size = I(n + 1);
  if (n == 2) vk_dsp_getcrc64(&w[0], &w[1], buffer, size);
  if (n == 4) vk_dsp_getcrc128(&w[0], &w[1], &w[2], &w[3], buffer, size);
  if (n == 8) vk_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], buffer, size);
  // The words go back to the script only after the checksum has updated them; the 0 returned
  // carries no checksum.
  for (int k = 0; k < n; k++) out(k, w[k]);
  return 0;
}

// Lambdas serve the entries that must return a computed value, which the fill and move templates
// cannot do. The chunky table offset is its argument times 2048, so 3 gives 6144.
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
    // Pixel-format conversions, chunky-to-planar and resizing are not built yet: nothing is
    // converted and no table is made.
    vk_pim_bindint("vk_dsp_flush8to16", answer<0>),
    vk_pim_bindint("vk_dsp_flush16to8", answer<0>),
    vk_pim_bindint("vk_dsp_flush16to15", answer<0>),
    vk_pim_bindint("vk_dsp_flush16to24", answer<0>),
    vk_pim_bindint("vk_dsp_flush16to32", answer<0>),
    vk_pim_bindint("vk_dsp_flush24to16", answer<0>),
    vk_pim_bindint("vk_dsp_flush32to15", answer<0>),
    vk_pim_bindint("vk_dsp_flush32to12", answer<0>),
    vk_pim_bindint("vk_dsp_flushblur16", answer<0>),
    vk_pim_bindint("vk_dsp_invert16", answer<0>),
    vk_pim_bindvoid("vk_dsp_createchunkytoplanartable", none),
    vk_pim_bindint("vk_dsp_getchunkytableoffset", [] { return I(0) * 2048; }),
    vk_pim_bindint("vk_dsp_chunky16toplanar", answer<0>),
    vk_pim_bindint("vk_dsp_fastchunky16toplanar", answer<0>),
    vk_pim_bindint("vk_dsp_boxzoom16", answer<0>),
    vk_pim_bindint("vk_dsp_boxzoominvert16", answer<0>),
    vk_pim_bindint("vk_dsp_boxzoom16to15", answer<0>),
    vk_pim_bindint("vk_dsp_boxzoominvert16to15", answer<0>),
    vk_pim_bindint("vk_dsp_boxzoom16to24", answer<0>),
    vk_pim_bindint("vk_dsp_boxzoominvert16to24", answer<0>),
    vk_pim_bindint("vk_dsp_boxzoom16to32", answer<0>),
    vk_pim_bindint("vk_dsp_boxzoominvert16to32", answer<0>),
    vk_pim_bindint("vk_dsp_bilinearzoomx16", answer<0>),
    vk_pim_bindint("vk_dsp_bilinearzoomy16", answer<0>),
    vk_pim_bindint("vk_dsp_bilinearzoom16", answer<0>),
    vk_pim_bindint("vk_dsp_bilinearzoomx12", answer<0>),
    vk_pim_bindint("vk_dsp_bilinearzoomy12", answer<0>),
    vk_pim_bindint("vk_dsp_bilinearzoom12", answer<0>),
};

}  // namespace

// The count is derived from the array, so a new entry needs no change here.
int vk_dsp_importcb() { return vk_pim_importmodule("vk_dsp", table, sizeof table / sizeof table[0]); }
// Also an entry of the table, so scripts can call the registration themselves.
int vk_dsp_ginstall() { return vk_dsp_importcb(); }
