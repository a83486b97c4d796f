// Window toolkit: the script editor's menu step: the file commands (documents and the clipboard
// on file), searching and replacing with their two dialogs, the goto commands, the line
// attributes, the password, the document's bitmaps, the source commands (functions, the
// declaration tree, compiling, linking and running) and the application's commands.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_keyboard.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "script/vk_pim.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxtexteditorprivate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// A line of text occupies one slot of cell bytes, and maxchar leaves the last byte of the slot for
// the terminating zero. The value of cursorcommand lies above the character and function key codes
// used here, so it can travel in the same key queue without being taken for one of them.
enum {
  cell = vk_winbox_texteditor_linesize,
  maxchar = cell - 1,
  cursorcommand = 0x10000,
  maxclipboardline = 65535,  // lines a buffer file gives the clipboard at most
  readstep = 65536,
};

const char documentfilter[] = "pim,peh,etx,txt,*";
const char bufferfilter[] = "pim,peh,txt,*";

// Holds just what was registered, so a member may be null. The commands go through
// vk_winbox_texteditordialogs(), which fills the gaps with defaults.
vk_twbtexteditordialogs g_dialogs;

// The toolkit's own dialogs, in the forms the table gives them.
int modifybox(const char *title, int *value, int min, int max, int posx, int posy) {
  // The result is a constant 0, which the Goto line command reads as an accepted value; that
  // command then clamps whatever the box left in value.
  vk_winbox_modify(title, value, min, max, posx, posy);
  return 0;
}
void fileselectbox(const char *title, const char *extensions, char *filename, int posx, int posy) {
  vk_winbox_fileselect(title, extensions, filename, posx, posy);
}
int colourbox(int *alpha, int *red, int *green, int *blue) {
  vk_winbox_selectcolor(alpha, red, green, blue);
  return 0;
}
int treebox(const char *title, vk_twinboxtreeselect *tree, char *result, int posx, int posy) {
  // The tree selector wants an index to fill, but the callers here need only the text in result,
  // so the index is dropped.
  int index = -1;
  return vk_winbox_treeselect(tree, title, &index, result, posx, posy);
}
void nocompile(const char *, const char *) {}
int nopack(const char *, const char *, int) { return 0; }
void nothing() {}

vk_twbtexteditorcursor &cur() { return vk_winbox_texteditorcursor(); }
char *lineof(vk_twbtexteditor *doc, int line) { return doc->line.get() + static_cast<size_t>(line) * cell; }
int lengthof(vk_twbtexteditor *doc, int line) { return static_cast<int>(strnlen(lineof(doc, line), maxchar)); }
bool readonly(vk_twbtexteditor *doc) { return (doc->flag & vk_winbox_texteditor_flagreadonly) != 0; }

// The cursor is shared by the toolkit while the inertia values belong to the document, so both are
// set together. Goto line compares cursory with vinertia to see whether the row has changed, which
// relies on the two agreeing.
void moveto(vk_twbtexteditor *doc, int x, int y) {
  cur().cursorx = doc->hinertia = x;
  cur().cursory = doc->vinertia = y;
}

// Keys that a command types: only characters, never the codes that run commands.
void queuetext(vk_twbtexteditor *doc, const char *text) {
  for (int i = 0; text && text[i] && i < maxchar; i++) {
    int c = static_cast<unsigned char>(text[i]);
    // Function keys begin at 0x80 in the item table, so a byte of 0x80 or more in the text could
    // start a command such as Block; control codes below 0x20 are dropped for the same reason.
    if (c >= 0x20 && c <= 0x7f) vk_winbox_texteditorqueuekey(doc, c);
  }
}

// Only ASCII letters, digits and the underscore count, so an accented letter ends a word for the
// word only search. Callers cast to unsigned char first, to keep high bytes from turning negative.
bool iswordchar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// ---------------------------------------------------------------------------------------------
// Files

bool isetx(const char *filename) {
  vk_tstring extension;
  vk_str_getfileextension(extension, filename);
  return vk_str_cmpcase(extension, "etx") == 0;
}

// The document itself is transformed, not a copy: it is encrypted, crunched for an etx file,
// written, and then brought back in the reverse order. Leaving out one of the closing steps would
// leave the editor showing the encrypted or crunched text. An empty name writes nothing.
void writedocument(vk_twbtexteditor *doc, const char *filename) {
  if (filename == nullptr || filename[0] == 0) return;
  vk_winbox_texteditorencrypt(doc, doc->password);
  if (isetx(filename)) {
    vk_winbox_texteditorcrunch(doc, 6);
    vk_winbox_texteditorsave(doc, filename);
    vk_winbox_texteditorcrunch(doc, 0);
  } else {
    vk_winbox_texteditorsavetxt(doc, filename);
  }
  vk_winbox_texteditordecrypt(doc, doc->password);
}

// Asks for a file name into fileselectname; false when none was chosen.
bool choosefile(vk_twbtexteditor *doc, const char *title, const char *filter) {
  char *name = doc->fileselectname.get();
  if (name == nullptr) return false;
  // The name is emptied before the box opens, so a box that is cancelled without writing a name
  // leaves it empty and the function returns false.
  name[0] = 0;
  vk_winbox_texteditordialogs().fileselect(title, filter, name, -1, -1);
  // The box may fill the buffer to its end; the forced zero bounds the later string calls.
  name[maxchar] = 0;
  return name[0] != 0;
}

template <typename T>
void swapfield(T &a, T &b) {
  T t = a;
  a = b;
  b = t;
}

// The new text is read into a second document and its contents are then exchanged with those of
// doc, so the doc pointer held by the editor and its menu stays valid. A file that cannot be
// loaded gives a new document in its place, and if that fails too the current text is kept.
void loaddocument(vk_twbtexteditor *doc) {
  if (!choosefile(doc, "Load document", documentfilter)) return;
  vk_str_copy(doc->filename.get(), doc->fileselectname.get());
  const char *name = doc->filename.get();
  vk_twbtexteditor *loaded = isetx(name) ? vk_winbox_texteditorload(name) : vk_winbox_texteditorloadtxt(name);
  if (loaded == nullptr) loaded = vk_winbox_texteditornew();
  if (loaded == nullptr) return;
  // This undoes the steps of writedocument() in reverse: first uncrunched, then decrypted with the
  // password of the open document, since that is the one used when saving.
  vk_winbox_texteditorcrunch(loaded, 0);
  vk_winbox_texteditordecrypt(loaded, doc->password);
  vk_winbox_texteditorcrunch(doc, 0);
  // Counts, arrays and allocated sizes must move together, because textsize and xlinsize describe
  // the very blocks in line and xlin. After the exchange loaded holds the old text and bitmaps,
  // and freeing it releases them.
  swapfield(doc->nbline, loaded->nbline);
  swapfield(doc->line, loaded->line);
  swapfield(doc->nbxlin, loaded->nbxlin);
  swapfield(doc->xlin, loaded->xlin);
  swapfield(doc->textsize, loaded->textsize);
  swapfield(doc->xlinsize, loaded->xlinsize);
  swapfield(doc->nbbitmap, loaded->nbbitmap);
  swapfield(doc->ptrbitmap, loaded->ptrbitmap);
  loaded->ref = 0;
  vk_winbox_texteditorfree(loaded);
  // A block start from the old text could point to a row that the new one lacks.
  doc->blocky = -1;
}

void newdocument(vk_twbtexteditor *doc) {
  const vk_twbtexteditordialogs &d = vk_winbox_texteditordialogs();
  // A result of 0 means yes, here as in the Exit command.
  if (d.request("Warning, all current text will be erased, do you want to continue?", -1, -1) != 0) return;
  doc->filename.get()[0] = 0;
  vk_winbox_texteditordeleteallline(doc);
  while (doc->nbbitmap > 0) vk_winbox_texteditordeletebitmap(doc, doc->nbbitmap - 1);
  // With the old lines gone, an empty one is put back so that the cursor has a line to stand on.
  vk_winbox_texteditorinsertline(doc, "", -1, -1, -1);
  doc->blocky = -1;
}

// The name is asked for when ask is set or when the document has none yet. The chosen name becomes
// the document's own, so the next plain save writes to it without a question.
void savedocument(vk_twbtexteditor *doc, bool ask) {
  if (ask || doc->filename.get()[0] == 0) {
    if (!choosefile(doc, "Save document", documentfilter)) return;
    vk_str_copy(doc->filename.get(), doc->fileselectname.get());
  }
  writedocument(doc, doc->filename.get());
}

void loadbuffer(vk_twbtexteditor *doc) {
  if (!choosefile(doc, "Load document buffer", bufferfilter)) return;
  const char *name = doc->fileselectname.get();
  // The clipboard is emptied once a name is chosen and before the file is examined, so a missing
  // or empty file leaves an empty clipboard rather than the previous one.
  vk_winbox_texteditorsetclipboard(nullptr, 0);
  if (vk_file_getsize(name) <= 0) return;
  int handle = -1;
  vk_file_open(name, &handle, 1);
  if (handle < 0) return;
  uint8_t *block = static_cast<uint8_t *>(vk_mem_alloc(readstep, VK_HERE));
  // The lines grow in a local array of cells, handed to the clipboard at the end.
  int nbline = 1, room = 64;
  char *cells = static_cast<char *>(vk_mem_clearalloc(room * cell, VK_HERE));
  bool full = false;
  int n, length = 0;
  while (block && cells && !full && (n = vk_file_read(handle, block, readstep)) > 0) {
    for (int i = 0; i < n && !full; i++) {
      int b = block[i];
      if (b == '\n') {
        // The test comes before the new line is counted, so nbline stops at exactly
        // maxclipboardline. The lines read up to then are still handed over below.
        if (nbline >= maxclipboardline) {
          full = true;
          break;
        }
        // Room doubles from 64, so ten steps reach 65536 slots, enough for the limit; at 512 bytes
        // a slot that is 33554432 bytes, which still fits an int.
        if (nbline == room) {
          char *grown = static_cast<char *>(vk_mem_realloc(cells, room * 2 * cell, VK_HERE));
          // The old pointer is replaced only after success, so when memory runs out the lines
          // already read remain in cells and reach the clipboard.
          if (grown == nullptr) {
            full = true;
            break;
          }
          // Growing does not clear the added half, and a line without zeros behind its text would
          // have no end.
          memset(grown + static_cast<size_t>(room) * cell, 0, static_cast<size_t>(room) * cell);
          cells = grown;
          room *= 2;
        }
        nbline++;
        length = 0;
      } else if (b != '\r' && b != 0 && length < maxchar) {
        // Bytes past 511 characters are dropped, as are zero bytes (they would hide the rest of
        // the line); a tab stays a tab.
        cells[static_cast<size_t>(nbline - 1) * cell + length++] = static_cast<char>(b);
      }
    }
  }
  vk_file_close(handle);
  if (full) {
    vk_tstring line;
    vk_str_copy(line, "vk_winbox_texteditormanage() error: the buffer file holds more than 65535 lines: ");
    vk_str_append(line, name);
    vk_winbox_printcolorconsol(line, 0x8000);
  }
  // The clipboard takes over the block of cells, which is why it is not freed here, unlike the
  // read buffer.
  if (cells) vk_winbox_texteditortakeclipboard(cells, nbline);
  if (block) vk_mem_dealloc(block, VK_HERE);
}

void savebuffer(vk_twbtexteditor *doc) {
  if (!choosefile(doc, "Save document buffer", bufferfilter)) return;
  int nbline = vk_winbox_texteditorgetnbclipboard();
  // A line gives at most maxchar bytes plus one newline, which is exactly cell bytes, so nbline *
  // cell covers the whole output.
  char *out = static_cast<char *>(vk_mem_alloc(nbline * cell + 4, VK_HERE));
  if (out == nullptr) return;
  int n = 0;
  for (int l = 0; l < nbline; l++) {
    const char *text = vk_winbox_texteditorgetclipboard(l);
    int length = static_cast<int>(strnlen(text, maxchar));
    memcpy(out + n, text, length);
    n += length;
    // The newline follows the last line as well: "ab" and "cd" are written as "ab\ncd\n", six
    // bytes.
    out[n++] = '\n';
  }
  vk_winbox_texteditorwritefile(doc->fileselectname.get(), "vk_winbox_texteditormanage", out, n);
  vk_mem_dealloc(out, VK_HERE);
}

// ---------------------------------------------------------------------------------------------
// Searching

bool search(vk_twbtexteditor *doc) {
  const char *find = doc->findstring.get();
  if (find == nullptr || find[0] == 0) return false;
  int findlength = static_cast<int>(strnlen(find, maxchar));
  vk_twbtexteditorcursor &s = cur();
  int start = s.cursory < 0 ? 0 : s.cursory;
  for (int l = start; l < doc->nbline; l++) {
    const char *text = lineof(doc, l);
    int from = 0;
    if (l == s.cursory) {
      from = s.cursorx < 0 ? 0 : s.cursorx;
      // The cursor may stand beyond the end of its line, where text + from would point past the
      // terminating zero. At exactly the end the searched string is merely empty.
      if (from > lengthof(doc, l)) continue;
    }
    const char *searched = text + from;
    int at = doc->matchcase == 1 ? vk_str_find(searched, find) : vk_str_findcase(searched, find);
    if (at < 0) continue;
    if (doc->wordonly == 1) {
      if (at > 0 && iswordchar(static_cast<unsigned char>(searched[at - 1]))) continue;
      // When the match ends the line this reads the terminating zero, which is not a word
      // character and so passes.
      if (iswordchar(static_cast<unsigned char>(searched[at + findlength]))) continue;
    }
    // The found position counts from where the search began: with the cursor at column 10 and a
    // hit at 4, the match is at column 14.
    int column = from + at;
    moveto(doc, column, l);
    doc->blocky = -1;
    // The column and the line are the arguments of cursorcommand, so these three entries must stay
    // together and in this order. F1 then opens a block at the match and the right arrows stretch
    // it: three letters at column 14 leave the cursor at 17, behind the match, where the next
    // search goes on.
    vk_winbox_texteditorqueuekey(doc, cursorcommand);
    vk_winbox_texteditorqueuekey(doc, column);
    vk_winbox_texteditorqueuekey(doc, l);
    vk_winbox_texteditorqueuekey(doc, vk_keyboard_keyf1);
    for (int k = 0; k < findlength; k++) vk_winbox_texteditorqueuekey(doc, vk_keyboard_keyarrowright);
    return true;
  }
  return false;
}

// The replacement is typed through the key queue, behind the keys by which search() marks the
// match, so it is handled while the block is still there.
void replacenext(vk_twbtexteditor *doc) {
  int insert = doc->insert;
  doc->insert = 1;
  if (search(doc)) queuetext(doc, doc->replacestring.get());
  // The queued text is handled later, so putting doc->insert back here would make it run in
  // overwrite mode. The Insert key goes to the end of the queue instead, and switches the mode
  // back after the last character.
  if (insert == 0) vk_winbox_texteditorqueuekey(doc, vk_keyboard_keyinsert);
}

// The Find and Replace dialogs: true when their button asked for the search.
bool searchdialog(vk_twbtexteditor *doc, bool replace) {
  const char *title = replace ? "Replace" : "Find";
  vk_tbitmap *bitmap = vk_winbox_windowcreatebitmap(title, 264, replace ? 71 : 53, nullptr);
  vk_twbwindow *w = vk_winbox_windowcreate(title, bitmap, nullptr, 0, -1, -1);
  if (w == nullptr) return false;
  if (replace) {
    // The inputs and check boxes are given the document's own fields, so search() and
    // replacenext() find the entries there without any copying, and Find next can use them again
    // later.
    vk_winbox_windowcreatecharinputressource(w, "Findtext", "", 2, 8, 64, doc->findstring.get(), 0);
    vk_winbox_windowcreatebuttonressource(w, "Replace", "Replace", nullptr, 2, 59, 0, 0, 0);
    vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 234, 59, 0, 0, 0);
    vk_winbox_windowcreatecheckboxressource(w, "Word only", "Word only", 2, 39, 1, 1, &doc->wordonly, 0);
    vk_winbox_windowcreatecharinputressource(w, "Replacestring", "", 2, 27, 64, doc->replacestring.get(), 0);
    vk_winbox_windowcreatetextressource(w, "Replace by", "Replace by", 2, 20, 0);
    vk_winbox_windowcreatetextressource(w, "Find by", "Find", 2, 2, 0);
    vk_winbox_windowcreatecheckboxressource(w, "Match case", "Match case", 2, 49, 1, 1, &doc->matchcase, 0);
  } else {
    vk_winbox_windowcreatecharinputressource(w, "Findstring", "", 2, 9, 64, doc->findstring.get(), 0);
    vk_winbox_windowcreatebuttonressource(w, "Find", "Find", nullptr, 2, 41, 0, 0, 0);
    vk_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 234, 41, 0, 0, 0);
    vk_winbox_windowcreatecheckboxressource(w, "Word only", "Word only", 2, 21, 1, 1, &doc->wordonly, 0);
    vk_winbox_windowcreatetextressource(w, "Find by", "Find", 2, 2, 0);
    vk_winbox_windowcreatecheckboxressource(w, "Match case", "Match case", 2, 31, 1, 1, &doc->matchcase, 0);
  }
  bool go = false;
  for (;;) {
    vk_winbox_windowdisplay(w);
    int x = -1, y = -1;
    if (vk_winbox_windowtest(w, &x, &y) == -1) break;
    // Buttons are looked up by the name given when they were created, so this string must match
    // the one passed to the button above.
    if (vk_winbox_windowtestressource(w, replace ? "Replace" : "Find")) {
      go = true;
      break;
    }
    if (vk_winbox_windowtestressource(w, "Cancel")) break;
  }
  vk_winbox_windowkill(w);
  return go;
}

// ---------------------------------------------------------------------------------------------
// Line attributes, bitmaps, sources

void setlines(vk_twbtexteditor *doc, bool colour, int value) {
  int first, last;
  vk_winbox_texteditorblocklines(doc, &first, &last);
  for (int l = first; l <= last && l < doc->nbline; l++) {
    if (colour) doc->xlin[l].color = value;
    else doc->xlin[l].numbitmap = value;
  }
}

void choosecolour(vk_twbtexteditor *doc) {
  int first, last;
  vk_winbox_texteditorblocklines(doc, &first, &last);
  // The picker starts from the line's colour (black for the syntax colouring).
  int c = doc->xlin[first].color;
  if (c == -1) c = 0;
  // Colours are stored as 16 bits: five for red, six for green and five for blue. Each part is
  // moved to the top of its byte for the picker, so 0xf81f becomes red 0xf8, green 0 and blue
  // 0xf8.
  int alpha = 255, red = (c >> 8) & 0xf8, green = (c >> 3) & 0xfc, blue = (c << 3) & 0xf8;
  if (vk_winbox_texteditordialogs().selectcolor(&alpha, &red, &green, &blue) != 0) return;
  // Packing drops the low bits that the 16-bit form has no place for: red 255, green 128 and blue
  // 0 give 0xf800 | 0x0400 = 0xfc00. The alpha value is not kept.
  setlines(doc, true, ((red & 0xf8) << 8) | ((green & 0xfc) << 3) | ((blue & 0xff) >> 3));
}

// The document's bitmaps as a list; the chosen index or -1.
int choosebitmap(vk_twbtexteditor *doc) {
  const vk_twbtexteditordialogs &d = vk_winbox_texteditordialogs();
  // The selection list is shared by the whole toolkit, so entries left from an earlier list have
  // to go first.
  d.clearselect();
  for (int i = 0; i < doc->nbbitmap; i++) {
    vk_tbitmap *b = doc->ptrbitmap[i].get();
    // An empty slot is listed too, under a blank name, so that an entry's position stays equal to
    // its index in ptrbitmap.
    d.addselect(i, b ? vk_bitmap_getname(b) : "", 0);
  }
  int index = -1;
  vk_tstring text = "";
  int chosen = d.select("Select bitmap", &index, text, -1, -1, 1);
  if (chosen < 0 || chosen >= doc->nbbitmap) return -1;
  return chosen;
}

// The password is edited in a copy, so encrypting with another one leaves doc->password, which
// loading and saving use, as it was.
void cipher(vk_twbtexteditor *doc, bool encrypt) {
  vk_tstring password;
  vk_str_copy(password, doc->password);
  vk_winbox_texteditordialogs().passwordmodify("Password", password, -1, -1);
  if (encrypt) vk_winbox_texteditorencrypt(doc, password);
  else vk_winbox_texteditordecrypt(doc, password);
}

// Works in two passes: the first lists the lines whose first field is "function", in upper or
// lower case, and the second counts them again up to the chosen one. Both need the same condition
// or the numbers drift apart. With functions on rows 0, 12 and 40, choosing entry 1 goes to row
// 12.
bool gotofunction(vk_twbtexteditor *doc) {
  const vk_twbtexteditordialogs &d = vk_winbox_texteditordialogs();
  d.clearselect();
  int count = 0;
  for (int l = 0; l < doc->nbline; l++) {
    vk_tstring word, name;
    if (vk_pim_getfield(word, lineof(doc, l), 0) < 0 || vk_str_cmpcase(word, "function") != 0) continue;
    // A function line without a name is still listed, as the second pass counts it too.
    if (vk_pim_getfield(name, lineof(doc, l), 1) < 0) name[0] = 0;
    d.addselect(count, name, 0);
    count++;
  }
  int index = -1;
  vk_tstring text = "";
  int chosen = d.select("Select function", &index, text, -1, -1, 0);
  if (chosen < 0 || chosen >= count) return false;
  for (int l = 0, k = 0; l < doc->nbline; l++) {
    vk_tstring word;
    if (vk_pim_getfield(word, lineof(doc, l), 0) < 0 || vk_str_cmpcase(word, "function") != 0) continue;
    if (k++ == chosen) {
      moveto(doc, 0, l);
      return true;
    }
  }
  return false;
}

// The cursor is not part of the document, so a tree or help window opened by a command can move
// it. This keeps it, with the document's inertia, to be put back afterwards.
struct savedview {
  vk_twbtexteditorcursor cursor;
  int hinertia, vinertia;
};
savedview saveview(vk_twbtexteditor *doc) { return {cur(), doc->hinertia, doc->vinertia}; }
void restoreview(vk_twbtexteditor *doc, const savedview &v) {
  cur() = v.cursor;
  doc->hinertia = v.hinertia;
  doc->vinertia = v.vinertia;
}

void gettree(vk_twbtexteditor *doc) {
  const vk_twbtexteditordialogs &d = vk_winbox_texteditordialogs();
  savedview view = saveview(doc);
  vk_twinboxtreeselect *tree = vk_winbox_texteditorcreatetreeselect(doc);
  char result[cell];
  // Cleared so that a box closed without a choice leaves nothing to type.
  memset(result, 0, sizeof result);
  d.treeselect("Get tree", tree, result, -1, -1);
  result[maxchar] = 0;
  // The view is put back before the text is queued, so the choice is typed where the cursor stood
  // when the command began.
  restoreview(doc, view);
  queuetext(doc, result);
  d.closetreeselect(tree);
}

// Compiles the text: the program lands in a memory file named in target (removed by the caller).
void compile(vk_twbtexteditor *doc, char *target) {
  vk_tstring source;
  vk_sys_getfiletmp(source);
  vk_sys_getfiletmp(target);
  void *buffer = nullptr;
  int size = 0;
  vk_winbox_texteditorconverttobuffer(doc, &buffer, &size);
  vk_filememory_directinstall(source, buffer, size, 1);
  vk_filememory_directcreate(target);
  // The error count is global, so errors of an earlier run would otherwise be taken for errors of
  // this one.
  vk_pim_clearerrorfound();
  vk_winbox_texteditordialogs().compile(source, target);
  vk_filememory_uninstall(source);
  // The buffer is released only after the source file installed over it has been removed.
  if (buffer) vk_mem_dealloc(buffer, VK_HERE);
}

void showconsole() { vk_winbox_texteditordialogs().consol(-1, -1); }

void compilecommand(vk_twbtexteditor *doc) {
  vk_tstring target;
  compile(doc, target);
  // This command is only after the errors, so the compiled program is discarded at once.
  vk_filememory_uninstall(target);
  vk_winbox_printconsol(vk_pim_getnberrorfound() == 0 ? "Operations done." : "Errors found.");
  showconsole();
}

void link(vk_twbtexteditor *doc) {
  vk_tstring target;
  compile(doc, target);
  if (vk_pim_getnberrorfound() != 0) {
    vk_filememory_uninstall(target);
    vk_winbox_printconsol("Errors found.");
    showconsole();
    return;
  }
  if (choosefile(doc, "Save Pim executable", "pez,pec")) {
    vk_tstring extension;
    vk_str_getfileextension(extension, doc->fileselectname.get());
    // The extension decides the form: pec passes 1 to the packer and pez passes 0. With any other
    // extension nothing is written, and the program in memory is removed just the same.
    bool pez = vk_str_cmpcase(extension, "pez") == 0, pec = vk_str_cmpcase(extension, "pec") == 0;
    if (pez || pec) {
      // The pack setting belongs to the whole system, so it is remembered and put back around the
      // call.
      int pack = vk_sys_getpack();
      vk_sys_setpack(6);
      vk_winbox_texteditordialogs().packprogram(doc->fileselectname.get(), target, pec ? 1 : 0);
      vk_sys_setpack(pack);
    }
  }
  vk_filememory_uninstall(target);
}

void run(vk_twbtexteditor *doc) {
  vk_tstring target;
  compile(doc, target);
  // The program must be loaded before its memory file is removed on the next line. Nothing is
  // loaded when the compilation found errors.
  vk_tpim *program = vk_pim_getnberrorfound() == 0 ? vk_pim_load(target) : nullptr;
  vk_filememory_uninstall(target);
  // The count is read again because loading may add errors of its own; a program that was loaded
  // all the same is then freed without being run. After execution a third reading decides the
  // closing message.
  if (vk_pim_getnberrorfound() == 0) {
    if (program) {
      vk_winbox_printconsol("Executing...");
      vk_pim_execute(program, vk_pim_getlabeladdress(program, "main"), 0, 0.0f, nullptr);
      vk_pim_freelink(program);
    }
    vk_winbox_printconsol(vk_pim_getnberrorfound() == 0 ? "Operations done." : "Errors found.");
  } else {
    if (program) vk_pim_freelink(program);
    vk_winbox_printconsol("Errors found.");
  }
  showconsole();
}

// ---------------------------------------------------------------------------------------------
// The menu table's items with their keys and whether a read-only editor blocks them.

enum kind { edit, command };
// An item is identified by heading and text together, and the text includes the key hint, as in
// "Load F8". The same strings look up the menu entry, check the read-only list and pick the branch
// in runcommand(), so a change to one must be made in all of them. A key of 0 means that the item
// is reached from the menu alone.
struct item {
  const char *heading, *text;
  int key;
  kind k;
};
const item items[] = {
    {"File", "New", 0, command},
    {"File", "Set name", 0, command},
    {"File", "Load F8", 0x87, command},
    {"File", "Save F9", 0x88, command},
    {"File", "Save as", 0, command},
    {"File", "Load buffer", 0, command},
    {"File", "Save buffer", 0, command},
    {"File", "Options", 0, command},
    {"File", "Exit", 0, command},
    {"Edit", "Block F1", 0x80, edit},
    {"Edit", "Cut F2", 0x81, edit},
    {"Edit", "Copy F3", 0x82, edit},
    {"Edit", "Paste F4", 0x83, edit},
    {"Edit", "Delete line F12", 0x8b, edit},
    {"Edit", "Select all", 0, edit},
    {"Find", "Find", 0, command},
    {"Find", "Find next F6", 0x85, command},
    {"Find", "Replace", 0, command},
    {"Find", "Replace nxt F7", 0x86, command},
    {"Find", "Goto begin", 0, command},
    {"Find", "Goto end", 0, command},
    {"Find", "Goto line", 0, command},
    {"Format", "Indent", 0, edit},
    {"Format", "Unindent", 0, edit},
    {"Format", "Uppercase", 0, edit},
    {"Format", "Lowercase", 0, edit},
    {"Format", "Color", 0, command},
    {"Format", "Reset color", 0, command},
    {"Format", "Set bitmap", 0, command},
    {"Format", "Reset bitmap", 0, command},
    {"Format", "Set password", 0, command},
    {"Format", "Encrypt", 0, command},
    {"Format", "Decrypt", 0, command},
    {"Bitmap", "Insert", 0, command},
    {"Bitmap", "Delete", 0, command},
    {"Bitmap", "Edit", 0, command},
    {"Pim", "Goto function", 0, command},
    {"Pim", "Get tree", 0, command},
    {"Pim", "Compile F10", 0x89, command},
    {"Pim", "Link", 0, command},
    {"Pim", "Run F5", 0x84, command},
    {"Plugin", "Load", 0, command},
    {"Plugin", "Close", 0, command},
    {"Plugin", "Launch", 0, command},
    {"Plugin", "Browse help", 0, command},
};

// The commands that read-only editors run.
bool worksreadonly(const char *heading, const char *text) {
  // This is a list of what is allowed: a command that is not in it does nothing in a read-only
  // editor, so a new command that should run there needs an entry.
  static const char *const works[][2] = {{"File", "Options"},     {"File", "Exit"},         {"Find", "Find"},
                                         {"Find", "Find next F6"}, {"Find", "Goto begin"},   {"Find", "Goto end"},
                                         {"Find", "Goto line"},    {"Format", "Set password"}, {"Format", "Encrypt"},
                                         {"Format", "Decrypt"},    {"Bitmap", "Insert"},     {"Plugin", "Load"},
                                         {"Plugin", "Close"},      {"Plugin", "Launch"}};
  for (const auto &w : works)
    if (vk_str_cmp(w[0], heading) == 0 && vk_str_cmp(w[1], text) == 0) return true;
  return false;
}

bool is(const item &i, const char *heading, const char *text) {
  return vk_str_cmp(i.heading, heading) == 0 && vk_str_cmp(i.text, text) == 0;
}

// The result tells the caller what happened: done, placed when the command has set the cursor
// itself, or close when the editor is to end.
int runcommand(vk_twbtexteditor *doc, const item &i) {
  const vk_twbtexteditordialogs &d = vk_winbox_texteditordialogs();
  vk_twbtexteditorcursor &s = cur();
  // Edit items are handed on before the read-only test below, which covers commands only.
  if (i.k == edit) {
    vk_winbox_texteditoreditcommand(doc, i.text);
    return vk_winbox_texteditormenudone;
  }
  if (readonly(doc) && !worksreadonly(i.heading, i.text)) return vk_winbox_texteditormenudone;
  if (is(i, "File", "New")) newdocument(doc);
  else if (is(i, "File", "Set name")) d.stringmodify("Text name", doc->name, -1, -1);
  else if (is(i, "File", "Load F8")) loaddocument(doc);
  else if (is(i, "File", "Save F9")) savedocument(doc, false);
  else if (is(i, "File", "Save as")) savedocument(doc, true);
  else if (is(i, "File", "Load buffer")) loadbuffer(doc);
  else if (is(i, "File", "Save buffer")) savebuffer(doc);
  else if (is(i, "File", "Options")) d.option();
  else if (is(i, "File", "Exit")) {
    // A read-only editor has no changes to lose, so it closes without the question.
    if (readonly(doc)) return vk_winbox_texteditormenuclose;
    if (d.request("Do you want to quit text editor?", -1, -1) == 0) return vk_winbox_texteditormenuclose;
  } else if (is(i, "Find", "Find") || is(i, "Find", "Find next F6")) {
    // "Find" ends after four letters, while "Find next F6" has a space there, which tells the two
    // items apart. Find next opens the dialog only when there is no search text yet.
    bool dialog = i.text[4] == 0 || doc->findstring.get()[0] == 0;
    if (!dialog || searchdialog(doc, false)) search(doc);
    return vk_winbox_texteditormenuplaced;
  } else if (is(i, "Find", "Replace")) {
    if (searchdialog(doc, true)) replacenext(doc);
  } else if (is(i, "Find", "Replace nxt F7")) {
    replacenext(doc);
  } else if (is(i, "Find", "Goto begin")) {
    moveto(doc, 0, 0);
    return vk_winbox_texteditormenuplaced;
  } else if (is(i, "Find", "Goto end")) {
    moveto(doc, 0, doc->nbline - 1);
    return vk_winbox_texteditormenuplaced;
  } else if (is(i, "Find", "Goto line")) {
    // The user counts lines from 1 and the cursor from 0. With 10 lines the accepted values are 1
    // to 11, which become rows 0 to 10.
    int value = s.cursory + 1;
    if (d.modify("Goto line", &value, 1, doc->nbline + 1, -1, -1) == 0) {
      if (value < 1) value = 1;
      if (value > doc->nbline + 1) value = doc->nbline + 1;
      s.cursory = value - 1;
      // The column returns to 0 only when the row really changes; confirming the current line
      // leaves the cursor where it was.
      if (s.cursory != doc->vinertia) moveto(doc, 0, s.cursory);
    }
    return vk_winbox_texteditormenuplaced;
  } else if (is(i, "Format", "Color")) {
    choosecolour(doc);
  } else if (is(i, "Format", "Reset color")) {
    setlines(doc, true, -1);
  } else if (is(i, "Format", "Set bitmap")) {
    int chosen = choosebitmap(doc);
    if (chosen >= 0) setlines(doc, false, chosen);
  } else if (is(i, "Format", "Reset bitmap")) {
    setlines(doc, false, -1);
  } else if (is(i, "Format", "Set password")) {
    d.passwordmodify("Password", doc->password, -1, -1);
  } else if (is(i, "Format", "Encrypt") || is(i, "Format", "Decrypt")) {
    // The first letter separates "Encrypt" from "Decrypt".
    cipher(doc, i.text[0] == 'E');
  } else if (is(i, "Bitmap", "Delete")) {
    int chosen = choosebitmap(doc);
    if (chosen >= 0) vk_winbox_texteditordeletebitmap(doc, chosen);
  } else if (is(i, "Bitmap", "Edit")) {
    choosebitmap(doc);
  } else if (is(i, "Pim", "Goto function")) {
    if (gotofunction(doc)) return vk_winbox_texteditormenuplaced;
  } else if (is(i, "Pim", "Get tree")) {
    gettree(doc);
  } else if (is(i, "Pim", "Compile F10")) {
    compilecommand(doc);
  } else if (is(i, "Pim", "Link")) {
    link(doc);
  } else if (is(i, "Pim", "Run F5")) {
    run(doc);
  } else if (is(i, "Plugin", "Load")) {
    d.pluginload();
  } else if (is(i, "Plugin", "Close")) {
    d.pluginclose();
  } else if (is(i, "Plugin", "Launch")) {
    d.pluginlaunch();
  } else if (is(i, "Plugin", "Browse help")) {
    savedview view = saveview(doc);
    d.browsehelp();
    restoreview(doc, view);
  }
  return vk_winbox_texteditormenudone;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void vk_winbox_texteditorsetdialogs(const vk_twbtexteditordialogs *dialogs) {
  if (dialogs == nullptr) {
    g_dialogs = vk_twbtexteditordialogs{};
    return;
  }
  // Each registrar gives its own members: the others stay as they were.
  vk_twbtexteditordialogs &g = g_dialogs;
  const vk_twbtexteditordialogs &d = *dialogs;
#define VK_TAKE(member) \
  if (d.member) g.member = d.member
  VK_TAKE(request);
  VK_TAKE(modify);
  VK_TAKE(stringmodify);
  VK_TAKE(passwordmodify);
  VK_TAKE(fileselect);
  VK_TAKE(clearselect);
  VK_TAKE(addselect);
  VK_TAKE(select);
  VK_TAKE(selectcolor);
  VK_TAKE(treeselect);
  VK_TAKE(closetreeselect);
  VK_TAKE(consol);
  VK_TAKE(compile);
  VK_TAKE(packprogram);
  VK_TAKE(option);
  VK_TAKE(pluginload);
  VK_TAKE(pluginclose);
  VK_TAKE(pluginlaunch);
  VK_TAKE(browsehelp);
#undef VK_TAKE
}

// Gives the raw registrations, where null means that the default applies; code that wants to call
// a dialog needs vk_winbox_texteditordialogs() instead.
const vk_twbtexteditordialogs *vk_winbox_texteditorgetdialogs() { return &g_dialogs; }

// Gives a table without null members, so the commands call its entries untested. It is rebuilt on
// each call, which lets a later registration take effect; since the table is static, a reference
// held by a running command sees the refreshed entries too.
const vk_twbtexteditordialogs &vk_winbox_texteditordialogs() {
  static vk_twbtexteditordialogs d;
  const vk_twbtexteditordialogs &g = g_dialogs;
  d.request = g.request ? g.request : vk_winbox_request;
  d.modify = g.modify ? g.modify : modifybox;
  d.stringmodify = g.stringmodify ? g.stringmodify : vk_winbox_stringmodify;
  d.passwordmodify = g.passwordmodify ? g.passwordmodify : vk_winbox_passwordmodify;
  d.fileselect = g.fileselect ? g.fileselect : fileselectbox;
  d.clearselect = g.clearselect ? g.clearselect : vk_winbox_freeselect;
  d.addselect = g.addselect ? g.addselect : vk_winbox_addselect;
  d.select = g.select ? g.select : vk_winbox_select;
  d.selectcolor = g.selectcolor ? g.selectcolor : colourbox;
  d.treeselect = g.treeselect ? g.treeselect : treebox;
  d.closetreeselect = g.closetreeselect ? g.closetreeselect : vk_winbox_closetreeselect;
  d.consol = g.consol ? g.consol : vk_winbox_consol;
  // From here on the toolkit has no dialog of its own to offer, so the defaults do nothing, and
  // packing reports 0.
  d.compile = g.compile ? g.compile : nocompile;
  d.packprogram = g.packprogram ? g.packprogram : nopack;
  d.option = g.option ? g.option : nothing;
  d.pluginload = g.pluginload ? g.pluginload : nothing;
  d.pluginclose = g.pluginclose ? g.pluginclose : nothing;
  d.pluginlaunch = g.pluginlaunch ? g.pluginlaunch : nothing;
  d.browsehelp = g.browsehelp ? g.browsehelp : nothing;
  return d;
}

// Runs at most one command, for the first item that matches the menu choice or the key. Without a
// menu the keys still work. When nothing matches, the result none tells the caller that the step
// did not use the key.
int vk_winbox_texteditormenustep(vk_twbtexteditor *doc, int choice, int key) {
  vk_twinboxmenu *menu = doc->menu.get();
  for (const item &i : items) {
    bool chosen = menu != nullptr && choice > 0 && choice == vk_winbox_getmenu(menu, i.heading, i.text);
    // The test for 0 keeps items without a key from matching when no key was pressed.
    if (!chosen && !(i.key != 0 && key == i.key)) continue;
    return runcommand(doc, i);
  }
  return vk_winbox_texteditormenunone;
}
