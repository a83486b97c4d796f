// Keyboard module.
#include "driver/vk_keyboard.h"

#include <cstring>

#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"

namespace {

// Answers whether an engine key is down by going from the key number through a translation table
// to a platform code, and from there to a state byte. Typed characters take a separate path:
// vk_keyboard_inkey asks the driver first and falls back on a single injected character. Both
// paths share one static record and reset the mouse module's idle count when they find something.
// The translation must be filled before keys are read, because until then each key leads to state
// byte 0.
enum { kinstalled = 1 };

// How a key types: always its own character, its own character only when asked (flag 0) and the
// last key otherwise, or never (always the last key).
enum { always, texty, never };

struct keyinfo {
  uint8_t code;       // the platform code written at platform start
  uint8_t character;  // the character of the key
  uint8_t types;
};

// Row k belongs to engine key k, so the rows must keep the order of the key enum. Keys may share a
// platform code: rows 6 and 57 both hold 82, so these two keys read and write one state byte.
const keyinfo kkeys[vk_keyboard_virtualkeynumber] = {
    {1, 27, texty},    {28, 13, texty},   {28, 13, texty},   {15, 9, texty},    {57, 32, texty},
    {14, 8, always},   {82, 1, always},   {83, 4, always},   {72, 17, always},  {77, 20, always},
    {80, 18, always},  {75, 19, always},  {73, 22, always},  {81, 23, always},  {71, 2, always},
    {79, 3, always},   {12, '-', texty},  {13, '=', texty},  {43, '\\', texty}, {26, '[', texty},
    {27, ']', texty},  {39, ';', texty},  {40, '\'', texty}, {51, ',', texty},  {52, '.', texty},
    {53, '/', texty},  {41, '~', texty},  {42, 0, never},    {54, 0, never},    {56, 0, never},
    {56, 0, never},    {29, 0, never},    {29, 0, never},    {0, 0, never},     {0, 0, never},
    {59, 128, always}, {60, 129, always}, {61, 130, always}, {62, 131, always}, {63, 132, always},
    {64, 133, always}, {65, 134, always}, {66, 135, always}, {67, 136, always}, {68, 137, always},
    {87, 138, always}, {88, 139, always}, {11, '0', texty},  {2, '1', texty},   {3, '2', texty},
    {4, '3', texty},   {5, '4', texty},   {6, '5', texty},   {7, '6', texty},   {8, '7', texty},
    {9, '8', texty},   {10, '9', texty},  {82, '0', texty},  {79, '1', texty},  {80, '2', texty},
    {81, '3', texty},  {75, '4', texty},  {76, '5', texty},  {77, '6', texty},  {71, '7', texty},
    {72, '8', texty},  {73, '9', texty},  {53, '/', texty},  {55, '*', texty},  {74, '-', texty},
    {78, '+', texty},  {83, '.', texty},  {16, 'q', texty},  {17, 'w', texty},  {18, 'e', texty},
    {19, 'r', texty},  {20, 't', texty},  {21, 'y', texty},  {22, 'u', texty},  {23, 'i', texty},
    {24, 'o', texty},  {25, 'p', texty},  {30, 'a', texty},  {31, 's', texty},  {32, 'd', texty},
    {33, 'f', texty},  {34, 'g', texty},  {35, 'h', texty},  {36, 'j', texty},  {37, 'k', texty},
    {38, 'l', texty},  {44, 'z', texty},  {45, 'x', texty},  {46, 'c', texty},  {47, 'v', texty},
    {48, 'b', texty},  {49, 'n', texty},  {50, 'm', texty},
};

// Static state, zero at process start. The state table is script-visible: the executable's own
// memory lies below 4 GiB.
struct keyboardstate {
  uint8_t table[vk_keyboard_nbtablevalue];
  uint8_t translation[vk_keyboard_virtualkeynumber];
  // From platform code to engine key; 0 stands both for key 0 and for a code that was never set.
  uint8_t inverse[vk_keyboard_nbtablevalue];
  int flags;
  // The one pending character, 0 when there is none.
  int injected;
  int lastkey;
};
keyboardstate g_keyboard;

bool iskey(int key) { return static_cast<unsigned>(key) < vk_keyboard_virtualkeynumber; }

}  // namespace

void vk_keyboard_install() {
  // The flag lets the driver call run once until the matching uninstall.
  if (g_keyboard.flags & kinstalled) return;
  vk_driver_installkeyboard();
  g_keyboard.flags |= kinstalled;
}

void vk_keyboard_uninstall() {
  if (!(g_keyboard.flags & kinstalled)) return;
  vk_driver_uninstallkeyboard();
  g_keyboard.flags &= ~kinstalled;
}

int vk_keyboard_isinstalled() { return g_keyboard.flags & kinstalled; }
uint8_t *vk_keyboard_gettable() { return g_keyboard.table; }
void vk_keyboard_cleartable() { memset(g_keyboard.table, 0, sizeof g_keyboard.table); }
// The mask wraps the index into the 256 bytes, so 300 reads entry 44.
int vk_keyboard_gettablevalue(int index) { return g_keyboard.table[index & 255]; }
void vk_keyboard_settablevalue(int index, int value) { g_keyboard.table[index & 255] = static_cast<uint8_t>(value); }
int vk_keyboard_gettranslation(int index) { return iskey(index) ? g_keyboard.translation[index] : 0; }
int vk_keyboard_getinverttranslation(int value) { return g_keyboard.inverse[value & 255]; }

void vk_keyboard_settranslation(int index, int value) {
  if (!iskey(index)) return;
  g_keyboard.translation[index] = static_cast<uint8_t>(value);
  // The last key written for a code wins: the defaults give code 28 to key 1 and then to key 2, so
  // its inverse is 2.
  g_keyboard.inverse[value & 255] = static_cast<uint8_t>(index);
}

void vk_keyboard_setdefaulttranslation() {
  for (int k = 0; k < vk_keyboard_virtualkeynumber; k++) vk_keyboard_settranslation(k, kkeys[k].code);
}

int vk_keyboard_getkey(int key) {
  if (!iskey(key)) return 0;
  int state = g_keyboard.table[g_keyboard.translation[key]];
  if (state) vk_mouse_resetpower();
  return state;
}

void vk_keyboard_setkey(int key, int value) {
  if (iskey(key)) g_keyboard.table[g_keyboard.translation[key]] = static_cast<uint8_t>(value);
}

int vk_keyboard_virtualkeytokey(int value, int lastkey, int flag) {
  if (!iskey(value)) return lastkey;
  const keyinfo &k = kkeys[value];
  // Key 47 gives '0' with flag 0 and lastkey with any other flag; key 8 gives 17 under both; key
  // 27 gives lastkey under both.
  if (k.types == always || (k.types == texty && flag == 0)) return k.character;
  return lastkey;
}

int vk_keyboard_inkey() {
  int c = vk_driver_inkey();
  if (c) {
    // A character from the driver discards a pending injected one.
    g_keyboard.injected = 0;
    g_keyboard.lastkey = c;
  } else {
    // Takes the injected character and empties the slot, so it is given once; with an empty slot
    // the last key becomes 0 too.
    g_keyboard.lastkey = g_keyboard.injected;
    g_keyboard.injected = 0;
    if (g_keyboard.lastkey == 0) return 0;
  }
  vk_mouse_resetpower();
  return g_keyboard.lastkey;
}

// A second call before the next vk_keyboard_inkey replaces the first character, and 0 empties the
// slot.
void vk_keyboard_outkey(int key) { g_keyboard.injected = key; }
int vk_keyboard_haskey() { return vk_driver_peekkey() != 0 || g_keyboard.injected != 0; }
int vk_keyboard_getlastkey() { return g_keyboard.lastkey; }
void vk_keyboard_setlastkey(int lastkey) { g_keyboard.lastkey = lastkey; }
