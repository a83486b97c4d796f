// Window toolkit: the glyph sheets of the built-in fonts, text grids of 16 cells to a row holding
// the codes 32 to 255 ('#' an opaque pixel, '.' a clear one).
#pragma once

enum {
  vk_winboxglyphs_perrow = 16,
  vk_winboxglyphs_nbrow = 14,  // 224 codes
};

// Cells of 4 by 6: 84 rows of 64 characters.
extern const char *const vk_winboxglyphs_low[];
// Cells of 8 by 12: 168 rows of 128 characters.
extern const char *const vk_winboxglyphs_medium[];
