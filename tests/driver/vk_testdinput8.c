/* A stand-in for "dinput8.dll" that the Windows pad tests put beside the test program (loaded with
   WINEDLLOVERRIDES=dinput8=n). It answers only what the platform layer calls: DirectInput8Create,
   then EnumDevices (one game controller), CreateDevice, and of the device QueryInterface,
   SetDataFormat, SetCooperativeLevel, SetProperty, Acquire, Unacquire, Poll, GetDeviceState and
   Release; every other method is left empty. The device's state comes from a table the test
   writes (vk_testdinput_setstate), and what the engine asked for is kept for the test to read
   (vk_testdinput_getrecord). */
#define COBJMACROS
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <initguid.h>
#include <dinput.h>
#include <string.h>

/* What the engine set; read by the test. */
typedef struct {
  int objects;          /* references held: the object and the device */
  HWND cooperativewindow;
  DWORD cooperativeflags;
  int cooperativecalls;
  DWORD dataformatsize; /* dwDataSize of the data format */
  int ranges;           /* axes given the range -10000..10000 */
  int deadzones;        /* axes given the dead zone 1000 */
  int acquired;
  int inputlost;        /* the next reads that report lost input */
} testrecord;

static testrecord g_record;
static DIJOYSTATE g_state;

static HRESULT WINAPI deviceqi(IDirectInputDevice8A *self, REFIID iid, void **out) {
  (void)iid;
  *out = self;
  g_record.objects++;
  return S_OK;
}
static ULONG WINAPI objectaddref(IDirectInput8A *self) {
  (void)self;
  return (ULONG)++g_record.objects;
}
static ULONG WINAPI objectrelease(IDirectInput8A *self) {
  (void)self;
  return (ULONG)--g_record.objects;
}
static ULONG WINAPI deviceaddref(IDirectInputDevice8A *self) {
  (void)self;
  return (ULONG)++g_record.objects;
}
static ULONG WINAPI devicerelease(IDirectInputDevice8A *self) {
  (void)self;
  return (ULONG)--g_record.objects;
}
static HRESULT WINAPI setdataformat(IDirectInputDevice8A *self, LPCDIDATAFORMAT format) {
  (void)self;
  g_record.dataformatsize = format ? format->dwDataSize : 0;
  return format && format->dwDataSize == sizeof(DIJOYSTATE) ? DI_OK : DIERR_INVALIDPARAM;
}
static HRESULT WINAPI setcooperativelevel(IDirectInputDevice8A *self, HWND window, DWORD flags) {
  (void)self;
  g_record.cooperativecalls++;
  g_record.cooperativewindow = window;
  g_record.cooperativeflags = flags;
  return window != NULL && IsWindow(window) ? DI_OK : E_HANDLE;
}
static HRESULT WINAPI setproperty(IDirectInputDevice8A *self, REFGUID property, LPCDIPROPHEADER header) {
  (void)self;
  if (header->dwHow != DIPH_BYOFFSET) return DIERR_INVALIDPARAM;
  if (property == DIPROP_RANGE) {
    const DIPROPRANGE *r = (const DIPROPRANGE *)header;
    if (r->lMin == -10000 && r->lMax == 10000) g_record.ranges++;
  } else if (property == DIPROP_DEADZONE) {
    if (((const DIPROPDWORD *)header)->dwData == 1000) g_record.deadzones++;
  }
  return DI_OK;
}
static HRESULT WINAPI acquire(IDirectInputDevice8A *self) {
  (void)self;
  if (g_record.cooperativewindow == NULL) return DIERR_INVALIDPARAM;
  g_record.acquired = 1;
  return DI_OK;
}
static HRESULT WINAPI unacquire(IDirectInputDevice8A *self) {
  (void)self;
  g_record.acquired = 0;
  return DI_OK;
}
static HRESULT WINAPI poll(IDirectInputDevice8A *self) {
  (void)self;
  return g_record.acquired ? DI_OK : DIERR_NOTACQUIRED;
}
static HRESULT WINAPI getdevicestate(IDirectInputDevice8A *self, DWORD size, void *out) {
  (void)self;
  if (!g_record.acquired) return DIERR_NOTACQUIRED;
  if (g_record.inputlost > 0) {
    g_record.inputlost--;
    g_record.acquired = 0;
    return DIERR_INPUTLOST;
  }
  if (size != sizeof g_state) return DIERR_INVALIDPARAM;
  memcpy(out, &g_state, sizeof g_state);
  return DI_OK;
}

static IDirectInputDevice8AVtbl g_devicemethods;
static IDirectInputDevice8A g_device = {&g_devicemethods};

static HRESULT WINAPI createdevice(IDirectInput8A *self, REFGUID guid, LPDIRECTINPUTDEVICE8A *out, LPUNKNOWN outer) {
  (void)self;
  (void)guid;
  (void)outer;
  *out = &g_device;
  g_record.objects++;
  return DI_OK;
}
static HRESULT WINAPI enumdevices(IDirectInput8A *self, DWORD type, LPDIENUMDEVICESCALLBACKA callback, void *ref,
                                  DWORD flags) {
  DIDEVICEINSTANCEA instance;
  (void)self;
  (void)flags;
  if (type != DI8DEVCLASS_GAMECTRL) return DI_OK;
  memset(&instance, 0, sizeof instance);
  instance.dwSize = sizeof instance;
  instance.dwDevType = DI8DEVTYPE_GAMEPAD;
  strcpy(instance.tszInstanceName, "Test pad");
  callback(&instance, ref);
  return DI_OK;
}

static IDirectInput8AVtbl g_methods;
static IDirectInput8A g_object = {&g_methods};

__declspec(dllexport) HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void **out,
                                                        LPUNKNOWN outer) {
  (void)instance;
  (void)iid;
  (void)outer;
  if (version != 0x0800) return DIERR_OLDDIRECTINPUTVERSION;
  g_methods.AddRef = objectaddref;
  g_methods.Release = objectrelease;
  g_methods.CreateDevice = createdevice;
  g_methods.EnumDevices = enumdevices;
  g_devicemethods.QueryInterface = deviceqi;
  g_devicemethods.AddRef = deviceaddref;
  g_devicemethods.Release = devicerelease;
  g_devicemethods.SetDataFormat = setdataformat;
  g_devicemethods.SetCooperativeLevel = setcooperativelevel;
  g_devicemethods.SetProperty = setproperty;
  g_devicemethods.Acquire = acquire;
  g_devicemethods.Unacquire = unacquire;
  g_devicemethods.Poll = poll;
  g_devicemethods.GetDeviceState = getdevicestate;
  *out = &g_object;
  g_record.objects++;
  return DI_OK;
}

__declspec(dllexport) void vk_testdinput_setstate(const DIJOYSTATE *state) { g_state = *state; }
__declspec(dllexport) testrecord *vk_testdinput_getrecord(void) { return &g_record; }
