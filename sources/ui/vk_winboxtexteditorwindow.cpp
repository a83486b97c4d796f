// Window toolkit: the script editor on a text document: opening and closing it, its window, menu
// and widgets, the display of the text, the cursor, the block and the line pictures, the modal
// loop and an editor shown inside another window.
#include <cstring>
#include <initializer_list>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_mouse.h"
#include "screen/vk_screen.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxtexteditorprivate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// A cell is the fixed size of one stored line, terminator included, so the longest text is cell -
// 1 characters.
enum {
  cell = vk_winbox_texteditor_linesize,
  editorfont = vk_winboxfont_medium0,
  blockcolor = 0xffe0,
  pictureslookback = 342,  // lines above the view whose pictures may still reach into it
};

// The first string of a row is the heading and the rest are its items, ended by nullptr or by the
// fifteenth column. The Format row fills all fifteen and has no nullptr, so a loop over a row must
// test both ends. The Edit and block commands are found by item text, so a text changed here must
// be changed there as well.
const char *const menutable[][15] = {
    {"File", "New", "Set name", "Load F8", "Save F9", "Save as", "Load buffer", "Save buffer", "----------------",
     "Options", "----------------", "Exit", nullptr},
    {"Edit", "Block F1", "Cut F2", "Copy F3", "Paste F4", "Delete line F12", "Select all", nullptr},
    {"Find", "Find", "Find next F6", "Replace", "Replace nxt F7", "Goto begin", "Goto end", "Goto line", nullptr},
    {"Format", "Indent", "Unindent", "Uppercase", "Lowercase", "----------------", "Color", "Reset color",
     "----------------", "Set bitmap", "Reset bitmap", "----------------", "Set password", "Encrypt", "Decrypt"},
    {"Bitmap", "Insert", "Delete", "Edit", nullptr},
    {"Pim", "Goto function", "Get tree", "Compile F10", "Link", "Run F5", nullptr},
    {"Plugin", "Load", "Close", "Launch", "--------------", "Browse help", nullptr},
};

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// Lines lie back to back in one block, line n at n * cell. The document must be in plain form and
// the line in range, as neither is tested here.
char *lineof(vk_twbtexteditor *doc, int line) { return doc->line.get() + static_cast<size_t>(line) * cell; }
// The bound keeps the scan inside the cell: one without a terminator counts as cell - 1
// characters.
int lengthof(vk_twbtexteditor *doc, int line) { return static_cast<int>(strnlen(lineof(doc, line), cell - 1)); }

// Widens RGB565 to eight bits a channel by shifting, with the low bits left at 0. For example
// 0xffe0 gives red 248, green 252 and blue 0.
void box(int x, int y, int sizex, int sizey, int rgb565) {
  vk_screen_drawbox(x, y, sizex, sizey, 255, (rgb565 >> 8) & 0xf8, (rgb565 >> 3) & 0xfc, (rgb565 << 3) & 0xf8, 0, 255,
                    255, 255, 255);
}
void hline(int x1, int x2, int y, int rgb565) {
  vk_screen_drawline(x1, y, x2, y, 255, (rgb565 >> 8) & 0xf8, (rgb565 >> 3) & 0xfc, (rgb565 << 3) & 0xf8, 0, 255, 255,
                     255, 255);
}
// The RGB565 value of the theme entry, the form that box and hline take.
int themecolor(int n) { return vk_winbox_getthemecolor(n)->color; }

// Theme colour 4 with 32 taken from each of red, green and blue, as RGB565.
int cursorbarcolor() {
  const vk_twinboxcolor *c = vk_winbox_getthemecolor(4);
  // The clamp keeps a channel below 32 at 0. A negative value would spill into its neighbours when
  // packed.
  int r = clamp(c->red - 32, 0, 255), g = clamp(c->green - 32, 0, 255), b = clamp(c->blue - 32, 0, 255);
  // Drops the low 3, 2 and 3 bits and packs the rest. A theme colour of 200, 200, 200 becomes 168
  // each, then 21, 42 and 21, which pack to 0xad55.
  return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

// Frees what the editor allocated for its dialogs, info line and key queue, and nulls the fields
// so that a second call finds nothing to free. The window's "Info" widget still holds the address
// of the info text, so the window must not be drawn between this call and its destruction.
void releasebuffers(vk_twbtexteditor *doc) {
  for (vk_ref<char> *b : {&doc->findstring, &doc->replacestring, &doc->filename, &doc->fileselectname, &doc->info}) {
    if (b->get()) vk_mem_dealloc(b->get(), VK_HERE);
    *b = nullptr;
  }
  if (doc->keys.get()) vk_mem_dealloc(doc->keys.get(), VK_HERE);
  doc->keys = nullptr;
  doc->nbkey = 0;
}

// A line's picture drawn from screen row y, picture row sourcey, at most height rows.
void drawpicture(vk_twbtexteditor *doc, int numbitmap, int x0, int y, int sourcey, int height, int boxwidth,
                 int cw) {
  // An index outside the table, such as -1, means that the line has no picture. A height of 0 or
  // less means that no row of the box is left for it.
  if (numbitmap < 0 || numbitmap >= doc->nbbitmap || height <= 0) return;
  // The crunch below works on this copy, which is freed at the end, so the document's own picture
  // keeps its form.
  vk_tbitmap *b = vk_bitmap_copy(doc->ptrbitmap[numbitmap].get());
  if (b == nullptr) return;
  vk_bitmap_crunch(b, 0);
  vk_twbtexteditorcursor &s = vk_winbox_texteditorcursor();
  int w = b->sizex;
  if (w < boxwidth - 5) {
    // Centres a narrow picture and then shifts it with the horizontal scroll. With a box of 206, a
    // width of 100, cw 8 and firstcolumn 10, px is x0 + 50 - 80, or x0 - 30; the picture is then
    // drawn at x0 from its column 30, so it does not run over the left edge.
    int px = x0 + ((boxwidth - 6 - w) >> 1) - cw * s.firstcolumn;
    if (px < x0)
      vk_screen_drawbitmapblock(x0, y, x0 - px, sourcey, boxwidth - 7, height, b, 0, 255, 255, 255, 255);
    else
      vk_screen_drawbitmapblock(px, y, 0, sourcey, boxwidth - 7 - (px - x0), height, b, 0, 255, 255, 255, 255);
  } else {
    // A picture about as wide as the box or wider starts at the left edge, and scrolling moves the
    // source column instead of the position.
    vk_screen_drawbitmapblock(x0, y, cw * s.firstcolumn, sourcey, boxwidth - 7, height, b, 0, 255, 255, 255, 255);
  }
  vk_bitmap_free(b);
}

// Whether column c of line l lies in the marked block.
bool inblock(vk_twbtexteditor *doc, int l, int c) {
  vk_twbtexteditorcursor &s = vk_winbox_texteditorcursor();
  // A blocky of -1 stands for no block.
  if (doc->blocky < 0) return false;
  // The block runs from its anchor (blockx, blocky) to the cursor, in either direction. The
  // earlier end is included and the later one is not.
  int ay = doc->blocky, ax = doc->blockx, cy = s.cursory, cx = s.cursorx;
  // Both ends on one line: the smaller column starts the block. Anchor 7 and cursor 3 mark columns
  // 3 to 6.
  if (ay == cy) return l == ay && c >= (ax < cx ? ax : cx) && c < (ax < cx ? cx : ax);
  // Anchor above the cursor: the rest of the anchor line, whole lines between, and the cursor line
  // up to the cursor. The return after it is the mirror case with the anchor below.
  if (ay < cy) return (l == ay && c >= ax) || (l > ay && l < cy) || (l == cy && c < cx);
  return (l == cy && c >= cx) || (l > cy && l < ay) || (l == ay && c < ax);
}

// The visible characters of a line in runs of one colour and one block state.
void drawtext(vk_twbtexteditor *doc, int l, int x0, int y, int cw, int lh) {
  vk_twbtexteditorcursor &s = vk_winbox_texteditorcursor();
  const char *text = lineof(doc, l);
  int length = lengthof(doc, l);
  if (length <= s.firstcolumn) return;
  int count = length - s.firstcolumn;
  // One column more than nbcharx is drawn, because the view lets the cursor stand at firstcolumn +
  // nbcharx.
  if (count > doc->nbcharx + 1) count = doc->nbcharx + 1;
  int color = doc->xlin[l].color;
  bool selectonly = (doc->flag & vk_winbox_texteditor_flagselectonly) != 0;
  int k = 0;
  while (k < count) {
    int column = s.firstcolumn + k;
    bool marked = inblock(doc, l, column);
    // A line colour of -1 asks for syntax colouring, decided per column; any other value colours
    // the whole line.
    int runcolor = color != -1 ? color : vk_winbox_getsyntaxcolorfont(text, column);
    // In a selection list the cursor line is the choice, so it takes the block colour as long as
    // no block is marked.
    if (selectonly && doc->blocky < 0 && l == s.cursory) runcolor = blockcolor;
    int n = 1;
    // Extends the run while the block state stays the same and the colour cannot change or does
    // not. The syntax colour is looked up last, just for text that depends on it. Since n starts
    // at 1, the outer loop moves on in each round.
    while (k + n < count && inblock(doc, l, column + n) == marked &&
           (color != -1 || marked || (selectonly && doc->blocky < 0 && l == s.cursory) ||
            vk_winbox_getsyntaxcolorfont(text, column + n) == runcolor))
      n++;
    // Large enough for the longest run: count is at most the line length, cell - 1, which leaves a
    // byte for the terminator.
    char run[cell];
    memcpy(run, text + column, n);
    run[n] = 0;
    if (marked) {
      box(x0 + k * cw, y, n * cw, lh, themecolor(0));
      vk_winbox_printfont(run, x0 + k * cw, y, editorfont, blockcolor);
    } else {
      vk_winbox_printfont(run, x0 + k * cw, y, editorfont, runcolor);
    }
    k += n;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void vk_winbox_texteditorcreate(const char *title, vk_twbtexteditor **docvar, int posx, int posy, int nbcharx,
                                int nbchary, int flag, int windowflag) {
  vk_twbtexteditorcursor &s = vk_winbox_texteditorcursor();
  if (docvar == nullptr) {
    // Without a document variable the call merely scrolls the shared view back to the origin.
    s.firstcolumn = s.firstline = 0;
    return;
  }
  if (*docvar == nullptr) *docvar = vk_winbox_texteditornew();
  vk_twbtexteditor *doc = *docvar;
  if (doc == nullptr) return;
  // An editor already open on the document is closed first.
  if (doc->window.get()) vk_winbox_texteditorrelease(doc);
  vk_winbox_texteditorcrunch(doc, 0);
  // The buffers must exist before the window does, because the "Info" widget below stores the
  // address of doc->info.
  for (vk_ref<char> *b : {&doc->findstring, &doc->replacestring, &doc->filename, &doc->fileselectname, &doc->info})
    *b = static_cast<char *>(vk_mem_clearalloc(cell, VK_HERE));
  doc->hmin = 0;
  doc->hmax = 513;
  // Both inertia fields take over the start-up cursor here, before the cursor itself is zeroed a
  // few lines down. Swapping these steps would lose the start-up position.
  doc->hinertia = s.cursorx;
  doc->vmin = 0;
  doc->vmax = doc->nbline;
  doc->vinertia = s.cursory;
  s.cursorx = s.cursory = s.firstcolumn = s.firstline = 0;
  bool nomenu = (flag & vk_winbox_texteditor_flagnomenu) != 0;
  bool bare = (windowflag & 1) != 0;
  doc->flag = flag;
  // A count of -1 fills the screen, less the margins for the frame, menu and scrollers in use. On
  // an 800 by 600 screen with menu and frame, (800 - 54) >> 3 gives 93 columns and (600 - 86) / 12
  // gives 42 lines.
  if (nbcharx == -1) nbcharx = (vk_screen_getsizex() - (nomenu ? 8 : bare ? 42 : 54)) >> 3;
  doc->nbcharx = clamp(nbcharx, 1, 510);
  if (nbchary == -1) nbchary = (vk_screen_getsizey() - (nomenu ? 8 : bare ? 52 : 86)) / 12;
  doc->nbchary = clamp(nbchary, 1, 65535);
  doc->insert = 1;
  doc->blockx = doc->blocky = -1;
  doc->blink = doc->wordonly = doc->matchcase = 0;
  doc->nbkey = 0;
  doc->keys = nullptr;
  // A selection list may not be edited, so select-only brings read-only with it.
  if (flag & vk_winbox_texteditor_flagselectonly) doc->flag |= vk_winbox_texteditor_flagreadonly;
  vk_twinboxmenu *menu = nullptr;
  if (!nomenu) {
    menu = vk_winbox_createmenu();
    for (const auto &heading : menutable)
      for (int i = 1; i < 15 && heading[i]; i++) vk_winbox_addmenu(menu, heading[0], heading[i]);
  }
  doc->menu = menu;
  // Sizes are in units of 2 pixels, as the widget creators take them: 4 units make an 8-pixel
  // character and 6 units a 12-pixel line.
  int sizex = nomenu ? doc->nbcharx * 4 + 9 : doc->nbcharx * 4 + 19;
  int sizey = nomenu ? doc->nbchary * 6 + 5 : doc->nbchary * 6 + 14;
  vk_tbitmap *bitmap = vk_winbox_windowcreatebitmap(title, sizex, sizey, menu);
  vk_twbwindow *window = vk_winbox_windowcreate(title, bitmap, menu, windowflag, posx, posy);
  doc->window = window;
  // The creator doubles the size and adds 4 for the frame, so 80 columns and 40 lines give a box
  // of 652 by 484 pixels. Display finds it again by the name "Editor".
  vk_winbox_windowcreatewhiteboxressource(window, "Editor", "", 2, nomenu ? 2 : 10, doc->nbcharx * 4 + 4,
                                          doc->nbchary * 6, 0);
  // An editor without a menu also has no scrollers and no info line.
  if (nomenu || window == nullptr) return;
  vk_tbitmap *client = vk_winbox_windowgetbitmap(window);
  int clientx = client ? client->sizex : 0, clienty = client ? client->sizey : 0;
  // A scroller is 8 * size + 168 pixels long, so this size fills the client height less 64,
  // rounded down to a step of 8: a height of 500 gives 33 and thus 432 pixels. The widget stores
  // addresses inside the document and of the shared cursor, so the document must outlive the
  // window.
  vk_winbox_windowcreatevscrollerressource(window, "Editorvscroller", "", doc->nbcharx * 4 + 10, 10,
                                           (clienty - 232) >> 3, &doc->vmin, &doc->vmax, 48, &s.cursory,
                                           &doc->vinertia, 0);
  // The same length rule leaves 286 pixels of the client width free, 252 of them left of the
  // scroller, where the info line stands.
  vk_winbox_windowcreatehscrollerressource(window, "Editorhscroller", "", 126, doc->nbchary * 6 + 14,
                                           (clientx - 454) >> 3, &doc->hmin, &doc->hmax, 5, &s.cursorx,
                                           &doc->hinertia, 0);
  vk_winbox_windowcreatecharinputressource(window, "Info", "", 2, doc->nbchary * 6 + 14, 30, doc->info.get(), 0);
}

void vk_winbox_texteditordisplay(vk_twbtexteditor *doc) {
  if (doc == nullptr || doc->window.get() == nullptr) return;
  vk_twbtexteditorcursor &s = vk_winbox_texteditorcursor();
  vk_twbwindow *window = doc->window.get();
  // The code below reads line cells and line records directly, which needs their plain form.
  vk_winbox_texteditorcrunch(doc, 0);
  // With keys still queued the window itself is not redrawn in this pass; the text below is.
  if (doc->nbkey == 0) vk_winbox_windowdisplay(window);
  // The 2 pixels step over the sunken frame of the box.
  int x0 = vk_winbox_windowgetrealposxressource(window, "Editor") + 2;
  int y0 = vk_winbox_windowgetrealposyressource(window, "Editor") + 2;
  int cw = vk_winbox_getfontsizex(editorfont), lh = vk_winbox_getfontsizey(editorfont);
  if (cw <= 0) cw = 8;
  if (lh <= 0) lh = 12;
  // An empty document gets one empty line, as everything below indexes the cursor line. If the
  // insertion fails, there is nothing to draw.
  if (doc->nbline == 0) vk_winbox_texteditorinsertline(doc, "", -1, -1, -1);
  if (doc->nbline == 0) return;
  // The cursor stays on the text.
  if (s.cursory >= doc->nbline - 1) {
    // The inertia field is set along with the cursor, so that the two agree after a correction.
    s.cursory = doc->nbline - 1;
    doc->vinertia = s.cursory;
  }
  if (s.cursory < 0) s.cursory = doc->vinertia = 0;
  // Measured after the line has been corrected, since the column limits below depend on it.
  int length = lengthof(doc, s.cursory);
  // The cursor may stand right after the last character, but no further.
  if (s.cursorx > length) s.cursorx = doc->hinertia = length;
  if (s.cursorx < 0) s.cursorx = doc->hinertia = 0;
  // The view follows the cursor.
  auto firstcolumnrule = [&] {
    // When the view lies wholly right of the text it comes back to show the last two characters:
    // length 10 and firstcolumn 30 give 8. A line shorter than two goes below 0, which the next
    // test corrects.
    if (s.firstcolumn > length) s.firstcolumn = length - 2;
    if (s.firstcolumn < 0) s.firstcolumn = 0;
  };
  firstcolumnrule();
  if (s.firstline <= s.cursory - doc->nbchary) s.firstline = s.cursory - doc->nbchary + 1;
  if (s.firstline > s.cursory) s.firstline = s.cursory;
  if (s.firstline < 0) s.firstline = 0;
  if (s.cursorx < s.firstcolumn) s.firstcolumn = s.cursorx;
  // Scrolls right until the cursor stands in the extra column: column 100 with nbcharx 80 gives
  // 20. The rule runs again afterwards because this step can move the view.
  if (s.cursorx > s.firstcolumn + doc->nbcharx) s.firstcolumn = s.cursorx - doc->nbcharx;
  firstcolumnrule();
  // The scrollers hold the addresses of these fields, so their ranges follow the text in each
  // pass. The horizontal range is the cursor line's length plus 1, for the place after the last
  // character.
  doc->vmin = 0;
  doc->vmax = doc->nbline;
  doc->hmin = 0;
  doc->hmax = length + 1;
  if (doc->info.get()) {
    char *info = doc->info.get();
    vk_str_copy(info, "Line: ");
    vk_str_appenddec(info, s.cursory + 1);
    vk_str_append(info, " Col: ");
    vk_str_appenddec(info, s.cursorx + 1);
    vk_str_append(info, doc->insert == 1 ? " INS" : " OVR");
  }
  int boxwidth = vk_winbox_windowgetsizexressource(window, "Editor");
  int boxheight = vk_winbox_windowgetsizeyressource(window, "Editor");
  // Pictures of lines above the view that may reach into it.
  for (int i = s.firstline - pictureslookback; i < s.firstline; i++) {
    if (i < 0) continue;
    // Skips the rows that lie above the view. A picture anchored 5 lines up with 12-pixel lines
    // starts at its row 60. At that height the look-back of 342 lines covers 4104 rows.
    drawpicture(doc, doc->xlin[i].numbitmap, x0, y0, (s.firstline - i) * lh, boxheight - 7, boxwidth, cw);
  }
  // One past the last visible line, cut at the end of the text.
  int last = s.firstline + doc->nbchary < doc->nbline ? s.firstline + doc->nbchary : doc->nbline;
  bool selectonly = (doc->flag & vk_winbox_texteditor_flagselectonly) != 0;
  for (int i = s.firstline; i < last; i++) {
    int y = y0 + (i - s.firstline) * lh;
    // Drawn first, then the cursor bar, then the text, so that the characters stay readable on top
    // of both. The height shrinks with the row so that the picture ends inside the box.
    drawpicture(doc, doc->xlin[i].numbitmap, x0, y, 0, boxheight - 7 - (i - s.firstline) * lh, boxwidth, cw);
    if (i == s.cursory) {
      // Counts display passes from 0 to 31 and wraps. The cursor mark shows for values 0 to 16,
      // which is 17 passes out of 32.
      doc->blink = (doc->blink + 1) & 31;
      bool mark = doc->blink <= 16;
      box(x0, y, (doc->nbcharx + 1) * cw, lh, selectonly ? themecolor(0) : cursorbarcolor());
      if (mark) {
        int x = x0 + (s.cursorx - s.firstcolumn) * cw;
        if (selectonly) {
          box(x, y, cw, lh, themecolor(2));
        } else {
          // Two pixel rows at the foot of the character cell form the edit cursor; a selection
          // list fills the whole cell instead.
          hline(x, x + cw, y + lh - 2, themecolor(0));
          hline(x, x + cw, y + lh - 1, themecolor(0));
        }
      }
    }
    drawtext(doc, i, x0, y, cw, lh);
  }
}

// A second call, or one for a document that was never opened, returns at the window test. The
// document itself is kept and stays with the caller.
void vk_winbox_texteditorrelease(vk_twbtexteditor *doc) {
  if (doc == nullptr || doc->window.get() == nullptr) return;
  releasebuffers(doc);
  vk_winbox_windowkill(doc->window.get());
  // A null window is the sign of a closed editor that display, release and the modal call test
  // for, so it must be cleared once the window is gone.
  doc->window = nullptr;
  doc->menu = nullptr;
  // Leaves the text crunched by method 2 while no editor is open. Create and display both crunch
  // with 0 before they touch the lines.
  vk_winbox_texteditorcrunch(doc, 2);
}

// Opens the editor, then draws and handles input in turn until manage returns something other than
// -1, which becomes the result. A return of 0 also covers a document or window that could not be
// created.
int vk_winbox_texteditor(const char *title, vk_twbtexteditor **docvar, int posx, int posy, int nbcharx, int nbchary,
                         int flag, int windowflag) {
  vk_winbox_texteditorcreate(title, docvar, posx, posy, nbcharx, nbchary, flag, windowflag);
  vk_twbtexteditor *doc = docvar ? *docvar : nullptr;
  if (doc == nullptr || doc->window.get() == nullptr) return 0;
  int result = -1;
  while (result == -1) {
    vk_winbox_texteditordisplay(doc);
    vk_mouse_displaydynamic();
    result = vk_winbox_texteditormanage(docvar);
  }
  // Does nothing if the editor has been closed already, as release tests for the window.
  vk_winbox_texteditorrelease(doc);
  return result;
}

void vk_winbox_windowdisplaytexteditor(vk_twbwindow *window, const char *resourcename, vk_twbtexteditor *doc) {
  // A closed editor is drawn nowhere.
  if (window == nullptr || doc == nullptr || doc->window.get() == nullptr) return;
  vk_twbwindow *editor = doc->window.get();
  vk_winbox_windowrefresh(editor);
  // Moved before the text is drawn, because display works out its screen positions from the
  // window. The 4 pixels make up for the place of the "Editor" box, which a menuless editor puts 2
  // units, or 4 pixels, into its client area.
  vk_winbox_windowsetpos(editor, vk_winbox_windowgetrealposxressource(window, resourcename) - 4,
                         vk_winbox_windowgetrealposyressource(window, resourcename) - 4);
  vk_winbox_texteditordisplay(doc);
}
