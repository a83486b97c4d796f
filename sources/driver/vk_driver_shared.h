// Logic both platform layers share: C streams of disk files, the extension calls' slots and
// queries, connection records, the display-mode table, frame pacing, the colour table of the
// software frame, the mouse and keyboard polls' arithmetic, low blocks and library symbols. Each
// layer keeps its operating-system calls and gives this code what it needs through the hooks at
// the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/vk_types.h"
#include "driver/vk_driversocket.h"

// ---------------------------------------------------------------------------------------------
// Files (vk_driver_sharedfile.cpp)

// Results of the memory-card operations (the file module's vk_file_memorycard_* values).
enum {
  vk_driver_cardsuccess = 0,
  vk_driver_cardempty = 1,
  vk_driver_cardinput = 2,
  vk_driver_cardoutput = 5,
};

// The C stream of a disk file's low handle record.
FILE *vk_driver_filestream(void *stream);
// The length of an open stream, which is left at its start; negative when it cannot be told.
long vk_driver_filestreamlength(FILE *file);
// A low handle record for an open stream; null, the stream closed, when none is left.
void *vk_driver_filestreamhandle(FILE *file);
// Reads a save of length bytes (more than 0) whole from file, which is closed: the success code
// with a heap block and its size, else the input failure code and nothing.
int vk_driver_cardread(FILE *file, int length, void **buffer, int *size);
// Writes a save of size bytes (more than 0) to "<path>.new" and puts it in path's place once it
// is written whole, so that a failed save leaves the previous one in place: the success or the
// output failure code.
int vk_driver_cardwrite(const char *path, const void *buffer, int size);
// Runs the hook set by vk_driver_setfilenamehook: every layer calls it before it kills a file,
// deletes a directory or changes the current directory.
void vk_driver_filenamechanges();
// A slash added to a directory name that does not end with one (when it fits).
void vk_driver_endwithslash(char *name);

// ---------------------------------------------------------------------------------------------
// Extension calls (vk_driver_sharedext.cpp)

// The texts the slot keys set, and the answer of the string queries.
struct vk_driver_extstate {
  vk_tstring slots[5];  // slots 1 to 4: copies of the texts set (slot 0 unused)
  char *target;         // the text given with key 22: where a registry read writes
  vk_tstring result;    // the string queries' answer
};
vk_driver_extstate &vk_driver_extshared();

// True when the text holds a line end.
bool vk_driver_haslineend(const char *text);
// "vendor - renderer - version" of the current OpenGL context, or "Unknown" without one.
void vk_driver_extgpuname(char *out);
// Key 13: opens the address or file in the sys module's extension slot 0 (http, https and mailto
// addresses and existing files only).
void vk_driver_extopenaddress();

// ---------------------------------------------------------------------------------------------
// Connections (vk_driver_sharedsocket.cpp)

// The fields of a connection text ("127.0.0.1,8000"): field 0 into address (512 bytes, empty for a
// null text) and field 1 as the port, 0 when there is none.
int vk_driver_connectionfields(const char *text, char *address);
// A new record of the address and port, its socket -1, kept in the list of open records.
vk_tdriverconnection *vk_driver_connectionnew(const char *address, int port);
bool vk_driver_connectionknown(const vk_tdriverconnection *connection);
// Takes a record off the list and frees it (its socket is closed by the caller first).
void vk_driver_connectionfree(vk_tdriverconnection *connection);
// The last open record, or null when none is open.
vk_tdriverconnection *vk_driver_connectionlast();
// Gives the list's memory back once no record is open.
void vk_driver_connectiontrim();
// The end of a receive or send of n bytes: the count, or 0 with the record marked broken when
// the peer closed (n 0, closedwhenzero) or the call failed for another reason than that it would
// block (n negative, failed).
int vk_driver_connectiontransferred(vk_tdriverconnection *connection, long n, bool closedwhenzero, bool failed);

// ---------------------------------------------------------------------------------------------
// Display, pacing and input polls (vk_driver_shareddisplay.cpp)

// True for the OpenGL display kinds ("opengl1", "opengl4").
bool vk_driver_isopenglkind(int kind);
// Shows a fatal report in a message box, then ends the process with the fatal code.
[[noreturn]] void vk_driver_fatalbox(const char *text);

// The window kinds' modes for a desktop of w x h ("opengl1", "opengl4", "gdi" 15 and 32 bits),
// and the fixed sizes of "console", in registration order.
void vk_driver_registerwindowmodes(int w, int h);
void vk_driver_registerconsolemodes();

// RGB565 to the "gdi" window's format, 65,536 entries (15 bits: RGB555; 32 bits: XRGB8888);
// null for another depth. Freed with vk_mem_dealloc.
uint32_t *vk_driver_colourtablenew(int bitpixel);

// Frame stamps in ms of the whole counter, and the last frame's time.
struct vk_driver_pacing {
  int64_t framestamp;
  int64_t previousstamp;
  int frametime;
};
// Waits until the frame has lasted its shortest time (7 ms) and takes its time, at most 2 s; stamp
// reads the clock.
void vk_driver_pace(vk_driver_pacing *pacing, int64_t (*stamp)());

// The date and time words of vk_driver_getdate.
void vk_driver_packdate(int *date, int *time, int year, int month, int day, int hour, int minute, int second);

// The mouse poll of a window without the focus (or none): every device still, its buttons up.
void vk_driver_mouseclear();
// A captured cursor that moved by (dx, dy) from the centre it is kept at, and the wheel turns.
void vk_driver_mousemoved(int dx, int dy, int wheel);
// A free cursor at (x, y) of a client area of w x h that shows the mode: scaled to the mode,
// taken beyond the edge when outside it; last holds the previous position.
void vk_driver_mouseplaced(int x, int y, int w, int h, int wheel, int *lastx, int *lasty);
// The buttons of device 0 as of the last message, then the emulation of the other devices.
void vk_driver_mousebuttons(bool left, bool right, bool middle);
// Mouse buttons between two polls, as masks of the platform's button bits. Each click reads
// pressed, released, then up: one whose press and release both came since the last poll (a quick
// one, or a slow frame) reads pressed now and released at the next; a button the last poll gave as
// down and released since reads released now, and a press after that release waits for a later
// poll (see vk_driver_latchpresswaits), so two clicks never merge into one.
struct vk_driver_buttonlatch {
  uint32_t buttons;         // as of the last message taken off the queue
  uint32_t pressed;         // pressed since the last poll, released or not
  uint32_t released;        // released since the last poll
  uint32_t reported;        // as the last poll gave them
  uint32_t reportedbefore;  // as the poll before it gave them
};
void vk_driver_latchpress(vk_driver_buttonlatch *latch, uint32_t mask);
void vk_driver_latchrelease(vk_driver_buttonlatch *latch, uint32_t mask);
// 1 for a press the message pump must leave in the queue for a later poll: its button was pressed
// or released since the last poll, or has not yet read up at a poll (a wait for its release would
// never end).
int vk_driver_latchpresswaits(const vk_driver_buttonlatch *latch, uint32_t mask);
// The buttons a poll gives now; vk_driver_latchtaken then records them as given.
uint32_t vk_driver_latchread(const vk_driver_buttonlatch *latch);
void vk_driver_latchtaken(vk_driver_buttonlatch *latch, uint32_t given);
// A poll without the focus: nothing pressed, released or given any more (the buttons stay).
void vk_driver_latchforget(vk_driver_buttonlatch *latch);
// The keyboard table from the keys down (raw, by platform code).
void vk_driver_keyboardpollfrom(const int32_t *raw);

// ---------------------------------------------------------------------------------------------
// Low blocks and libraries (vk_driver_sharedsystem.cpp)

// Every low block starts with its mapping's size and the size asked for; the caller's bytes
// follow, 16-byte aligned.
struct vk_driver_lowblockheader {
  uint64_t mapped;
  uint64_t size;
};
static_assert(sizeof(vk_driver_lowblockheader) == 16, "a low block header is 16 bytes");
size_t vk_driver_lowroundpages(size_t bytes);
// A block that must grow out of its mapping: a new one with the first bytes of the old, which is
// freed; null, the old one kept, when none is left.
void *vk_driver_lowblockmove(void *pointer, size_t oldsize, size_t size);

// A function of a library by name, else by the name with "_" before it; find is the loader's
// look-up.
void *vk_driver_librarysymbol(void *library, const char *name, void *(*find)(void *library, const char *name));

// ---------------------------------------------------------------------------------------------
// What each platform layer gives the shared code

int vk_driver_platformisfullscreen();
// The Direct3D 9 back end's texture memory (0 where there is none).
int vk_driver_platformd3d9memory();
// Names the engine window when there is one.
void vk_driver_platformsettitle(const char *title);
// A string of the current OpenGL context (glGetString), or null without one.
const char *vk_driver_platformglstring(unsigned int name);
// Puts the platform form of a document name into address (512 bytes); true for an existing file
// that the opener takes as a document.
bool vk_driver_platformisdocument(char *address, const char *name);
// Opens an address or document with the user's program for it.
void vk_driver_platformopen(const char *address);
// True when a library name gives its folder (else it is looked for beside the program).
bool vk_driver_platformhasfolder(const char *name);
// True when the engine file name leads to something this process may read.
bool vk_driver_platformisreadable(const char *name);
// Puts what a stream has written on the disk; false when that fails.
bool vk_driver_platformsyncfile(FILE *file);
// Told before a disk file's stream is closed (what the layer knows of it goes).
void vk_driver_platformfileclosing(FILE *file);
// Puts the file from in the place of the file to (replaced when it exists); false when that fails.
bool vk_driver_platformreplacefile(const char *from, const char *to);
