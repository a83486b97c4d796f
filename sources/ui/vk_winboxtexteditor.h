// Window toolkit: the text editor document, the engine's text object. A named list of text lines
// (fixed cells of 512 bytes, at most 511 characters each), an attribute record per line (a colour
// and the index of a picture shown with the line) and a set of owned bitmaps. Stored as ETXT
// chunks (files of their own, inside a field's FIEL chunk, inside a program's source section), read
// from and written to plain text, and held in memory either plain or packed with a crunch method.
#pragma once
#include "core/vk_types.h"

struct vk_tbitmap;
struct vk_twbwindow;
struct vk_twinboxmenu;
struct vk_twinboxtreeselect;

// A line's attributes, the same in memory and in the XLIN chunk.
struct vk_twbtexteditorxlin {
  int32_t color;      // RGB565 in the low 16 bits, or -1 for the editor's default colouring
  int32_t numbitmap;  // index of one of the document's bitmaps, or -1 for none
};
static_assert(sizeof(vk_twbtexteditorxlin) == 8, "a line attribute record is two words");

enum {
  vk_winbox_texteditor_linesize = 512,  // bytes of a line cell
  vk_winbox_texteditor_version = 13312, // the version the writer writes
};

enum {
  vk_winbox_texteditor_flagreadonly = 0x1,
  vk_winbox_texteditor_flagselectonly = 0x2,
  vk_winbox_texteditor_flagnomenu = 0x4,
};

struct vk_twbtexteditor {
  char name[vk_stringsize];  // the record begins with its name: the document is its own name
  int32_t ref;               // 0 = one holder
  int32_t nbline;
  vk_ref<char> line;  // nbline cells of 512 bytes; while pack is not 0 the packed text block
  int32_t nbxlin;
  vk_ref<vk_twbtexteditorxlin> xlin;  // nbxlin records; while pack is not 0 the packed block
  int32_t nbbitmap;
  vk_ref<vk_ref<vk_tbitmap>> ptrbitmap;  // owned bitmaps; a slot may be null
  int32_t pack;                          // crunch method in which line and xlin are held, 0 plain
  int32_t textsize;                      // bytes of the text block as held
  int32_t xlinsize;                      // bytes of the attribute block as held
  char password[vk_stringsize];          // used by the editor's cipher commands; never stored
  // The editor state (zero while no editor is open on the document).
  vk_ref<vk_twbwindow> window;
  vk_ref<vk_twinboxmenu> menu;
  vk_ref<char> findstring;
  vk_ref<char> replacestring;
  vk_ref<char> filename;
  vk_ref<char> fileselectname;
  vk_ref<char> info;
  int32_t insert;
  int32_t wordonly;
  int32_t matchcase;
  int32_t nbcharx;
  int32_t nbchary;
  int32_t blockx;
  int32_t blocky;
  int32_t flag;
  int32_t hmin, hmax, hinertia;
  int32_t vmin, vmax, vinertia;
  int32_t blink;
  int32_t nbkey;
  vk_ref<int32_t> keys;  // the key queue: nbkey int cells
};
static_assert(sizeof(vk_twbtexteditor) == 1160, "a text editor document keeps its 32-bit layout");

// Life cycle and references.
vk_twbtexteditor *vk_winbox_texteditornew();
int vk_winbox_texteditoraddref(vk_twbtexteditor *doc);
int vk_winbox_texteditorgetref(vk_twbtexteditor *doc);
// ref - 1; below 0 the document, its blocks and its bitmaps are released.
void vk_winbox_texteditorfree(vk_twbtexteditor *doc);
char *vk_winbox_texteditorgetname(vk_twbtexteditor *doc);
void vk_winbox_texteditorsetname(vk_twbtexteditor *doc, const char *name);
int vk_winbox_texteditorgetnbline(vk_twbtexteditor *doc);
int vk_winbox_texteditorgetnbbitmap(vk_twbtexteditor *doc);
vk_tbitmap *vk_winbox_texteditorgetptrbitmap(vk_twbtexteditor *doc, int numbitmap);

// ETXT chunks and files. loadchunck refuses (null, a line in colour 0x8000) a chunk whose counts
// or sizes do not hold together; savechunck writes the document in the form it is held and
// returns the chunk's size (an empty ETXT chunk for null). Saves write a new file beside the old
// one and put it in its place only once it is complete.
vk_twbtexteditor *vk_winbox_texteditorloadchunck(int filenum, int filelen, int offset);
int vk_winbox_texteditorsavechunck(vk_twbtexteditor *doc, int filenum);
vk_twbtexteditor *vk_winbox_texteditorload(const char *filename);
void vk_winbox_texteditorsave(vk_twbtexteditor *doc, const char *filename);
// Plain text: line feeds split lines, carriage returns are dropped, a tab reads as two blanks;
// the writer joins the lines with line feeds, with none after the last.
vk_twbtexteditor *vk_winbox_texteditorloadtxt(const char *filename);
void vk_winbox_texteditorsavetxt(vk_twbtexteditor *doc, const char *filename);
// Buffers: a zero byte ends the text; the buffer out has a line feed after every line (the
// caller releases it with vk_mem_dealloc).
vk_twbtexteditor *vk_winbox_texteditorcreatefrombuffer(const void *buffer, int size);
void vk_winbox_texteditorconverttobuffer(vk_twbtexteditor *doc, void **buffer, int *size);

// Lines and bitmaps (out-of-range indexes change nothing).
void vk_winbox_texteditorinsertline(vk_twbtexteditor *doc, const char *text, int color, int numbitmap, int line);
void vk_winbox_texteditorsetline(vk_twbtexteditor *doc, const char *text, int color, int numbitmap, int line);
// The text out-argument receives the address of the line's own cell (null outside).
void vk_winbox_texteditorgetline(vk_twbtexteditor *doc, char **text, int *color, int *numbitmap, int line);
void vk_winbox_texteditordeleteline(vk_twbtexteditor *doc, int line);
void vk_winbox_texteditorinsertblock(vk_twbtexteditor *doc, int line, int nbblock);
void vk_winbox_texteditordeleteblock(vk_twbtexteditor *doc, int line, int nbblock);
void vk_winbox_texteditordeleteallline(vk_twbtexteditor *doc);
// The document takes over the caller's reference; a bitmap of the same name (case folded) is
// replaced (the very same bitmap is kept). Returns its index, -1 for null arguments.
int vk_winbox_texteditorinsertbitmap(vk_twbtexteditor *doc, vk_tbitmap *bitmap);
// Removes and releases the bitmap; line records that named it get -1, later indexes move down.
void vk_winbox_texteditordeletebitmap(vk_twbtexteditor *doc, int numbitmap);

// Whole documents.
vk_twbtexteditor *vk_winbox_texteditorcopy(vk_twbtexteditor *doc);
int vk_winbox_texteditorcmpcase(vk_twbtexteditor *doc1, vk_twbtexteditor *doc2);
int vk_winbox_texteditorcmp(vk_twbtexteditor *doc1, vk_twbtexteditor *doc2);
int vk_winbox_texteditorgetcrc(vk_twbtexteditor *doc);
void vk_winbox_texteditorcrunch(vk_twbtexteditor *doc, int level);
// The password cipher: it only obfuscates printable characters (33 to 126).
void vk_winbox_texteditorencrypt(vk_twbtexteditor *doc, const char *password);
void vk_winbox_texteditordecrypt(vk_twbtexteditor *doc, const char *password);

// The declaration tree: entries (level 0 headings, level 1 names) in display order, handed to
// add one at a time; returns the count.
typedef void (*vk_twbtexteditordeclaration)(void *user, int index, int level, const char *text);
int vk_winbox_texteditordeclarations(vk_twbtexteditor *doc, vk_twbtexteditordeclaration add, void *user);
// As a new tree-select list of the toolkit (headings at the top, names under them); null without
// the toolkit.
vk_twinboxtreeselect *vk_winbox_texteditorcreatetreeselect(vk_twbtexteditor *doc);

// The module-wide cursor of the editor.
void vk_winbox_texteditorsetstartupcursor(int cursorx, int cursory);
void vk_winbox_texteditorgetstartupcursor(int *cursorx, int *cursory);

// The script editor on a document. create opens it (a null document in the variable is first
// replaced by a new one; an editor already open on the document is closed first); each frame a
// display, the screen's presentation and a pass (manage: -1 go on, 0 close, 1 a line picked in a
// select-only editor); release closes it and packs the document with method 2. The loop does all
// of it and returns the pass result that ended it. windowdisplaytexteditor shows an open editor
// on the named widget of another window; a closed editor is drawn nowhere.
void vk_winbox_texteditorcreate(const char *title, vk_twbtexteditor **doc, int posx, int posy, int nbcharx,
                                int nbchary, int flag, int windowflag);
void vk_winbox_texteditordisplay(vk_twbtexteditor *doc);
int vk_winbox_texteditormanage(vk_twbtexteditor **doc);
void vk_winbox_texteditorrelease(vk_twbtexteditor *doc);
int vk_winbox_texteditor(const char *title, vk_twbtexteditor **doc, int posx, int posy, int nbcharx, int nbchary,
                         int flag, int windowflag);
void vk_winbox_windowdisplaytexteditor(vk_twbwindow *window, const char *resourcename, vk_twbtexteditor *doc);

// The editor's clipboard, module-wide: lines of at most 511 characters, no line attributes. The
// toolkit's uninstall releases it.
int vk_winbox_texteditorgetnbclipboard();
const char *vk_winbox_texteditorgetclipboard(int line);  // null outside
void vk_winbox_texteditorsetclipboard(const char *const *lines, int nbline);
void vk_winbox_texteditorreleaseclipboard();

// The key queue of an open editor: keys it types to itself over the following passes (0x10000,
// column, line places the cursor).
void vk_winbox_texteditorqueuekey(vk_twbtexteditor *doc, int key);

// What the editor's menu commands ask of the dialogs and of the application. A member left null
// is the toolkit's own dialog; the application's commands (registered by the shell) do nothing
// while null, and the compile step runs the compile surface alone. Tests register scripted
// answers here.
struct vk_twbtexteditordialogs {
  int (*request)(const char *text, int posx, int posy);  // 0 "Ok", -1 "Cancel"
  int (*modify)(const char *title, int *value, int min, int max, int posx, int posy);  // 0 when changed
  void (*stringmodify)(const char *title, char *text, int posx, int posy);
  void (*passwordmodify)(const char *title, char *text, int posx, int posy);
  void (*fileselect)(const char *title, const char *extensions, char *filename, int posx, int posy);
  void (*clearselect)();
  void (*addselect)(int index, const char *text, int colour);
  int (*select)(const char *title, int *index, char *text, int posx, int posy, int flag);
  int (*selectcolor)(int *alpha, int *red, int *green, int *blue);  // 0 when chosen
  int (*treeselect)(const char *title, vk_twinboxtreeselect *tree, char *result, int posx, int posy);
  void (*closetreeselect)(vk_twinboxtreeselect *tree);
  void (*consol)(int posx, int posy);
  // Compiles the source file into the program file (the compile surface reads its arguments
  // and does nothing when this is null); the error count is the machine's.
  void (*compile)(const char *source, const char *target);
  int (*packprogram)(const char *target, const char *source, int pec);
  void (*option)();
  void (*pluginload)();
  void (*pluginclose)();
  void (*pluginlaunch)();
  void (*browsehelp)();
};
// Registers the members given (the others keep what was registered before); null clears all.
void vk_winbox_texteditorsetdialogs(const vk_twbtexteditordialogs *dialogs);
const vk_twbtexteditordialogs *vk_winbox_texteditorgetdialogs();

// Makes the lower modules (fields, program loading, the source line reader) reach documents, and
// the machine's debugger reach its window form.
void vk_winbox_texteditorhook();
void vk_winbox_debuggerhook();

// The script operations of documents, appended to the toolkit's table.
extern const struct vk_tpimbinding vk_winboxtexteditor_bindings[];
extern const int vk_winboxtexteditor_nbbinding;
