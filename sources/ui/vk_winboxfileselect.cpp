// Window toolkit: the file selector, a modal dialog that browses directories and volumes, lists
// the files of one of the caller's extensions and leaves the chosen or typed name in the caller's
// text; it also creates directories and one-byte files and deletes or erases a named entry.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "file/vk_file.h"
#include "screen/vk_screen.h"
#include "script/vk_pim.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxstate.h"
#include "ui/vk_winboxwidget.h"

namespace {

// Runs a blocking loop that redraws a window on each pass, tests its widgets one after another and
// rebuilds the list of entries once a command has changed the directory, the filter or the files.
// The widgets hold pointers into one zeroed block of variables that the loop reads and writes too.
// Entries come from the file layer's current directory, which browsing really changes, so names
// are relative to it. The same list builder also serves a call without a dialog, with null
// variables and window. An empty input text at the end means that nothing was chosen.
enum { kdirectory = 0, kfile = 1, kvolume = 2, knbrow = 24, kshown = 60, kpad = 51 };

struct fileline {
  int kind;
  std::string name;
  std::string text;
};

// Names sorted with ASCII letters folded to lower case; names equal but for case in byte order,
// so that a listing does not depend on the directory's own order.
bool namebefore(const std::string &a, const std::string &b) {
  const int c = vk_winbox_cmpfolded(a.c_str(), b.c_str());
  return c != 0 ? c < 0 : a < b;
}

typedef void (*tfirst)(char *);
// Runs one first/next/close enumeration of the file layer and returns the names sorted. Each
// callback writes a name into the buffer, and an empty name ends the loop. A null extension or "*"
// lets every name through; otherwise names with a different extension are skipped.
std::vector<std::string> listing(tfirst first, tfirst next, void (*close)(), const char *extension) {
  std::vector<std::string> names;
  char name[vk_stringsize];
  name[0] = 0;
  for (first(name); name[0]; next(name)) {
    if (extension && vk_str_cmp(extension, "*") != 0) {
      char ext[vk_stringsize];
      vk_str_getfileextension(ext, name);
      if (vk_str_cmpcase(ext, extension) != 0) continue;
    }
    names.push_back(name);
  }
  close();
  std::sort(names.begin(), names.end(), namebefore);
  return names;
}

// Pads the name so that the second column starts at position 51: a name of 7 characters gets 44
// spaces, one of 51 or more gets a single space. File sizes are in whole units of 1024 bytes, so
// 2047 bytes show as 1 Ko. The size is looked up by the listed name, so the listed directory must
// still be the current one.
std::string linetext(int kind, const std::string &name) {
  std::string text = name.substr(0, vk_stringsize - 1);
  text.append(text.size() < kpad ? kpad - text.size() : 1, ' ');
  if (kind == kdirectory) text += "Directory";
  else if (kind == kvolume) text += "Volume";
  else text += std::to_string(vk_file_getsize(name.c_str()) / 1024) + " Ko";
  if (text.size() > vk_stringsize - 1) text.resize(vk_stringsize - 1);
  return text;
}

int linecolour(int kind) {
  if (kind == kdirectory) return vk_bitmap_color16(128, 128, 0);
  if (kind == kvolume) return vk_bitmap_color16(128, 0, 0);
  return 0;
}

// The variables the dialog's widgets keep: engine memory, below 4 GiB on every build.
struct filevariables {
  // flags collects the two check boxes: bit 1 is Restore dir, bit 2 is Absolute. zero is passed by
  // address to both scrollers, paired with linecount or with colmax.
  int32_t flags, zero, linecount, first, target, column, colmax, colinertia;
  char extension[vk_stringsize];
  char current[vk_stringsize];
  char start[vk_stringsize];
  char input[vk_stringsize];
  char select[vk_stringsize];
};

struct dialog {
  filevariables *v;
  vk_twbwindow *w;
  std::vector<fileline> lines;
};

// The rows from the first shown, with the highlight under the pointer when asked; the row under
// the pointer, or -1.
int drawrows(dialog &d, bool highlight) {
  filevariables *v = d.v;
  const int rx = vk_winbox_windowgetrealposxressource(d.w, "Selector"), ry = vk_winbox_windowgetrealposyressource(d.w, "Selector");
  const int cx = vk_winbox_windowgetposxressource(d.w, "Selector"), cy = vk_winbox_windowgetposyressource(d.w, "Selector");
  const int px = vk_mouse_getposx(0), py = vk_mouse_getposy(0);
  const int count = int(d.lines.size());
  // The horizontal scroller has the address of this value, so it is clamped here. A start beyond
  // the end of a text would make substr throw, hence the size test below.
  const int column = std::max(0, std::min(v->column, vk_stringsize - 1));
  int under = -1;
  for (int i = 0; i < knbrow && v->first + i < count; i++) {
    const fileline &l = d.lines[v->first + i];
    const std::string shown = column < int(l.text.size()) ? l.text.substr(column, kshown) : std::string();
    // Each row owns 12 pixel rows without overlap: row 2 takes py from ry + 27 to ry + 38, and row
    // 3 starts at ry + 39. The highlight is drawn before the text so that it lies beneath it.
    if (highlight && rx + 2 < px && px <= rx + 480 && ry + 12 * i + 2 < py && py <= ry + 12 * i + 14) {
      under = v->first + i;
      vk_winboxprivate_drawhighlight(rx + 3, ry + 12 * i + 3, 478, 10);
    }
    vk_winbox_windowprint(d.w, shown.c_str(), cx + 3, cy + 12 * i + 3, vk_winboxfont_medium0, linecolour(l.kind));
  }
  return under;
}

// The lines of the current directory, with the progress redraws of a long listing when the
// dialog is shown.
void buildlines(dialog &d, const char *extension) {
  d.lines.clear();
  const std::vector<std::string> dirs =
      listing(vk_file_getfirstdirectory, vk_file_getnextdirectory, vk_file_closegetdirectory, nullptr);
  const std::vector<std::string> files = listing(vk_file_getfirstfile, vk_file_getnextfile, vk_file_closegetfile, extension);
  const std::vector<std::string> volumes =
      listing(vk_file_getfirstvolume, vk_file_getnextvolume, vk_file_closegetvolume, nullptr);
  const size_t total = dirs.size() + files.size() + volumes.size();
  int mask = 255;
  const size_t bounds[] = {24, 48, 96, 192, 384, 768, 1536};
  // The mask sets how often a growing list is redrawn: 100 entries fit the bound 192 at k = 3, the
  // mask is 15 and every 16th line triggers a redraw. Above 1536 entries it is every 256th.
  for (int k = 0; k < 7; k++)
    if (total <= bounds[k]) {
      mask = (2 << k) - 1;
      break;
    }
  d.lines.reserve(total);
  const std::vector<std::string> *lists[] = {&dirs, &files, &volumes};
  for (int kind = 0; kind < 3; kind++)
    for (const std::string &name : *lists[kind]) {
      d.lines.push_back({kind, name, linetext(kind, name)});
      if (d.w == nullptr || (int(d.lines.size()) & mask) != 0) continue;
      vk_winbox_windowdisplay(d.w);
      d.v->first = std::max(0, int(d.lines.size()) - knbrow);
      drawrows(d, false);
      vk_winbox_displaywaitcursor();
    }
  if (d.v) {
    d.v->linecount = int(d.lines.size());
    d.v->first = 0;
  }
  // The dialog takes button state 1 as a click; writing 2 keeps the press that led to this rebuild
  // from also hitting a line of the new list.
  vk_mouse_setleftbutton(0, 2);
}

void refresh(dialog &d) {
  vk_file_getcurrentdirectory(d.v->current);
  buildlines(d, d.v->extension);
}

void field(char *dst, const char *select, int n) {
  if (vk_pim_getfield(dst, select, n) < 0) dst[0] = 0;
}

// The name with the extension in place of what follows the last "." of its last part, or
// followed by "." and the extension.
int lastdot(const char *name) {
  int dot = -1;
  for (int i = 0; name[i]; i++) {
    // A separator forgets the dots before it, so "a.b/c" gives -1 and "dir.x/file.txt" gives 10,
    // the dot of the last part.
    if (name[i] == '/' || name[i] == '\\' || name[i] == ':') dot = -1;
    else if (name[i] == '.') dot = i;
  }
  return dot;
}
}  // namespace

// Edits the name in place: with "jpg", "photo.png" becomes "photo.jpg" and "photo" gets ".jpg"
// appended, while a name whose extension already compares equal keeps its own spelling.
void vk_winbox_fileselectextension(char *name, const char *extension) {
  const int dot = lastdot(name);
  if (dot >= 0 && vk_str_cmpcase(name + dot + 1, extension) == 0) return;
  if (dot >= 0) name[dot] = 0;
  vk_str_append(name, ".");
  vk_str_append(name, extension);
}

namespace {

void copytext(char *dst, const char *src) { vk_winboxprivate_copytext(dst, src); }

// One of the questions of Delete and XDelete; true for Ok.
bool ask(const char *verb, const char *name) {
  char question[vk_stringsize] = "Do you want to ";
  vk_str_append(question, verb);
  vk_str_append(question, " ");
  vk_str_append(question, name);
  vk_str_append(question, "?");
  return vk_winbox_request(question, -1, -1) == 0;
}

}  // namespace

// Builds the listing without a dialog, so no progress is drawn. The text pointer given to the
// callback belongs to a local list and must not be kept after the call. A null extension lists
// every file, and a null callback just counts the entries.
int vk_winbox_filelines(const char *extension, vk_twinboxfileline line, void *user) {
  dialog d = {nullptr, nullptr, {}};
  buildlines(d, extension ? extension : "*");
  if (line)
    for (const fileline &l : d.lines) line(user, l.text.c_str(), linecolour(l.kind));
  return int(d.lines.size());
}

// Returns 0 at once for a null filename; if there are no windows, no memory or no window of its
// own, it also empties the text. Callers have to judge the outcome by the text, since the returned
// number is either the flags or the result of restoring the directory, not a sign of a choice.
int vk_winbox_fileselect(const char *, const char *select, char *filename, int, int) {
  if (filename == nullptr) return 0;
  if (!vk_winbox_haswindows()) {
    filename[0] = 0;
    return 0;
  }
  auto *v = static_cast<filevariables *>(vk_mem_clearalloc(sizeof(filevariables), VK_HERE));
  if (v == nullptr) {
    filename[0] = 0;
    return 0;
  }
  copytext(v->select, select);
  copytext(v->input, filename);
  field(v->extension, v->select, 0);
  if (v->extension[0] == 0) copytext(v->extension, "*");
  vk_file_getcurrentdirectory(v->start);
  copytext(v->current, v->start);
  v->colmax = 512;
  vk_twbwindow *w = vk_winbox_windowcreate("File selector", vk_winbox_windowcreatebitmap("File selector", 315, 190, nullptr),
                                           nullptr, 0, -1, -1);
  if (w == nullptr) {
    vk_mem_dealloc(v, VK_HERE);
    filename[0] = 0;
    return 0;
  }
  // From here on the widgets keep addresses inside v, so the window has to be killed before v is
  // freed.
  vk_winbox_windowcreatewhiteboxressource(w, "Selector", "", 2, 13, 240, 144, 0);
  vk_winbox_windowcreatebuttonressource(w, "Select", "  Select   ", nullptr, 217, 177, 0, 0, 0);
  vk_winbox_windowcreatevscrollerressource(w, "Vscroller", "", 246, 13, 15, &v->zero, &v->linecount, 8, &v->first,
                                           &v->target, 0);
  vk_winbox_windowcreatecharinputressource(w, "Input", "", 87, 160, 39, v->input, 0);
  vk_winbox_windowcreatehscrollerressource(w, "Hscroller", "", 2, 161, 0, &v->zero, &v->colmax, 8, &v->column,
                                           &v->colinertia, 0);
  vk_winbox_windowcreatecharinputressource(w, "Currentdir", "", 2, 3, 60, v->current, 0);
  const struct {
    const char *name, *text;
    int x, y;
  } buttons[] = {{"Parent", "  Parent   ", 260, 16},
                 {"Root", "   Root    ", 260, 3},
                 {"Create dir", "Create dir ", 260, 29},
                 {"Create file", "Create file", 260, 42},
                 {"Delete", "  Delete   ", 260, 55}};
  for (const auto &b : buttons) vk_winbox_windowcreatebuttonressource(w, b.name, b.text, nullptr, b.x, b.y, 0, 0, 0);
  vk_winbox_windowcreatelineressource(w, "Line", "", 1, 173, 314, 0);
  vk_winbox_windowcreatedroplistressource(w, "Extension", "", 248, 159, v->extension, 0);
  vk_winbox_windowcreatebuttonressource(w, "Cancel", "  Cancel  ", nullptr, 268, 177, 0, 0, 0);
  vk_winbox_windowcreatecheckboxressource(w, "Absolute", "Absolute", 256, 151, 2, 0, &v->flags, 0);
  vk_winbox_windowcreatecheckboxressource(w, "Restore dir", "Restore dir", 256, 144, 1, 0, &v->flags, 0);
  vk_winbox_windowcreatebuttonressource(w, "XDelete", "  XDelete  ", nullptr, 260, 68, 0, 0, 0);
  dialog d = {v, w, {}};
  refresh(d);
  auto top = [&] {
    v->first = v->target = 0;
    refresh(d);
  };
  for (bool done = false; !done;) {
    vk_winbox_windowdisplay(w);
    vk_keyboard_inkey();
    // A shorter list may leave first beyond its end. With no lines the inner value is -1 and the
    // result 0, for which no row is drawn.
    v->first = std::max(0, std::min(v->first, int(d.lines.size()) - 1));
    const int under = drawrows(d, true);
    if (under >= 0) {
      const fileline &l = d.lines[under];
      if (vk_mouse_getleftbutton(0) == 1) {
        if (l.kind == kfile) {
          copytext(v->input, l.name.c_str());
          break;
        }
        if (l.kind == kdirectory) vk_file_setcurrentdirectory(l.name.c_str());
        else vk_file_setcurrentvolume(l.name.c_str());
        // The rebuild destroys the line that l refers to, so the name is used before it and the
        // rest of this pass is skipped.
        top();
        continue;
      }
      if (vk_mouse_getmiddlebutton(0) == 1) copytext(v->input, l.name.c_str());
    }
    vk_winbox_windowtestressource(w, "Selector");
    if (vk_winbox_windowtestressource(w, "Select")) break;
    if (vk_winbox_windowtestressource(w, "Cancel")) {
      v->input[0] = 0;
      break;
    }
    if (vk_winbox_windowtestressource(w, "Currentdir")) {
      vk_file_setcurrentdirectory(v->current);
      top();
    } else if (vk_winbox_windowtestressource(w, "Parent")) {
      vk_file_setparentdirectory();
      top();
    } else if (vk_winbox_windowtestressource(w, "Root")) {
      vk_file_setrootdirectory();
      top();
    } else if (vk_winbox_windowtestressource(w, "Create dir")) {
      // input is borrowed for the new name and emptied afterwards, so that a created directory is
      // not left as the chosen file.
      v->input[0] = 0;
      vk_winbox_stringmodify("Create dir", v->input, -1, -1);
      if (v->input[0]) vk_file_createdirectory(v->input);
      v->input[0] = 0;
      refresh(d);
    } else if (vk_winbox_windowtestressource(w, "Create file")) {
      v->input[0] = 0;
      vk_winbox_stringmodify("Create file", v->input, -1, -1);
      if (v->input[0] && vk_file_getsize(v->input) == 0) {
        int handle = -1;
        vk_file_open(v->input, &handle, 0);
        if (handle >= 0) {
          // The single byte gives the file a size other than 0, so a second attempt at the same
          // name is refused by the size test above.
          vk_file_write(handle, " ", 1);
          vk_file_close(handle);
        }
        v->input[0] = 0;
        refresh(d);
      } else if (v->input[0]) {
        vk_winbox_request("File allready exist.", -1, -1);
        v->input[0] = 0;
      }
    } else if (v->input[0] && vk_winbox_windowtestressource(w, "Delete")) {
      if (ask("delete", v->input)) {
        // A directory of the name goes first, then a file of the name.
        vk_file_deletedirectory(v->input);
        vk_file_kill(v->input);
      }
      refresh(d);
    } else if (v->input[0] && vk_winbox_windowtestressource(w, "XDelete")) {
      if (ask("erase", v->input)) {
        vk_file_deletedirectory(v->input);
        vk_file_xdel(v->input);
      }
      refresh(d);
    } else if (vk_winbox_windowtestressource(w, "Extension")) {
      vk_twinboxmenu *menu = vk_winbox_createmenu();
      char word[vk_stringsize];
      for (int k = 0; vk_pim_getfield(word, v->select, k) >= 0; k++) vk_winbox_addmenu(menu, "Submenu", word);
      const int item = vk_winbox_rollmenu(menu, 0, vk_winbox_windowgetrealposxressource(w, "Extension"),
                                          vk_winbox_windowgetrealposyressource(w, "Extension") +
                                              vk_winbox_windowgetsizeyressource(w, "Extension"));
      // Items count from 1 and 0 means no choice: item 3 selects field 2, and closing the menu
      // without a choice goes back to field 0.
      field(v->extension, v->select, item >= 1 ? item - 1 : 0);
      if (v->extension[0] == 0) copytext(v->extension, "*");
      vk_winbox_freemenu(menu);
      top();
    }
    vk_mouse_displaydynamic();
    // Without a window no input can come: the dialog ends as cancelled.
    if (!vk_driver_haswindow()) {
      v->input[0] = 0;
      break;
    }
    int x = 0, y = 0;
    if (vk_winbox_windowtestdynamic(w, &x, &y) == -1) done = true;
  }
  d.lines.clear();
  vk_winbox_windowkill(w);
  // A cancelled dialog has an empty input and gets neither an extension nor a path.
  if (vk_str_cmp(v->extension, "*") != 0 && v->input[0]) vk_winbox_fileselectextension(v->input, v->extension);
  if (v->input[0] && (v->flags & 2)) {
    char absolute[vk_stringsize];
    copytext(absolute, v->current);
    vk_str_appenddirseparator(absolute);
    vk_str_append(absolute, v->input);
    copytext(v->input, absolute);
  }
  // The start directory comes back only when asked for; otherwise the last directory browsed stays
  // the current one.
  const int result = (v->flags & 1) ? vk_file_setcurrentdirectory(v->start) : v->flags;
  copytext(filename, v->input);
  vk_mem_dealloc(v, VK_HERE);
  return result;
}
