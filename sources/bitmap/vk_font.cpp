// Font module: the font object and list, creation with proportional widths, links, the print
// state, printing, measuring and word wrap.
#include "bitmap/vk_font.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_drivergl.h"
#include "render/vk_render.h"
#include "screen/vk_screen.h"

namespace {

// These limits differ by routine: textsize and wrap look at no more than kmeasured characters,
// while print runs to the terminating zero. kbuffer leaves one place in a text buffer for that
// zero. kspace is handled apart from the glyph table, so a space advances by the font's space
// width and draws nothing, even when the font holds character 32.
enum { kspace = 32, kmeasured = 512, kbuffer = vk_stringsize - 1 };

// The module's state: the list of fonts in creation order and the print state.
struct fontmodule {
  // Count of cells in list; the array calls update both together.
  int nbfont;
  vk_ref<void> list;  // vk_ref<vk_tfont> cells
  // Null prints to the screen, the dots() value prints points, and any other value is a bitmap on
  // which the module holds its own reference.
  vk_tbitmap *target;
  // Used only for points printed through dots(). Creating a font sets it back to the driver's near
  // limit.
  float depth;
  float italicoffset;
  int effecttableenabled;
  int nbeffect;
  vk_ref<void> effecttable;  // vk_tfonteffect cells
};
// Shared by all fonts: target, depth and effects apply to whichever font prints next.
fontmodule g_font;

// The target value that prints dots through the renderer.
vk_tbitmap *dots() { return static_cast<vk_tbitmap *>(vk_wordtoptr(1)); }

vk_ref<vk_tfont> *fontlist() { return static_cast<vk_ref<vk_tfont> *>(g_font.list.get()); }
vk_tfonteffect *effects() { return static_cast<vk_tfonteffect *>(g_font.effecttable.get()); }
vk_tfontsymbol *symbols(vk_tfont *f) { return f->proportionnaltable; }
vk_ref<vk_tfont> *linked(vk_tfont *f) { return f->linkedfonts; }

// The 2D types draw from a bitmap and free it with the font; releasefont, vk_font_setbitmap and
// vk_font_setscreensize all branch on this test.
bool is2d(const vk_tfont *f) { return f->type == vk_font_type2dmonospaced || f->type == vk_font_type2dproportionnal; }
bool proportional(const vk_tfont *f) {
  return f->type == vk_font_type2dproportionnal || f->type == vk_font_type3dproportionnal;
}
// The range is half open: startchar 32 with nbchar 96 holds 32 to 127. The sum is taken in 64 bits
// so that a large startchar cannot overflow. A true answer is what makes c - startchar a valid
// index into the symbol table.
bool holds(const vk_tfont *f, int64_t c) { return c >= f->startchar && c < int64_t(f->startchar) + f->nbchar; }

// The screen values follow their pixel inputs.
float toscreenx(const vk_tfont *f, int pixels) { return float(pixels) * f->screensizex / float(f->charsizex); }
// Must run after each change of screensizex or screensizey, since print and wrap read the stored
// results. With charsizex 16 and screensizex 0.5, a space of 8 pixels becomes 0.25. It walks
// nbsymbol cells, so the table has to be in place first.
void derive(vk_tfont *f) {
  f->spacescreensizex = toscreenx(f, f->spacesizex);
  f->spacescreensizey = float(f->spacesizey) * f->screensizey / float(f->charsizey);
  f->screensymbolspacing = toscreenx(f, f->symbolspacing);
  for (int i = 0; i < f->nbsymbol; i++) symbols(f)[i].screensizex = toscreenx(f, symbols(f)[i].sizex);
}

// A float position as a pixel, dropping the fraction toward zero and kept inside the int range.
int pixel(float v) {
  // Converting a float outside the int range is undefined, so both ends are caught first. The
  // negated comparison also sends NaN here. 2147483520 is the largest float below 2 to the power
  // 31, and INT32_MIN + 128 is its negative.
  if (!(v > -2147483520.0f)) return INT32_MIN + 128;
  if (v > 2147483520.0f) return INT32_MAX - 128;
  return static_cast<int>(v);
}

// Proportional widths measured on the glyph picture.
void measure(vk_tfont *f, vk_tbitmap *picture) {
  // The grid here follows the picture's width, whereas drawglyph divides by nbcharx; a picture
  // exactly nbcharx cells wide gives the same cell in both.
  const int perrow = vk_bitmap_getsizex(picture) / f->charsizex;
  for (int i = 0; i < f->nbsymbol; i++) {
    vk_tfontsymbol &s = symbols(f)[i];
    s.startx = 0;
    // The default for a glyph with no visible pixel, or for a picture narrower than one cell: it
    // starts at 0 and is as wide as a space. The caller must therefore set spacesizex before
    // measuring.
    s.sizex = f->spacesizex;
    if (perrow > 0) {
      const int cx = f->charsizex * (i % perrow), cy = f->charsizey * (i / perrow);
      // Tells whether column x of the cell has at least one pixel with alpha above 15; fainter
      // pixels count as empty and do not widen the glyph.
      auto opaque = [&](int x) {
        for (int y = 0; y < f->charsizey; y++) {
          int a = 0, r, g, b;
          vk_bitmap_getpixel(picture, cx + x, cy + y, &a, &r, &g, &b);
          if (a > 15) return true;
        }
        return false;
      };
      // The two scans run inward from each side and stop at the first visible column. The second
      // always finds one, because column first itself qualifies.
      int first = -1, last = -1;
      for (int x = 0; x < f->charsizex && first < 0; x++)
        if (opaque(x)) first = x;
      if (first >= 0) {
        for (int x = f->charsizex - 1; x >= first && last < 0; x--)
          if (opaque(x)) last = x;
        s.startx = first;
        // With first 2 and last 6 a 2D glyph is 5 pixels wide and a 3D glyph 6, one column more.
        s.sizex = last - first + (f->type == vk_font_type3dproportionnal ? 2 : 1);
      }
    }
    // The extra 3D column can pass the edge of the cell: in an 8-pixel cell filled from 0 to 7 the
    // width 9 is cut to 8. startx + sizex <= charsizex holds from here on, and the setters keep
    // it.
    if (s.startx + s.sizex > f->charsizex) s.sizex = f->charsizex - s.startx;
    s.screensizex = toscreenx(f, s.sizex);
  }
}

// Also turns the effects off, so a table made after this has to be enabled again.
void freeeffects() {
  if (g_font.effecttable) vk_array_free(&g_font.nbeffect, &g_font.effecttable, VK_HERE);
  g_font.nbeffect = 0;
  g_font.effecttableenabled = 0;
}

// The dots() value is a marker and not an object, so it must never reach vk_bitmap_free.
void releasetarget() {
  if (g_font.target && g_font.target != dots()) vk_bitmap_free(g_font.target);
  g_font.target = nullptr;
}

// Gives back what the font owns, then the font itself. It does not touch the font list or other
// fonts' links; the caller sees to those. Linked fonts are not freed, only the array that points
// to them.
void releasefont(vk_tfont *f) {
  if (is2d(f)) vk_bitmap_free(f->bitmap);
  vk_mem_dealloc(f->proportionnaltable.get(), VK_HERE);
  vk_mem_dealloc(f->linkedfonts.get(), VK_HERE);
  vk_mem_dealloc(f, VK_HERE);
}

// ---------------------------------------------------------------------------------------------
// Printing, measuring and wrapping, one routine for 8-bit and 16-bit text.

template <typename T>
unsigned code(T c) {
  // Plain char may be signed: without the unsigned step, byte 0xE9 would become 0xFFFFFFE9 and not
  // 233, and no font range would match it.
  return static_cast<typename std::make_unsigned<T>::type>(c);
}

// The font that draws character c for the font m: m itself, a linked font (last first), the
// call's last fallback font, or a font of the list (last first); null when none holds it. The
// bitmap test keeps 2D and 3D fonts apart when printing.
vk_tfont *fontfor(vk_tfont *m, unsigned c, vk_tfont **lastfallback, bool bitmaptest) {
  // A space always stays with m, so its width never comes from a fallback font.
  if (c == kspace || holds(m, c)) return m;
  auto fits = [&](vk_tfont *f) { return holds(f, c) && (!bitmaptest || !f->bitmap == !m->bitmap); };
  for (int i = m->nblinkedfont - 1; i >= 0; i--)
    if (fits(linked(m)[i])) return linked(m)[i];
  // Needs no second bitmap test: the fallback passed it when it was found, and one print or
  // textsize call keeps the same m and the same flag. The remembered font is tried before the
  // list, so a run of foreign characters tends to stay in one font even if a later font holds them
  // too.
  if (*lastfallback && holds(*lastfallback, c)) return *lastfallback;
  for (int i = g_font.nbfont - 1; i >= 0; i--)
    if (fits(fontlist()[i])) return *lastfallback = fontlist()[i];
  return nullptr;
}

// Expects c to be held by f, as fontfor guarantees for everything but spaces, which print filters
// out. Positions are the top left corner of the glyph.
void drawglyph(vk_tfont *f, unsigned c, float posx, float posy, int alpha, int red, int green, int blue) {
  const int index = static_cast<int>(c - f->startchar);
  const vk_tfontsymbol &s = symbols(f)[index];
  if (!is2d(f)) return;  // 3D glyphs need the renderer's materials
  // The index is split into column and row: index 35 with nbcharx 16 is column 3, row 2. The
  // products are taken in float, and pixel then clamps them, so huge cell sizes cannot overflow an
  // int.
  const float cellx = float(f->charsizex) * float(index % f->nbcharx);
  const float celly = float(f->charsizey) * float(index / f->nbcharx);
  // Drawing begins at the glyph's first visible column, so the empty margin left of it is not
  // drawn and takes no room on the line.
  const int sx = pixel(cellx + float(s.startx)), sy = pixel(celly);
  const int x = pixel(posx), y = pixel(posy);
  if (g_font.target == nullptr) {
    vk_screen_drawbitmapblock(x, y, sx, sy, s.sizex, f->charsizey, f->bitmap, f->render, alpha, red, green, blue);
  } else if (g_font.target == dots()) {
    vk_render_shader(0, 0, 255, red, green, blue, 2);
    for (int r = 0; r < f->charsizey; r++)
      for (int k = 0; k < s.sizex; k++) {
        int a = 0, pr, pg, pb;
        vk_bitmap_getpixel(f->bitmap, sx + k, sy + r, &a, &pr, &pg, &pb);
        // Points are either drawn or left out, with 128 as the threshold on the picture's alpha;
        // the alpha passed for the text plays no part in this branch. The position keeps its
        // fraction here, unlike in the two bitmap branches.
        if (a >= 128) vk_render_point(posx + float(k), posy + float(r), g_font.depth);
      }
  } else {
    vk_bitmap_drawbitmapblock(g_font.target, x, y, sx, sy, s.sizex, f->charsizey, f->bitmap, f->render, alpha, red,
                              green, blue);
  }
}

template <typename T>
void print(vk_tfont *m, const T *text, float posx, float posy, int alpha, int red, int green, int blue) {
  // Draws left to right, moving posx on after each character. Effects work on local copies of the
  // colour values, so the index and the colours start afresh with each call; wrapped text calls
  // this once per line, and so each line begins again at effect cell 0.
  if (m == nullptr || text == nullptr) return;
  vk_tfont *lastfallback = nullptr;
  float dy = 0, italic = g_font.italicoffset;
  int effect = 0;
  for (; *text; text++) {
    const unsigned c = code(*text);
    vk_tfont *f = fontfor(m, c, &lastfallback, true);
    if (g_font.effecttableenabled) {
      // The index moves on for each character, including spaces and characters no font holds. Past
      // the end of the table the values of the last cell stay in force, so with 3 cells the fourth
      // and later characters look like the third.
      const int at = effect++;
      if (at < g_font.nbeffect) {
        const vk_tfonteffect &e = effects()[at];
        // The cell's deltax is added to the vertical position, and it does not build up from one
        // character to the next.
        dy = e.deltax;
        alpha = e.alpha;
        red = e.red;
        green = e.green;
        blue = e.blue;
        italic = e.italicoffset;
      }
    }
    (void)italic;  // slants only the quads of 3D fonts
    // A character that no font holds leaves a gap of one space of the main font, not of a
    // fallback, and textsize counts it the same way.
    if (c == kspace || f == nullptr) {
      posx += (sizeof(T) == 1 ? m->spacescreensizex : float(m->spacesizex)) + m->screensymbolspacing;
      continue;
    }
    drawglyph(f, c, posx, posy + dy, alpha, red, green, blue);
    const vk_tfontsymbol &s = symbols(f)[c - f->startchar];
    // The advance comes from f, the font that drew the glyph, so a fallback font brings its own
    // widths and spacing.
    posx += (proportional(f) ? s.screensizex : f->screensizex) + f->screensymbolspacing;
  }
}

// Width of a text in pixels (screen false) or screen units, over at most 512 characters.
template <typename T>
double textsize(vk_tfont *m, const T *text, bool screen) {
  // Follows the same advance rules as print, so that centred and right-aligned text lands where it
  // was measured. Symbol spacing is added after each character, the last one too: widths 5 and 7
  // with spacing 1 give 14.
  if (m == nullptr || text == nullptr) return 0;
  vk_tfont *lastfallback = nullptr;
  double width = 0;
  for (int i = 0; i < kmeasured && text[i]; i++) {
    const unsigned c = code(text[i]);
    // Measuring skips the bitmap test, so the fallback may be of either kind.
    vk_tfont *f = fontfor(m, c, &lastfallback, false);
    if (c == kspace || f == nullptr) {
      width += screen ? m->spacescreensizex + m->screensymbolspacing : m->spacesizex + m->symbolspacing;
    } else if (proportional(f)) {
      const vk_tfontsymbol &s = symbols(f)[c - f->startchar];
      width += screen ? s.screensizex + f->screensymbolspacing : s.sizex + f->symbolspacing;
    } else {
      width += screen ? f->screensizex + f->screensymbolspacing : f->charsizex + f->symbolspacing;
    }
  }
  return width;
}

// A text buffer of at most 511 characters.
template <typename T>
struct buffer {
  T text[vk_stringsize];
  int length;
  void clear() {
    length = 0;
    text[0] = 0;
  }
  void append(unsigned c) {
    // Characters beyond the limit are dropped without a sign, and the zero after the text always
    // has its place.
    if (length < kbuffer) text[length++] = static_cast<T>(c);
    text[length] = 0;
  }
  void append(const buffer &o) {
    for (int i = 0; i < o.length; i++) append(code(o.text[i]));
  }
  void dropspace() {
    // Removes one trailing space at most; a line that ends in two keeps the first.
    if (length > 0 && code(text[length - 1]) == kspace) text[--length] = 0;
  }
};

// A measure as an int, held inside the int range.
int toint(double v) { return static_cast<int>(std::max<double>(INT32_MIN, std::min<double>(INT32_MAX, v))); }

template <typename T>
int pixelwidth(vk_tfont *f, const buffer<T> &b) {
  return toint(textsize(f, b.text, false));
}

template <typename T>
void printline(vk_tfont *f, buffer<T> &line, float posx, float y, int alpha, int red, int green, int blue,
               int maxpixel, int align, bool justify) {
  // posx is the left edge, the middle or the right edge of the line, depending on align. An
  // unknown value prints nothing, though wrap still counts the line.
  switch (align) {
    case vk_font_alignleft:
      print(f, line.text, posx, y, alpha, red, green, blue);
      break;
    case vk_font_aligncenter:
      print(f, line.text, posx - float(textsize(f, line.text, true)) * 0.5f, y, alpha, red, green, blue);
      break;
    case vk_font_alignright:
      print(f, line.text, posx - float(textsize(f, line.text, true)), y, alpha, red, green, blue);
      break;
    case vk_font_alignjustified: {
      int spaces = 0;
      for (int i = 0; i < line.length && i < kmeasured; i++) spaces += code(line.text[i]) == kspace;
      // Prints flush left when the caller rules out widening, as wrap does for the last line and
      // for lines ended by the separator. The test for zero spaces also guards the division below.
      if (!justify || spaces == 0) {
        print(f, line.text, posx, y, alpha, red, green, blue);
        break;
      }
      // The spaces of the line widen to fill maxpixel, for 8-bit and 16-bit text alike.
      const int saved = f->spacesizex;
      const float savedscreen = f->spacescreensizex;
      const int widened = (maxpixel - pixelwidth(f, line)) / spaces;
      if (widened > f->spacesizex) f->spacesizex = widened;
      f->spacescreensizex = toscreenx(f, f->spacesizex);
      print(f, line.text, posx, y, alpha, red, green, blue);
      f->spacesizex = saved;
      f->spacescreensizex = savedscreen;
      break;
    }
    default:
      break;
  }
}

// The wrap scan: prints the lines when `draw` is set, and answers the number of lines.
template <typename T>
int wrap(vk_tfont *f, const T *text, float posx, float posy, int alpha, int red, int green, int blue, int maxpixel,
         int align, bool draw) {
  // Gathers characters into word and, at each space, separator or end of text, decides whether
  // word still fits on line. With 10-pixel characters, no spacing and maxpixel 60, "one two six"
  // goes like this: "one " takes 40; "two " would make 80, so "one" is printed; "six" would make
  // 70, so "two" is printed; "six" is left for the end. That gives 3 lines.
  if (f == nullptr || text == nullptr) return 0;
  // Zero means a width of 512 cells, computed in 64 bits and capped to the int range.
  if (maxpixel == 0) maxpixel = static_cast<int>(std::min<int64_t>(int64_t(f->charsizex) * 512, INT32_MAX));
  static buffer<T> line, word;  // the scan runs to its end before the next one starts
  line.clear();
  word.clear();
  int n = 0;
  const unsigned separator = static_cast<unsigned>(f->separator);
  for (int i = 0; i < kmeasured;) {
    const unsigned c = code(text[i]);
    if (c != 0) {
      // The separator is never printed. A space stays at the end of its word, so it counts towards
      // the fit even though dropspace takes it off a printed line.
      if (c != separator) word.append(c);
      if (c != kspace && c != separator) {
        i++;
        continue;
      }
    }
    // Reached only at the end of a word. Both widths may be near the int limit, hence the 64-bit
    // sum.
    const bool fits = int64_t(pixelwidth(f, line)) + pixelwidth(f, word) <= maxpixel;
    bool again = false;
    if (fits && c != separator) {
      line.append(word);
      word.clear();
    } else {
      // A word too wide for an empty line is put there whole: words are never split. A separator
      // on an empty line also comes here, so two separators in a row produce an empty line that is
      // counted.
      if (line.length == 0) {
        line.append(word);
        word.clear();
      } else if (c == separator) {
        if (!fits) {
          // The word before the separator does not fit on this line. The line is printed without
          // it, the word starts the next line, and the same separator is read again to end that
          // one. Moving on at once would lose the break.
          again = true;
        } else {
          line.append(word);
          word.clear();
        }
      }
      // Only the output depends on draw; the breaks are found the same way either way, so the line
      // count agrees with what gets printed.
      if (draw) {
        line.dropspace();
        printline(f, line, posx, posy + float(n) * f->spacescreensizey, alpha, red, green, blue, maxpixel, align,
                  c != separator);
      }
      n++;
      line.clear();
      // A word that did not fit opens the next line; in the other cases word is already empty.
      line.append(word);
      word.clear();
    }
    if (c == 0) break;
    if (!again) i++;
  }
  // When the scan stops at kmeasured characters, an unfinished word may still be waiting, and it
  // is added without another test of the fit. After a normal end word is empty. An empty text
  // therefore gives 0 lines, and a separator at the very end adds no extra line.
  line.append(word);
  if (line.length > 0) {
    if (draw) {
      line.dropspace();
      printline(f, line, posx, posy + float(n) * f->spacescreensizey, alpha, red, green, blue, maxpixel, align, false);
    }
    n++;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Module

void vk_font_install() {
  // Clears the state without freeing anything, so it belongs before the first font is created or
  // after vk_font_uninstall.
  memset(&g_font, 0, sizeof g_font);
  g_font.depth = vk_driver_getznearlimit();
}

// Releases every font whatever its use count and without calling its parent class callback. Font
// pointers still held elsewhere are dangling after this.
void vk_font_uninstall() {
  freeeffects();
  releasetarget();
  for (int i = 0; i < g_font.nbfont; i++) releasefont(fontlist()[i]);
  if (g_font.list) vk_array_free(&g_font.nbfont, &g_font.list, VK_HERE);
  g_font.nbfont = 0;
}

// On success the font takes over the caller's reference to the bitmap, as no reference is added
// here; on failure it returns null and the bitmap stays with the caller. The new font starts with
// a use count of 0, which stands for one owner.
vk_tfont *vk_font_create(const char *name, vk_tbitmap *bitmap, vk_tworld3d *world, const char *materialname,
                         int startchar, int nbchar, int charsizex, int charsizey, float screensizex,
                         float screensizey, int nbcharx, int fonttype) {
  (void)world;
  (void)materialname;
  (void)screensizex;
  (void)screensizey;
  // 3D fonts need a world's materials; the grid needs whole cells.
  if (fonttype != vk_font_type2dmonospaced && fonttype != vk_font_type2dproportionnal) return nullptr;
  // The cell sizes and nbcharx are used as divisors, so they must be at least 1. An nbchar of 0 is
  // allowed and gives a font without a symbol table, in which only spaces and fallback fonts have
  // a width.
  if (bitmap == nullptr || charsizex < 1 || charsizey < 1 || nbcharx < 1 || nbchar < 0 || nbchar > 65536)
    return nullptr;
  vk_tfont *f = static_cast<vk_tfont *>(vk_mem_clearalloc(sizeof(vk_tfont), VK_HERE));
  if (f == nullptr) return nullptr;
  vk_tfontsymbol *table = nbchar ? static_cast<vk_tfontsymbol *>(vk_mem_clearalloc(nbchar * sizeof(vk_tfontsymbol), VK_HERE)) : nullptr;
  vk_ref<vk_tfont> *cell = static_cast<vk_ref<vk_tfont> *>(
      vk_array_insertcell(&g_font.nbfont, &g_font.list, sizeof(vk_ref<vk_tfont>), g_font.nbfont, VK_HERE));
  // Either allocation can fail alone, so the list cell is taken back as well; otherwise the list
  // would keep an empty entry that the searches would read.
  if ((nbchar && table == nullptr) || cell == nullptr) {
    vk_mem_dealloc(table, VK_HERE);
    vk_mem_dealloc(f, VK_HERE);
    if (cell) vk_array_deletecellend(&g_font.nbfont, &g_font.list, sizeof(vk_ref<vk_tfont>), VK_HERE);
    return nullptr;
  }
  *cell = f;
  vk_str_copy(f->fontname, name ? name : "");
  f->type = fonttype;
  f->render = 8;
  f->bitmap = bitmap;
  f->startchar = startchar;
  f->nbchar = nbchar;
  f->charsizex = charsizex;
  f->charsizey = charsizey;
  f->nbcharx = nbcharx;
  // One screen unit is one pixel for 2D fonts, whatever sizes were passed in.
  // vk_font_setscreensize refuses 2D fonts, which keeps it that way.
  f->screensizex = float(charsizex);
  f->screensizey = float(charsizey);
  f->separator = 92;
  f->spacesizex = proportional(f) ? charsizex >> 1 : charsizex;
  f->spacesizey = charsizey;
  f->nbsymbol = nbchar;
  f->proportionnaltable = table;
  // Comes after the sizes, the table and nbsymbol are set, since it reads them all. The symbol
  // widths are still zero here and are filled in just below, together with their screen values.
  derive(f);
  if (proportional(f)) {
    measure(f, bitmap);
  } else {
    // drawglyph reads startx and sizex for every type, so monospaced fonts need a filled table
    // too, with each symbol covering its whole cell.
    for (int i = 0; i < nbchar; i++) table[i] = {0, charsizex, toscreenx(f, charsizex)};
  }
  g_font.depth = vk_driver_getznearlimit();
  return f;
}

vk_tfont *vk_font_new(const char *name, vk_tbitmap *bitmap, vk_tworld3d *world, const char *materialname,
                      int startchar, int nbchar, int charsizex, int charsizey, float screensizex, float screensizey,
                      int nbcharx, int fonttype) {
  return vk_font_create(name, bitmap, world, materialname, startchar, nbchar, charsizex, charsizey, screensizex,
                        screensizey, nbcharx, fonttype);
}

void vk_font_free(vk_tfont *font) {
  // The count holds the owners beyond the first: after one vk_font_addref it is 1, the first free
  // brings it to 0 and returns, and the second brings it to -1 and destroys the font.
  if (font == nullptr || --font->header.ref >= 0) return;
  // No list of linked fonts keeps a dying font (a font is linked at most once to each).
  for (int i = 0; i < g_font.nbfont; i++) vk_font_unlinkfont(fontlist()[i], font);
  // The callback runs while the font is still in the list and its data is intact.
  if (font->header.parentclass && font->header.deleteparentclass)
    font->header.deleteparentclass(font->header.parentclass);
  // The font leaves the list before its memory goes, so that fontfor and the name search cannot
  // reach it any more.
  for (int i = 0; i < g_font.nbfont; i++)
    if (fontlist()[i] == font) {
      vk_array_deletecell(&g_font.nbfont, &g_font.list, sizeof(vk_ref<vk_tfont>), i, VK_HERE);
      break;
    }
  releasefont(font);
}

void vk_font_addref(vk_tfont *font) {
  if (font) font->header.ref++;
}
int vk_font_getref(vk_tfont *font) { return font ? font->header.ref : 0; }
void *vk_font_getparentclass(vk_tfont *font) { return font ? font->header.parentclass.get() : nullptr; }
void vk_font_setparentclass(vk_tfont *font, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (font == nullptr) return;
  font->header.parentclass = parentclass;
  font->header.deleteparentclass = deleteparentclass;
}

// Adds child to the fonts tried when font lacks a character; the one linked last is tried first.
// No reference is taken, so a link does not keep child alive, and vk_font_free removes the links
// instead. Null, linking to itself and a second link are ignored.
void vk_font_linkfont(vk_tfont *font, vk_tfont *child) {
  if (font == nullptr || child == nullptr || font == child) return;
  for (int i = 0; i < font->nblinkedfont; i++)
    if (linked(font)[i] == child) return;
  // The array call works on an untyped reference and may change it, so a local copy is passed and
  // both pointer and count are written back.
  vk_ref<void> list = font->linkedfonts.get();
  int n = font->nblinkedfont;
  vk_ref<vk_tfont> *cell =
      static_cast<vk_ref<vk_tfont> *>(vk_array_insertcell(&n, &list, sizeof(vk_ref<vk_tfont>), n, VK_HERE));
  font->linkedfonts = static_cast<vk_ref<vk_tfont> *>(list.get());
  font->nblinkedfont = n;
  if (cell) *cell = child;
}

void vk_font_unlinkfont(vk_tfont *font, vk_tfont *child) {
  if (font == nullptr || child == nullptr) return;
  for (int i = 0; i < font->nblinkedfont; i++) {
    // Stops after the first match, which is enough because vk_font_linkfont lets no font in twice.
    if (linked(font)[i] != child) continue;
    vk_ref<void> list = font->linkedfonts.get();
    int n = font->nblinkedfont;
    vk_array_deletecell(&n, &list, sizeof(vk_ref<vk_tfont>), i, VK_HERE);
    // The last link gone, the array is freed too.
    if (n == 0 && list) vk_array_free(&n, &list, VK_HERE);
    font->linkedfonts = static_cast<vk_ref<vk_tfont> *>(list.get());
    font->nblinkedfont = n;
    return;
  }
}

int vk_font_getnblinkedfont(vk_tfont *font) { return font ? font->nblinkedfont : 0; }
vk_tfont *vk_font_getlinkedfont(vk_tfont *font, int index) {
  return font && index >= 0 && index < font->nblinkedfont ? linked(font)[index].get() : nullptr;
}

int vk_font_getnbfont() { return g_font.nbfont; }
// An index of 0 or below gives the first font, but one past the end gives null. With no fonts the
// answer is null.
vk_tfont *vk_font_getindexedfont(int index) {
  if (g_font.nbfont == 0) return nullptr;
  if (index <= 0) return fontlist()[0];
  return index < g_font.nbfont ? fontlist()[index].get() : nullptr;
}
// When several fonts share a name, the one created first is found.
vk_tfont *vk_font_getnamedfont(const char *name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < g_font.nbfont; i++)
    if (vk_str_cmpcase(fontlist()[i]->fontname, name) == 0) return fontlist()[i];
  return nullptr;
}
// Returns null for the last font and for a font not in the list, so a walk from the first font
// ends by itself.
vk_tfont *vk_font_getnextfont(vk_tfont *font) {
  for (int i = 0; font && i + 1 < g_font.nbfont; i++)
    if (fontlist()[i] == font) return fontlist()[i + 1];
  return nullptr;
}

char *vk_font_getfontname(vk_tfont *font) { return font ? font->fontname : nullptr; }
void vk_font_setfontname(vk_tfont *font, const char *name) {
  if (font) vk_str_copy(font->fontname, name ? name : "");
}
int vk_font_gettype(vk_tfont *font) { return font ? font->type : 0; }
int vk_font_getrender(vk_tfont *font) { return font ? font->render : 0; }
void vk_font_setrender(vk_tfont *font, int render) {
  if (font) font->render = render;
}
vk_tbitmap *vk_font_getbitmap(vk_tfont *font) { return font ? font->bitmap.get() : nullptr; }
void vk_font_setbitmap(vk_tfont *font, vk_tbitmap *bitmap) {
  // Setting the same bitmap again must do nothing: the code below would free the very picture it
  // then stores.
  if (font == nullptr || font->bitmap == bitmap) return;
  if (is2d(font)) vk_bitmap_free(font->bitmap);
  // The font takes over the caller's reference, as in vk_font_create. Proportional widths are not
  // measured again and keep the values of the former picture.
  font->bitmap = bitmap;
}
int vk_font_getmaterial(vk_tfont *font) { return font ? font->material : 0; }
int vk_font_getmaterialindex(vk_tfont *font) { return vk_font_getmaterial(font); }
void vk_font_setmaterial(vk_tfont *font, int nummaterial) {
  if (font) font->material = nummaterial;
}
vk_tbitmap *vk_font_gettarget() { return g_font.target; }
// A real bitmap gets a reference here, which releasetarget gives back when the target changes or
// the module is uninstalled. Null returns printing to the screen.
void vk_font_settarget(vk_tbitmap *target) {
  if (target == g_font.target) return;
  if (target && target != dots()) vk_bitmap_addref(target);
  releasetarget();
  g_font.target = target;
}
int vk_font_getstartchar(vk_tfont *font) { return font ? font->startchar : 0; }
int vk_font_getnbchar(vk_tfont *font) { return font ? font->nbchar : 0; }
int vk_font_getcharsizex(vk_tfont *font) { return font ? font->charsizex : 0; }
int vk_font_getcharsizey(vk_tfont *font) { return font ? font->charsizey : 0; }
int vk_font_getnbcharx(vk_tfont *font) { return font ? font->nbcharx : 0; }
float vk_font_getscreensizex(vk_tfont *font) { return font ? font->screensizex : 0; }
float vk_font_getscreensizey(vk_tfont *font) { return font ? font->screensizey : 0; }
// Ignored for 2D fonts, whose screen size stays equal to their cell size in pixels.
void vk_font_setscreensize(vk_tfont *font, float screensizex, float screensizey) {
  if (font == nullptr || is2d(font)) return;
  font->screensizex = screensizex;
  font->screensizey = screensizey;
  derive(font);
}
float vk_font_pixeltoscreenx(vk_tfont *font, float value) {
  return font ? value * font->screensizex / float(font->charsizex) : 0;
}
float vk_font_pixeltoscreeny(vk_tfont *font, float value) {
  return font ? value * font->screensizey / float(font->charsizey) : 0;
}
float vk_font_screentopixelx(vk_tfont *font, float value) {
  return font ? float(font->charsizex) * value / font->screensizex : 0;
}
float vk_font_screentopixely(vk_tfont *font, float value) {
  return font ? float(font->charsizey) * value / font->screensizey : 0;
}

// Answers 0 for a space, even when the table has an entry for it, and for characters outside the
// font.
int vk_font_getproportionnalstartx(vk_tfont *font, int symbol) {
  if (font == nullptr || symbol == kspace || !holds(font, symbol)) return 0;
  return symbols(font)[symbol - font->startchar].startx;
}
void vk_font_setproportionnalstartx(vk_tfont *font, int symbol, int start) {
  if (font == nullptr || !holds(font, symbol)) return;
  vk_tfontsymbol &s = symbols(font)[symbol - font->startchar];
  if (start > font->charsizex - 1) start = font->charsizex - 1;
  if (start < 0) start = 0;
  // Moving the start to the right can push the glyph out of its cell, so the width gives way: with
  // charsizex 16 and width 10, a start of 9 leaves a width of 7. Moving the start back does not
  // restore the old width.
  if (start + s.sizex > font->charsizex) {
    s.sizex = font->charsizex - start;
    s.screensizex = toscreenx(font, s.sizex);
  }
  s.startx = start;
}
int vk_font_getproportionnalsizex(vk_tfont *font, int symbol) {
  if (font == nullptr) return 0;
  // The same width that printing uses for a space or for a character no font holds.
  if (symbol == kspace || !holds(font, symbol)) return font->spacesizex;
  return symbols(font)[symbol - font->startchar].sizex;
}
void vk_font_setproportionnalsizex(vk_tfont *font, int symbol, int size) {
  if (font == nullptr) return;
  // For a space both places are set: the font's space width here and, if the font holds character
  // 32, its table entry below. Printing uses only the first.
  if (symbol == kspace) vk_font_setspacesizex(font, size);
  if (!holds(font, symbol)) return;
  vk_tfontsymbol &s = symbols(font)[symbol - font->startchar];
  // The start stays fixed and the width is limited to what remains: with charsizex 16 and startx
  // 9, at most 7.
  if (size > font->charsizex - s.startx) size = font->charsizex - s.startx;
  if (size < 0) size = 0;
  s.sizex = size;
  s.screensizex = toscreenx(font, size);
}
int vk_font_getspacesizex(vk_tfont *font) { return font ? font->spacesizex : 0; }
// Kept between 0 and charsizex, with the screen value updated alongside.
void vk_font_setspacesizex(vk_tfont *font, int size) {
  if (font == nullptr) return;
  if (size > font->charsizex) size = font->charsizex;
  if (size < 0) size = 0;
  font->spacesizex = size;
  font->spacescreensizex = toscreenx(font, size);
}
int vk_font_getspacesizey(vk_tfont *font) { return font ? font->spacesizey : 0; }
// This is the step from one wrapped line to the next. It has no upper limit, so lines can be set
// further apart than the glyph height; at 0 they all print at the same height.
void vk_font_setspacesizey(vk_tfont *font, int size) {
  if (font == nullptr) return;
  font->spacesizey = size < 0 ? 0 : size;
  font->spacescreensizey = float(font->spacesizey) * font->screensizey / float(font->charsizey);
}
int vk_font_getseparator(vk_tfont *font) { return font ? font->separator : 0; }
// The character code that forces a line break in wrap; print and textsize treat it like any other
// character.
void vk_font_setseparator(vk_tfont *font, int separator) {
  if (font) font->separator = separator;
}
int vk_font_getsymbolspacing(vk_tfont *font) { return font ? font->symbolspacing : 0; }
// Not clamped: a negative value draws the characters closer together.
void vk_font_setsymbolspacing(vk_tfont *font, int spacing) {
  if (font == nullptr) return;
  font->symbolspacing = spacing;
  font->screensymbolspacing = toscreenx(font, spacing);
}

float vk_font_getdepth() { return g_font.depth; }
void vk_font_setdepth(float depth) { g_font.depth = depth; }
float vk_font_getitalicoffset() { return g_font.italicoffset; }
void vk_font_setitalicoffset(float offset) { g_font.italicoffset = offset; }

int vk_font_geteffecttablesize() { return g_font.nbeffect; }
// The old cells are not carried over, and effects stay off until vk_font_enableeffecttable is
// called. The order is therefore size, cells, enable. A size of 0 or less just removes the table.
void vk_font_seteffecttablesize(int size) {
  freeeffects();
  if (size > vk_font_effecttablemax) size = vk_font_effecttablemax;
  if (size > 0) vk_array_create(&g_font.nbeffect, &g_font.effecttable, sizeof(vk_tfonteffect), size, VK_HERE);
}
void vk_font_enableeffecttable() {
  // Without a table the call has no effect, so a size has to be set first.
  if (g_font.nbeffect > 0) g_font.effecttableenabled = 1;
}
void vk_font_disableeffecttable() { g_font.effecttableenabled = 0; }
void vk_font_seteffecttablecell(int index, float deltax, int alpha, int red, int green, int blue, float italicoffset) {
  if (index < 0 || index >= g_font.nbeffect) return;
  effects()[index] = {deltax, alpha, red, green, blue, italicoffset};
}

void vk_font_strprint(vk_tfont *font, const char *text, float posx, float posy, int alpha, int red, int green,
                      int blue) {
  print(font, text, posx, posy, alpha, red, green, blue);
}
void vk_font_unicodeprint(vk_tfont *font, const uint16_t *text, float posx, float posy, int alpha, int red,
                          int green, int blue) {
  print(font, text, posx, posy, alpha, red, green, blue);
}
int vk_font_strgettextsize(vk_tfont *font, const char *text) { return toint(textsize(font, text, false)); }
int vk_font_unicodegettextsize(vk_tfont *font, const uint16_t *text) { return toint(textsize(font, text, false)); }
float vk_font_strgettextscreensize(vk_tfont *font, const char *text) {
  return static_cast<float>(textsize(font, text, true));
}
float vk_font_unicodegettextscreensize(vk_tfont *font, const uint16_t *text) {
  return static_cast<float>(textsize(font, text, true));
}
void vk_font_strprintwrap(vk_tfont *font, const char *text, float posx, float posy, int alpha, int red, int green,
                          int blue, int maxpixel, int align) {
  wrap(font, text, posx, posy, alpha, red, green, blue, maxpixel, align, true);
}
void vk_font_unicodeprintwrap(vk_tfont *font, const uint16_t *text, float posx, float posy, int alpha, int red,
                              int green, int blue, int maxpixel, int align) {
  wrap(font, text, posx, posy, alpha, red, green, blue, maxpixel, align, true);
}
int vk_font_strgetwrapnbline(vk_tfont *font, const char *text, int maxsize) {
  // Runs the same scan as vk_font_strprintwrap without drawing, so position, colours and align do
  // not matter. A maxsize of 0 means the default width there as well.
  return wrap(font, text, 0.0f, 0.0f, 0, 0, 0, 0, maxsize, 0, false);
}
int vk_font_unicodegetwrapnbline(vk_tfont *font, const uint16_t *text, int maxsize) {
  return wrap(font, text, 0.0f, 0.0f, 0, 0, 0, 0, maxsize, 0, false);
}
