// What the second family of block decoders shares: the pixel formats, the smoothing pass and the
// unpacking of a packed payload into a scratch buffer.
#pragma once

#include <cstdint>

enum vk_crunch_pixelformat {
  vk_crunch_formatrgb565 = 0,
  vk_crunch_formatargb1555 = 1,
  vk_crunch_formatargb4444 = 2,
};

// Components of a 16-bit pixel on the 0..255 scale, as the smoothing pass reads them: RGB565 has
// no alpha (0), ARGB1555 reads its alpha bit as 0 or 255, ARGB4444 an alpha nibble n as 16 n, plus
// 15 from the nibble 9 on.
struct vk_tcrunchcomps {
  int a, r, g, b;
};

// The byte size of the picture a decode writes, or -1 when the arguments allow no decode (size 0
// or less or smaller than the picture, a negative width or height).
int64_t vk_crunch_picturebytes(int width, int height, int size);

// The smoothing pass over a whole picture, in place and in raster order, with the threshold t
// (not 0) of a frame's last byte.
void vk_crunch_smoothpicture(uint16_t *picture, int width, int height, int threshold, int format);

// Reads the length n and unpacks the packed payload that follows into a locked scratch buffer of
// 4 x width x height + 65,536 bytes. Returns the buffer (the caller unlocks it) and its n, with
// *cursor past the packed data; or null after a console line naming the decoder when the stream
// is short, n is larger than the buffer or the packed data is corrupt (nothing stays locked).
uint8_t *vk_crunch_lockpayload(const char *name, const uint8_t **cursor, int length, int width, int height, int *n);

// The block stage of a packed decoder: decodes the payload at *cursor (up to end) into the output
// picture, leaves *cursor after the last whole record and says whether every block had one.
typedef bool (*vk_crunch_blockstage)(const uint8_t **cursor, const uint8_t *end, const uint16_t *previous,
                                     uint16_t *output, int width, int height, int format);

// A whole packed decode: the argument checks, the payload, the block stage, the smoothing pass when
// the stage was whole and a threshold byte follows, the scratch buffer given back. Returns
// 2 x width x height when a picture was decoded, else 0.
int vk_crunch_decodepacked(const char *name, vk_crunch_blockstage stage, int format, const uint8_t **cursor, int length,
                           const uint16_t *previous, uint16_t **output, int width, int height, int size);
