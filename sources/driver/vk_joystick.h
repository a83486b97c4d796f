// Joystick module: the state of four game controllers (four sticks of three axes, 64 buttons
// each), written by the controller poll of the message pump and read by the mouse emulation, the
// input module and scripts. Button codes 64 to 87 read a stick direction as a button.
#pragma once

#include "core/vk_types.h"

enum {
  vk_joystick_nbdevice = 4,
  vk_joystick_nbaxis = 4,
  vk_joystick_nbbutton = 64,
  vk_joystick_nbvirtualbutton = 88,
  // 64 + 6 x stick + direction.
  vk_joystick_buttondeltaup0 = 64,
  vk_joystick_buttondeltadown0,
  vk_joystick_buttondeltaleft0,
  vk_joystick_buttondeltaright0,
  vk_joystick_buttondeltatop0,
  vk_joystick_buttondeltabottom0,
};

struct vk_tjoystickaxis {
  int16_t x;
  int16_t y;
  int16_t z;
};
static_assert(sizeof(vk_tjoystickaxis) == 6, "a stick is three 16-bit values");

struct vk_tjoystick {
  vk_tjoystickaxis axis[vk_joystick_nbaxis];
  uint8_t button[vk_joystick_nbbutton];
};
static_assert(sizeof(vk_tjoystick) == 88, "a joystick is four sticks and 64 button bytes");

// Axis values lie in -255..255, and values under 32 in size read 0.
int vk_joystick_getdeltax(int deviceindex, int axisindex);
int vk_joystick_getdeltay(int deviceindex, int axisindex);
int vk_joystick_getdeltaz(int deviceindex, int axisindex);
void vk_joystick_setdeltax(int deviceindex, int axisindex, int value);
void vk_joystick_setdeltay(int deviceindex, int axisindex, int value);
void vk_joystick_setdeltaz(int deviceindex, int axisindex, int value);
int vk_joystick_getbutton(int deviceindex, int button);
void vk_joystick_setbutton(int deviceindex, int button, int value);
// The record of joystick n (null outside 0..3), for the controller poll.
vk_tjoystick *vk_joystick_getdevice(int deviceindex);

int vk_joystick_importcb();
int vk_joystick_ginstall();
