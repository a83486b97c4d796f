/* A stand-in for "d3d9.dll" that the Windows driver tests put beside the test program (loaded
   with WINEDLLOVERRIDES=d3d9=n): Direct3DCreate9 gives an object whose adapter lists one 640 by
   480 mode at 16 and at 32 bits and which makes no device, so that a "d3d9" mode can be chosen
   but never set. vk_testd3d9_refuse(1) makes EnumAdapterModes refuse from then on as well. */
#define CINTERFACE
#define COBJMACROS
#include <d3d9.h>
#include <windows.h>

/* The refusing methods look at none of their arguments. */
#pragma GCC diagnostic ignored "-Wunused-parameter"

static int g_refusemodes;

/* The flag is read on each EnumAdapterModes call, so it also acts on an object already handed out,
   and 0 lifts the refusal. The mode count and the current display mode don't look at it: while
   modes are refused, a caller is still told that there is one. */
__declspec(dllexport) void vk_testd3d9_refuse(int modes) { g_refusemodes = modes; }

/* No count is kept. The constant 1 also answers Release, so a caller never sees the object reach
   zero. */
static ULONG WINAPI addref(IDirect3D9 *self) { return 1; }

/* Every interface is refused, IUnknown included; the result is cleared so that the caller isn't
   left with a stale pointer. */
static HRESULT WINAPI queryinterface(IDirect3D9 *self, REFIID iid, void **out) {
  if (out) *out = NULL;
  return E_NOINTERFACE;
}

static HRESULT WINAPI registersoftwaredevice(IDirect3D9 *self, void *entry) { return D3DERR_NOTAVAILABLE; }

static UINT WINAPI adaptercount(IDirect3D9 *self) { return 1; }

static HRESULT WINAPI adapteridentifier(IDirect3D9 *self, UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9 *id) {
  return D3DERR_NOTAVAILABLE;
}

/* Shared by the count and the enumeration so that both accept the same formats: D3DFMT_A8R8G8B8,
   for one, counts 0 modes and can't be enumerated. */
static int listed(D3DFORMAT format) { return format == D3DFMT_R5G6B5 || format == D3DFMT_X8R8G8B8; }

static UINT WINAPI modecount(IDirect3D9 *self, UINT adapter, D3DFORMAT format) {
  return adapter == 0 && listed(format) ? 1 : 0;
}

/* Writes without a check, so callers must rule out a null mode first. It returns D3D_OK for them
   to pass on. */
static HRESULT fill(D3DDISPLAYMODE *mode, D3DFORMAT format) {
  mode->Width = 640;
  mode->Height = 480;
  mode->RefreshRate = 60;
  mode->Format = format;
  return D3D_OK;
}

static HRESULT WINAPI enummodes(IDirect3D9 *self, UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE *mode) {
  /* With a count of 1 only index 0 is valid. A refused call leaves the caller's mode untouched. */
  if (g_refusemodes || adapter != 0 || !listed(format) || index != 0 || mode == NULL) return D3DERR_INVALIDCALL;
  return fill(mode, format);
}

static HRESULT WINAPI displaymode(IDirect3D9 *self, UINT adapter, D3DDISPLAYMODE *mode) {
  return adapter != 0 || mode == NULL ? D3DERR_INVALIDCALL : fill(mode, D3DFMT_X8R8G8B8);
}

/* The parameters must match the interface although none is read: in 32-bit Windows code a WINAPI
   function removes its own arguments from the stack. */
static HRESULT WINAPI devicetype(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back,
                                 BOOL windowed) {
  return D3DERR_NOTAVAILABLE;
}

static HRESULT WINAPI deviceformat(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DFORMAT display, DWORD usage,
                                   D3DRESOURCETYPE resource, D3DFORMAT format) {
  return D3DERR_NOTAVAILABLE;
}

static HRESULT WINAPI multisample(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                  D3DMULTISAMPLE_TYPE samples, DWORD *levels) {
  return D3DERR_NOTAVAILABLE;
}

static HRESULT WINAPI depthmatch(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT target,
                                 D3DFORMAT depth) {
  return D3DERR_NOTAVAILABLE;
}

static HRESULT WINAPI formatconversion(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DFORMAT source,
                                       D3DFORMAT target) {
  return D3DERR_NOTAVAILABLE;
}

static HRESULT WINAPI devicecaps(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, D3DCAPS9 *caps) {
  return D3DERR_NOTAVAILABLE;
}

static HMONITOR WINAPI adaptermonitor(IDirect3D9 *self, UINT adapter) { return NULL; }

static HRESULT WINAPI createdevice(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                   D3DPRESENT_PARAMETERS *parameters, IDirect3DDevice9 **device) {
  /* Cleared before failing, so a caller that tests the pointer instead of the result also finds no
     device. */
  if (device) *device = NULL;
  return D3DERR_NOTAVAILABLE;
}

/* In the interface's order; Release is AddRef's twin, the object being static. */
static IDirect3D9Vtbl g_functions = {queryinterface, addref,
                                     addref,         registersoftwaredevice,
                                     adaptercount,   adapteridentifier,
                                     modecount,      enummodes,
                                     displaymode,    devicetype,
                                     deviceformat,   multisample,
                                     depthmatch,     formatconversion,
                                     devicecaps,     adaptermonitor,
                                     createdevice};
/* The object is nothing but its method table pointer; all state lies in the file's statics. */
static IDirect3D9 g_object = {&g_functions};

/* Any version is accepted, and repeated calls give the same object. */
__declspec(dllexport) IDirect3D9 *WINAPI Direct3DCreate9(UINT version) { return &g_object; }
