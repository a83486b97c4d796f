// Terminal and file commands: one command line, or an interactive session on the process's text
// console; and the opener that processes a file by its extension.
#include <cstring>
#include <initializer_list>

#include "bitmap/vk_bitmap.h"
#include "bitmap/vk_bitmapdraw.h"
#include "bitmap/vk_bitmaploadext.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "screen/vk_screen.h"
#include "sound/vk_sound.h"
#include "script/vk_pim.h"
#include "script/vk_plugin.h"
#include "shell/vk_morvelan.h"
#include "ui/vk_grapheditor.h"
#include "ui/vk_winbox.h"
#include "ui/vk_winboxselect.h"
#include "ui/vk_winboxtexteditor.h"

namespace {

const char *const khelp[] = {
    "Usage",
    "-----",
    "Usage 1: compil -> Enter interactive mode.",
    "Usage 2: compil filename.pim -> Execute a Pim file.",
    "Usage 3: compil command -> Execute a command.",
    "",
    "Commands",
    "--------",
    "help -> This help.",
    "exit -> Exit interactive mode.",
    "echo \"Text\" -> Print a text.",
    "uname -> Print Morvelan Vk version.",
    "pwd -> Print current directory.",
    "cd \"dirname\" -> Change current directory.",
    "ls -> Print current directory.",
    "mkdir \"dirname\" -> Create a new directory.",
    "rmdir \"dirname\" -> Delete a directory.",
    "mk \"filename\" -> Create a new empty file.",
    "rm \"filename\" -> Delete a file.",
    "exec \"filename\",\"arguments\" -> Execute an executable process without waiting it.",
    "run \"filename\",\"arguments\" -> Run an executable process and wait while not terminated.",
    "open \"filename\" -> Open and process a file.",
    "other -> Unknown command (Pim statements need the compiler, which the run-time lacks).",
};

bool is(const char *verb, const char *name) { return vk_str_cmpcase(verb, name) == 0; }

bool among(const char *extension, std::initializer_list<const char *> list) {
  for (const char *e : list)
    if (is(extension, e)) return true;
  return false;
}

// One listing line: the name padded with blanks to 59 characters (at least one blank), then what.
void listline(const char *name, const char *what) {
  vk_tstring line;
  vk_str_copy(line, name);
  do vk_str_appendchar(line, ' ');
  while (vk_str_getsize(line) < 59);
  vk_str_append(line, what);
  vk_winbox_printconsol(line);
}

void list() {
  vk_tstring name, size;
  for (vk_file_getfirstvolume(name); name[0]; vk_file_getnextvolume(name)) listline(name, "<vol>");
  vk_file_closegetvolume();
  for (vk_file_getfirstdirectory(name); name[0]; vk_file_getnextdirectory(name)) listline(name, "<dir>");
  vk_file_closegetdirectory();
  for (vk_file_getfirstfile(name); name[0]; vk_file_getnextfile(name)) {
    size[0] = 0;
    vk_str_appenddec(size, vk_file_getsize(name));
    listline(name, size);
  }
  vk_file_closegetfile();
}

void uname() {
  vk_winbox_printconsol(vk_morvelan_getname());
  vk_tstring line = "Machine name: ";
  vk_str_append(line, vk_driver_getmachinename());
  vk_winbox_printconsol(line);
  int date = 0, time = 0;
  vk_driver_getdate(&date, &time);
  vk_str_copy(line, "Date: ");
  vk_str_appendhex(line, date);
  vk_winbox_printconsol(line);
  vk_str_copy(line, "Time: ");
  vk_str_appendhex(line, time);
  vk_winbox_printconsol(line);
}

void pwd() {
  vk_tstring volume, directory;
  vk_file_getcurrentvolume(volume);
  vk_file_getcurrentdirectory(directory);
  vk_str_append(volume, ":");
  vk_str_append(volume, directory);
  vk_winbox_printconsol(volume);
}

// Runs one command line; false for "exit".
bool command(const char *line) {
  vk_tstring verb, a, b;
  vk_pim_getfield(verb, line, 0);
  vk_pim_getfield(a, line, 1);
  vk_pim_getfield(b, line, 2);
  if (is(verb, "exit")) return false;
  if (verb[0] == 0) return true;
  if (is(verb, "help")) {
    for (const char *h : khelp) vk_winbox_printconsol(h);
  } else if (is(verb, "echo")) {
    vk_winbox_printconsol(a);
  } else if (is(verb, "uname")) {
    uname();
  } else if (is(verb, "pwd")) {
    pwd();
  } else if (is(verb, "cd")) {
    vk_file_setcurrentdirectory(a);
  } else if (is(verb, "ls")) {
    list();
  } else if (is(verb, "mkdir")) {
    vk_file_createdirectory(a);
  } else if (is(verb, "mk")) {
    vk_file_kill(a);
    int f = -1;
    vk_file_open(a, &f, 0);
    if (f >= 0) vk_file_close(f);
  } else if (is(verb, "open")) {
    vk_morvelan_command(a);
  } else if (is(verb, "rmdir") || is(verb, "rm") || is(verb, "exec") || is(verb, "run")) {
    // Deleting and starting programs are native code's powers: behind the same switch.
    if (!vk_plugin_checknativecode("vk_morvelan_terminalcommand")) return true;
    if (is(verb, "rmdir"))
      vk_file_deletedirectory(a);
    else if (is(verb, "rm"))
      vk_file_kill(a);
    else if (is(verb, "exec"))
      vk_driver_execute(a, b);
    else
      vk_driver_run(a, b);
  } else {
    // A pim statement would need compiling from source, which the run-time does not do.
    vk_tstring text = "Unknown command: ";
    vk_str_append(text, line);
    vk_winbox_printconsol(text);
  }
  return true;
}

// Runs a pim program's "main" and reports how it went.
void runprogram(const char *name) {
  vk_tpim *c = vk_pim_compile(name);
  if (c == nullptr) {
    vk_winbox_printconsol("Errors found!");
    vk_winbox_consol(-1, -1);
    return;
  }
  vk_winbox_printconsol("Executing...");
  vk_pim_execute(c, vk_pim_getlabeladdress(c, "main"), 0, 0.0f, nullptr);
  vk_pim_freelink(c);
  int errors = vk_pim_getnberrorfound();
  if (errors == 0) {
    vk_winbox_printconsol("Operations done.");
    return;
  }
  vk_tstring text = "Errors found:";
  vk_str_appenddec(text, errors);
  vk_winbox_printconsol(text);
  vk_winbox_consol(-1, -1);
}

// Changes to the file's directory; the name is then its bare file name (name part, ".",
// extension), kept in name.
const char *indirectory(char *name, const char *extension) {
  vk_tstring directory, file;
  if (vk_str_getfiledirectory(directory, name) >= 0 && directory[0]) vk_file_setcurrentdirectory(directory);
  vk_str_getfilename(file, name);
  vk_str_append(file, ".");
  vk_str_append(file, extension);
  vk_str_copy(name, file);
  return name;
}

// Without a window no one can look at a file or close an editor: what it holds is printed.
bool nowindow() { return vk_driver_isconsolemode() || !vk_driver_haswindow(); }

void printvalue(const char *label, int value) {
  vk_tstring line;
  vk_str_copy(line, label);
  vk_str_appenddec(line, value);
  vk_winbox_printconsol(line);
}

// A picture cropped or padded to the screen and shown until a click.
int openpicture(const char *name) {
  vk_tbitmap *picture = vk_bitmap_loadall(name);
  if (picture == nullptr) return 0;
  if (nowindow()) {
    printvalue("Picture width: ", vk_bitmap_getsizex(picture));
    printvalue("Picture height: ", vk_bitmap_getsizey(picture));
    printvalue("Bits per pixel: ", picture->bitpixel);
  } else {
    vk_bitmap_setsize(picture, vk_screen_getsizex(), vk_screen_getsizey());
    vk_screen_drawbitmap(0, 0, picture, 0, 255, 255, 255, 255);
    // The press that opened the file must end before a click counts; then the cursor is shown
    // until a button is newly pressed (or the window is gone).
    auto down = [](int state) { return state == vk_button_statetriggered || state == vk_button_statepressed; };
    while (vk_driver_haswindow() &&
           (down(vk_mouse_getleftbutton(0)) || down(vk_mouse_getmiddlebutton(0)) || down(vk_mouse_getrightbutton(0))))
      vk_driver_readinput();
    vk_mouse_display();
  }
  vk_bitmap_free(picture);
  return 1;
}

int opensound(const char *name) {
  vk_tsound *sound = vk_sound_loadall(name);
  if (sound == nullptr) return 0;
  if (nowindow()) printvalue("Sound size: ", vk_sound_getsize(sound));
  vk_sound_passthrough(sound);
  vk_sound_free(sound);
  return 1;
}

// The field is handed to the toolkit's field editor entry; its keys are printed as well.
int openfield(const char *name) {
  vk_tfield *field = vk_field_load(name);
  if (field == nullptr) return 0;
  vk_winbox_passthrough(field, "Field editor", 0, -1, -1);
  for (int k = 0; k < vk_field_getnbkey(field); k++) {
    vk_tstring line;
    vk_str_copy(line, vk_field_getindexedkeyname(field, k));
    vk_str_append(line, " = ");
    const char *value = vk_field_getindexedkeyvalue(field, k);
    vk_str_append(line, value ? value : "");
    vk_winbox_printconsol(line);
  }
  vk_field_free(field);
  return 1;
}

// The graph is handed to the graph editor entry; without a window its name and element counts
// are printed as well.
int opengraph(const char *name) {
  vk_tgrapheditor *graph = vk_grapheditor_load(name);
  if (graph == nullptr) return 0;
  vk_grapheditor_launch(graph);
  if (nowindow()) {
    vk_tstring line = "Graph name: ";
    const char *text = vk_grapheditor_getname(graph);
    vk_str_append(line, text ? text : "");
    vk_winbox_printconsol(line);
    printvalue("Graph nodes: ", vk_grapheditor_getnbnode(graph));
    printvalue("Graph events: ", vk_grapheditor_getnbevent(graph));
  }
  vk_grapheditor_free(graph);
  return 1;
}

int opentext(const char *name) {
  vk_twbtexteditor *doc = vk_winbox_texteditorloadtxt(name);
  if (doc == nullptr) return 1;
  if (nowindow()) {
    for (int line = 0; line < vk_winbox_texteditorgetnbline(doc); line++) {
      char *text = nullptr;
      int colour = 0, bitmap = 0;
      vk_winbox_texteditorgetline(doc, &text, &colour, &bitmap, line);
      vk_winbox_printconsol(text ? text : "");
    }
  } else {
    vk_winbox_texteditor("Text file", &doc, -1, -1, -1, -1, 0, 0);
  }
  vk_winbox_texteditorfree(doc);
  return 1;
}

}  // namespace

void vk_morvelan_terminalcommand(const char *text) {
  vk_tstring line;
  vk_str_copy(line, text ? text : "");
  bool interactive = line[0] == 0 || is(line, "console");
  if (interactive) line[0] = 0;
  for (;;) {
    if (!command(line) || !interactive) return;
    if (!vk_driver_isconsolemode()) {
      vk_winbox_consol(-1, -1);
      return;
    }
    if (vk_driver_inputconsolline("> ", line) < 0) return;
  }
}

int vk_morvelan_command(const char *text) {
  if (text == nullptr || text[0] == 0) return 0;
  return vk_morvelan_openfile(text);
}

int vk_morvelan_openfile(const char *text) {
  vk_tstring name, extension;
  vk_pim_getfield(name, text ? text : "", 0);
  vk_winbox_printconsol(name);
  if (is(name, "command") || vk_file_getsize(name) <= 0) return 0;
  vk_str_getfileextension(extension, name);
  if (among(extension, {"mtr", "mtd", "iff", "lbm", "gif", "tga", "dds", "txc", "png", "jpg", "jpeg"}))
    return openpicture(indirectory(name, extension));
  if (among(extension, {"snd", "wav"})) return opensound(indirectory(name, extension));
  if (among(extension, {"fld"})) return openfield(indirectory(name, extension));
  if (among(extension, {"grp"})) return opengraph(indirectory(name, extension));
  if (among(extension, {"txt", "asc", "htm", "xml", "c", "h", "cpp", "hpp", "py", "ms"})) return opentext(name);
  if (among(extension, {"pim", "pex", "pez", "pec"})) {
    // In console mode the program is run from where the engine stands.
    runprogram(vk_driver_isconsolemode() ? name : indirectory(name, extension));
    return 1;
  }
  // Videos and 3D kinds ("vid", "scn", "anm", "wld", "mdl", "bse", "gnd", "prj") and any other
  // extension: not handled.
  return 0;
}
