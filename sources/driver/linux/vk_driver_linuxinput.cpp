// The input side of this machine's platform layer: key, text and mouse-button events of the
// engine window, the keyboard and mouse polls of the pump, the translation of SDL scancodes into
// the keyboard module's platform codes, and game controllers and joysticks.
//
// The platform code of a key is its set-1 scan code with the extended-key prefix left out, so the
// extended keys share the codes of the keypad keys they double (the right arrow and keypad 6 are
// both 77), the right control and alt keys those of the left ones, and keypad enter that of
// enter. Game controllers stand for the pads of the standard layout, read in SDL's device order
// into joysticks 0 to 3; without one, the first joystick that is no game controller is read into
// joystick 0 with its raw axes and buttons. Which of the two is read is decided once, at the
// platform start.
#include <SDL2/SDL.h>

#include <cstring>

#include "core/vk_sys.h"
#include "driver/linux/vk_driver_linux.h"
#include "driver/vk_driver_shared.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "driver/vk_screenmode.h"

namespace {

enum {
  knbpad = 4,
  // Pads: sticks count outside this band, triggers from this value on (of 0 to 255).
  kstickband = 16383,
  ktriggerdown = 128,
  // Raw joysticks: axes of -32768..32767 are scaled to -255..255 and count outside this band;
  // rotation axes press their buttons beyond the second.
  kaxisscale = 32767,
  kaxisband = 127,
  krotationdown = 128,
  kdirectbuttons = 32,
  krotationbutton = 33,
};

// SDL scancodes (by their number) and the set-1 scan codes they give.
struct scanpair {
  SDL_Scancode scancode;
  uint8_t code;
};

const scanpair kscancodes[] = {
    {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_1, 2},           {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},             {SDL_SCANCODE_4, 5},           {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},             {SDL_SCANCODE_7, 8},           {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},            {SDL_SCANCODE_0, 11},          {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},       {SDL_SCANCODE_BACKSPACE, 14},  {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},            {SDL_SCANCODE_W, 17},          {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},            {SDL_SCANCODE_T, 20},          {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},            {SDL_SCANCODE_I, 23},          {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},            {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},       {SDL_SCANCODE_KP_ENTER, 28},   {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_RCTRL, 29},        {SDL_SCANCODE_A, 30},          {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},            {SDL_SCANCODE_F, 33},          {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},            {SDL_SCANCODE_J, 36},          {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},            {SDL_SCANCODE_SEMICOLON, 39},  {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},        {SDL_SCANCODE_LSHIFT, 42},     {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_Z, 44},            {SDL_SCANCODE_X, 45},          {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},            {SDL_SCANCODE_B, 48},          {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},            {SDL_SCANCODE_COMMA, 51},      {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},        {SDL_SCANCODE_KP_DIVIDE, 53},  {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},  {SDL_SCANCODE_PRINTSCREEN, 55}, {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_RALT, 56},         {SDL_SCANCODE_SPACE, 57},      {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},           {SDL_SCANCODE_F2, 60},         {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},           {SDL_SCANCODE_F5, 63},         {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},           {SDL_SCANCODE_F8, 66},         {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},          {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_PAUSE, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},   {SDL_SCANCODE_KP_7, 71},       {SDL_SCANCODE_HOME, 71},
    {SDL_SCANCODE_KP_8, 72},         {SDL_SCANCODE_UP, 72},         {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_PAGEUP, 73},       {SDL_SCANCODE_KP_MINUS, 74},   {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_LEFT, 75},         {SDL_SCANCODE_KP_5, 76},       {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_RIGHT, 77},        {SDL_SCANCODE_KP_PLUS, 78},    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_END, 79},          {SDL_SCANCODE_KP_2, 80},       {SDL_SCANCODE_DOWN, 80},
    {SDL_SCANCODE_KP_3, 81},         {SDL_SCANCODE_PAGEDOWN, 81},   {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_INSERT, 82},       {SDL_SCANCODE_KP_PERIOD, 83},  {SDL_SCANCODE_DELETE, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F11, 87},      {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_LGUI, 91},         {SDL_SCANCODE_RGUI, 92},       {SDL_SCANCODE_APPLICATION, 93},
};

// Keys whose own character replaces the last character when they go down: those that type none
// of their own, and those that bring no text event on this platform.
struct keycharacter {
  SDL_Keycode key;
  int character;
};
const keycharacter kcharacters[] = {
    {SDLK_PAGEUP, vk_keyboard_keypageup},   {SDLK_PAGEDOWN, vk_keyboard_keypagedown},
    {SDLK_END, vk_keyboard_keyend},         {SDLK_HOME, vk_keyboard_keyhome},
    {SDLK_LEFT, vk_keyboard_keyarrowleft},  {SDLK_UP, vk_keyboard_keyarrowup},
    {SDLK_RIGHT, vk_keyboard_keyarrowright}, {SDLK_DOWN, vk_keyboard_keyarrowdown},
    {SDLK_INSERT, vk_keyboard_keyinsert},   {SDLK_DELETE, vk_keyboard_keydelete},
    {SDLK_F1, vk_keyboard_keyf1},           {SDLK_F2, vk_keyboard_keyf1 + 1},
    {SDLK_F3, vk_keyboard_keyf1 + 2},       {SDLK_F4, vk_keyboard_keyf1 + 3},
    {SDLK_F5, vk_keyboard_keyf1 + 4},       {SDLK_F6, vk_keyboard_keyf1 + 5},
    {SDLK_F7, vk_keyboard_keyf1 + 6},       {SDLK_F8, vk_keyboard_keyf1 + 7},
    {SDLK_F9, vk_keyboard_keyf1 + 8},       {SDLK_F10, vk_keyboard_keyf1 + 9},
    {SDLK_F11, vk_keyboard_keyf11},         {SDLK_F12, vk_keyboard_keyf12},
    {SDLK_ESCAPE, vk_keyboard_keyesc},      {SDLK_RETURN, vk_keyboard_keyenter},
    {SDLK_KP_ENTER, vk_keyboard_keyenter},  {SDLK_TAB, vk_keyboard_keytab},
    {SDLK_BACKSPACE, vk_keyboard_keybackspace},
};

// Pad buttons in joystick button order 0 to 11 (6 and 7 are the triggers), then 16 to 19.
const SDL_GameControllerButton kpadbuttons[] = {
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_A,           SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_B,         SDL_CONTROLLER_BUTTON_LEFTSTICK,   SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_INVALID,   SDL_CONTROLLER_BUTTON_INVALID,     SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,     SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
};
const SDL_GameControllerButton kpaddirections[] = {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                                   SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN};

struct inputstate {
  uint8_t platform[SDL_NUM_SCANCODES];  // SDL scancode -> platform code
  int32_t raw[vk_keyboard_nbtablevalue];  // 1 while the key of that platform code is down
  vk_driver_buttonlatch mouse;            // mouse buttons (SDL_BUTTON masks)
  int pressx, pressy;                     // where the last press taken since the last poll was made
  int pressplaced;                        // 1 while pressx and pressy hold such a press
  int lastx, lasty;                       // the mouse position as last clamped
  int joystickinterface;
  SDL_GameController *pads[knbpad];
  SDL_Joystick *joystick;
};

inputstate g_input;
int g_joysticksstarted;

// The controller subsystem is started once per process and kept, as the video subsystem is.
bool startjoysticks() {
  if (g_joysticksstarted) return true;
  // The poll reads the controllers whichever window has the focus, as a pad's own state is read.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  g_joysticksstarted = 1;
  return true;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// One button of a joystick by the state rule.
void setstate(vk_tjoystick *j, int button, bool down) { j->button[button] = static_cast<uint8_t>(vk_button_nextstate(j->button[button], down)); }

// The first character of a UTF-8 text as Latin-1; 0 for one outside it.
int latin1(const char *text) {
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
  if (t[0] < 0x80) return t[0];
  if ((t[0] & 0xe0) == 0xc0 && (t[1] & 0xc0) == 0x80) {
    int c = ((t[0] & 0x1f) << 6) | (t[1] & 0x3f);
    return c < 256 ? c : 0;
  }
  return 0;
}

void keydown(const SDL_KeyboardEvent &k) {
  int scan = vk_driver_scancodetoplatform(k.keysym.scancode);
  int character = vk_keyboard_virtualkeytokey(vk_keyboard_getinverttranslation(scan), 0, 1);
  g_input.raw[scan] = 1;
  for (const keycharacter &c : kcharacters)
    if (c.key == k.keysym.sym) {
      vk_driver_linuxtypecharacter(c.character, 1);
      if (c.key == SDLK_F11) vk_driver_extsetint(vk_driver_extfullscreenmode, 1 - vk_driver_linuxisfullscreen());
      return;
    }
  vk_driver_linuxtypecharacter(character, 1);
  if (character == vk_keyboard_keyf11) vk_driver_extsetint(vk_driver_extfullscreenmode, 1 - vk_driver_linuxisfullscreen());
}

uint32_t buttonmask(int button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return SDL_BUTTON_LMASK;
    case SDL_BUTTON_MIDDLE: return SDL_BUTTON_MMASK;
    case SDL_BUTTON_RIGHT: return SDL_BUTTON_RMASK;
    default: return 0;
  }
}

// A pad that comes while pads are read takes the first free slot.
void addpad(int deviceindex) {
  if (g_input.joystickinterface != vk_driver_joystickxinput) return;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceindex);
  for (SDL_GameController *p : g_input.pads)
    if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) return;
  for (SDL_GameController *&p : g_input.pads)
    if (p == nullptr) {
      p = SDL_GameControllerOpen(deviceindex);
      return;
    }
}

void removepad(SDL_JoystickID id) {
  for (SDL_GameController *&p : g_input.pads)
    if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) {
      SDL_GameControllerClose(p);
      p = nullptr;
    }
}

// A pad's axis, up positive for the y axes (SDL's point down), held to -32768..32767.
int padaxis(SDL_GameController *p, SDL_GameControllerAxis axis, bool up) {
  int v = SDL_GameControllerGetAxis(p, axis);
  return up ? clamp(-v, -32768, 32767) : v;
}

void pollpads() {
  SDL_GameControllerUpdate();
  int n = 0;
  for (int slot = 0; slot < knbpad; slot++) {
    vk_tjoystick *pre = vk_joystick_getdevice(slot);
    for (uint8_t &b : pre->button) {
      if (b == vk_button_statetriggered) b = vk_button_statepressed;
      if (b == vk_button_statereleased) b = vk_button_stateunpressed;
    }
    SDL_GameController *p = g_input.pads[slot];
    if (p == nullptr || !SDL_GameControllerGetAttached(p)) continue;
    int index = n++;
    vk_tjoystick *j = vk_joystick_getdevice(index);
    for (int b = 0; b < static_cast<int>(sizeof kpadbuttons / sizeof kpadbuttons[0]); b++)
      if (kpadbuttons[b] != SDL_CONTROLLER_BUTTON_INVALID) setstate(j, b, SDL_GameControllerGetButton(p, kpadbuttons[b]));
    // Triggers read 0 to 32767 here, 0 to 255 on the pads' own scale.
    setstate(j, 6, (SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >> 7) >= ktriggerdown);
    setstate(j, 7, (SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >> 7) >= ktriggerdown);
    int rx = padaxis(p, SDL_CONTROLLER_AXIS_RIGHTX, false), ry = padaxis(p, SDL_CONTROLLER_AXIS_RIGHTY, true);
    setstate(j, 12, rx < -kstickband);
    setstate(j, 13, rx > kstickband);
    setstate(j, 14, ry < -kstickband);
    setstate(j, 15, ry > kstickband);
    for (int d = 0; d < 4; d++) setstate(j, 16 + d, SDL_GameControllerGetButton(p, kpaddirections[d]));
    int x = padaxis(p, SDL_CONTROLLER_AXIS_LEFTX, false), y = padaxis(p, SDL_CONTROLLER_AXIS_LEFTY, true);
    vk_joystick_setdeltax(index, 0, x > kstickband || x < -kstickband ? x >> 7 : 0);
    vk_joystick_setdeltay(index, 0, y > kstickband || y < -kstickband ? -y >> 7 : 0);
  }
}

int rawaxis(SDL_Joystick *s, int axis) {
  if (axis >= SDL_JoystickNumAxes(s)) return 0;
  return SDL_JoystickGetAxis(s, axis) * 255 / kaxisscale;
}

void polljoystick() {
  SDL_Joystick *s = g_input.joystick;
  SDL_JoystickUpdate();
  if (!SDL_JoystickGetAttached(s)) return;
  vk_tjoystick *j = vk_joystick_getdevice(0);
  int v[6];
  for (int a = 0; a < 6; a++) v[a] = rawaxis(s, a);
  vk_joystick_setdeltax(0, 0, v[0] < -kaxisband || v[0] > kaxisband ? v[0] : 0);
  vk_joystick_setdeltay(0, 0, v[1] < -kaxisband || v[1] > kaxisband ? v[1] : 0);
  vk_joystick_setdeltaz(0, 0, v[2] < -kaxisband || v[2] > kaxisband ? v[2] : 0);
  int nb = SDL_JoystickNumButtons(s);
  for (int b = 0; b < kdirectbuttons; b++) setstate(j, b, b < nb && SDL_JoystickGetButton(s, b));
  for (int r = 0; r < 3; r++) {
    setstate(j, krotationbutton + 2 * r, v[3 + r] > krotationdown);
    setstate(j, krotationbutton + 2 * r + 1, v[3 + r] < -krotationdown);
  }
}

// The cursor relative to the window's client area, wherever it is on the screen. Over the window
// it is the position of the last motion taken off the queue: SDL's X11 global state is queried
// again only after a raw button event or a warp, so by itself, where nothing warps the pointer, it
// would follow the pointer only at clicks.
void cursor(SDL_Window *w, int *x, int *y, bool warped) {
  if (!warped && SDL_GetMouseFocus() == w) {
    SDL_GetMouseState(x, y);
    return;
  }
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(w, &wx, &wy);
  *x = gx - wx;
  *y = gy - wy;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start and stop

void vk_driver_inputinstall() {
  memset(&g_input, 0, sizeof g_input);
  for (const scanpair &p : kscancodes) g_input.platform[p.scancode] = p.code;
  vk_keyboard_setdefaulttranslation();
  vk_driver_joystickinstall();
}

void vk_driver_inputuninstall() {
  vk_driver_joystickuninstall();
  memset(g_input.raw, 0, sizeof g_input.raw);
  g_input.mouse = vk_driver_buttonlatch{};
  g_input.pressplaced = 0;
}

int vk_driver_linuxpresswaits(const SDL_Event *event) {
  // It waits with every event after it.
  return event->type == SDL_MOUSEBUTTONDOWN && vk_driver_latchpresswaits(&g_input.mouse, buttonmask(event->button.button));
}

int vk_driver_scancodetoplatform(int scancode) {
  return static_cast<unsigned>(scancode) < SDL_NUM_SCANCODES ? g_input.platform[scancode] : 0;
}

int vk_driver_haswindow() {
  return vk_screen_getdriverid() != vk_driver_screentypeconsole && vk_driver_linuxgetwindow() != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Events of the queue

void vk_driver_linuxinputevent(const SDL_Event *event) {
  const SDL_Event &e = *event;
  switch (e.type) {
    case SDL_KEYDOWN:
      keydown(e.key);
      break;
    case SDL_KEYUP:
      g_input.raw[vk_driver_scancodetoplatform(e.key.keysym.scancode)] = 0;
      break;
    case SDL_TEXTINPUT: {
      int c = latin1(e.text.text);
      vk_driver_linuxtypetext(c);
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      vk_driver_latchpress(&g_input.mouse, buttonmask(e.button.button));
      SDL_Window *w = vk_driver_linuxgetwindow();
      if (w != nullptr && e.button.windowID == SDL_GetWindowID(w)) {
        g_input.pressx = e.button.x;
        g_input.pressy = e.button.y;
        g_input.pressplaced = 1;
      }
      break;
    }
    case SDL_MOUSEBUTTONUP:
      vk_driver_latchrelease(&g_input.mouse, buttonmask(e.button.button));
      break;
    case SDL_CONTROLLERDEVICEADDED:
      addpad(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      removepad(e.cdevice.which);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Polls

void vk_driver_keyboardpoll() { vk_driver_keyboardpollfrom(g_input.raw); }

void vk_driver_mousepoll() {
  SDL_Window *w = vk_driver_linuxgetwindow();
  int kind = vk_screen_getdriverid();
  if (!vk_driver_linuxisactive() || kind == vk_driver_screentypeconsole || w == nullptr) {
    vk_driver_latchforget(&g_input.mouse);
    g_input.pressplaced = 0;
    vk_driver_mouseclear();
    return;
  }
  vk_mouse_setmiddlebutton(0, 0);
  // Buttons as of the last event taken off the queue, each click read pressed, released, then up.
  const uint32_t b = vk_driver_latchread(&g_input.mouse);
  int modex = vk_screen_getsizex(), modey = vk_screen_getsizey();
  int x = 0, y = 0;
  const bool captured = vk_driver_linuxisfullscreen() || vk_driver_iskeyboardinstalled();
  cursor(w, &x, &y, captured);
  // A press given now reads where it was made, not where the pointer has gone since.
  if (!captured && g_input.pressplaced && (b & ~g_input.mouse.reported) != 0) {
    x = g_input.pressx;
    y = g_input.pressy;
  }
  if (captured) {
    // The cursor is kept at a centre and only its movement counts: the centre of the mode for a
    // full screen (half the movement), of the window when captured.
    int cx, cy, shift;
    if (vk_driver_linuxisfullscreen()) {
      cx = modex >> 1;
      cy = modey >> 1;
      shift = 1;
    } else {
      int ww = 0, wh = 0;
      SDL_GetWindowSize(w, &ww, &wh);
      cx = ww >> 1;
      cy = wh >> 1;
      shift = 0;
    }
    SDL_WarpMouseInWindow(w, cx, cy);
    vk_driver_mousemoved((x - cx) >> shift, (y - cy) >> shift, vk_driver_linuxtakewheelcount());
  } else {
    // The OpenGL kinds stretch the mode over a resizable window.
    int ww = modex, wh = modey;
    if (vk_driver_isopenglkind(kind)) SDL_GetWindowSize(w, &ww, &wh);
    vk_driver_mouseplaced(x, y, ww, wh, vk_driver_linuxtakewheelcount(), &g_input.lastx, &g_input.lasty);
  }
  vk_driver_latchtaken(&g_input.mouse, b);
  g_input.pressplaced = 0;
  vk_driver_mousebuttons(b & SDL_BUTTON_LMASK, b & SDL_BUTTON_RMASK, b & SDL_BUTTON_MMASK);
}

// ---------------------------------------------------------------------------------------------
// Controllers

void vk_driver_joystickinstall() {
  g_input.joystickinterface = vk_driver_joysticknone;
  if (!startjoysticks()) return;
  int n = SDL_NumJoysticks();
  int pads = 0;
  for (int i = 0; i < n && pads < knbpad; i++)
    if (SDL_IsGameController(i) && (g_input.pads[pads] = SDL_GameControllerOpen(i)) != nullptr) pads++;
  if (pads) {
    g_input.joystickinterface = vk_driver_joystickxinput;
    return;
  }
  // Without game controllers: the first joystick that is none. It needs no window.
  for (int i = 0; i < n; i++)
    if (!SDL_IsGameController(i) && (g_input.joystick = SDL_JoystickOpen(i)) != nullptr) {
      g_input.joystickinterface = vk_driver_joystickdirectinput;
      return;
    }
}

void vk_driver_joystickpoll() {
  if (g_input.joystickinterface == vk_driver_joystickxinput) pollpads();
  if (g_input.joystickinterface == vk_driver_joystickdirectinput) polljoystick();
}

void vk_driver_joystickuninstall() {
  for (SDL_GameController *&p : g_input.pads) {
    if (p) SDL_GameControllerClose(p);
    p = nullptr;
  }
  if (g_input.joystick) SDL_JoystickClose(g_input.joystick);
  g_input.joystick = nullptr;
  g_input.joystickinterface = vk_driver_joysticknone;
}

int vk_driver_joystickgetinterface() { return g_input.joystickinterface; }
