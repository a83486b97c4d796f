// Window toolkit: the script editor's pass: the key queue, the editing and cursor keys, the block,
// the module-wide clipboard and the block commands; the pass hands menu choices and function keys
// to the menu step.
#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxtexteditorprivate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// cursorcommand lies above the printable key codes. In the key queue it marks a cursor command of
// three entries: the marker, the column and the line.
enum {
  cell = vk_winbox_texteditor_linesize,
  maxchar = cell - 1,  // characters a line holds
  pagelines = 48,
  cursorcommand = 0x10000,
};

// The clipboard: nbline cells of 512 bytes.
struct clipboardstore {
  // The two fields change together: nbline is zero whenever cells is null. The store owns the
  // cells, and clearclipboard() frees them.
  int nbline = 0;
  char *cells = nullptr;
} g_clipboard;

// The cursor is fetched without naming a document, so it is shared between editors, while the
// block anchor and the insert mode belong to the document.
vk_twbtexteditorcursor &cur() { return vk_winbox_texteditorcursor(); }

// The cells are addressed directly, so the document must be held plain; the pass crunches it with
// method 0 before the keys reach these helpers. The line number is not checked here.
char *lineof(vk_twbtexteditor *doc, int line) { return doc->line.get() + static_cast<size_t>(line) * cell; }
int lengthof(vk_twbtexteditor *doc, int line) { return static_cast<int>(strnlen(lineof(doc, line), maxchar)); }
bool readonly(vk_twbtexteditor *doc) { return (doc->flag & vk_winbox_texteditor_flagreadonly) != 0; }
// blocky alone tells whether a block is marked. Setting it to -1 drops the mark, and blockx then
// means nothing.
bool marked(vk_twbtexteditor *doc) { return doc->blocky >= 0; }

void moveto(vk_twbtexteditor *doc, int x, int y) {
  cur().cursorx = doc->hinertia = x;
  cur().cursory = doc->vinertia = y;
}

// The cursor and the block anchor inside the text: the keys may have left them outside, which the
// display corrects; the editing steps work on the corrected places.
void bringin(vk_twbtexteditor *doc) {
  vk_twbtexteditorcursor &s = cur();
  if (doc->nbline == 0) vk_winbox_texteditorinsertline(doc, "", -1, -1, -1);
  if (s.cursory >= doc->nbline) s.cursory = doc->nbline - 1;
  if (s.cursory < 0) s.cursory = 0;
  int length = lengthof(doc, s.cursory);
  if (s.cursorx > length) s.cursorx = length;
  if (s.cursorx < 0) s.cursorx = 0;
  // An anchor below the text drops the block instead of being clamped, which is why callers test
  // marked() again after this call.
  if (doc->blocky >= doc->nbline) doc->blocky = -1;
  if (doc->blocky >= 0) {
    int anchorlength = lengthof(doc, doc->blocky);
    if (doc->blockx > anchorlength) doc->blockx = anchorlength;
    if (doc->blockx < 0) doc->blockx = 0;
  }
}

// Sets a line's text, cut to 511 characters (the text may lie in the cell itself).
void settext(vk_twbtexteditor *doc, int line, const char *text, int n) {
  if (n > maxchar) n = maxchar;
  char *c = lineof(doc, line);
  // keepfrom() passes text from this same cell, so the ranges may overlap. Clearing the rest of
  // the cell also writes the terminating zero, since n is at most 511.
  memmove(c, text, n);
  memset(c + n, 0, cell - n);
}

// Appends text to a line, cut to 511 characters.
void appendtext(vk_twbtexteditor *doc, int line, const char *text, int n) {
  char *c = lineof(doc, line);
  int length = lengthof(doc, line);
  // A line of 500 characters takes 11 of a text of 20; the other 9 are lost.
  if (n > maxchar - length) n = maxchar - length;
  if (n > 0) memmove(c + length, text, n);
  c[length + (n > 0 ? n : 0)] = 0;
}

// Cuts a line at a column.
void cutat(vk_twbtexteditor *doc, int line, int column) {
  char *c = lineof(doc, line);
  if (column < lengthof(doc, line)) memset(c + column, 0, cell - column);
}

// Keeps only the part of a line from a column on.
void keepfrom(vk_twbtexteditor *doc, int line, int column) {
  int length = lengthof(doc, line);
  if (column > length) column = length;
  settext(doc, line, lineof(doc, line) + column, length - column);
}

// Joins line + 1 onto line: the text follows, the record is the lower line's.
void join(vk_twbtexteditor *doc, int line) {
  // The last line has nothing to join, so Delete at the end of the text changes nothing.
  if (line < 0 || line + 1 >= doc->nbline) return;
  char lower[cell];
  memcpy(lower, lineof(doc, line + 1), cell);
  appendtext(doc, line, lower, static_cast<int>(strnlen(lower, maxchar)));
  // The record has to be taken over before the lower line is deleted.
  doc->xlin[line] = doc->xlin[line + 1];
  vk_winbox_texteditordeleteline(doc, line + 1);
}

// Inserts a line (record as given) holding text.
void insertline(vk_twbtexteditor *doc, int at, const char *text, int n, vk_twbtexteditorxlin record) {
  int before = doc->nbline;
  vk_winbox_texteditorinsertline(doc, "", -1, -1, at);
  // An unchanged line count is how a failed insertion is noticed. The text must not lie in the
  // document itself, because it is read after the insertion has shifted the lines.
  if (doc->nbline == before) return;
  settext(doc, at, text, n);
  doc->xlin[at] = record;
}

// The block's ends in reading order.
struct span {
  int x1, y1, x2, y2;
  bool anchorfirst;
};
span blockspan(vk_twbtexteditor *doc) {
  vk_twbtexteditorcursor &s = cur();
  // The later end is exclusive: an anchor at column 5 and a cursor at column 3 of one line span
  // the two characters at columns 3 and 4. Equal ends make an empty span.
  bool anchorfirst = doc->blocky < s.cursory || (doc->blocky == s.cursory && doc->blockx < s.cursorx);
  if (anchorfirst) return {doc->blockx, doc->blocky, s.cursorx, s.cursory, true};
  return {s.cursorx, s.cursory, doc->blockx, doc->blocky, false};
}

// Deletes the marked block; the cursor goes to the block's start.
void deleteblock(vk_twbtexteditor *doc) {
  bringin(doc);
  if (!marked(doc)) return;
  span b = blockspan(doc);
  // The mark goes once its ends are known, before the lines it refers to are moved.
  doc->blocky = -1;
  if (b.y1 == b.y2) {
    char *c = lineof(doc, b.y1);
    int length = lengthof(doc, b.y1);
    // The extra byte carries the terminating zero: deleting from column 1 to column 3 of "abcdef"
    // moves "def" and its zero, which gives "adef".
    memmove(c + b.x1, c + b.x2, length - b.x2 + 1);
  } else {
    // The upper line keeps its part before the start, the lower one its part from the end;
    // the lines between go, then the lower line joins the upper one.
    cutat(doc, b.y1, b.x1);
    keepfrom(doc, b.y2, b.x2);
    if (b.y2 - b.y1 > 1) vk_winbox_texteditordeleteblock(doc, b.y1 + 1, b.y2 - b.y1 - 1);
    join(doc, b.y1);
  }
  moveto(doc, b.x1, b.y1);
}

void deleteifmarked(vk_twbtexteditor *doc) {
  if (marked(doc)) deleteblock(doc);
}

// The clipboard
void clearclipboard() {
  if (g_clipboard.cells) vk_mem_dealloc(g_clipboard.cells, VK_HERE);
  g_clipboard.cells = nullptr;
  g_clipboard.nbline = 0;
}

bool sizeclipboard(int nbline) {
  // The old contents are freed first, so a failed allocation leaves an empty clipboard. Asking for
  // no lines counts as success.
  clearclipboard();
  if (nbline <= 0) return true;
  g_clipboard.cells = static_cast<char *>(vk_mem_clearalloc(nbline * cell, VK_HERE));
  if (g_clipboard.cells == nullptr) return false;
  g_clipboard.nbline = nbline;
  return true;
}

char *clipline(int line) { return g_clipboard.cells + static_cast<size_t>(line) * cell; }

void setclip(int line, const char *text, int n) {
  if (n > maxchar) n = maxchar;
  if (n < 0) n = 0;
  memcpy(clipline(line), text, n);
  clipline(line)[n] = 0;
}

// Copies the block's lines into the clipboard (an empty block leaves it empty).
void copyblock(vk_twbtexteditor *doc) {
  clearclipboard();
  bringin(doc);
  if (!marked(doc)) return;
  span b = blockspan(doc);
  if (b.x1 == b.x2 && b.y1 == b.y2) return;
  if (!sizeclipboard(b.y2 - b.y1 + 1)) return;
  if (b.y1 == b.y2) {
    setclip(0, lineof(doc, b.y1) + b.x1, b.x2 - b.x1);
    return;
  }
  // The first line is taken from the start column and the last one up to the end column. A block
  // that ends at column 0 thus gives an empty last line, which brings the line break back when
  // pasted.
  setclip(0, lineof(doc, b.y1) + b.x1, lengthof(doc, b.y1) - b.x1);
  for (int l = b.y1 + 1; l < b.y2; l++) setclip(l - b.y1, lineof(doc, l), lengthof(doc, l));
  setclip(b.y2 - b.y1, lineof(doc, b.y2), b.x2);
}

// Typing
void typechar(vk_twbtexteditor *doc, int c) {
  vk_twbtexteditorcursor &s = cur();
  deleteifmarked(doc);
  bringin(doc);
  char *text = lineof(doc, s.cursory);
  int length = lengthof(doc, s.cursory);
  // Overwriting applies inside the text; at the end of the line the character is added in either
  // mode.
  if (doc->insert == 0 && s.cursorx < length) {
    text[s.cursorx++] = static_cast<char>(c);
    return;
  }
  if (s.cursorx > maxchar - 1) return;
  // A full line gives up its last character: 511 are cut to 510 before the shift, and the new
  // character makes 511 again. The shift includes the terminating zero.
  if (length > maxchar - 1) length = maxchar - 1;
  text[length] = 0;
  memmove(text + s.cursorx + 1, text + s.cursorx, length - s.cursorx + 1);
  text[s.cursorx++] = static_cast<char>(c);
}

int leadingblanks(const char *text) {
  int n = 0;
  while (text[n] == ' ') n++;
  return n;
}

void enter(vk_twbtexteditor *doc) {
  vk_twbtexteditorcursor &s = cur();
  deleteifmarked(doc);
  bringin(doc);
  int above = s.cursory;
  // With the cursor at column 5 of "  foo bar", the indent is 2 and the rest " bar" loses its
  // blank, so the new line is "  bar". At column 0 there is no indent and no trimming, and the
  // whole line moves down as it is.
  int indent = s.cursorx != 0 ? leadingblanks(lineof(doc, above)) : 0;
  // Two cells cover the worst case of 511 blanks followed by 511 characters; settext() cuts the
  // result to one line.
  char text[cell * 2];
  memset(text, ' ', indent);
  int n = indent;
  int length = lengthof(doc, above);
  if (s.cursorx < length) {
    const char *rest = lineof(doc, above) + s.cursorx;
    if (s.cursorx != 0) rest += leadingblanks(rest);
    int restlength = static_cast<int>(strlen(rest));
    memcpy(text + n, rest, restlength);
    n += restlength;
  }
  insertline(doc, above + 1, text, n, {doc->xlin[above].color, -1});
  // The upper line is cut only once the new line exists, so a failed insertion leaves the text
  // whole.
  if (doc->nbline <= above + 1) return;
  cutat(doc, above, s.cursorx);
  moveto(doc, indent > maxchar ? maxchar : indent, above + 1);
  s.firstcolumn = 0;
}

void backspace(vk_twbtexteditor *doc) {
  vk_twbtexteditorcursor &s = cur();
  if (marked(doc)) return deleteblock(doc);
  bringin(doc);
  if (s.cursorx >= 1) {
    char *text = lineof(doc, s.cursory);
    memmove(text + s.cursorx - 1, text + s.cursorx, lengthof(doc, s.cursory) - s.cursorx + 1);
    s.cursorx--;
  } else if (s.cursory > 0) {
    // The upper line's length is taken before the join, since it is the column where the two texts
    // meet and where the cursor belongs.
    int x = lengthof(doc, s.cursory - 1);
    join(doc, s.cursory - 1);
    s.cursory--;
    s.cursorx = x;
  }
}

void deletekey(vk_twbtexteditor *doc) {
  vk_twbtexteditorcursor &s = cur();
  if (marked(doc)) return deleteblock(doc);
  bringin(doc);
  int length = lengthof(doc, s.cursory);
  if (s.cursorx < length) {
    char *text = lineof(doc, s.cursory);
    // The count covers the characters after the deleted one and the terminating zero.
    memmove(text + s.cursorx, text + s.cursorx + 1, length - s.cursorx);
  } else {
    join(doc, s.cursory);
  }
}

void indent(vk_twbtexteditor *doc, bool in) {
  int first, last;
  vk_winbox_texteditorblocklines(doc, &first, &last);
  for (int l = first; l <= last; l++) {
    char *text = lineof(doc, l);
    int length = lengthof(doc, l);
    if (in) {
      // The added blanks can push the end of a long line past 511 characters, where settext()
      // drops it. The cursor and anchor columns are not shifted with the text.
      char out[cell + 2] = "  ";
      memcpy(out + 2, text, length);
      settext(doc, l, out, length + 2);
    } else if (text[0] == ' ') {
      // A line with a single leading blank loses just that one.
      int drop = text[1] == ' ' ? 2 : 1;
      settext(doc, l, text + drop, length - drop);
    }
  }
}

void changecase(vk_twbtexteditor *doc, bool upper) {
  bringin(doc);
  span b = blockspan(doc);
  if (b.x1 == b.x2 && b.y1 == b.y2) return;
  for (int l = b.y1; l <= b.y2; l++) {
    char *text = lineof(doc, l);
    // The first line starts at the block's start and the last one stops at its end; lines between
    // are taken whole.
    int from = l == b.y1 ? b.x1 : 0, to = l == b.y2 ? b.x2 : lengthof(doc, l);
    if (to <= from) continue;
    // The case functions work on terminated text, so the range is copied out, given a zero, and
    // copied back at the same length.
    char part[cell];
    memcpy(part, text + from, to - from);
    part[to - from] = 0;
    if (upper) vk_str_ucase(part);
    else vk_str_lcase(part);
    memcpy(text + from, part, to - from);
  }
}

void paste(vk_twbtexteditor *doc) {
  vk_twbtexteditorcursor &s = cur();
  deleteifmarked(doc);
  bringin(doc);
  doc->blocky = -1;
  int n = g_clipboard.nbline;
  if (n <= 0) return;
  // The rest of the cursor line comes back after the pasted text, and the line that ends with it
  // keeps the line's record. The new lines are made in one move.
  int length = lengthof(doc, s.cursory);
  char rest[cell];
  int restlength = length - s.cursorx;
  memcpy(rest, lineof(doc, s.cursory) + s.cursorx, restlength);
  vk_twbtexteditorxlin record = doc->xlin[s.cursory];
  if (n > 1) {
    int before = doc->nbline;
    vk_winbox_texteditorinsertblock(doc, s.cursory + 1, n - 1);
    // If the lines could not be made, the paste stops here, before the cursor line has been
    // touched.
    if (doc->nbline != before + n - 1) return;
  }
  // With the cursor at column 2 of "abcd" and the lines "X" and "Y" in the clipboard, the result
  // is "abX" and "Ycd", with the cursor just after the Y.
  cutat(doc, s.cursory, s.cursorx);
  appendtext(doc, s.cursory, clipline(0), static_cast<int>(strnlen(clipline(0), maxchar)));
  s.cursorx = lengthof(doc, s.cursory);
  for (int k = 1; k < n; k++) {
    s.cursory++;
    settext(doc, s.cursory, clipline(k), static_cast<int>(strnlen(clipline(k), maxchar)));
    doc->xlin[s.cursory] = {-1, -1};
    s.cursorx = lengthof(doc, s.cursory);
  }
  appendtext(doc, s.cursory, rest, restlength);
  doc->xlin[s.cursory] = record;
  doc->hinertia = s.cursorx;
  doc->vinertia = s.cursory;
}

void deleteline(vk_twbtexteditor *doc) {
  bringin(doc);
  // The only line is emptied instead of deleted, so the text keeps a line for the cursor.
  if (doc->nbline == 1) settext(doc, 0, "", 0);
  else vk_winbox_texteditordeleteline(doc, cur().cursory);
  doc->blocky = -1;
}

void selectall(vk_twbtexteditor *doc) {
  bringin(doc);
  moveto(doc, 0, 0);
  // F1 toggles the block, so an existing mark must go first. The queue then works over later
  // passes: F1 puts the anchor at the start, and the cursor command moves to the end. Three lines
  // with 7 characters in the last queue F1, 0x10000, 7, 2.
  doc->blocky = -1;
  int last = doc->nbline - 1;
  vk_winbox_texteditorqueuekey(doc, vk_keyboard_keyf1);
  vk_winbox_texteditorqueuekey(doc, cursorcommand);
  vk_winbox_texteditorqueuekey(doc, lengthof(doc, last));
  vk_winbox_texteditorqueuekey(doc, last);
}

// The keys of the table (not the function keys); false for any other key.
bool editkey(vk_twbtexteditor *doc, int key) {
  vk_twbtexteditorcursor &s = cur();
  // In a read-only document the editing keys change nothing but still return true, so they count
  // as handled and do not go on to the menu step.
  bool ro = readonly(doc);
  switch (key) {
    case vk_keyboard_keyenter:
      if (!ro) enter(doc);
      return true;
    case vk_keyboard_keyesc:
      doc->blocky = -1;
      return true;
    case vk_keyboard_keybackspace:
      if (!ro) backspace(doc);
      return true;
    case vk_keyboard_keydelete:
      if (!ro) deletekey(doc);
      return true;
    case vk_keyboard_keytab:
      if (ro) return true;
      if (marked(doc)) {
        bringin(doc);
        // The insert mode picks the direction: indent when it is on, unindent when it is off.
        // Without a block, Tab types two blanks in insert mode and does nothing in overwrite mode.
        if (marked(doc)) indent(doc, doc->insert != 0);
      } else if (doc->insert) {
        for (int k = 0; k < 2; k++) typechar(doc, ' ');
      }
      return true;
    case vk_keyboard_keyinsert:
      doc->insert = doc->insert ? 0 : 1;
      return true;
    case vk_keyboard_keyarrowleft:
      if (s.cursorx > 0) s.cursorx--;
      break;
    case vk_keyboard_keyarrowright:
      // The line is tested because the vertical keys move the cursor without limits and may have
      // left it outside the text.
      if (s.cursory >= 0 && s.cursory < doc->nbline && s.cursorx < lengthof(doc, s.cursory)) s.cursorx++;
      break;
    case vk_keyboard_keyarrowup: s.cursory--; break;
    case vk_keyboard_keyarrowdown: s.cursory++; break;
    case vk_keyboard_keypageup: s.cursory -= pagelines; break;
    case vk_keyboard_keypagedown: s.cursory += pagelines; break;
    case vk_keyboard_keyhome: s.cursorx = 0; break;
    case vk_keyboard_keyend:
      if (s.cursory >= 0 && s.cursory < doc->nbline) s.cursorx = lengthof(doc, s.cursory);
      break;
    default:
      return false;
  }
  doc->hinertia = s.cursorx;
  doc->vinertia = s.cursory;
  return true;
}

// A character takes 8 by 12 pixels: with x0 at 100, the pointer at 140 and firstcolumn 10, the
// column is 15. The result is not held to the text; bringin() does that before an edit.
int pointercolumn(int x0) { return cur().firstcolumn + (vk_mouse_getposx(0) - x0) / 8; }
int pointerline(int y0) { return cur().firstline + (vk_mouse_getposy(0) - y0) / 12; }

}  // namespace

// ---------------------------------------------------------------------------------------------

int vk_winbox_texteditorgetnbclipboard() { return g_clipboard.nbline; }

// The pointer leads into the clipboard's own cells and holds until the clipboard next changes.
const char *vk_winbox_texteditorgetclipboard(int line) {
  return line >= 0 && line < g_clipboard.nbline ? clipline(line) : nullptr;
}

void vk_winbox_texteditorsetclipboard(const char *const *lines, int nbline) {
  // The old cells are freed before the lines are read, so the lines must not point into the
  // clipboard. A null array empties it, and a null entry becomes an empty line.
  if (!sizeclipboard(lines ? nbline : 0)) return;
  for (int l = 0; l < g_clipboard.nbline; l++) setclip(l, lines[l] ? lines[l] : "", lines[l] ? static_cast<int>(strnlen(lines[l], maxchar)) : 0);
}

void vk_winbox_texteditorreleaseclipboard() { clearclipboard(); }

void vk_winbox_texteditortakeclipboard(char *cells, int nbline) {
  clearclipboard();
  // The clipboard takes over the block and later frees it with vk_mem_dealloc(), so it must come
  // from that allocator and hold nbline full cells.
  g_clipboard.cells = cells;
  g_clipboard.nbline = cells ? nbline : 0;
  vk_winbox_texteditorterminate(cells, g_clipboard.nbline);
}

void vk_winbox_texteditorqueuekey(vk_twbtexteditor *doc, int key) {
  if (doc == nullptr || doc->window.get() == nullptr) return;
  int32_t *keys = static_cast<int32_t *>(vk_mem_realloc(doc->keys.get(), (doc->nbkey + 1) * 4, VK_HERE));
  // When the queue cannot grow, the new key is dropped and the earlier ones stay queued.
  if (keys == nullptr) return;
  keys[doc->nbkey++] = key;
  doc->keys = keys;
}

void vk_winbox_texteditorblocklines(vk_twbtexteditor *doc, int *first, int *last) {
  bringin(doc);
  vk_twbtexteditorcursor &s = cur();
  int a = s.cursory, b = s.cursory;
  if (marked(doc) && doc->blocky < s.cursory) {
    a = doc->blocky;
    b = s.cursorx == 0 ? s.cursory - 1 : s.cursory;
  } else if (marked(doc) && doc->blocky > s.cursory) {
    b = doc->blockx == 0 ? doc->blocky - 1 : doc->blocky;
  }
  *first = a;
  *last = b;
}

bool vk_winbox_texteditoreditcommand(vk_twbtexteditor *doc, const char *item) {
  // Commands are recognised by their menu text, key name included, so a changed menu label must be
  // changed here as well. False tells the caller that the item is not an editing command.
  bool ro = readonly(doc);
  if (vk_str_cmp(item, "Block F1") == 0) {
    bringin(doc);
    if (marked(doc)) {
      doc->blocky = -1;
    } else {
      doc->blockx = cur().cursorx;
      doc->blocky = cur().cursory;
    }
  } else if (vk_str_cmp(item, "Cut F2") == 0) {
    if (!ro && marked(doc)) {
      copyblock(doc);
      deleteblock(doc);
    }
  } else if (vk_str_cmp(item, "Copy F3") == 0) {
    if (marked(doc)) {
      copyblock(doc);
      doc->blocky = -1;
    }
  } else if (vk_str_cmp(item, "Paste F4") == 0) {
    if (!ro) paste(doc);
  } else if (vk_str_cmp(item, "Delete line F12") == 0) {
    if (!ro) deleteline(doc);
  } else if (vk_str_cmp(item, "Select all") == 0) {
    selectall(doc);
  } else if (vk_str_cmp(item, "Indent") == 0 || vk_str_cmp(item, "Unindent") == 0) {
    if (!ro && marked(doc)) {
      bringin(doc);
      if (marked(doc)) indent(doc, item[0] == 'I');
    }
  } else if (vk_str_cmp(item, "Uppercase") == 0 || vk_str_cmp(item, "Lowercase") == 0) {
    if (!ro && marked(doc)) {
      bringin(doc);
      if (marked(doc)) changecase(doc, item[0] == 'U');
    }
  } else {
    return false;
  }
  doc->hinertia = cur().cursorx;
  doc->vinertia = cur().cursory;
  return true;
}

int vk_winbox_texteditormanage(vk_twbtexteditor **docvar) {
  // The result is 0 when the editor is to close or has no window, -1 while it goes on, and 1 when
  // a place has been clicked in a select-only editor.
  vk_twbtexteditor *doc = docvar ? *docvar : nullptr;
  if (doc == nullptr || doc->window.get() == nullptr) return 0;
  vk_twbtexteditorcursor &s = cur();
  vk_twbwindow *window = doc->window.get();
  vk_winbox_texteditorcrunch(doc, 0);
  if (doc->nbline == 0) vk_winbox_texteditorinsertline(doc, "", -1, -1, -1);
  int x0 = vk_winbox_windowgetrealposxressource(window, "Editor") + 2;
  int y0 = vk_winbox_windowgetrealposyressource(window, "Editor") + 2;
  bool selectonly = (doc->flag & vk_winbox_texteditor_flagselectonly) != 0;
  // The queue: cursor commands place the cursor, any other cell is this pass's key.
  int choice = 0, key = 0;
  bool queued = false;
  // Cursor commands are applied until a key turns up; entries behind that key wait for later
  // passes. A marker without its two values is taken off alone and has no effect.
  while (doc->nbkey > 0 && !queued) {
    int32_t *keys = doc->keys.get();
    int take = keys[0] == cursorcommand && doc->nbkey >= 3 ? 3 : 1;
    int cell0 = keys[0], column = take == 3 ? keys[1] : 0, line = take == 3 ? keys[2] : 0;
    memmove(keys, keys + take, static_cast<size_t>(doc->nbkey - take) * 4);
    doc->nbkey -= take;
    if (cell0 == cursorcommand) {
      if (take == 3) moveto(doc, column, line);
    } else {
      key = cell0;
      queued = true;
    }
  }
  if (doc->nbkey == 0 && doc->keys.get()) {
    vk_mem_dealloc(doc->keys.get(), VK_HERE);
    doc->keys = nullptr;
  }
  // Window and keyboard are read only when the queue gave no key, so live input does not mix with
  // a queued sequence.
  if (!queued) {
    int dragx = -1, dragy = -1;
    choice = vk_winbox_windowtestdynamic(window, &dragx, &dragy);
    key = vk_keyboard_inkey();
    if (key < 0) key = 0;
  }
  if (key != 0) doc->blink = 0;
  bool placed = false;
  if (key != 0 && editkey(doc, key)) {
    // A handled key clears the choice, so a menu or close choice made in the same pass is dropped.
    choice = 0;
    doc->hinertia = s.cursorx;
    doc->vinertia = s.cursory;
  } else if (key >= 0x20 && key <= 0x7f) {
    if (!readonly(doc)) typechar(doc, key);
    choice = 0;
    doc->hinertia = s.cursorx;
    doc->vinertia = s.cursory;
  } else {
    int step = vk_winbox_texteditormenustep(doc, choice, key);
    // On a close result the function returns at once and does not use doc again.
    if (step == vk_winbox_texteditormenuclose) return 0;
    if (step == vk_winbox_texteditormenuplaced) {
      if (selectonly) return -1;
      placed = true;
    }
    if (step == vk_winbox_texteditormenunone && vk_winbox_windowtestressource(window, "Editor")) {
      moveto(doc, pointercolumn(x0), pointerline(y0));
      doc->blink = 0;
      if (selectonly) return 1;
      placed = true;
    }
  }
  // In select-only mode the cursor follows the pointer while nothing is clicked.
  if (selectonly && !placed) {
    s.cursorx = doc->hinertia = pointercolumn(x0);
    s.cursory = doc->vinertia = pointerline(y0);
  }
  // A choice of -1 stands for the close box; with other choices the editor stays open.
  if (choice != -1) return -1;
  // The close box: an editor that can change the text asks first (when a window can answer).
  if (readonly(doc) || !vk_winbox_haswindows()) return 0;
  const vk_twbtexteditordialogs &d = vk_winbox_texteditordialogs();
  // An answer of 0 closes the editor, and other answers keep it running.
  return d.request("Do you want to quit text editor?", -1, -1) == 0 ? 0 : -1;
}
