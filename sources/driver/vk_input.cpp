// Input mapping module.
#include "driver/vk_input.h"

#include "core/vk_mem.h"
#include "core/vk_xarray.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"

namespace {

// Turns keyboard, joystick and mouse readings into logical keys, held as cells of one table.
// Install builds the table and applies the default mappings; after that each manage call reduces a
// key's device readings to one value and hands it to vk_input_setkeyvalue, which moves the state
// on by the key's type. The getters then read the cells. A parallel array, g_released, marks keys
// whose button has just gone up, so that vk_input_iskeydown can report them as up while their
// value is still non-zero.
vk_txarray *g_table;
// Per logical key: its value is the state of a button that went up in the last poll.
bool g_released[vk_input_nbkey];

vk_tinputkey *key(int index) {
  // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and fails like
  // an index past the end. Without a table the result is null too, which callers rely on before
  // and after the module's life.
  if (g_table == nullptr || static_cast<unsigned>(index) >= static_cast<unsigned>(vk_xarray_getnbcell(g_table)))
    return nullptr;
  return static_cast<vk_tinputkey *>(vk_xarray_getcell(g_table, index, 0));
}

struct mapping {
  int index, keyboard, joystick, mouse, type;
};

// Each row names its own key, so row order does not matter. Keys without a row keep the -1
// mappings set by install.
const mapping kdefaults[] = {
    {vk_input_keymenu, vk_keyboard_virtualkeyesc, -1, -1, vk_input_typepulse},
    {vk_input_keyup, vk_keyboard_virtualkeyarrowup, vk_joystick_buttondeltaup0, -1, vk_input_typecontinuous},
    {vk_input_keydown, vk_keyboard_virtualkeyarrowdown, vk_joystick_buttondeltadown0, -1, vk_input_typecontinuous},
    {vk_input_keyleft, -1, vk_joystick_buttondeltaleft0, vk_mouse_buttondeltaleft, vk_input_typecontinuous},
    {vk_input_keyright, -1, vk_joystick_buttondeltaright0, vk_mouse_buttondeltaright, vk_input_typecontinuous},
    {vk_input_keyviewup, -1, vk_joystick_buttondeltaup0 + 6, vk_mouse_buttondeltaup, vk_input_typecontinuous},
    {vk_input_keyviewdown, -1, vk_joystick_buttondeltadown0 + 6, vk_mouse_buttondeltadown, vk_input_typecontinuous},
    {vk_input_keystrafleft, vk_keyboard_virtualkeyarrowleft, -1, -1, vk_input_typecontinuous},
    {vk_input_keystrafright, vk_keyboard_virtualkeyarrowright, -1, -1, vk_input_typecontinuous},
    {vk_input_keyrun, vk_keyboard_virtualkeyrightshift, 1, -1, vk_input_typeswitch},
    {vk_input_keyjump, vk_keyboard_virtualkeyrightctrl, 3, vk_mouse_buttonright, vk_input_typepulse},
    {vk_input_keyfire, -1, 2, vk_mouse_buttonleft, vk_input_typecontinuous},
    {vk_input_keyaction, vk_keyboard_virtualkeyenter, 4, vk_mouse_buttonleft, vk_input_typepulse},
};

int press(int state) { return vk_button_nextstate(state, 1); }
int release(int state) { return vk_button_nextstate(state, 0); }

// Guards the array on its own, because vk_input_usekey calls it even for an index that has no
// cell.
void setreleased(int index, bool released) {
  if (static_cast<unsigned>(index) < static_cast<unsigned>(vk_input_nbkey)) g_released[index] = released;
}

// Joystick codes below the button count and the mouse's three buttons read button states; the
// other codes read how far a stick or the pointer moved.
bool joystickbutton(int code) { return static_cast<unsigned>(code) < static_cast<unsigned>(vk_joystick_nbbutton); }
bool mousebutton(int code) { return code >= vk_mouse_buttonleft && code <= vk_mouse_buttonright; }

}  // namespace

void vk_input_install() {
  // A second install replaces the table: the first one is freed, not lost.
  vk_input_uninstall();
  g_table = vk_xarray_newarray(sizeof(vk_tinputkey), VK_HERE);
  for (int i = 0; i < vk_input_nbkey; i++) {
    vk_tinputkey *k = static_cast<vk_tinputkey *>(vk_xarray_insertcellend(g_table, VK_HERE));
    // Zero would not do for "no mapping", since joystick code 0 counts as a button.
    k->keyboard = k->joystick = k->mouse = -1;
  }
  for (const mapping &m : kdefaults) vk_input_configkey(m.index, m.keyboard, m.joystick, m.mouse, m.type);
  // The flags live outside the table and outlast an uninstall, so they are cleared here.
  for (bool &r : g_released) r = false;
}

void vk_input_uninstall() {
  if (g_table) vk_xarray_free(g_table, VK_HERE);
  g_table = nullptr;
}

void vk_input_configkey(int index, int keyboard, int joystick, int mouse, int type) {
  vk_tinputkey *k = key(index);
  if (k == nullptr) return;
  k->keyboard = keyboard;
  k->joystick = joystick;
  k->mouse = mouse;
  k->type = type;
}

int vk_input_getkeytype(int index) { return key(index) ? key(index)->type : 0; }
// Gives 0 for a key that does not exist, but -1 for one that exists without a keyboard mapping.
int vk_input_getkeykeyboard(int index) { return key(index) ? key(index)->keyboard : 0; }
int vk_input_getkeyjoystick(int index) { return key(index) ? key(index)->joystick : 0; }
int vk_input_getkeymouse(int index) { return key(index) ? key(index)->mouse : 0; }
int vk_input_getkeyvalue(int index) { return key(index) ? key(index)->value : 0; }
int vk_input_getkeystate(int index) { return key(index) ? key(index)->state : 0; }
int vk_input_getkeyswitch(int index) { return key(index) ? key(index)->keyswitch : 0; }

void vk_input_setkeyvalue(int index, int v) {
  vk_tinputkey *k = key(index);
  if (k == nullptr) return;
  // Cleared for each new value; vk_input_manage therefore sets the flag after this call, not
  // before.
  setreleased(index, false);
  switch (k->type) {
    case vk_input_typecontinuous:
    case vk_input_typepulse:
      k->value = v;
      k->state = v ? press(k->state) : release(k->state);
      break;
    case vk_input_typepulseinvert:
      k->value = v;
      // Only the state is inverted; the value stays the raw reading.
      k->state = v ? release(k->state) : press(k->state);
      break;
    case vk_input_typeswitch:
      // keyswitch 0 means armed, so one press toggles once. From value 0, a first non-zero reading
      // gives value 255 and keyswitch 1, further ones only set keyswitch 2, and a zero reading
      // arms it again; the next press brings the value back to 0.
      if (v && k->keyswitch == 0) {
        k->keyswitch = 1;
        if (k->value) {
          k->value = 0;
          k->state = release(k->state);
        } else {
          k->value = 255;
          k->state = press(k->state);
        }
      } else {
        k->keyswitch = v ? 2 : 0;
        // The state follows the toggled value, not the button, so a switch left on keeps being
        // pressed after the button is let go.
        k->state = k->value ? press(k->state) : release(k->state);
      }
      break;
    default:
      break;
  }
}

void vk_input_setkeystate(int index, int value, int state, int keyswitch) {
  vk_tinputkey *k = key(index);
  if (k == nullptr) return;
  setreleased(index, false);
  k->value = value;
  k->state = state;
  k->keyswitch = keyswitch;
}

void vk_input_usekey(int index) {
  // State and keyswitch stay as they are, so a held switch key does not toggle again. For the
  // other types a button still held restores the value at the next manage.
  if (vk_tinputkey *k = key(index)) k->value = 0;
  setreleased(index, false);
}

int vk_input_iskeydown(int index) {
  const vk_tinputkey *k = key(index);
  return k != nullptr && k->value != 0 && !g_released[index];
}

void vk_input_manage() {
  if (g_table == nullptr) return;
  int n = vk_xarray_getnbcell(g_table);
  for (int i = 0; i < n; i++) {
    const vk_tinputkey *k = key(i);
    // The first input that reads non-zero gives the value; when that is a button let go in this
    // poll, the key is down only if one of the inputs after it is.
    int v = 0;
    bool released = false, down = false;
    auto take = [&](int reading, bool button) {
      if (v == 0) v = reading;
      if (reading == 0) return;
      // Only a button reading can mean a release; a stick or pointer movement that happens to
      // equal that number counts as down.
      bool up = button && reading == vk_button_statereleased;
      released = released || up;
      down = down || !up;
    };
    take(vk_keyboard_getkey(k->keyboard), true);
    // Once an input is down, later ones can change neither the value nor the outcome. If the
    // keyboard reads released while the mouse button is held, the value is the keyboard's 3, yet
    // down is true and the key counts as down.
    if (!down) take(vk_joystick_getbutton(0, k->joystick), joystickbutton(k->joystick));
    if (!down) take(vk_mouse_getbutton(0, k->mouse), mousebutton(k->mouse));
    vk_input_setkeyvalue(i, v);
    // A switch keeps its own value.
    if (k->type != vk_input_typeswitch) setreleased(i, released && !down);
  }
}
