// Bitmap module: filters and colour reduction.
//
// The filters rework a picture in place through the pixel reads and writes of drawing, so they
// work on any depth (an 8-bit picture takes the nearest palette entry of every written colour):
// the deblocking filter, the brightness and contrast step, two blurs and the conversions between
// height maps, emboss bump maps and normal maps.
//
// The colour operations change how a picture stores its colours: the conversion to 8 bits builds
// a palette with the vector-quantisation generator, limitcolor reduces a picture to a number of
// palette colours, fastconvert8 builds its palette in one pass over 256 YUV bins, the two dithers
// copy a picture into a bitmap of lower depth by error diffusion, and the YUV conversions turn the
// colour channels into U, Y, V (in red, green, blue) and back.
//
// A null bitmap (or a null origin of a dither) does nothing.
#pragma once

#include "core/vk_types.h"

struct vk_tbitmap;
struct vk_tpimbinding;

// Filters.

// Each pixel takes its candidate colour (the pixel of smooth when given, else a weighted mean of
// its neighbourhood in the picture as filtered so far) when the change is small:
// (d * d) >> 4 < factor, d the sum of the four channel differences.
void vk_bitmap_deblockfilter(vk_tbitmap *bitmap, vk_tbitmap *smooth, int factor);
// Red, green and blue c become c + (c >> 3) - 16, limited to 0..255.
void vk_bitmap_adjustgamma(vk_tbitmap *bitmap);
// Blurs: a 3 x 3 kernel weighting the centre 8, and a sparse 5 x 5 one weighting it 2.
void vk_bitmap_smooth(vk_tbitmap *bitmap);
void vk_bitmap_smoothmore(vk_tbitmap *bitmap);
// Greys from the mean of red, green and blue: bumpmap2 half of it, bumpmap1 127 minus that.
void vk_bitmap_heighttoembossbumpmap1(vk_tbitmap *bitmap);
void vk_bitmap_heighttoembossbumpmap2(vk_tbitmap *bitmap);
// Grey height 4 * blue - 768 limited to 0..255; an 8-bit picture gets the grey-ramp palette.
void vk_bitmap_normaltoheightmap(vk_tbitmap *bitmap);
// A normal map from the heights (colour vector lengths): red dx + 127, green dy + 127, blue
// 255 - slope, each limited to 0..255.
void vk_bitmap_heighttonormalmap(vk_tbitmap *bitmap);

// Colour reduction and conversion.

// The conversion to 8 bits with a palette of 256 quantised colours (an 8-bit bitmap is left as it
// is). A picture too large for the quantiser's tables is refused with a console line.
void vk_bitmap_convertto8(vk_tbitmap *bitmap);
// nbcolor below 2 counts as 2; 256 is the conversion to 8 bits; above 256 nothing happens; between
// them the picture (an 8-bit one too) is quantised to nbcolor entries, which the rest of the
// palette repeats.
void vk_bitmap_limitcolor(vk_tbitmap *bitmap, int nbcolor);
void vk_bitmap_fastconvert8(vk_tbitmap *bitmap);
// Floyd-Steinberg error diffusion of origin into the bitmap, which keeps its depth and palette;
// ditherwithalpha diffuses the alpha errors too.
void vk_bitmap_dither(vk_tbitmap *bitmap, vk_tbitmap *origin);
void vk_bitmap_ditherwithalpha(vk_tbitmap *bitmap, vk_tbitmap *origin);
// The conversion to another depth with the colours' errors diffused from the bitmap's own pixels:
// the pixels of a copy kept, vk_bitmap_convert, then vk_bitmap_dither from the copy.
void vk_bitmap_convertdither(vk_tbitmap *bitmap, int bitpixel);
// In place at 32 bits: red, green, blue become U, Y, V, and back.
void vk_bitmap_converttoyuv(vk_tbitmap *bitmap);
void vk_bitmap_convertfromyuv(vk_tbitmap *bitmap);

// The script operations of the filters and colour operations, for the module's import callback.
extern const vk_tpimbinding vk_bitmapfilter_bindings[];
extern const int vk_bitmapfilter_nbbinding;
