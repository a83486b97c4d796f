// Window toolkit: the font table, printing on the screen (plain, syntax-coloured, with effects,
// as asterisks), measuring, the line inputs and the built-in fonts.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "core/vk_array.h"
#include "core/vk_str.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxglyphs.h"
#include "ui/vk_winboxskin.h"
#include "ui/vk_winboxstate.h"

namespace {

// Draws text glyph by glyph from 8-bit sheets whose cells run from code 32 upwards, and keeps the
// sheets with their sizes and widths in a table of the shared toolkit state. The printing
// functions meet in one routine, which picks the colour, either a 16-bit value or, for -1 to -4, a
// syntax state stepped along the text, and advances by the width of each glyph. Font numbers are
// checked against the table in one lookup. Both kinds of line input share a drawing helper and
// need a text buffer of at least 512 bytes; one blocks until it ends, the other does one step per
// frame.
enum { kdot = 46, kstar = 42, kmaxtext = 512, kmaxinput = 510, kmaxvisible = 509 };

vk_twinboxfont *fonts() { return static_cast<vk_twinboxfont *>(vk_winbox_state.font.get()); }

vk_twinboxfont *fontat(int font) {
  return font >= 0 && font < vk_winbox_state.nbfont ? &fonts()[font] : nullptr;
}

struct rgb {
  int red, green, blue;
};

rgb fromrgb565(int colour) {
  // Moves the 5, 6 and 5 bits to the top of each component without filling the low bits: 0x8000
  // gives red 128, and 0xffff gives 248, 252, 248.
  const int c = colour & 0xffff;
  return {(c >> 8) & 0xf8, (c >> 3) & 0xfc, (c << 3) & 0xff};
}

// Draws the glyph of an unsigned code (32..255) at (x, y) in the colour.
void drawglyph(const vk_twinboxfont &f, int code, int x, int y, rgb c) {
  if (f.sizex <= 0 || f.sizey <= 0 || !f.bitmap) return;
  const int perrow = vk_bitmap_getsizex(f.bitmap) / f.sizex;
  if (perrow <= 0) return;
  // Code 65 is cell 33; at 16 cells to a row that is column 1 of row 2, so with 8 by 12 cells the
  // block starts at (8, 24).
  const int g = code - 32;
  vk_screen_drawbitmapblock(x, y, (g % perrow) * f.sizex, (g / perrow) * f.sizey, f.sizex, f.sizey, f.bitmap, 11, 255,
                            c.red, c.green, c.blue);
}

// The syntax colouring of program text, one character at a time.
enum { snormal, scomment, sdouble, ssingle };
const rgb kgreen = {0, 128, 0}, kblue = {0, 0, 248}, kred = {248, 0, 0}, kteal = {0, 128, 128};

// The inverse of the -1 - state that vk_winbox_getsyntaxcolorfont returns: a colour code can start
// a text inside a comment or inside quotes, so a long text can be printed in pieces.
int syntaxstate(int colourcode) {
  switch (colourcode) {
    case -2: return scomment;
    case -3: return sdouble;
    case -4: return ssingle;
    default: return snormal;
  }
}

// The colour of character i of text in the state, and the state after it.
rgb syntaxstep(const char *text, int i, int *state) {
  const char c = text[i];
  const bool afterstar = i > 0 && text[i - 1] == '*';
  switch (*state) {
    case scomment:
      if (c == '/' && afterstar) *state = snormal;
      return kgreen;
    case sdouble:
      if (c == '"') *state = snormal;
      return c == '"' ? kblue : kteal;
    case ssingle:
      if (c == '\'') *state = snormal;
      return c == '\'' ? kblue : kteal;
    default:
      break;
  }
  // At the last character text[i + 1] is the terminator, which matches neither test. The slash
  // itself is green already; the new state counts from the next character.
  if (c == '/' && (text[i + 1] == '*' || text[i + 1] == '/')) {
    *state = afterstar ? snormal : scomment;
    return kgreen;
  }
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
    const vk_twinboxcolor *t = vk_winbox_getthemecolor(0);
    return {t->red, t->green, t->blue};
  }
  if (c >= '0' && c <= '9') return kred;
  if (c == '"') *state = sdouble;
  if (c == '\'') *state = ssingle;
  return kblue;
}

// The code a character prints as: codes below 32 as ".".
int printcode(char c) {
  // Through unsigned char a byte such as 0xE9 is 233 and not negative, which would index before
  // the width table. A tab, code 9, comes out as the dot, 46.
  const int code = static_cast<unsigned char>(c);
  return code < 32 ? kdot : code;
}

// Prints text, every character as the glyph `only` when it is not 0.
void print(const char *text, int xpos, int ypos, int font, int color, int only) {
  const vk_twinboxfont *f = fontat(font);
  if (f == nullptr || text == nullptr) return;
  const bool syntax = color <= -1 && color >= -4;
  int state = syntaxstate(color);
  rgb plain = fromrgb565(color);
  // Codes -1 to -4 are not colours; a masked text is printed in black for them, so the colouring
  // gives nothing of the text away.
  if (only && syntax) plain = {0, 0, 0};
  int x = xpos;
  for (int i = 0; text[i]; i++) {
    const int code = only ? only : printcode(text[i]);
    const rgb c = syntax && !only ? syntaxstep(text, i, &state) : plain;
    drawglyph(*f, code, x, ypos, c);
    x += f->widths[code];
  }
}

int themecolour(int colour, int theme) { return colour == -1 ? vk_winbox_getthemecolor(theme)->color : colour; }

void hline(int x1, int x2, int y, int colour) {
  const rgb c = fromrgb565(colour);
  vk_screen_drawline(x1, y, x2, y, 255, c.red, c.green, c.blue, 0, 255, 255, 255, 255);
}

// Monospaced widths: every printable code advances by the cell width.
void monowidths(vk_twinboxfont *f, int last) {
  for (int c = 32; c <= last; c++) f->widths[c] = static_cast<uint8_t>(f->sizex);
}

// Proportional widths of the codes 32..last: the rightmost opaque column + 3, the cell width for
// an empty glyph, never more than the cell width.
void measure(vk_twinboxfont *f, int last) {
  const int perrow = f->sizex > 0 && f->sizey > 0 ? vk_bitmap_getsizex(f->bitmap) / f->sizex : 0;
  for (int c = 32; c <= last; c++) {
    int width = f->sizex;
    if (perrow > 0) {
      const int cx = ((c - 32) % perrow) * f->sizex, cy = ((c - 32) / perrow) * f->sizey;
      bool found = false;
      for (int x = f->sizex - 1; x >= 0 && !found; x--) {
        for (int y = 0; y < f->sizey && !found; y++) {
          int a = 0, r, g, b;
          vk_bitmap_getpixel(f->bitmap, cx + x, cy + y, &a, &r, &g, &b);
          if (a != 0) {
            // In an 8-wide cell a rightmost opaque column of 4 gives a width of 7; column 6 gives
            // 9, which is cut to 8 below.
            width = x + 3;
            found = true;
          }
        }
      }
    }
    if (width > f->sizex) width = f->sizex;
    f->widths[c] = static_cast<uint8_t>(width < 0 ? 0 : width);
  }
}

void takeover(vk_tbitmap *bitmap) {
  vk_bitmap_convert(bitmap, 8);
  vk_bitmap_crunch(bitmap, 0);
}

// A glyph sheet from its text grid: 8 bits, palette entry 0 clear, entry 1 opaque white.
vk_tbitmap *sheet(const char *name, const char *const *grid, int sizex, int sizey) {
  vk_tbitmap *b = vk_bitmap_create(name, sizex, sizey, 8);
  if (b == nullptr) return nullptr;
  vk_bitmap_setpalette(b, 0, 0, 0, 0, 0);
  vk_bitmap_setpalette(b, 1, 255, 255, 255, 255);
  vk_bitmap_updatepalette(b);
  uint8_t *p = static_cast<uint8_t *>(vk_bitmap_getpicture(b));
  for (int y = 0; y < sizey; y++)
    for (int x = 0; x < sizex; x++) p[y * sizex + x] = grid[y][x] == '#' ? 1 : 0;
  return b;
}

// The modal input's and the per-frame input's common drawing: box, visible text, the space at the
// end and the cursor lines.
void drawinput(const char *text, int first, int cursor, int maxchar, int posx, int posy, int backcolor,
               const vk_twinboxfont &f, int font, int color, bool password, bool showcursor) {
  const rgb back = fromrgb565(backcolor);
  vk_screen_drawbox(posx, posy, (maxchar + 2) * f.sizex, f.sizey, 255, back.red, back.green, back.blue, 0, 255, 255,
                    255, 255);
  vk_tstring visible;
  const int length = static_cast<int>(strlen(text));
  // At most maxchar + 2 characters are copied; with maxchar capped at 509 by both callers that is
  // 511 and the terminator.
  int n = length - first;
  if (n > maxchar + 2) n = maxchar + 2;
  if (n < 0) n = 0;
  memcpy(visible, text + first, n);
  visible[n] = 0;
  print(visible, posx, posy, font, color, password ? kstar : 0);
  // The cursor is placed by cell width and not by glyph widths, so it sits under its character
  // only in a font whose widths equal the cell.
  const int x = posx + (cursor - first) * f.sizex;
  if (cursor == length) print(" ", x, posy, font, color, 0);
  if (!showcursor) return;
  hline(x, x + f.sizex, posy + f.sizey - 1, color);
  if (f.sizey > 6) hline(x, x + f.sizex, posy + f.sizey - 2, color);
}

void cut(char *text, int n) {
  if (static_cast<int>(strlen(text)) > n) text[n] = 0;
}

// One editing key of the modal input at the cursor.
void edit(char *text, int key, int length, int &cursor, bool &insert) {
  switch (key) {
    case 8:
      if (cursor > 0) {
        // The count takes the terminator along: in "abcd" with the cursor at 1, four bytes, "bcd"
        // and its end, move to the front.
        memmove(text + cursor - 1, text + cursor, length - cursor + 1);
        cursor--;
      }
      break;
    case 4:
      if (cursor < length) memmove(text + cursor, text + cursor + 1, length - cursor);
      break;
    case 1: insert = !insert; break;
    case 19:
      if (cursor > 0) cursor--;
      break;
    case 20:
      if (cursor < length) cursor++;
      break;
    case 2: cursor = 0; break;
    case 3: cursor = length; break;
    default:
      if (key < 32 || key > 127) break;
      if (!insert && cursor < length) {
        text[cursor++] = static_cast<char>(key);
      } else if (cursor <= kmaxinput) {
        // Cutting to 510 first leaves room for the new character and the terminator in 512 bytes;
        // a text of 511 characters loses its last one.
        cut(text, kmaxinput);
        length = static_cast<int>(strlen(text));
        if (cursor > length) cursor = length;
        memmove(text + cursor + 1, text + cursor, length - cursor + 1);
        text[cursor++] = static_cast<char>(key);
      }
      break;
  }
}

void modalinput(char *text, int maxchar, int posx, int posy, int backcolor, int font, int color, bool password) {
  const vk_twinboxfont *f = fontat(font);
  if (f == nullptr || text == nullptr) return;
  text[kmaxtext - 1] = 0;
  if (maxchar > kmaxvisible) maxchar = kmaxvisible;
  if (maxchar < 0) maxchar = 0;
  int length = static_cast<int>(strlen(text));
  // Starts with the cursor in the last visible cell: for 20 characters and maxchar 10 first is 9,
  // and the cursor stands in cell 11 of the cells 0 to 11.
  int cursor = length, first = length - maxchar - 1;
  if (first < 0) first = 0;
  bool insert = true;
  int blink = 0;
  for (;;) {
    length = static_cast<int>(strlen(text));
    if (first > cursor) first = cursor;
    if (cursor > first + maxchar + 1) first = cursor - maxchar - 1;
    // The cursor shows for the counts 0 to 16 of 32, and a key resets the count so that the cursor
    // is visible while typing.
    blink = (blink + 1) % 32;
    drawinput(text, first, cursor, maxchar, posx, posy, backcolor, *f, font, color, password, blink <= 16);
    vk_mouse_displaydynamic();
    // Every character typed since the last frame is taken, in order (a tool or a quick typist
    // sends several a frame); Enter or Escape end the input at once, the rest stays queued.
    for (int key; (key = vk_keyboard_inkey()) != 0;) {
      blink = 0;
      // Escape ends the input just as Enter and a left click do: the text keeps its edits, and the
      // caller is not told which one it was.
      if (key == 13 || key == 27) return;
      length = static_cast<int>(strlen(text));
      edit(text, key, length, cursor, insert);
    }
    if (vk_mouse_getleftbutton(0) == 1) return;
  }
}

}  // namespace

const vk_twinboxfont *vk_winbox_getfont(int font) { return fontat(font); }
int vk_winbox_getnbfont() { return vk_winbox_state.nbfont; }

// Takes ownership of the bitmap, which is freed if the table cannot grow, and returns the index of
// the new font or -1. The cell is filled before measuring, because measure reads the sizes and the
// bitmap from it.
int vk_winbox_insertfont(vk_tbitmap *bitmap, int sizex, int sizey, int type) {
  if (bitmap == nullptr) return -1;
  takeover(bitmap);
  vk_twinbox &s = vk_winbox_state;
  vk_twinboxfont *f = static_cast<vk_twinboxfont *>(
      vk_array_insertcell(&s.nbfont, &s.font, sizeof(vk_twinboxfont), s.nbfont, VK_HERE));
  if (f == nullptr) {
    vk_bitmap_free(bitmap);
    return -1;
  }
  f->bitmap = bitmap;
  f->sizex = sizex;
  f->sizey = sizey;
  f->type = type;
  if (type == vk_winboxfont_typemonospaced) monowidths(f, 255);
  if (type == vk_winboxfont_typeproportional) measure(f, 255);
  return s.nbfont - 1;
}

// Takes ownership of the bitmap in either case: it replaces the old one, which is freed, or is
// itself freed when the font does not exist or has another type.
void vk_winbox_replacefont(vk_tbitmap *bitmap, int sizex, int sizey, int font, int type) {
  if (bitmap == nullptr) return;
  vk_twinboxfont *f = fontat(font);
  if (f == nullptr || f->type != type) {
    vk_bitmap_free(bitmap);
    return;
  }
  takeover(bitmap);
  vk_bitmap_free(f->bitmap);
  f->bitmap = bitmap;
  f->sizex = sizex;
  f->sizey = sizey;
  if (type == vk_winboxfont_typeproportional) measure(f, 127);
}

void vk_winbox_freefont() {
  vk_twinbox &s = vk_winbox_state;
  for (int i = 0; i < s.nbfont; i++) vk_bitmap_free(fonts()[i].bitmap);
  vk_array_free(&s.nbfont, &s.font, VK_HERE);
}

int vk_winbox_getnamedfont(const char *name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < vk_winbox_state.nbfont; i++)
    if (fonts()[i].bitmap && vk_str_cmpcase(vk_bitmap_getname(fonts()[i].bitmap), name) == 0) return i;
  return -1;
}

char *vk_winbox_getfontname(int index) {
  const vk_twinboxfont *f = fontat(index);
  return f && f->bitmap ? vk_bitmap_getname(f->bitmap) : nullptr;
}

int vk_winbox_getfontsizex(int font) { return fontat(font) ? fontat(font)->sizex : 0; }
int vk_winbox_getfontsizey(int font) { return fontat(font) ? fontat(font)->sizey : 0; }
int vk_winbox_getfonttype(int index) { return fontat(index) ? fontat(index)->type : 0; }

int vk_winbox_getfontcellsize(int index, int symbolindex) {
  const vk_twinboxfont *f = fontat(index);
  if (f == nullptr) return 0;
  return f->widths[symbolindex >= 32 && symbolindex <= 127 ? symbolindex : kdot];
}

int vk_winbox_getfonttextsize(int index, const char *text) {
  const vk_twinboxfont *f = fontat(index);
  if (f == nullptr || text == nullptr) return 0;
  int width = 0;
  for (int i = 0; i < kmaxtext && text[i]; i++) {
    const int code = static_cast<unsigned char>(text[i]);
    width += f->widths[code >= 32 && code < 128 ? code : kdot];
  }
  return width;
}

void vk_winbox_printfont(const char *text, int xpos, int ypos, int font, int color) {
  print(text, xpos, ypos, font, color, 0);
}

void vk_winbox_printpasswordfont(const char *text, int xpos, int ypos, int font, int color) {
  print(text, xpos, ypos, font, color, kstar);
}

// Prints the offset copies first and the text last, so that the text lies on top. Outlined,
// shadowed and encrusted exclude each other, the first one set in that order wins, and the
// underline may join any of them. Flags that hold none of the four print nothing. A low or high
// colour of -1 picks a theme colour, whereas -1 as fontcolor asks for syntax colouring.
void vk_winbox_printfontextended(const char *text, int xpos, int ypos, int font, int fontcolor, int lowcolor,
                                 int highcolor, int flag) {
  const vk_twinboxfont *f = fontat(font);
  if (f == nullptr || text == nullptr || f->sizex <= 0 || f->sizey <= 0) return;
  lowcolor = themecolour(lowcolor, 0);
  highcolor = themecolour(highcolor, 3);
  int effects = 1;
  if (flag == vk_winbox_flagfontnone) {
    print(text, xpos, ypos, font, fontcolor, 0);
    return;
  }
  if (flag & vk_winbox_flagfontoutlined) {
    print(text, xpos - 1, ypos - 1, font, highcolor, 0);
    print(text, xpos + 1, ypos + 1, font, highcolor, 0);
  } else if (flag & vk_winbox_flagfontshadowed) {
    print(text, xpos + 1, ypos + 1, font, lowcolor, 0);
  } else if (flag & vk_winbox_flagfontencrusted) {
    print(text, xpos - 1, ypos - 1, font, lowcolor, 0);
    print(text, xpos + 1, ypos + 1, font, highcolor, 0);
  } else if (flag & vk_winbox_flagfontunderlined) {
    effects = 0;
  } else {
    return;
  }
  print(text, xpos, ypos, font, fontcolor, 0);
  if (flag & vk_winbox_flagfontunderlined) {
    const int n = static_cast<int>(strlen(text));
    // With a 12-pixel font at ypos 100 the line lies at 113 when underlining is the only effect
    // and at 114 beside another one.
    hline(xpos, xpos + n * f->sizex, ypos + f->sizey + 1 + effects, fontcolor);
  }
}

int vk_winbox_getsyntaxcolorfont(const char *string, int index) {
  if (string == nullptr) return -1;
  int state = snormal;
  for (int i = 0; string[i] && (index < 0 || i < index); i++) syntaxstep(string, i, &state);
  return -1 - state;
}

void vk_winbox_inputfont(char *text, int maxchar, int posx, int posy, int backcolor, int font, int color) {
  modalinput(text, maxchar, posx, posy, backcolor, font, color, false);
}

void vk_winbox_inputpasswordfont(char *text, int maxchar, int posx, int posy, int backcolor, int font, int color) {
  modalinput(text, maxchar, posx, posy, backcolor, font, color, true);
}

// Does one frame of input at the end of the text and returns 1 on Enter, otherwise 0, so the
// caller repeats it each frame. It draws before it reads the keys, so a typed character appears
// with the next call.
int vk_winbox_inputfontdynamic(char *text, int maxchar, int posx, int posy, int backcolor, int font, int color) {
  const vk_twinboxfont *f = fontat(font);
  if (f == nullptr || text == nullptr) return 0;
  text[kmaxtext - 1] = 0;
  if (maxchar > kmaxvisible) maxchar = kmaxvisible;
  if (maxchar < 0) maxchar = 0;
  const int length = static_cast<int>(strlen(text));
  int first = length - maxchar - 1;
  if (first < 0) first = 0;
  drawinput(text, first, length, maxchar, posx, posy, backcolor, *f, font, color, false, true);
  // Every character typed since the last frame, up to Enter (the rest stays queued).
  for (int key; (key = vk_keyboard_inkey()) != 0;) {
    if (key == 13) return 1;
    const int n = static_cast<int>(strlen(text));
    if (key == 8 && n > 0) text[n - 1] = 0;
    if (key >= 32 && key <= 127 && n <= kmaxinput) {
      cut(text, kmaxinput);
      const int m = static_cast<int>(strlen(text));
      text[m] = static_cast<char>(key);
      text[m + 1] = 0;
    }
  }
  return 0;
}

// Index 0 gives a sheet of 64 by 84 pixels from the low grid; the other indexes share the medium
// grid, 128 by 168, and differ in name alone.
vk_tbitmap *vk_winboxskin_drawfont(int index) {
  const bool low = index == 0;
  if (index < 0 || index >= vk_winboxskin_nbfont) return nullptr;
  return sheet(vk_winboxskin_fontnames[index], low ? vk_winboxglyphs_low : vk_winboxglyphs_medium,
               (low ? 4 : 8) * vk_winboxglyphs_perrow, (low ? 6 : 12) * vk_winboxglyphs_nbrow);
}

// Fonts 0, 1 and 2 from their pictures (a font picture that does not load is not inserted).
void vk_winboxprivate_insertbuiltinfonts() {
  // Fonts are numbered in order of insertion, so the numbers 0, 1 and 2 hold only if the table is
  // empty before and each picture loads. Fonts 1 and 2 have equal cells, but only font 2 has its
  // glyphs measured.
  const int cells[vk_winboxskin_nbfont][3] = {{4, 6, vk_winboxfont_typemonospaced},
                                              {8, 12, vk_winboxfont_typemonospaced},
                                              {8, 12, vk_winboxfont_typeproportional}};
  for (int k = 0; k < vk_winboxskin_nbfont; k++)
    vk_winbox_insertfont(vk_winboxskin_loadfont(k), cells[k][0], cells[k][1], cells[k][2]);
}
