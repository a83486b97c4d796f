// Game controllers of the Windows platform layer: pads through XInput 1.3 when a pad answers at the
// platform start, else the first attached game controller through DirectInput 8. Both libraries
// are loaded at run time, so a machine without them runs without controllers. Which interface is
// read is decided once, at the platform start.
//
// DirectInput's cooperative level needs a window: it is set (non-exclusive, in the background) by
// the first poll that finds the engine window, and set again whenever set-mode made a new one.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
// The GUIDs of the DirectInput header are defined here (the library that holds them is not linked).
#include <initguid.h>
#include <dinput.h>
#include <xinput.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "core/vk_consolsink.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/windows/vk_driver_windows.h"

namespace {

enum {
  knbpad = 4,
  // Pads: sticks count outside this band, triggers from this value on (of 0 to 255).
  kstickband = 16383,
  ktriggerdown = 128,
  // DirectInput: axes read -10000..10000, scaled to -255..255 and counted outside this band;
  // rotation axes press their buttons beyond the second.
  kaxisrange = 10000,
  kdeadzone = 1000,
  kaxisband = 127,
  krotationdown = 128,
  kdirectbuttons = 32,
  krotationbutton = 33,
};

typedef DWORD(WINAPI *xinputgetstate)(DWORD, XINPUT_STATE *);
typedef HRESULT(WINAPI *directinputcreate)(HINSTANCE, DWORD, REFIID, LPVOID *, LPUNKNOWN);

// Pad buttons in joystick button order 0 to 5, 8 to 11 and 16 to 19 (6 and 7 are the triggers,
// 12 to 15 the right stick's directions).
const struct {
  WORD mask;
  int button;
} kpadbuttons[] = {
    {XINPUT_GAMEPAD_Y, 0},           {XINPUT_GAMEPAD_A, 1},
    {XINPUT_GAMEPAD_X, 2},           {XINPUT_GAMEPAD_B, 3},
    {XINPUT_GAMEPAD_LEFT_THUMB, 4},  {XINPUT_GAMEPAD_RIGHT_THUMB, 5},
    {XINPUT_GAMEPAD_BACK, 8},        {XINPUT_GAMEPAD_START, 9},
    {XINPUT_GAMEPAD_LEFT_SHOULDER, 10}, {XINPUT_GAMEPAD_RIGHT_SHOULDER, 11},
    {XINPUT_GAMEPAD_DPAD_LEFT, 16},  {XINPUT_GAMEPAD_DPAD_RIGHT, 17},
    {XINPUT_GAMEPAD_DPAD_UP, 18},    {XINPUT_GAMEPAD_DPAD_DOWN, 19},
};

// The standard joystick data format (the 80-byte DIJOYSTATE): six axes, two sliders, four
// points of view and 32 buttons, each object optional.
#define VK_DIOBJECT(guid, offset, type) {guid, static_cast<DWORD>(offset), (type) | DIDFT_OPTIONAL, 0}
#define VK_DIBUTTON(n) {nullptr, static_cast<DWORD>(offsetof(DIJOYSTATE, rgbButtons) + (n)), DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0}
DIOBJECTDATAFORMAT kjoystickobjects[] = {
    VK_DIOBJECT(&GUID_XAxis, offsetof(DIJOYSTATE, lX), DIDFT_AXIS | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_YAxis, offsetof(DIJOYSTATE, lY), DIDFT_AXIS | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_ZAxis, offsetof(DIJOYSTATE, lZ), DIDFT_AXIS | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_RxAxis, offsetof(DIJOYSTATE, lRx), DIDFT_AXIS | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_RyAxis, offsetof(DIJOYSTATE, lRy), DIDFT_AXIS | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_RzAxis, offsetof(DIJOYSTATE, lRz), DIDFT_AXIS | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_Slider, offsetof(DIJOYSTATE, rglSlider[0]), DIDFT_AXIS | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_Slider, offsetof(DIJOYSTATE, rglSlider[1]), DIDFT_AXIS | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_POV, offsetof(DIJOYSTATE, rgdwPOV[0]), DIDFT_POV | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_POV, offsetof(DIJOYSTATE, rgdwPOV[1]), DIDFT_POV | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_POV, offsetof(DIJOYSTATE, rgdwPOV[2]), DIDFT_POV | DIDFT_ANYINSTANCE),
    VK_DIOBJECT(&GUID_POV, offsetof(DIJOYSTATE, rgdwPOV[3]), DIDFT_POV | DIDFT_ANYINSTANCE),
    VK_DIBUTTON(0),  VK_DIBUTTON(1),  VK_DIBUTTON(2),  VK_DIBUTTON(3),  VK_DIBUTTON(4),  VK_DIBUTTON(5),
    VK_DIBUTTON(6),  VK_DIBUTTON(7),  VK_DIBUTTON(8),  VK_DIBUTTON(9),  VK_DIBUTTON(10), VK_DIBUTTON(11),
    VK_DIBUTTON(12), VK_DIBUTTON(13), VK_DIBUTTON(14), VK_DIBUTTON(15), VK_DIBUTTON(16), VK_DIBUTTON(17),
    VK_DIBUTTON(18), VK_DIBUTTON(19), VK_DIBUTTON(20), VK_DIBUTTON(21), VK_DIBUTTON(22), VK_DIBUTTON(23),
    VK_DIBUTTON(24), VK_DIBUTTON(25), VK_DIBUTTON(26), VK_DIBUTTON(27), VK_DIBUTTON(28), VK_DIBUTTON(29),
    VK_DIBUTTON(30), VK_DIBUTTON(31),
};
#undef VK_DIOBJECT
#undef VK_DIBUTTON
static_assert(sizeof(DIJOYSTATE) == 80, "the standard joystick state");

DIDATAFORMAT kjoystickformat = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, sizeof(DIJOYSTATE),
                                sizeof kjoystickobjects / sizeof kjoystickobjects[0], kjoystickobjects};

struct controllerstate {
  int kind;  // the interface read: vk_driver_joystick*
  HMODULE xinputlibrary;       // both kept loaded once loaded
  xinputgetstate getstate;
  HMODULE directinputlibrary;
  IDirectInput8A *directinput;
  IDirectInputDevice8A *device;
  HWND cooperativewindow;  // the window the cooperative level was set for
};

controllerstate g_controllers;

void setstate(vk_tjoystick *j, int button, bool down) {
  j->button[button] = static_cast<uint8_t>(vk_button_nextstate(j->button[button], down));
}

void releasedirectinput() {
  if (g_controllers.device) g_controllers.device->Release();
  g_controllers.device = nullptr;
  if (g_controllers.directinput) g_controllers.directinput->Release();
  g_controllers.directinput = nullptr;
  g_controllers.cooperativewindow = nullptr;
}

// ---------------------------------------------------------------------------------------------
// XInput

bool startxinput() {
  if (g_controllers.xinputlibrary == nullptr) g_controllers.xinputlibrary = LoadLibraryA("xinput1_3.dll");
  if (g_controllers.xinputlibrary == nullptr) return false;
  g_controllers.getstate =
      reinterpret_cast<xinputgetstate>(reinterpret_cast<void *>(GetProcAddress(g_controllers.xinputlibrary, "XInputGetState")));
  bool present = false;
  for (DWORD pad = 0; pad < knbpad && g_controllers.getstate; pad++) {
    XINPUT_STATE state;
    memset(&state, 0, sizeof state);
    if (g_controllers.getstate(pad, &state) == ERROR_SUCCESS) present = true;
  }
  return present;
}

void pollpads() {
  int index = 0;
  for (DWORD slot = 0; slot < knbpad; slot++) {
    for (uint8_t &b : vk_joystick_getdevice(static_cast<int>(slot))->button) {
      if (b == vk_button_statetriggered) b = vk_button_statepressed;
      if (b == vk_button_statereleased) b = vk_button_stateunpressed;
    }
    XINPUT_STATE state;
    memset(&state, 0, sizeof state);
    if (g_controllers.getstate(slot, &state) != ERROR_SUCCESS) continue;
    const XINPUT_GAMEPAD &p = state.Gamepad;
    int n = index++;
    vk_tjoystick *j = vk_joystick_getdevice(n);
    for (const auto &b : kpadbuttons) setstate(j, b.button, (p.wButtons & b.mask) != 0);
    setstate(j, 6, p.bLeftTrigger >= ktriggerdown);
    setstate(j, 7, p.bRightTrigger >= ktriggerdown);
    setstate(j, 12, p.sThumbRX < -kstickband);
    setstate(j, 13, p.sThumbRX > kstickband);
    setstate(j, 14, p.sThumbRY < -kstickband);
    setstate(j, 15, p.sThumbRY > kstickband);
    int x = p.sThumbLX, y = p.sThumbLY;
    vk_joystick_setdeltax(n, 0, x > kstickband || x < -kstickband ? x >> 7 : 0);
    vk_joystick_setdeltay(n, 0, y > kstickband || y < -kstickband ? -y >> 7 : 0);
  }
}

// ---------------------------------------------------------------------------------------------
// DirectInput

}  // namespace

// Takes the first game controller whose device can be made.
BOOL CALLBACK vk_driver_directinputenumcb(LPCDIDEVICEINSTANCEA instance, LPVOID) {
  IDirectInputDevice8A *device = nullptr;
  if (FAILED(g_controllers.directinput->CreateDevice(instance->guidInstance, &device, nullptr)) || device == nullptr)
    return DIENUM_CONTINUE;
  IDirectInputDevice8A *device8 = nullptr;
  HRESULT result = device->QueryInterface(IID_IDirectInputDevice8A, reinterpret_cast<void **>(&device8));
  device->Release();
  if (FAILED(result) || device8 == nullptr) return DIENUM_CONTINUE;
  g_controllers.device = device8;
  return DIENUM_STOP;
}

namespace {

// One property of the axis at a byte offset of the state; header heads the whole property record.
void setproperty(REFGUID property, DWORD offset, DIPROPHEADER *header) {
  header->dwObj = offset;
  header->dwHow = DIPH_BYOFFSET;
  g_controllers.device->SetProperty(property, header);
}

void startdirectinput() {
  if (g_controllers.directinputlibrary == nullptr) g_controllers.directinputlibrary = LoadLibraryA("dinput8.dll");
  if (g_controllers.directinputlibrary == nullptr) return;
  auto create = reinterpret_cast<directinputcreate>(
      reinterpret_cast<void *>(GetProcAddress(g_controllers.directinputlibrary, "DirectInput8Create")));
  if (create == nullptr) return;
  void *object = nullptr;
  if (FAILED(create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr)) ||
      object == nullptr)
    return;
  g_controllers.directinput = static_cast<IDirectInput8A *>(object);
  if (FAILED(g_controllers.directinput->EnumDevices(DI8DEVCLASS_GAMECTRL, vk_driver_directinputenumcb, nullptr,
                                                    DIEDFL_ATTACHEDONLY)) ||
      g_controllers.device == nullptr) {
    releasedirectinput();
    return;
  }
  if (FAILED(g_controllers.device->SetDataFormat(&kjoystickformat))) {
    releasedirectinput();
    return;
  }
  DIPROPRANGE range;
  memset(&range, 0, sizeof range);
  range.diph.dwSize = sizeof range;
  range.diph.dwHeaderSize = sizeof range.diph;
  range.lMin = -kaxisrange;
  range.lMax = kaxisrange;
  for (DWORD offset : {offsetof(DIJOYSTATE, lX), offsetof(DIJOYSTATE, lY), offsetof(DIJOYSTATE, lZ), offsetof(DIJOYSTATE, lRz)})
    setproperty(DIPROP_RANGE, offset, &range.diph);
  DIPROPDWORD deadzone;
  memset(&deadzone, 0, sizeof deadzone);
  deadzone.diph.dwSize = sizeof deadzone;
  deadzone.diph.dwHeaderSize = sizeof deadzone.diph;
  deadzone.dwData = kdeadzone;
  for (DWORD offset : {offsetof(DIJOYSTATE, lX), offsetof(DIJOYSTATE, lY), offsetof(DIJOYSTATE, lZ)})
    setproperty(DIPROP_DEADZONE, offset, &deadzone.diph);
  g_controllers.kind = vk_driver_joystickdirectinput;
}

// The cooperative level follows the engine window: set for each new window, non-exclusive and in
// the background, so the pad is read whichever window has the focus. False while no window
// exists or when the level is refused (the DirectInput object is then released).
bool cooperate() {
  HWND window = static_cast<HWND>(vk_driver_windowsgetwindow());
  if (window == nullptr) return false;
  if (window == g_controllers.cooperativewindow) return true;
  g_controllers.device->Unacquire();
  if (FAILED(g_controllers.device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND))) {
    releasedirectinput();
    g_controllers.kind = vk_driver_joysticknone;
    return false;
  }
  g_controllers.cooperativewindow = window;
  return true;
}

int scaled(LONG a) { return static_cast<int>(a * 255.0 / 10000.0); }

void polldirectinput() {
  if (!cooperate()) return;
  IDirectInputDevice8A *device = g_controllers.device;
  DIJOYSTATE state;
  device->Acquire();
  device->Poll();
  HRESULT result = device->GetDeviceState(sizeof state, &state);
  if (result == DIERR_INPUTLOST) {
    if (FAILED(device->Acquire())) return;
    result = device->GetDeviceState(sizeof state, &state);
  }
  if (FAILED(result)) return;
  vk_tjoystick *j = vk_joystick_getdevice(0);
  int x = scaled(state.lX), y = scaled(state.lY), z = scaled(state.lZ);
  vk_joystick_setdeltax(0, 0, x < -kaxisband || x > kaxisband ? x : 0);
  vk_joystick_setdeltay(0, 0, y < -kaxisband || y > kaxisband ? y : 0);
  vk_joystick_setdeltaz(0, 0, z < -kaxisband || z > kaxisband ? z : 0);
  for (int b = 0; b < kdirectbuttons; b++) setstate(j, b, (state.rgbButtons[b] & 0x80) != 0);
  const LONG rotation[3] = {state.lRx, state.lRy, state.lRz};
  for (int r = 0; r < 3; r++) {
    int v = scaled(rotation[r]);
    setstate(j, krotationbutton + 2 * r, v > krotationdown);
    setstate(j, krotationbutton + 2 * r + 1, v < -krotationdown);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up, poll and release

void vk_driver_joystickinstall() {
  g_controllers.kind = vk_driver_joysticknone;
  vk_winbox_printconsol("Searching xinput1_3.dll");
  if (startxinput()) {
    g_controllers.kind = vk_driver_joystickxinput;
    return;
  }
  startdirectinput();
}

void vk_driver_joystickpoll() {
  if (g_controllers.kind == vk_driver_joystickxinput) pollpads();
  if (g_controllers.kind == vk_driver_joystickdirectinput) polldirectinput();
}

// The XInput library stays loaded, as DirectInput's does: a system's XInput may run a thread of
// its own from the first query on, which would go on running in a library taken away.
void vk_driver_joystickuninstall() {
  g_controllers.getstate = nullptr;
  if (g_controllers.device) g_controllers.device->Unacquire();
  releasedirectinput();
  g_controllers.kind = vk_driver_joysticknone;
}

int vk_driver_joystickgetinterface() { return g_controllers.kind; }
