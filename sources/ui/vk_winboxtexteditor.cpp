// Window toolkit: the text editor document, its in-memory forms, lines and bitmaps, copy, compare,
// CRC, the password cipher and the declaration tree.
#include "ui/vk_winboxtexteditor.h"

#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "file/vk_crunch.h"
#include "file/vk_textdocument.h"
#include "script/vk_pim.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxtexteditorprivate.h"

namespace {

// An unscoped enum constant, so it mixes with int in sizes such as room * cell. A cell holds at
// most 511 characters and the closing zero.
enum { cell = vk_winbox_texteditor_linesize };

// One cursor for the whole module, not one for each document.
vk_twbtexteditorcursor g_cursor;

char *cellat(vk_twbtexteditor *doc, int line) { return doc->line.get() + static_cast<size_t>(line) * cell; }

void release(void *block) {
  if (block) vk_mem_dealloc(block, VK_HERE);
}

// Makes room for count more lines at index at (cells zeroed, records as given).
bool growlines(vk_twbtexteditor *doc, int at, int count, vk_twbtexteditorxlin record) {
  // The limit is tested by subtraction, so a huge count cannot overflow the sum. The caller has
  // already unpacked the document and checked that at lies in 0 to nbline.
  if (count <= 0 || doc->nbline > vk_winbox_texteditor_maxline - count) return false;
  int n = doc->nbline + count;
  int room = vk_winbox_texteditorroom(n);
  // The capacity is not stored but worked out again from nbline, and the blocks are reallocated
  // only when it changes. Code that allocates plain blocks must therefore size them with
  // vk_winbox_texteditorroom, as the copy and the unpacking do, or a later insertion would write
  // past the end.
  if (doc->line.get() == nullptr || room != vk_winbox_texteditorroom(doc->nbline)) {
    char *lines = static_cast<char *>(vk_mem_realloc(doc->line.get(), room * cell, VK_HERE));
    if (lines == nullptr) return false;
    // Stored at once, since the reallocation may have moved the block: if the next one fails, the
    // document must already hold the new address.
    doc->line = lines;
    vk_twbtexteditorxlin *x = static_cast<vk_twbtexteditorxlin *>(vk_mem_realloc(doc->xlin.get(), room * 8, VK_HERE));
    if (x == nullptr) return false;  // the cell array is larger than needed, which harms nothing
    doc->xlin = x;
  }
  char *lines = doc->line.get();
  vk_twbtexteditorxlin *x = doc->xlin.get();
  // The lines from at onwards move up to open the gap. With 10 lines, at 4 and count 2, the tail
  // is 6 and cells 4 to 9 go to 6 to 11. The ranges overlap, hence memmove.
  size_t tail = static_cast<size_t>(doc->nbline - at);
  memmove(lines + static_cast<size_t>(at + count) * cell, lines + static_cast<size_t>(at) * cell, tail * cell);
  memset(lines + static_cast<size_t>(at) * cell, 0, static_cast<size_t>(count) * cell);
  memmove(x + at + count, x + at, tail * 8);
  for (int k = 0; k < count; k++) x[at + k] = record;
  doc->nbline = doc->nbxlin = n;
  doc->textsize = n * cell;
  doc->xlinsize = n * 8;
  return true;
}

// Expects a plain document and a range that lies wholly inside it. With 10 lines, at 4 and count
// 2, n is 8 and cells 6 to 9 move down to 4 to 7. The blocks keep their size until the last line
// goes.
void shrinklines(vk_twbtexteditor *doc, int at, int count) {
  int n = doc->nbline - count;
  char *lines = doc->line.get();
  vk_twbtexteditorxlin *x = doc->xlin.get();
  memmove(lines + static_cast<size_t>(at) * cell, lines + static_cast<size_t>(at + count) * cell,
          static_cast<size_t>(n - at) * cell);
  memmove(x + at, x + at + count, static_cast<size_t>(n - at) * 8);
  doc->nbline = doc->nbxlin = n;
  doc->textsize = n * cell;
  doc->xlinsize = n * 8;
  // A document without lines holds null blocks; growlines tests for that and allocates again.
  if (n == 0) {
    release(doc->line.get());
    release(doc->xlin.get());
    doc->line = nullptr;
    doc->xlin = nullptr;
  }
}

// The cell is cleared before the text is copied, so text must not point into that same cell.
// Clearing it whole also leaves no remains of a longer old text behind the new one.
void storeline(vk_twbtexteditor *doc, int line, const char *text, int color, int numbitmap) {
  char *c = cellat(doc, line);
  memset(c, 0, cell);
  vk_str_copy(c, text ? text : "");
  vk_twbtexteditorxlin &x = doc->xlin[line];
  x.color = color;
  // An index that names none of the document's bitmaps is stored as -1, so set the bitmaps before
  // the lines that show them.
  x.numbitmap = numbitmap >= 0 && numbitmap < doc->nbbitmap ? numbitmap : -1;
}

// The cipher's step: the running sum of the password bytes (taken 0..255) decides the shift.
void cipher(vk_twbtexteditor *doc, const char *password, bool encrypt) {
  // An empty password changes nothing, which also keeps length from being 0 in the remainder
  // below.
  if (doc == nullptr || password == nullptr || password[0] == 0) return;
  vk_winbox_texteditorcrunch(doc, 0);
  int length = vk_str_getsize(password);
  // Both run on from line to line and are not reset, so the shift of a character depends on how
  // many printable ones precede it in the whole document.
  int p = 0, s = 0;
  for (int l = 0; l < doc->nbline; l++) {
    char *c = cellat(doc, l);
    for (int i = 0; i < cell - 1 && c[i]; i++) {
      int ch = static_cast<unsigned char>(c[i]);
      // Blanks, control characters and bytes above 126 stay as they are and use up no password
      // byte. Since the result below is again within 33 to 126, decryption skips the same
      // positions and keeps in step.
      if (ch < 33 || ch > 126) continue;
      s += static_cast<unsigned char>(password[p]);
      p = (p + 1) % length;
      int shift = s % 94;
      // With the password "A" (65) the first shift is 65: 'a' (97) gives (64 + 65) % 94 + 33 = 68,
      // which is 'D'. Back again, (35 + 94 - 65) % 94 + 33 = 97. The added 94 keeps the value from
      // going negative before the remainder.
      ch = encrypt ? ((ch - 33) + shift) % 94 + 33 : ((ch - 33) + 94 - shift) % 94 + 33;
      c[i] = static_cast<char>(ch);
    }
  }
}

// Answers 0 for equal and -1 for different or null, with no ordering. Names and texts go through
// cmp, colours and bitmap indexes must match exactly, and of the bitmaps themselves only the
// number counts. Both documents are left plain.
int compare(vk_twbtexteditor *a, vk_twbtexteditor *b, int (*cmp)(const char *, const char *)) {
  if (a == nullptr || b == nullptr) return -1;
  vk_winbox_texteditorcrunch(a, 0);
  vk_winbox_texteditorcrunch(b, 0);
  if (cmp(a->name, b->name) != 0 || a->nbline != b->nbline || a->nbbitmap != b->nbbitmap) return -1;
  for (int l = 0; l < a->nbline; l++) {
    if (cmp(cellat(a, l), cellat(b, l)) != 0) return -1;
    if (a->xlin[l].color != b->xlin[l].color || a->xlin[l].numbitmap != b->xlin[l].numbitmap) return -1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

vk_twbtexteditor *vk_winbox_texteditornew() {
  // The zeroed record is already a valid empty document: one holder (ref 0), plain, with no lines,
  // bitmaps or editor.
  return static_cast<vk_twbtexteditor *>(vk_mem_clearalloc(sizeof(vk_twbtexteditor), VK_HERE));
}

int vk_winbox_texteditoraddref(vk_twbtexteditor *doc) { return doc ? ++doc->ref : 0; }
int vk_winbox_texteditorgetref(vk_twbtexteditor *doc) { return doc ? doc->ref : 0; }

void vk_winbox_texteditorfree(vk_twbtexteditor *doc) {
  // The count starts at 0 for one holder, so only the call that takes it to -1 goes on: a document
  // with ref 1 needs two calls.
  if (doc == nullptr || --doc->ref >= 0) return;
  // Comes first because closing the editor still works on the document and packs it; the blocks
  // released below are those it leaves behind.
  vk_winbox_texteditorrelease(doc);  // an editor still open on it
  release(doc->line.get());
  release(doc->xlin.get());
  for (int i = 0; i < doc->nbbitmap; i++) vk_bitmap_free(doc->ptrbitmap[i].get());
  release(doc->ptrbitmap.get());
  release(doc);
}

char *vk_winbox_texteditorgetname(vk_twbtexteditor *doc) { return doc ? doc->name : nullptr; }

void vk_winbox_texteditorsetname(vk_twbtexteditor *doc, const char *name) {
  if (doc) vk_str_copy(doc->name, name ? name : "");
}

// The counts stay valid while the document is packed, so reading them does not unpack it.
int vk_winbox_texteditorgetnbline(vk_twbtexteditor *doc) { return doc ? doc->nbline : 0; }
int vk_winbox_texteditorgetnbbitmap(vk_twbtexteditor *doc) { return doc ? doc->nbbitmap : 0; }

vk_tbitmap *vk_winbox_texteditorgetptrbitmap(vk_twbtexteditor *doc, int numbitmap) {
  if (doc == nullptr || numbitmap < 0 || numbitmap >= doc->nbbitmap) return nullptr;
  return doc->ptrbitmap[numbitmap].get();
}

// ---------------------------------------------------------------------------------------------
// In-memory forms

void vk_winbox_texteditorcrunch(vk_twbtexteditor *doc, int level) {
  if (doc == nullptr || level < 0 || level > 6) return;
  // An empty document has no blocks to pack and stays plain.
  if (doc->nbline == 0) level = 0;
  // The usual way out when the other methods ask for level 0 on a document that is already plain.
  if (level == doc->pack) return;
  if (doc->pack != 0 && !vk_winbox_texteditorunpackblocks(doc)) return;
  // Zero every cell's tail, so a packed block depends on the texts alone.
  for (int l = 0; l < doc->nbline; l++) {
    char *c = cellat(doc, l);
    // The length is at most 511, so the clearing reaches the last byte of the cell in any case and
    // a text that filled it is cut there.
    size_t n = strnlen(c, cell - 1);
    memset(c + n, 0, cell - n);
  }
  if (level == 0) return;
  // The bitmaps are crunched in place before the text, and a return to level 0 does not expand
  // them. Level 6 reaches them as 7, the other levels unchanged.
  for (int i = 0; i < doc->nbbitmap; i++) {
    vk_tbitmap *b = doc->ptrbitmap[i].get();
    if (b == nullptr) continue;
    if (level == 6) vk_bitmap_setcrunchtc(8);
    vk_bitmap_crunch(b, level == 6 ? 7 : level);
  }
  // Pack both blocks; a block that does not pack leaves the document plain.
  int textsize = doc->nbline * cell, xlinsize = doc->nbxlin * 8;
  uint8_t *text = static_cast<uint8_t *>(vk_mem_alloc(vk_crunch_getsize(textsize), VK_HERE));
  uint8_t *x = static_cast<uint8_t *>(vk_mem_alloc(vk_crunch_getsize(xlinsize), VK_HERE));
  // Each size goes in as the plain size and comes out as the packed one, which the reallocations
  // below use to trim the buffers.
  bool ok = text && x && vk_crunch_pack(reinterpret_cast<const uint8_t *>(doc->line.get()), text, 0, &textsize, level) &&
            vk_crunch_pack(reinterpret_cast<const uint8_t *>(doc->xlin.get()), x, 0, &xlinsize, level);
  if (!ok) {
    release(text);
    release(x);
    return;
  }
  // The plain blocks go only once both packed ones exist, so a failure above loses nothing. nbline
  // and nbxlin stay unchanged, because unpacking works out the plain sizes from them.
  release(doc->line.get());
  release(doc->xlin.get());
  doc->line = static_cast<char *>(vk_mem_realloc(text, textsize, VK_HERE));
  doc->xlin = reinterpret_cast<vk_twbtexteditorxlin *>(vk_mem_realloc(x, xlinsize, VK_HERE));
  doc->textsize = textsize;
  doc->xlinsize = xlinsize;
  doc->pack = level;
}

// Gives each cell that has no zero byte one at its end, at the cost of its last character, so that
// string functions stop inside the cell.
void vk_winbox_texteditorterminate(char *cells, int nbline) {
  for (int l = 0; cells && l < nbline; l++) {
    char *c = cells + static_cast<size_t>(l) * cell;
    if (strnlen(c, cell) == cell) c[cell - 1] = 0;
  }
}

// Unpacks a block to exactly size bytes; null when it does not (reported by the caller).
void *vk_winbox_texteditorunpackblock(const void *block, int blocksize, int size, int method, int room) {
  // The room beyond size is spare capacity and comes back zeroed. At least 4 bytes are allocated,
  // so even an empty block gives a pointer, and null means failure.
  if (room < size) room = size;
  uint8_t *out = static_cast<uint8_t *>(vk_mem_clearalloc(room > 0 ? room : 4, VK_HERE));
  if (out == nullptr || size <= 0) return out;
  const uint8_t *src = static_cast<const uint8_t *>(block);
  // The unpacker gets the addresses of src and dst and may move them; out keeps the start for the
  // release or the return.
  uint8_t *dst = out;
  if (block == nullptr || blocksize < 0 || !vk_crunch_unpackchecked(&src, blocksize, &dst, size, 0, method)) {
    release(out);
    return nullptr;
  }
  return out;
}

bool vk_winbox_texteditorunpackblocks(vk_twbtexteditor *doc) {
  if (doc->pack == 0) return true;
  // The unpacked blocks get the capacity growlines expects for this many lines, not just the bytes
  // in use.
  int room = vk_winbox_texteditorroom(doc->nbline);
  void *text = vk_winbox_texteditorunpackblock(doc->line.get(), doc->textsize, doc->nbline * cell, doc->pack, room * cell);
  void *x = vk_winbox_texteditorunpackblock(doc->xlin.get(), doc->xlinsize, doc->nbxlin * 8, doc->pack, room * 8);
  // If either block fails, both are replaced, so texts and attributes do not come from different
  // states.
  if (text == nullptr || x == nullptr) {
    // Blocks checked when read never get here; keep the document, with empty lines.
    vk_winbox_printcolorconsol("vk_winbox_texteditorcrunch() error: packed text does not unpack.", 0x8000);
    release(text);
    release(x);
    text = vk_mem_clearalloc(room * cell + 4, VK_HERE);
    x = vk_mem_clearalloc(room * 8 + 4, VK_HERE);
  }
  release(doc->line.get());
  release(doc->xlin.get());
  if (doc->nbline == 0) {
    release(text);
    release(x);
    text = x = nullptr;
  }
  doc->line = static_cast<char *>(text);
  doc->xlin = static_cast<vk_twbtexteditorxlin *>(x);
  doc->textsize = doc->nbline * cell;
  doc->xlinsize = doc->nbxlin * 8;
  doc->pack = 0;
  // A cell may come out of the packed block without a closing zero, so this runs before the lines
  // are read as strings.
  vk_winbox_texteditorterminate(doc->line.get(), doc->nbline);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lines

void vk_winbox_texteditorinsertline(vk_twbtexteditor *doc, const char *text, int color, int numbitmap, int line) {
  if (doc == nullptr) return;
  vk_winbox_texteditorcrunch(doc, 0);
  // A line of -1 appends. An index equal to nbline does the same, while anything beyond it is
  // refused.
  if (line == -1) line = doc->nbline;
  if (line < 0 || line > doc->nbline) return;
  if (!growlines(doc, line, 1, {-1, -1})) return;
  storeline(doc, line, text, color, numbitmap);
}

void vk_winbox_texteditorsetline(vk_twbtexteditor *doc, const char *text, int color, int numbitmap, int line) {
  if (doc == nullptr) return;
  vk_winbox_texteditorcrunch(doc, 0);
  if (line < 0 || line >= doc->nbline) return;
  // The text may be the cell itself (a line read with getline).
  vk_tstring copy;
  vk_str_copy(copy, text ? text : "");
  storeline(doc, line, copy, color, numbitmap);
}

// Any of the out arguments may be null. Outside the document the answers are null, 0 and 0. The
// text points into the document itself, so inserting or deleting lines or packing can make it
// stale.
void vk_winbox_texteditorgetline(vk_twbtexteditor *doc, char **text, int *color, int *numbitmap, int line) {
  char *t = nullptr;
  int c = 0, b = 0;
  if (doc) {
    vk_winbox_texteditorcrunch(doc, 0);
    if (line >= 0 && line < doc->nbline) {
      t = cellat(doc, line);
      c = doc->xlin[line].color;
      b = doc->xlin[line].numbitmap;
    }
  }
  if (text) *text = t;
  if (color) *color = c;
  if (numbitmap) *numbitmap = b;
}

void vk_winbox_texteditordeleteline(vk_twbtexteditor *doc, int line) { vk_winbox_texteditordeleteblock(doc, line, 1); }

void vk_winbox_texteditorinsertblock(vk_twbtexteditor *doc, int line, int nbblock) {
  if (doc == nullptr) return;
  vk_winbox_texteditorcrunch(doc, 0);
  if (line < 0 || line > doc->nbline || nbblock <= 0) return;
  // The new lines are empty, with colour and bitmap index both -1.
  growlines(doc, line, nbblock, {-1, -1});
}

void vk_winbox_texteditordeleteblock(vk_twbtexteditor *doc, int line, int nbblock) {
  if (doc == nullptr) return;
  vk_winbox_texteditorcrunch(doc, 0);
  if (line < 0 || nbblock <= 0 || nbblock > doc->nbline - line) return;
  shrinklines(doc, line, nbblock);
}

void vk_winbox_texteditordeleteallline(vk_twbtexteditor *doc) {
  if (doc == nullptr) return;
  vk_winbox_texteditorcrunch(doc, 0);
  if (doc->nbline > 0) shrinklines(doc, 0, doc->nbline);
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

int vk_winbox_texteditorinsertbitmap(vk_twbtexteditor *doc, vk_tbitmap *bitmap) {
  if (doc == nullptr || bitmap == nullptr) return -1;
  for (int i = 0; i < doc->nbbitmap; i++) {
    vk_tbitmap *old = doc->ptrbitmap[i].get();
    if (old == bitmap) return i;  // already held: the document keeps it
    if (old && vk_str_cmpcase(old->name, bitmap->name) == 0) {
      // The new bitmap takes over the old one's slot, so line records that carry this index now
      // show the new one.
      vk_bitmap_free(old);
      doc->ptrbitmap[i] = bitmap;
      return i;
    }
  }
  vk_ref<vk_tbitmap> *slots = static_cast<vk_ref<vk_tbitmap> *>(
      vk_mem_realloc(doc->ptrbitmap.get(), (doc->nbbitmap + 1) * 4, VK_HERE));
  // On failure the old array and the count are untouched, and the bitmap has not been taken over.
  if (slots == nullptr) return -1;
  doc->ptrbitmap = slots;
  slots[doc->nbbitmap] = bitmap;
  return doc->nbbitmap++;
}

void vk_winbox_texteditordeletebitmap(vk_twbtexteditor *doc, int numbitmap) {
  if (doc == nullptr || numbitmap < 0 || numbitmap >= doc->nbbitmap) return;
  // The attribute records are edited below, so they have to be plain first.
  vk_winbox_texteditorcrunch(doc, 0);
  vk_bitmap_free(doc->ptrbitmap[numbitmap].get());
  vk_ref<vk_tbitmap> *slots = doc->ptrbitmap.get();
  memmove(slots + numbitmap, slots + numbitmap + 1, static_cast<size_t>(doc->nbbitmap - numbitmap - 1) * 4);
  if (--doc->nbbitmap == 0) {
    release(slots);
    doc->ptrbitmap = nullptr;
  }
  // Deleting bitmap 1 turns the indexes 0, 1, 2, 3 into 0, -1, 1, 2.
  for (int l = 0; l < doc->nbxlin; l++) {
    int32_t &n = doc->xlin[l].numbitmap;
    if (n == numbitmap) n = -1;
    else if (n > numbitmap) n--;
  }
}

// ---------------------------------------------------------------------------------------------
// Whole documents

vk_twbtexteditor *vk_winbox_texteditorcopy(vk_twbtexteditor *doc) {
  if (doc == nullptr) return nullptr;
  vk_winbox_texteditorcrunch(doc, 0);
  // This copies the block addresses too, which still belong to the original until the assignments
  // below replace them.
  vk_twbtexteditor *copy = static_cast<vk_twbtexteditor *>(vk_mem_copyalloc(doc, sizeof *doc, VK_HERE));
  if (copy == nullptr) return nullptr;
  // The copy is a document of its own: one holder, and no editor open on it.
  copy->ref = 0;
  // Clears everything from window to the end of the record. The editor members must therefore stay
  // last in the struct, and a member to be copied belongs before window.
  memset(reinterpret_cast<char *>(&copy->window), 0,
         sizeof(vk_twbtexteditor) - offsetof(vk_twbtexteditor, window));
  int room = vk_winbox_texteditorroom(doc->nbline);
  copy->line = doc->nbline ? static_cast<char *>(vk_mem_alloc(room * cell, VK_HERE)) : nullptr;
  copy->xlin = doc->nbxlin ? static_cast<vk_twbtexteditorxlin *>(vk_mem_alloc(room * 8, VK_HERE)) : nullptr;
  if (copy->line.get()) memcpy(copy->line.get(), doc->line.get(), static_cast<size_t>(doc->nbline) * cell);
  if (copy->xlin.get()) memcpy(copy->xlin.get(), doc->xlin.get(), static_cast<size_t>(doc->nbxlin) * 8);
  copy->ptrbitmap = doc->nbbitmap ? static_cast<vk_ref<vk_tbitmap> *>(vk_mem_clearalloc(doc->nbbitmap * 4, VK_HERE)) : nullptr;
  for (int i = 0; i < doc->nbbitmap; i++) copy->ptrbitmap[i] = vk_bitmap_copy(doc->ptrbitmap[i].get());
  return copy;
}

int vk_winbox_texteditorcmpcase(vk_twbtexteditor *doc1, vk_twbtexteditor *doc2) {
  return compare(doc1, doc2, vk_str_cmpcase);
}

int vk_winbox_texteditorcmp(vk_twbtexteditor *doc1, vk_twbtexteditor *doc2) { return compare(doc1, doc2, vk_str_cmp); }

// The sums are joined by exclusive or, so the order of the lines does not count and two identical
// lines cancel out. Name, colours and bitmaps are not part of it. A null or empty document gives
// 0.
int vk_winbox_texteditorgetcrc(vk_twbtexteditor *doc) {
  if (doc == nullptr) return 0;
  vk_winbox_texteditorcrunch(doc, 0);
  int crc = 0;
  // Each line's checksum as vk_str_getcrc gives it, over the line's bytes at once.
  for (int l = 0; l < doc->nbline; l++) {
    const char *c = cellat(doc, l);
    crc ^= vk_dsp_getcrc(0, c, static_cast<int>(strnlen(c, vk_stringmax)));
  }
  return crc;
}

void vk_winbox_texteditorencrypt(vk_twbtexteditor *doc, const char *password) { cipher(doc, password, true); }
void vk_winbox_texteditordecrypt(vk_twbtexteditor *doc, const char *password) { cipher(doc, password, false); }

// ---------------------------------------------------------------------------------------------
// The declaration tree

int vk_winbox_texteditordeclarations(vk_twbtexteditor *doc, vk_twbtexteditordeclaration add, void *user) {
  // Numbers headings and names in one sequence, so at the end it is the count. With a null add the
  // entries are only counted, and a null document still yields the three headings, so 3.
  int index = 0;
  auto entry = [&](int level, const char *text) {
    if (add) add(user, index, level, text);
    index++;
  };
  struct group {
    const char *title;
    const char *words[3];
  };
  const group groups[3] = {{"Document const", {"const", "define", "enum"}},
                           {"Document variable", {"dim", nullptr, nullptr}},
                           {"Document function", {"declarefunction", "declareexternfunction", "declarepimfunction"}}};
  if (doc) vk_winbox_texteditorcrunch(doc, 0);
  for (int g = 0; g < 3; g++) {
    entry(0, groups[g].title);
    // The document is read once for each group, which puts the names under their heading whatever
    // their order in the text.
    for (int l = 0; doc && l < doc->nbline; l++) {
      vk_tstring word, field;
      const char *text = cellat(doc, l);
      if (vk_pim_getfield(word, text, 0) < 0) continue;
      bool match = false;
      // The first field decides, with case ignored; the null places of a shorter word list are
      // passed over.
      for (const char *w : groups[g].words) match = match || (w && vk_str_cmpcase(word, w) == 0);
      if (!match) continue;
      if (g < 2) {
        if (vk_pim_getfield(field, text, 1) >= 0) entry(1, field);
        continue;
      }
      if (vk_pim_getfield(field, text, 2) < 0) continue;
      vk_tstring out;
      vk_str_copy(out, field);
      vk_str_append(out, "(");
      // A function's name is field 2, and every second field from 4 on goes between the brackets.
      // With "f" in field 2, "a" in 4 and "b" in 6 the entry reads "f(a,b)"; without a field 4 it
      // is "f()".
      for (int k = 4; vk_pim_getfield(field, text, k) >= 0; k += 2) {
        if (k > 4) vk_str_append(out, ",");
        vk_str_append(out, field);
      }
      vk_str_append(out, ")");
      entry(1, out);
    }
  }
  return index;
}

vk_twinboxtreeselect *vk_winbox_texteditorcreatetreeselect(vk_twbtexteditor *doc) {
  vk_twinboxtreeselect *tree = vk_winbox_createtreeselect();
  if (tree == nullptr) return nullptr;
  // Each heading is a top entry, the names after it its children.
  struct building {
    vk_twinboxtreeselect *tree;
    int heading;
  } b = {tree, -1};
  // The callback captures nothing, as a plain function pointer requires, so the tree and the
  // current heading travel through user. A heading always comes before its names, so b.heading is
  // set by the time a name needs its parent.
  vk_winbox_texteditordeclarations(
      doc,
      [](void *user, int index, int level, const char *text) {
        auto *b = static_cast<building *>(user);
        const int n = vk_winbox_addtreeselect(b->tree, index, text, level == 0 ? -1 : b->heading);
        if (level == 0) b->heading = n;
      },
      &b);
  return tree;
}

// Hands out the shared cursor itself, so a change made through the reference is seen by the two
// functions below.
vk_twbtexteditorcursor &vk_winbox_texteditorcursor() { return g_cursor; }

void vk_winbox_texteditorsetstartupcursor(int cursorx, int cursory) {
  g_cursor.cursorx = cursorx;
  g_cursor.cursory = cursory;
}

void vk_winbox_texteditorgetstartupcursor(int *cursorx, int *cursory) {
  if (cursorx) *cursorx = g_cursor.cursorx;
  if (cursory) *cursory = g_cursor.cursory;
}

void vk_winbox_texteditorhook() {
  // Static, so the table's address stays valid after this function returns. The entries are
  // matched by position and must follow the member order of vk_ttextdocumenthooks.
  static const vk_ttextdocumenthooks hooks = {
      vk_winbox_texteditorloadchunck, vk_winbox_texteditorsavechunck, vk_winbox_texteditorcopy,
      vk_winbox_texteditorfree,       vk_winbox_texteditorgetnbline,  vk_winbox_texteditorgetline,
      vk_winbox_texteditorinsertline,
  };
  vk_textdocument_sethooks(&hooks);
  vk_winbox_debuggerhook();
}
