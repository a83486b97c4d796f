// Window toolkit: the lists that feed the choosers and the modal dialogs of the toolkit.
//
// The select list is one module-wide list of text entries: a caller fills it with addselect and
// hands it to a selector (listselect, select, screenselect), which shows it, gives back the chosen
// entry and empties it. A tree-select list is an object holding a tree of entries written in
// display order (every entry follows its parent; an entry's parent is the nearest earlier entry
// of a smaller level) with an open or closed state per entry; the tree selector and the tree view
// show it as indented rows.
//
// Every dialog here is modal: it runs its own frame loop on the main thread and returns when it
// ends. Without a window (console mode, or no screen yet) no input can come: each dialog then
// ends at once as if closed (selectors -1, an empty file name, the boxes keep their value; the
// request box prints its text and "Ok." and answers 0).
#pragma once

#include "core/vk_types.h"

struct vk_tbitmap;
struct vk_tfield;
struct vk_tstringarray;
struct vk_twbwindow;

// One entry of either list.
struct vk_twinboxselectentry {
  int32_t num;    // its position when it was added (sorting keeps it)
  int32_t index;  // the caller's value, handed back through the dialogs' index out-argument
  int32_t level;  // depth in a tree, 0 for a top entry (always 0 in the select list)
  int32_t state;  // 1 open, 0 closed
  int32_t color;  // RGB565 text colour in the low 16 bits
  int32_t id;     // the caller's free value
  char text[vk_stringsize];
};
static_assert(sizeof(vk_twinboxselectentry) == 536, "a select entry keeps its 32-bit layout");

struct vk_twinboxtreeselect {
  int32_t nbentry;
  vk_ref<vk_twinboxselectentry> entry;  // nbentry entries in display order
};
static_assert(sizeof(vk_twinboxtreeselect) == 8, "a tree-select list keeps its 32-bit layout");

enum { vk_winbox_select_flagsort = 0x1 };

// ---------------------------------------------------------------------------------------------
// The select list.
void vk_winbox_addselect(int index, const char *text, int color);
// For numselect inside the list: its index, text (512 bytes) and colour; otherwise 0, "" and 0.
void vk_winbox_getselect(int numselect, int *index, char *text, int *color);
int vk_winbox_getnbselect();
void vk_winbox_freeselect();
// The entry at a position (null outside the list).
const vk_twinboxselectentry *vk_winbox_getselectentry(int numselect);
// Sorts the list by text with ASCII letters folded to lower case (equal texts keep their order).
void vk_winbox_sortselect();

// ---------------------------------------------------------------------------------------------
// Tree-select lists. create gives null while the toolkit is not installed; add returns the new
// entry's number, or with an unknown parent the last entry's number (-1 when empty) with nothing
// added; -1 without the toolkit or for a null list. Readers answer 0 (text: null) outside the list.
vk_twinboxtreeselect *vk_winbox_createtreeselect();
int vk_winbox_addtreeselect(vk_twinboxtreeselect *tree, int index, const char *text, int parentindex);
int vk_winbox_getnbtreeselect(vk_twinboxtreeselect *tree);
int vk_winbox_gettreeselectindex(vk_twinboxtreeselect *tree, int entry);
int vk_winbox_gettreeselectlevel(vk_twinboxtreeselect *tree, int entry);
int vk_winbox_gettreeselectstate(vk_twinboxtreeselect *tree, int entry);
int vk_winbox_gettreeselectcolor(vk_twinboxtreeselect *tree, int entry);
int vk_winbox_gettreeselectid(vk_twinboxtreeselect *tree, int entry);
char *vk_winbox_gettreeselecttext(vk_twinboxtreeselect *tree, int entry);
void vk_winbox_settreeselectstate(vk_twinboxtreeselect *tree, int entry, int state);
void vk_winbox_settreeselectcolor(vk_twinboxtreeselect *tree, int entry, int color);
void vk_winbox_settreeselectid(vk_twinboxtreeselect *tree, int entry, int id);
void vk_winbox_closetreeselect(vk_twinboxtreeselect *tree);
// Whether the address is a tree-select list made by create and not closed yet.
bool vk_winbox_istreeselect(const void *tree);

// The rows of a tree: the shown entries in order (an entry of level 0 always, a deeper one when
// its parent is open), each as "  " per level, a marker ("-" open with children, "+" closed with
// children, " " otherwise), " " and the text. row(user, entry number, row text) is called per row;
// returns the number of rows.
typedef void (*vk_twinboxtreerow)(void *user, int entry, const char *text);
int vk_winbox_treerows(vk_twinboxtreeselect *tree, vk_twinboxtreerow row, void *user);
// The entry number of a row, -1 when there is no such row.
int vk_winbox_treerowentry(vk_twinboxtreeselect *tree, int row);
// Acts on a chosen entry: with middle (the choice was made with the middle button) or without
// children it is chosen and its number returned; otherwise it is opened, or closed with every
// deeper entry that follows it, and -1 is returned.
int vk_winbox_treeact(vk_twinboxtreeselect *tree, int entry, bool middle);

// ---------------------------------------------------------------------------------------------
// Selectors. result strings are the caller's 512-byte texts (may be null). The position
// arguments are read and not used: every dialog is centred.
void vk_winbox_selectcolor(int *alpha, int *red, int *green, int *blue);
int vk_winbox_listselect(int *index, char *result, int posx, int posy, int flag);
int vk_winbox_select(const char *title, int *index, char *result, int posx, int posy, int flag);
int vk_winbox_treeselect(vk_twinboxtreeselect *tree, const char *title, int *index, char *result, int posx,
                         int posy);
int vk_winbox_screenselect(int posx, int posy);

// ---------------------------------------------------------------------------------------------
// Boxes. request: 0 for "Ok", -1 for "Cancel" (and the close box). modify edits *value within
// min..max ("Ok" and closing keep the edit, "Cancel" the start); the text boxes edit a 512-byte
// text the same way; floatmodify is their float twin.
int vk_winbox_request(const char *text, int posx, int posy);
void vk_winbox_modify(const char *title, int *value, int min, int max, int posx, int posy);
void vk_winbox_floatmodify(const char *title, float *value, float min, float max, int posx, int posy);
void vk_winbox_stringmodify(const char *title, char *text, int posx, int posy);
void vk_winbox_passwordmodify(const char *title, char *text, int posx, int posy);
// The property-set editors of this run-time show nothing and give the set back.
vk_tfield *vk_winbox_field(vk_tfield *field, const char *title, vk_twinboxtreeselect *tree, int posx, int posy);
vk_tfield *vk_winbox_passthrough(vk_tfield *field, const char *title, int flag, int posx, int posy);
int vk_field_nop(vk_tfield *field, const char *title);

// The views, drawn inside a widget of the caller's window every frame: a text list, and a tree
// whose rows are written into the string list first. manage answers the line clicked (text list)
// or the chosen tree entry (-1 for none, and after opening or closing one). Negative scrolls
// count as 0.
void vk_winbox_windowdisplaytextlist(vk_twbwindow *window, const char *resourcename, vk_tstringarray *list,
                                     int scrollx, int scrolly);
int vk_winbox_windowmanagetextlist(vk_twbwindow *window, const char *resourcename, vk_tstringarray *list,
                                   int scrollx, int scrolly);
void vk_winbox_windowdisplaytree(vk_twbwindow *window, const char *resourcename, vk_twinboxtreeselect *tree,
                                 vk_tstringarray *list, int scrollx, int scrolly);
int vk_winbox_windowmanagetree(vk_twbwindow *window, const char *resourcename, vk_twinboxtreeselect *tree,
                               vk_tstringarray *list, int scrollx, int scrolly);

// ---------------------------------------------------------------------------------------------
// The file selector: the chosen name goes into filename (512 bytes; empty when cancelled). select
// lists the offered extensions ("pim,pex", "*" for all files). Returns, with "Restore dir" on,
// the result of going back to the start directory, else the check boxes' flags (0 without the
// toolkit).
int vk_winbox_fileselect(const char *title, const char *select, char *filename, int posx, int posy);
// The display lines of the current directory, as the file selector lists them: directories, then
// files of the extension ("*": all), then volumes, each sorted by name with case folded; each line
// the name padded with blanks to 51 characters (at least one blank) and "Directory", the size
// in Ko, or "Volume"; line(user, text, RGB565 colour) is called per line. Returns the count.
// The name of a chosen file with the extension in place of what follows the last "." of its
// last path part (kept when it already is the extension, case folded), or "." and the extension
// appended.
void vk_winbox_fileselectextension(char *name, const char *extension);
typedef void (*vk_twinboxfileline)(void *user, const char *text, int colour);
int vk_winbox_filelines(const char *extension, vk_twinboxfileline line, void *user);

// The square editor: the caller's rectangle drawn with its nine handles, and dragged by them.
void vk_winbox_squareeditordisplay(int posx, int posy, int sizex, int sizey, int color);
void vk_winbox_squareeditormanage(int *posx, int *posy, int *sizex, int *sizey, int *flag);

// The system information dialog (heaps, screen mode, the engine), until "Ok" or closing.
void vk_winbox_system();
// The length in pixels of one of its gauges (at most 500): 2 (250 - part x 250 / total); 0 for a
// total of 0.
int vk_winbox_gaugelength(int part, int total);
void vk_morvelan_displayacknowledgment();

// The console window "Winbox console" until it is closed; nothing in console mode or without the
// toolkit (the progress unit).
void vk_winbox_consol(int x, int y);

// Install and uninstall: the select list emptied, the colour wells and the "System" menus given
// the colour picker and the system dialog.
void vk_winboxprivate_installdialogs();

// The operations of the module's script table.
struct vk_tpimbinding;
extern const vk_tpimbinding vk_winboxselect_bindings[];
extern const int vk_winboxselect_nbbinding;
