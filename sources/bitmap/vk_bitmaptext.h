// Bitmap module: a line of text drawn into a bitmap with one of the window toolkit's fonts.
#pragma once

struct vk_tbitmap;

// Draws text with its top-left corner at (posx, posy), glyph by glyph through the block blit with
// the draw type and factors. Bytes below 32 and from 128 are drawn as "."; the pen moves by the
// font's advance of each code. Nothing is drawn for a null bitmap, a font outside the table, an
// empty text or a font whose cells cannot be laid out (cell sizes below 1, no cell to a row).
void vk_bitmap_drawtext(vk_tbitmap *bitmap, int posx, int posy, const char *text, int font, int drawtype,
                        int drawalpha, int drawred, int drawgreen, int drawblue);

// The bound operation, spliced into the bitmap module's table.
extern const struct vk_tpimbinding vk_bitmaptext_bindings[];
extern const int vk_bitmaptext_nbbinding;
