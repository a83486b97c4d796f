// Window toolkit: what the units of the text editor document share.
#pragma once
#include "ui/vk_winboxtexteditor.h"

// The most lines a document holds: its cell array, with its room, stays below 2 GiB.
enum { vk_winbox_texteditor_maxline = 0x7fffffff / vk_winbox_texteditor_linesize - 64 };

// The most bitmap slots of a BITM chunk that holds its count alone.
enum { vk_winbox_texteditor_maxemptybitmap = 65535 };

// Plain line cells and records are held in arrays with room for a whole number of steps of 64
// lines, so that inserting a line seldom moves the array: every array of plain cells or records
// holds at least this many of them.
inline int vk_winbox_texteditorroom(int nbline) { return (nbline + 63) & ~63; }

// Unpacks a packed block to exactly size bytes into a new zeroed block of room bytes (at least
// size); null when the block does not unpack to that size within blocksize bytes.
void *vk_winbox_texteditorunpackblock(const void *block, int blocksize, int size, int method, int room);
// Brings a packed document's text and attribute blocks to the plain form.
bool vk_winbox_texteditorunpackblocks(vk_twbtexteditor *doc);
// Ends every cell that holds no terminator at 511 characters.
void vk_winbox_texteditorterminate(char *cells, int nbline);

// The editor's module-wide cursor and view: the cursor of the editor being worked (the start-up
// cursor of the next one) and its first visible column and line.
struct vk_twbtexteditorcursor {
  int32_t cursorx, cursory;
  int32_t firstcolumn, firstline;
};
vk_twbtexteditorcursor &vk_winbox_texteditorcursor();

// Writes the bytes to the file through a new file beside it, which replaces the old one only once
// it is whole; a failure leaves the old file and prints a line in 0x8000 naming the caller.
bool vk_winbox_texteditorwritefile(const char *filename, const char *caller, const void *bytes, int size);

// The menu step of the editor pass: runs the item that the menu choice or the key names.
enum {
  vk_winbox_texteditormenunone = 0,    // nothing matched: the click test follows
  vk_winbox_texteditormenudone = 1,    // a command ran
  vk_winbox_texteditormenuplaced = 2,  // a command that placed the cursor itself ran
  vk_winbox_texteditormenuclose = 3,   // the editor is to close ("Exit")
};
int vk_winbox_texteditormenustep(vk_twbtexteditor *doc, int choice, int key);
// The commands of the "Edit" menu and the block commands of "Format", by item text; false when
// the text names none of them.
bool vk_winbox_texteditoreditcommand(vk_twbtexteditor *doc, const char *item);
// The line range of the marked block (the cursor line when none is marked): first and last.
void vk_winbox_texteditorblocklines(vk_twbtexteditor *doc, int *first, int *last);
// The dialogs with their fallbacks.
const vk_twbtexteditordialogs &vk_winbox_texteditordialogs();
// The clipboard takes over a block of nbline cells of 512 bytes.
void vk_winbox_texteditortakeclipboard(char *cells, int nbline);
