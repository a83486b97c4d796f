// Input mapping module: logical keys (a player's actions) mapped to one keyboard key, one button
// of joystick 0 and one button of pointer device 0 each, turned every frame into a value, a
// four-state state and, for switch keys, a toggle.
#pragma once

#include "core/vk_types.h"

enum {
  vk_input_nbkey = 226,
  // Key types.
  vk_input_typecontinuous = 0,
  vk_input_typepulse = 1,
  vk_input_typepulseinvert = 2,
  vk_input_typeswitch = 3,
  // Logical keys.
  vk_input_keyup = 0,
  vk_input_keydown,
  vk_input_keyleft,
  vk_input_keyright,
  vk_input_keyviewup,
  vk_input_keyviewdown,
  vk_input_keystrafleft,
  vk_input_keystrafright,
  vk_input_keycamera,
  vk_input_keyrun,
  vk_input_keyjump,
  vk_input_keyfire,
  vk_input_keyaction,
  vk_input_keymenu,
  vk_input_keyinventory,
  vk_input_keyweaponlast,
  vk_input_keyweaponnext,
  vk_input_keyflashlight,
  // Sixteen numbered copies of thirteen actions, in blocks of 16.
  vk_input_keyup0 = 18,
  vk_input_keydown0 = vk_input_keyup0 + 16,
  vk_input_keyleft0 = vk_input_keydown0 + 16,
  vk_input_keyright0 = vk_input_keyleft0 + 16,
  vk_input_keyviewup0 = vk_input_keyright0 + 16,
  vk_input_keyviewdown0 = vk_input_keyviewup0 + 16,
  vk_input_keystrafleft0 = vk_input_keyviewdown0 + 16,
  vk_input_keystrafright0 = vk_input_keystrafleft0 + 16,
  vk_input_keyaction0 = vk_input_keystrafright0 + 16,
  vk_input_keybutton0 = vk_input_keyaction0 + 16,
  vk_input_keyswitch0 = vk_input_keybutton0 + 16,
  vk_input_keylast0 = vk_input_keyswitch0 + 16,
  vk_input_keynext0 = vk_input_keylast0 + 16,
  vk_input_keynext15 = vk_input_keynext0 + 15,
};
static_assert(vk_input_keynext15 == vk_input_nbkey - 1, "the numbered keys end the table");

// One logical key: its mapping (-1 for none) and what it reports.
struct vk_tinputkey {
  int32_t type;
  int32_t keyboard;
  int32_t joystick;
  int32_t mouse;
  int32_t value;
  int32_t state;
  int32_t keyswitch;
};
static_assert(sizeof(vk_tinputkey) == 28, "a logical key is seven words");

void vk_input_install();
void vk_input_uninstall();
void vk_input_configkey(int index, int keyboard, int joystick, int mouse, int type);
int vk_input_getkeytype(int index);
int vk_input_getkeykeyboard(int index);
int vk_input_getkeyjoystick(int index);
int vk_input_getkeymouse(int index);
int vk_input_getkeyvalue(int index);
int vk_input_getkeystate(int index);
int vk_input_getkeyswitch(int index);
void vk_input_setkeyvalue(int index, int value);
void vk_input_setkeystate(int index, int value, int state, int keyswitch);
void vk_input_usekey(int index);
void vk_input_manage();

// Whether a logical key is down: its value is non-zero and is not the state of a button that went
// up in the last poll. Manage passes a button's state on as the value, so on the frame a key is
// let go the value still reads 3 (released); this reads it as up, as the button is. Values fed
// through the setters count as they are.
int vk_input_iskeydown(int index);

int vk_input_importcb();
int vk_input_ginstall();
