// Keyboard module: a state byte per platform key code (the set-1 scan code), kept up to date by
// the message pump; the engine's own key numbers 0 to 97 with a translation to and from the
// platform codes; the character of an engine key; a one-key queue for typed characters.
#pragma once

#include "core/vk_types.h"

// Key and button states, shared by the keyboard, mouse, joystick and input modules; the pump
// advances them once per poll.
enum {
  vk_button_stateunpressed = 0,
  vk_button_statetriggered = 1,
  vk_button_statepressed = 2,
  vk_button_statereleased = 3,
};

// The state rule of a key or button that is down (pressed) or up at a poll.
inline int vk_button_nextstate(int state, int down) {
  if (down) return state == vk_button_statetriggered || state == vk_button_statepressed ? vk_button_statepressed
                                                                                       : vk_button_statetriggered;
  return state == vk_button_statereleased || state == vk_button_stateunpressed ? vk_button_stateunpressed
                                                                               : vk_button_statereleased;
}

// Engine keys.
enum {
  vk_keyboard_virtualkeyesc = 0,
  vk_keyboard_virtualkeyenter,
  vk_keyboard_virtualkeypadenter,
  vk_keyboard_virtualkeytab,
  vk_keyboard_virtualkeyspace,
  vk_keyboard_virtualkeybackspace,
  vk_keyboard_virtualkeyinsert,
  vk_keyboard_virtualkeydelete,
  vk_keyboard_virtualkeyarrowup,
  vk_keyboard_virtualkeyarrowright,
  vk_keyboard_virtualkeyarrowdown,
  vk_keyboard_virtualkeyarrowleft,
  vk_keyboard_virtualkeypageup,
  vk_keyboard_virtualkeypagedown,
  vk_keyboard_virtualkeyhome,
  vk_keyboard_virtualkeyend,
  vk_keyboard_virtualkeysub,  // 16
  vk_keyboard_virtualkeyequal,
  vk_keyboard_virtualkeybackslash,
  vk_keyboard_virtualkeyleftbracket,
  vk_keyboard_virtualkeyrightbracket,
  vk_keyboard_virtualkeysemicolon,
  vk_keyboard_virtualkeyquote,
  vk_keyboard_virtualkeycomma,
  vk_keyboard_virtualkeypoint,
  vk_keyboard_virtualkeydiv,
  vk_keyboard_virtualkeytilde,
  vk_keyboard_virtualkeyleftshift,  // 27
  vk_keyboard_virtualkeyrightshift,
  vk_keyboard_virtualkeyleftalt,
  vk_keyboard_virtualkeyrightalt,
  vk_keyboard_virtualkeyleftctrl,
  vk_keyboard_virtualkeyrightctrl,
  vk_keyboard_virtualkeyleftamiga,
  vk_keyboard_virtualkeyrightamiga,
  vk_keyboard_virtualkeyf1,  // 35 .. 46
  vk_keyboard_virtualkeyf11 = vk_keyboard_virtualkeyf1 + 10,
  vk_keyboard_virtualkeyf12,
  vk_keyboard_virtualkey0,  // 47 .. 56
  vk_keyboard_virtualkey9 = vk_keyboard_virtualkey0 + 9,
  vk_keyboard_virtualkeypad0,  // 57 .. 66
  vk_keyboard_virtualkeypad9 = vk_keyboard_virtualkeypad0 + 9,
  vk_keyboard_virtualkeypaddiv,  // 67
  vk_keyboard_virtualkeypadmul,
  vk_keyboard_virtualkeypadsub,
  vk_keyboard_virtualkeypadadd,
  vk_keyboard_virtualkeypadpoint,
  vk_keyboard_virtualkeyq,  // 72: q w e r t y u i o p
  vk_keyboard_virtualkeya = 82,  // a s d f g h j k l
  vk_keyboard_virtualkeyz = 91,  // z x c v b n m
  vk_keyboard_virtualkeynumber = 98,
};

// Characters of the keys that type none of their own.
enum {
  vk_keyboard_keyinsert = 0x01,
  vk_keyboard_keyhome = 0x02,
  vk_keyboard_keyend = 0x03,
  vk_keyboard_keydelete = 0x04,
  vk_keyboard_keybackspace = 0x08,
  vk_keyboard_keytab = 0x09,
  vk_keyboard_keyenter = 0x0d,
  vk_keyboard_keyarrowup = 0x11,
  vk_keyboard_keyarrowdown = 0x12,
  vk_keyboard_keyarrowleft = 0x13,
  vk_keyboard_keyarrowright = 0x14,
  vk_keyboard_keypageup = 0x16,
  vk_keyboard_keypagedown = 0x17,
  vk_keyboard_keyesc = 0x1b,
  vk_keyboard_keyspace = 0x20,
  vk_keyboard_keyf1 = 0x80,
  vk_keyboard_keyf11 = 0x8a,
  vk_keyboard_keyf12 = 0x8b,
};

enum { vk_keyboard_nbtablevalue = 256 };

void vk_keyboard_install();
void vk_keyboard_uninstall();
int vk_keyboard_isinstalled();
// The 256 state bytes, indexed by platform code.
uint8_t *vk_keyboard_gettable();
void vk_keyboard_cleartable();
int vk_keyboard_gettablevalue(int index);
void vk_keyboard_settablevalue(int index, int value);
int vk_keyboard_gettranslation(int index);
int vk_keyboard_getinverttranslation(int value);
void vk_keyboard_settranslation(int index, int value);
// Writes the 98 default pairs of engine key and platform code (the platform start does).
void vk_keyboard_setdefaulttranslation();
int vk_keyboard_getkey(int key);
void vk_keyboard_setkey(int key, int value);
int vk_keyboard_virtualkeytokey(int value, int lastkey, int flag);
int vk_keyboard_inkey();
void vk_keyboard_outkey(int key);
// Whether vk_keyboard_inkey has a key to give (a typed or an injected one); nothing is taken.
int vk_keyboard_haskey();
int vk_keyboard_getlastkey();
void vk_keyboard_setlastkey(int lastkey);

int vk_keyboard_importcb();
int vk_keyboard_ginstall();
