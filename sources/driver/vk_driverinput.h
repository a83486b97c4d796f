// The input side of the platform driver: keyboard, mouse and game-controller polls of the message
// pump, the translation between this machine's keys and the keyboard module's platform codes,
// and the controller set-up of the platform start.
#pragma once

#include "core/vk_types.h"

union SDL_Event;

// Platform start and stop: the key translation table, the controllers (the interface in use is
// chosen once here) and the input state of the pump.
void vk_driver_inputinstall();
void vk_driver_inputuninstall();

// Controller set-up, poll and release.
void vk_driver_joystickinstall();
void vk_driver_joystickpoll();
void vk_driver_joystickuninstall();
// The three polls, in the order the pump calls them: mouse, joystick, keyboard.
void vk_driver_mousepoll();
void vk_driver_keyboardpoll();

// 1 when a window can show the cursor and take clicks (a display kind other than "console" with
// its window open), else 0.
int vk_driver_haswindow();

// Interfaces the joystick poll reads.
enum {
  vk_driver_joysticknone = 0,
  vk_driver_joystickxinput = 1,       // game controllers (the pads' standard layout)
  vk_driver_joystickdirectinput = 2,  // the first joystick that is no game controller
};
int vk_driver_joystickgetinterface();

// The platform code (set-1 scan code, 0 when none) of one of this machine's key codes (an SDL
// scancode).
int vk_driver_scancodetoplatform(int scancode);

// One event of the queue, for the input side: keys, text, mouse buttons and controllers. The
// window side hands every event of the engine window over.
void vk_driver_linuxinputevent(const SDL_Event *event);
// 1 for a mouse press that the pump must leave in the queue for a later poll: its button was
// pressed or released since the last poll, and taking it now would merge two clicks into one.
int vk_driver_linuxpresswaits(const SDL_Event *event);
// The typed characters of the platform state, which the key and text events queue and
// vk_driver_inkey takes one by one: a typed character (fromkey: given by a key event, which the
// text event of the same key may replace; a key event without a character gives 0), and a
// character of a text event.
void vk_driver_linuxtypecharacter(int character, int fromkey);
void vk_driver_linuxtypetext(int character);
