// Joystick module.
#include "driver/vk_joystick.h"

#include "driver/vk_mouse.h"

namespace {

// Keeps stick positions and button states in one static table and serves them through
// bounds-checked getters and setters. Values set here pass a clamp and a deadband before they are
// stored. Button codes past the real buttons are split into a stick and a direction, so they work
// on the same axis values as the delta functions. A non-zero read also resets the mouse module's
// idle count.
enum { kaxismax = 255, kdeadband = 32, kdirections = 6 };

vk_tjoystick g_joysticks[vk_joystick_nbdevice];

// The stick of a device, null for an index outside 0..3.
vk_tjoystickaxis *axis(int deviceindex, int axisindex) {
  // The cast turns a negative index into a huge unsigned one, so one comparison per index rejects
  // both ends.
  if (static_cast<unsigned>(deviceindex) >= vk_joystick_nbdevice || static_cast<unsigned>(axisindex) >= vk_joystick_nbaxis)
    return nullptr;
  return &g_joysticks[deviceindex].axis[axisindex];
}

// Clamps first, then flattens the deadband without rescaling: 300 gives 255, 31 gives 0 and 32
// stays 32.
int16_t axisvalue(int value) {
  if (value < -kaxismax) return -kaxismax;
  if (value > kaxismax) return kaxismax;
  if (value > -kdeadband && value < kdeadband) return 0;
  return static_cast<int16_t>(value);
}

int read(int16_t value) {
  if (value) vk_mouse_resetpower();
  return value;
}

// A direction of a stick as a button: the size of the value on its side, else 0.
int towards(int value, bool negative) {
  if (negative) return value <= 0 ? -value : 0;
  return value >= 0 ? value : 0;
}

}  // namespace

// Hands out the live record, so values written through it skip the clamp and deadband of the
// setters.
vk_tjoystick *vk_joystick_getdevice(int deviceindex) {
  return static_cast<unsigned>(deviceindex) < vk_joystick_nbdevice ? &g_joysticks[deviceindex] : nullptr;
}

int vk_joystick_getdeltax(int deviceindex, int axisindex) {
  vk_tjoystickaxis *a = axis(deviceindex, axisindex);
  return a ? read(a->x) : 0;
}
int vk_joystick_getdeltay(int deviceindex, int axisindex) {
  vk_tjoystickaxis *a = axis(deviceindex, axisindex);
  return a ? read(a->y) : 0;
}
int vk_joystick_getdeltaz(int deviceindex, int axisindex) {
  vk_tjoystickaxis *a = axis(deviceindex, axisindex);
  return a ? read(a->z) : 0;
}
void vk_joystick_setdeltax(int deviceindex, int axisindex, int value) {
  if (vk_tjoystickaxis *a = axis(deviceindex, axisindex)) a->x = axisvalue(value);
}
void vk_joystick_setdeltay(int deviceindex, int axisindex, int value) {
  if (vk_tjoystickaxis *a = axis(deviceindex, axisindex)) a->y = axisvalue(value);
}
void vk_joystick_setdeltaz(int deviceindex, int axisindex, int value) {
  if (vk_tjoystickaxis *a = axis(deviceindex, axisindex)) a->z = axisvalue(value);
}

int vk_joystick_getbutton(int deviceindex, int button) {
  vk_tjoystick *j = vk_joystick_getdevice(deviceindex);
  if (j == nullptr || static_cast<unsigned>(button) >= vk_joystick_nbvirtualbutton) return 0;
  int v;
  if (button < vk_joystick_nbbutton) {
    v = j->button[button];
  } else {
    // Code 77 lies 13 past the real buttons: stick 13 / 6 = 2 and direction 13 % 6 = 1, the
    // positive side of y.
    const vk_tjoystickaxis &a = j->axis[(button - vk_joystick_nbbutton) / kdirections];
    int d = (button - vk_joystick_nbbutton) % kdirections;
    int value = d < 2 ? a.y : d < 4 ? a.x : a.z;
    v = towards(value, d % 2 == 0);
  }
  if (v) vk_mouse_resetpower();
  return v;
}

void vk_joystick_setbutton(int deviceindex, int button, int value) {
  vk_tjoystick *j = vk_joystick_getdevice(deviceindex);
  if (j == nullptr || static_cast<unsigned>(button) >= vk_joystick_nbvirtualbutton) return;
  if (button < vk_joystick_nbbutton) {
    // Keeps the states 0 to 3; a larger value such as 200 becomes 1, a fresh press, and a negative
    // one 0.
    j->button[button] = static_cast<uint8_t>(value < 0 ? 0 : value > 3 ? 1 : value);
    return;
  }
  // Clamped before the negation below, since negating the lowest int would overflow.
  if (value < -kaxismax) value = -kaxismax;
  if (value > kaxismax) value = kaxismax;
  int stick = (button - vk_joystick_nbbutton) / kdirections;
  int d = (button - vk_joystick_nbbutton) % kdirections;
  // Even directions store the negative side: 100 set on direction 0 makes y -100, which the same
  // code reads back as 100 and the opposite one as 0.
  int v = d % 2 == 0 ? -value : value;
  if (d < 2)
    vk_joystick_setdeltay(deviceindex, stick, v);
  else if (d < 4)
    vk_joystick_setdeltax(deviceindex, stick, v);
  else
    vk_joystick_setdeltaz(deviceindex, stick, v);
}
