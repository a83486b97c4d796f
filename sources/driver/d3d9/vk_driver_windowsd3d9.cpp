// The Direct3D 9 device of the "d3d9" kind and its frame: set-mode's device, vertex buffer, fixed
// states and shader model 2.0 programs; the 3D frame of the render hooks (projection, the states
// of the 26 render types, the batch written straight into the locked vertex buffer, the clear);
// the 2D frame through the locked back buffer, the present and the capture of the back buffer.
#include <windows.h>
#include <d3d9.h>

#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "driver/d3d9/vk_driverd3d9private.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverd3d9.h"
#include "driver/vk_screenmode.h"
#include "driver/windows/vk_driver_windows.h"
#include "math/vk_math.h"

// Opens a Direct3D 9 device and turns the engine's polygon calls into batched draws, with the
// device objects in vk_d3d9 and the progress of the frame in g_frame. Set-mode comes first; a 3D
// frame then runs from start through shader, begin, vertex and end calls to stop. Vertices pass
// through append into the locked buffer, which is drawn when it fills up, when the type or
// material changes, and at stop. The 2D path skips the batch and copies rows into the back buffer.
// Release undoes set-mode and copes with a device that was only partly built.
vk_td3d9state vk_d3d9;

namespace {

enum {
  // Position takes 12 bytes, diffuse 4 and one texture coordinate pair 8, together the 24 bytes of
  // hardwarevertex. The device reads them in that order, so the struct's fields cannot be
  // rearranged.
  kvertexformat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
  kbufferbytes = vk_driver_d3d9batchvertices * 24,
  // Above this count a new polygon draws the batch first.
  kbeginlimit = 15615,
};

struct hardwarevertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// The 24 is also written as a literal in kbufferbytes and in the stream stride, and this assertion
// ties the struct to both.
static_assert(sizeof(hardwarevertex) == 24, "a hardware vertex is 24 bytes");

struct framestate {
  // Read while the device is being set up, so a change has no effect until the next set-mode.
  int shadersoff;        // test setting: the fixed-function stages draw
  int rendertype;        // -1: none
  // Records what was last bound, for comparison. Null is a possible material, hence the separate
  // anymaterial flag.
  vk_tmaterial3d *material;
  int anymaterial;       // 0: no material is current
  int nbvertex;          // vertices of the polygon since begin
  int nbprimitive;       // triangles (lines in wire) written since the last lock
  // Copies, not pointers into the buffer: a flush in mid-polygon discards the buffer, yet the fan
  // still needs its first and previous vertex afterwards.
  hardwarevertex first, previous;
  // Start of the locked buffer, or null when the lock failed or no frame is open; append drops
  // vertices while it is null.
  hardwarevertex *write;
};

framestate g_frame;

// Releases the device before showing the message, so a full-screen device no longer holds the
// display. Callers go on without a test of their own and rely on this not returning.
[[noreturn]] void fatal(const char *text) {
  vk_driver_d3d9release();
  vk_driver_messagebox(text);
  vk_driver_exitfatal();
}

// Needs an existing device; the callers have checked that already.
void setstate(D3DRENDERSTATETYPE state, DWORD value) { vk_d3d9.device->SetRenderState(state, value); }
void setstage(D3DTEXTURESTAGESTATETYPE state, DWORD value) { vk_d3d9.device->SetTextureStageState(0, state, value); }

void lockbatch() {
  void *bits = nullptr;
  g_frame.write = nullptr;
  // Discard hands out fresh memory instead of waiting for the device to finish reading the last
  // batch. The old contents are lost, so writing has to restart at vertex 0.
  if (vk_d3d9.buffer && vk_d3d9.buffer->Lock(0, 0, &bits, D3DLOCK_DISCARD) == D3D_OK)
    g_frame.write = static_cast<hardwarevertex *>(bits);
}

void drawbatch() {
  // Runs with the buffer unlocked and before rendertype changes, since the type decides whether
  // the vertices are read in pairs or in threes. The count is in primitives, not vertices.
  if (g_frame.nbprimitive)
    vk_d3d9.device->DrawPrimitive(g_frame.rendertype == vk_render_wire ? D3DPT_LINELIST : D3DPT_TRIANGLELIST, 0,
                                  static_cast<UINT>(g_frame.nbprimitive));
}

// Draws what waits and starts the buffer afresh.
void flushbatch() {
  // The unlock has to come before the draw, because the device cannot draw from a locked buffer.
  // The counters are cleared to match the empty buffer that lockbatch returns.
  if (vk_d3d9.buffer) vk_d3d9.buffer->Unlock();
  drawbatch();
  g_frame.nbvertex = 0;
  g_frame.nbprimitive = 0;
  lockbatch();
}

// The states of one render type: depth writes, alpha test, blending, shading, factors, then the
// stage 0 colour and alpha operations or the shader pair.
struct typerow {
  DWORD zwrite, alphatest, blend, shade, source, destination;
  bool texture;      // stage 0 colour and the shader pair: texture x diffuse, else diffuse
  // Used by the fixed-function stages; with shaders the alpha comes from the pixel program, and
  // this field is not read.
  int alpha;         // stage 0 alpha: 0 off, 1 diffuse, 2 texture x diffuse
};

const DWORD kflat = D3DSHADE_FLAT, kgour = D3DSHADE_GOURAUD;
// Indexed by render type, so the rows must keep the order of the vk_render constants. The sub rows
// compute destination x (1 - source): 0.25 drawn over 0.8 leaves 0.6. The mul rows add source x
// destination twice, so a source of 0.5 leaves the picture unchanged. Blended rows do not write
// depth, so what lies behind them can still be drawn later.
const typerow ktypes[vk_render_nbtype] = {
    {0, 0, 0, 0, 0, 0, false, 0},                                               // null (not applied)
    {1, 0, 0, kflat, D3DBLEND_ONE, D3DBLEND_ZERO, false, 0},                   // wire
    {1, 0, 0, kflat, D3DBLEND_ONE, D3DBLEND_ZERO, false, 0},                   // flat
    {0, 0, 1, kflat, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 1},       // flattrans
    {0, 0, 1, kflat, D3DBLEND_ONE, D3DBLEND_ONE, false, 0},                    // flatadd
    {0, 0, 1, kflat, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, 0},           // flatsub
    {0, 0, 1, kflat, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, false, 0},         // flatmul
    {1, 0, 0, kgour, D3DBLEND_ONE, D3DBLEND_ZERO, false, 0},                   // gour
    {0, 0, 1, kgour, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 1},       // gourtrans
    {0, 0, 1, kgour, D3DBLEND_ONE, D3DBLEND_ONE, false, 0},                    // gouradd
    {0, 0, 1, kgour, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, 0},           // goursub
    {0, 0, 1, kgour, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, false, 0},         // gourmul
    {1, 0, 0, kgour, D3DBLEND_ONE, D3DBLEND_ZERO, true, 0},                    // map
    {0, 0, 1, kgour, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 1},        // maptrans
    {0, 0, 1, kgour, D3DBLEND_ONE, D3DBLEND_ONE, true, 0},                     // mapadd
    {0, 0, 1, kgour, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, true, 0},            // mapsub
    {0, 0, 1, kgour, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, true, 0},          // mapmul
    {1, 1, 0, kgour, D3DBLEND_ONE, D3DBLEND_ZERO, true, 2},                    // mapbinary
    {0, 0, 1, kgour, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 2},        // mapalpha
    {1, 0, 0, kgour, D3DBLEND_ONE, D3DBLEND_ZERO, true, 0},                    // gourmap
    {0, 0, 1, kgour, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 1},        // gourmaptrans
    {0, 0, 1, kgour, D3DBLEND_ONE, D3DBLEND_ONE, true, 0},                     // gourmapadd
    {0, 0, 1, kgour, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, true, 0},            // gourmapsub
    {0, 0, 1, kgour, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, true, 0},          // gourmapmul
    {1, 1, 0, kgour, D3DBLEND_ONE, D3DBLEND_ZERO, true, 2},                    // gourmapbinary
    {0, 0, 1, kgour, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 2},        // gourmapalpha
};

// Expects a type inside the table and not the null row, whose zeros are no valid blend factors or
// shade mode.
void applytype(int type) {
  const typerow &t = ktypes[type];
  setstate(D3DRS_ZWRITEENABLE, t.zwrite);
  setstate(D3DRS_ALPHATESTENABLE, t.alphatest);
  setstate(D3DRS_ALPHABLENDENABLE, t.blend);
  setstate(D3DRS_SHADEMODE, t.shade);
  setstate(D3DRS_SRCBLEND, t.source);
  setstate(D3DRS_DESTBLEND, t.destination);
  if (vk_d3d9.hasshaders) {
    // Pair 0 passes the diffuse colour through, pair 1 multiplies it by the texture. The return
    // skips the stage operations, which a bound pixel shader replaces.
    int pair = t.texture ? 1 : 0;
    vk_d3d9.device->SetVertexShader(vk_d3d9.vertexshader[pair]);
    vk_d3d9.device->SetPixelShader(vk_d3d9.pixelshader[pair]);
    return;
  }
  if (t.texture) {
    setstage(D3DTSS_COLOROP, D3DTOP_MODULATE);
    setstage(D3DTSS_COLORARG1, D3DTA_TEXTURE);
    setstage(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  } else {
    // The texture argument is left out, so a material still bound to stage 0 does not show.
    setstage(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    setstage(D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  }
  if (t.alpha == 0) {
    setstage(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  } else if (t.alpha == 1) {
    setstage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    setstage(D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  } else {
    // This product is what the alpha test compares for the binary types and what blends the alpha
    // types.
    setstage(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    setstage(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    setstage(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  }
}

void bindmaterial(vk_tmaterial3d *material) {
  // A null material, or one without a driver handle, ends up as no texture on stage 0.
  auto *entry = material ? static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(material)) : nullptr;
  vk_d3d9.device->SetTexture(0, entry ? vk_driver_d3d9texture(entry) : nullptr);
  IDirect3DDevice9 *d = vk_d3d9.device;
  d->SetSamplerState(0, D3DSAMP_MAGFILTER,
                     material && vk_material3d_getfiltering(material) ? D3DTEXF_LINEAR : D3DTEXF_POINT);
  // Mipmaps need the material's own setting and the absence of the engine's nomipmap flag.
  bool mip = material && vk_material3d_getmipmap(material) && !(vk_eng3d_getflag() & vk_eng3d_flagtexturenomipmap);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, mip ? D3DTEXF_LINEAR : D3DTEXF_NONE);
  // Minification follows the mipmap choice, not the filtering one: a filtered material without
  // mipmaps is smoothed when enlarged and point sampled when reduced.
  d->SetSamplerState(0, D3DSAMP_MINFILTER, mip ? D3DTEXF_LINEAR : D3DTEXF_POINT);
}

// Writes one vertex into the batch; draws first what waits when the primitive would not fit.
void append(const hardwarevertex &v, int pervertex) {
  if (g_frame.write == nullptr) return;
  // Tests the room for one more whole primitive. If the buffer held 9 vertices, the third triangle
  // would need (2 + 1) * 3 = 9 and fit, while the fourth would need 12 and flush first.
  if ((g_frame.nbprimitive + 1) * pervertex > vk_driver_d3d9batchvertices) {
    // The flush zeroes nbvertex, but the polygon is still under way. Without restoring it, the
    // next vertex would count as the first and start a new fan.
    int kept = g_frame.nbvertex;
    flushbatch();
    g_frame.nbvertex = kept;
    if (g_frame.write == nullptr) return;
  }
  // The offset assumes that the primitives waiting have the same size, which holds because a
  // change of type flushes first.
  hardwarevertex *w = g_frame.write + g_frame.nbprimitive * pervertex;
  if (pervertex == 3) {
    // Builds a fan: vertices 0, 1, 2, 3 give triangles (0, 1, 2) and (0, 2, 3).
    w[0] = g_frame.first;
    w[1] = g_frame.previous;
    w[2] = v;
  } else {
    w[0] = g_frame.previous;
    w[1] = v;
  }
  g_frame.nbprimitive++;
}

// The frame hooks do nothing unless a device exists and this driver is the screen's current one.
bool active() { return vk_d3d9.device != nullptr && vk_screen_getdriverid() == vk_driver_screentyped3d9; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device

void vk_driver_d3d9setmode(void *window, int fullscreen) {
  // Frees what an earlier mode left, so the pointers below start as null and a second set-mode
  // leaks nothing.
  vk_driver_d3d9release();
  // Loaded at run time, so the program can start on a system without the library and fails here
  // with a message instead.
  vk_d3d9.library = LoadLibraryA("d3d9.dll");
  if (vk_d3d9.library == nullptr) fatal("DirectX d3d9.dll error!");
  typedef IDirect3D9 *(WINAPI * createfunction)(UINT);
  auto create = reinterpret_cast<createfunction>(reinterpret_cast<void *>(GetProcAddress(vk_d3d9.library, "Direct3DCreate9")));
  if (create == nullptr) fatal("DirectX Direct3DCreate9() not found!");
  vk_d3d9.d3d = create(D3D_SDK_VERSION);
  if (vk_d3d9.d3d == nullptr) fatal("DirectX Direct3DCreate9() error!");
  D3DCAPS9 caps;
  // Set before the query, so a failing query leaves the fixed-function path in use.
  vk_d3d9.hasshaders = 0;
  if (vk_d3d9.d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps) == D3D_OK)
    vk_d3d9.hasshaders = D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion) >= 2 &&
                         D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion) >= 2 && !g_frame.shadersoff;

  int bits = vk_screen_getbitpixel();
  // A depth other than 15, 16 or 32 falls to the 24-bit format.
  D3DFORMAT format = bits == 15 ? D3DFMT_A1R5G5B5 : bits == 16 ? D3DFMT_R5G6B5 : bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R8G8B8;
  // The adapter's modes are listed in display formats: a 15-bit mode is X1R5G5B5 there (its
  // alpha twin is no display format, and asking for it would refuse every 15-bit mode).
  if (format == D3DFMT_A1R5G5B5) format = D3DFMT_X1R5G5B5;
  D3DDISPLAYMODE mode;
  // The mode's first buffer slot holds a number, not an address: the adapter's mode index. It
  // counts within one display format, so the enumeration has to ask for that same format.
  UINT index = vk_ptrtoword(vk_screen_getmodebuffer1(vk_screen_getcurrentmode()));
  if (vk_d3d9.d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, format, index, &mode) != D3D_OK)
    fatal("DirectX IDirect3D9::EnumAdapterModes() error!");
  D3DPRESENT_PARAMETERS p;
  // Fields not set below stay zero, including the refresh rate, which must be zero for a windowed
  // device.
  memset(&p, 0, sizeof p);
  p.BackBufferWidth = static_cast<UINT>(vk_screen_getsizex());
  p.BackBufferHeight = static_cast<UINT>(vk_screen_getsizey());
  p.BackBufferFormat = mode.Format;
  // The copy swap effect allows exactly one back buffer.
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  // Copy, not discard: the back buffer keeps the frame after its present, so that a capture or a
  // copy into a material after the flush (which presents at once) reads the frame shown and not
  // the undefined contents a discarded buffer has. A windowed present is a copy either way.
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.hDeviceWindow = static_cast<HWND>(window);
  p.Windowed = fullscreen ? FALSE : TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24X8;
  // Needed because both the 2D flush and the capture lock the back buffer.
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  // Tried from fastest to slowest: hardware vertices, software vertices on the same adapter, then
  // the reference device.
  const struct {
    D3DDEVTYPE type;
    DWORD processing;
  } tries[3] = {{D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
                {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING}};
  for (const auto &t : tries) {
    // CreateDevice may write to its parameters, so each try gets a fresh copy.
    D3DPRESENT_PARAMETERS attempt = p;
    if (vk_d3d9.d3d->CreateDevice(D3DADAPTER_DEFAULT, t.type, static_cast<HWND>(window), t.processing, &attempt,
                                  &vk_d3d9.device) == D3D_OK)
      break;
    vk_d3d9.device = nullptr;
  }
  if (vk_d3d9.device == nullptr) fatal("DirectX IDirect3D9::CreateDevice() error!");
  // The discard lock in lockbatch requires a dynamic buffer, and write-only matches append, which
  // never reads back.
  if (vk_d3d9.device->CreateVertexBuffer(kbufferbytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kvertexformat,
                                         D3DPOOL_DEFAULT, &vk_d3d9.buffer, nullptr) != D3D_OK) {
    vk_d3d9.buffer = nullptr;
    fatal("DirectX IDirect3D9::CreateVertexBuffer() (4d vertex buffer) error!");
  }
  IDirect3DDevice9 *d = vk_d3d9.device;
  D3DVIEWPORT9 viewport = {0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
  d->SetViewport(&viewport);
  // World and view stay identity, so vertices are expected in camera space and the projection does
  // the rest.
  D3DMATRIX identity;
  memset(&identity, 0, sizeof identity);
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  d->SetTransform(D3DTS_WORLD, &identity);
  d->SetTransform(D3DTS_VIEW, &identity);
  d->SetFVF(kvertexformat);
  d->SetStreamSource(0, vk_d3d9.buffer, 0, 24);
  // Both windings are drawn; the device drops no polygon for facing away.
  setstate(D3DRS_CULLMODE, D3DCULL_NONE);
  setstate(D3DRS_AMBIENT, 0xffffff);
  setstate(D3DRS_CULLMODE, D3DCULL_NONE);
  setstate(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  setstate(D3DRS_DITHERENABLE, TRUE);
  setstate(D3DRS_SPECULARENABLE, FALSE);
  setstate(D3DRS_ZENABLE, D3DZB_TRUE);
  setstate(D3DRS_ZWRITEENABLE, TRUE);
  // A pixel at equal depth passes, so of two coplanar polygons the one drawn later shows.
  setstate(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  // With the comparison below, an alpha of 128 is kept and 127 is rejected. Since alpha is texture
  // times diffuse, an opaque texel under a diffuse alpha of 100 is rejected too.
  setstate(D3DRS_ALPHAREF, 128);
  setstate(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  setstate(D3DRS_LIGHTING, FALSE);
  setstate(D3DRS_CLIPPING, TRUE);
  for (DWORD stage = 0; stage < 2; stage++) {
    d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetSamplerState(stage, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
  }
  if (vk_d3d9.hasshaders) {
    for (int i = 0; i < 2; i++) {
      // If one creation fails, fatal releases the programs already made, because the slots not
      // reached are still null.
      if (d->CreateVertexShader(vk_driver_d3d9vertexprogram(i), &vk_d3d9.vertexshader[i]) != D3D_OK ||
          d->CreatePixelShader(vk_driver_d3d9pixelprogram(i), &vk_d3d9.pixelshader[i]) != D3D_OK)
        fatal("DirectX IDirect3DDevice9::CreateVertexShader() / CreatePixelShader() error!");
    }
  }
  g_frame.nbvertex = 0;
  g_frame.nbprimitive = 0;
  // No type counts as applied yet, so the first shader call sends its states to the device.
  g_frame.rendertype = -1;
  g_frame.write = nullptr;
}

// Can be called at any stage of set-up, or twice: each pointer is tested before use and cleared
// afterwards.
void vk_driver_d3d9release() {
  for (int i = 0; i < 2; i++) {
    if (vk_d3d9.vertexshader[i]) vk_d3d9.vertexshader[i]->Release();
    if (vk_d3d9.pixelshader[i]) vk_d3d9.pixelshader[i]->Release();
    vk_d3d9.vertexshader[i] = nullptr;
    vk_d3d9.pixelshader[i] = nullptr;
  }
  if (vk_d3d9.buffer) {
    // The device holds its own reference to the stream's buffer, so it is unbound before the
    // release. A buffer exists only where a device does.
    vk_d3d9.device->SetStreamSource(0, nullptr, 0, 0);
    vk_d3d9.buffer->Release();
  }
  if (vk_d3d9.device) vk_d3d9.device->Release();
  if (vk_d3d9.d3d) vk_d3d9.d3d->Release();
  // Last, because the Release calls above run code inside this library.
  if (vk_d3d9.library) FreeLibrary(vk_d3d9.library);
  vk_d3d9.buffer = nullptr;
  vk_d3d9.device = nullptr;
  vk_d3d9.d3d = nullptr;
  vk_d3d9.library = nullptr;
  g_frame.write = nullptr;
}

int vk_driver_d3d9hasdevice() { return vk_d3d9.device != nullptr; }

// ---------------------------------------------------------------------------------------------
// Presentation

int vk_driver_d3d9flush2d(const uint32_t *colourtable) {
  // Without a device there is nothing to show, and that counts as success; 0 means the back buffer
  // could not be reached.
  if (vk_d3d9.device == nullptr) return 1;
  IDirect3DSurface9 *surface = nullptr;
  if (vk_d3d9.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface) != D3D_OK) return 0;
  D3DLOCKED_RECT locked;
  if (surface->LockRect(&locked, nullptr, 0) != D3D_OK) {
    // GetBackBuffer added a reference, which has to be given back on this path as well.
    surface->Release();
    return 0;
  }
  const uint16_t *frame = static_cast<const uint16_t *>(vk_screen_getbuffer());
  int w = vk_screen_getsizex(), h = vk_screen_getsizey(), bits = vk_screen_getbitpixel();
  auto *row = static_cast<uint8_t *>(locked.pBits);
  // Device rows may be padded, so the target advances by the pitch while the source is packed at w
  // pixels a row. A null frame skips the copy but is still followed by the present.
  for (int y = 0; frame && y < h; y++, row += locked.Pitch) {
    const uint16_t *source = frame + static_cast<size_t>(y) * w;
    // At 16 bits the formats agree and the row is copied as it is. The 15 and 32 bit conversions
    // need the colour table; in other cases the row keeps its contents.
    if (bits == 16)
      memcpy(row, source, static_cast<size_t>(w) * 2);
    else if (bits == 15 && colourtable)
      vk_dsp_flush16to15(source, row, colourtable, w);
    else if (bits == 32 && colourtable)
      vk_dsp_flush16to32(source, row, colourtable, w);
  }
  // Unlocked before the present, which cannot use a locked back buffer.
  surface->UnlockRect();
  surface->Release();
  vk_driver_d3d9present();
  return 1;
}

void vk_driver_d3d9present() {
  if (vk_d3d9.device) vk_d3d9.device->Present(nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The 3D frame

void vk_driver_d3d9render3dinstall() { vk_driver_d3d9resetmemory(); }

void vk_driver_d3d9render3dstart() {
  if (!active()) return;
  IDirect3DDevice9 *d = vk_d3d9.device;
  // The projection uses half the field of view, the angle between the axis and the edge of the
  // picture.
  float t = vk_math_getftan(vk_eng3d_getfov() >> 1);
  int xmin = vk_eng3d_getclippingxmin(), xmax = vk_eng3d_getclippingxmax();
  int ymin = vk_eng3d_getclippingymin(), ymax = vk_eng3d_getclippingymax();
  float f = static_cast<float>(vk_eng3d_getclippingzmax()), n = vk_driver_getznearlimit();
  vk_tmatrix4 m;
  memset(&m, 0, sizeof m);
  float *e = reinterpret_cast<float *>(&m);
  // Scales x by the window's height over its width: with 640 x 480 and t = 1 this is 0.75, against
  // a y scale of 1. The y entry is negative because clip space points up and the engine's y down.
  e[0] = (static_cast<float>(ymax - ymin + 1) / t) / static_cast<float>(xmax - xmin + 1);
  e[5] = -1.0f / t;
  e[10] = f / (f - n);
  // Maps depth so that the near limit gives 0 and the far one 1. With n = 1 and f = 101, e[10] is
  // 1.01 and e[14] is -1.01; a z of 101 gives 102.01 - 1.01 = 101, and divided by w = z that is 1.
  e[11] = 1.0f;
  e[14] = -n * e[10];
  // The frame is moved onto the software renderer's pixels: the engine projects about its centre,
  // which a clipping window puts at (xmin + xmax) >> 1 (half a pixel or one left of the viewport's
  // middle, and as far above it; the install's whole-screen window at the middle), and fills a pixel whose cell holds the point where the device samples
  // the pixel's corner: half a pixel more. Drawn about the viewport's middle, every picture lay
  // one to two pixels right of and below the software one, and beside what the engine places on
  // the screen by its own projection.
  float dx = vk_eng3d_state.centerxf - 0.5f * static_cast<float>(xmin + xmax + 1) - 0.5f;
  // For a window from 0 to 639 with the centre at 319, the same formula gives 319 - 320 - 0.5 =
  // -1.5 pixels.
  float dy = vk_eng3d_state.centeryf - 0.5f * static_cast<float>(ymin + ymax + 1) - 0.5f;
  // Placed in the z row, so that after the division by w = z the shift is the same at each depth.
  // Clip space is 2 wide: -1.5 pixels in 640 become -0.0046875.
  e[8] = 2.0f * dx / static_cast<float>(xmax - xmin + 1);
  e[9] = -2.0f * dy / static_cast<float>(ymax - ymin + 1);
  if (vk_d3d9.hasshaders) {
    // The vertex programs take one dot product per output component, so they need the matrix
    // columns as constants c0 to c3. Constants belong to the device and survive the shader changes
    // made in applytype.
    vk_math_matrix4transpos(&m);
    for (int i = 0; i < 2; i++) {
      d->SetVertexShader(vk_d3d9.vertexshader[i]);
      d->SetVertexShaderConstantF(0, e, 4);
    }
  } else {
    d->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX *>(e));
  }
  d->BeginScene();
  D3DVIEWPORT9 viewport = {static_cast<DWORD>(xmin), static_cast<DWORD>(ymin), static_cast<DWORD>(xmax - xmin + 1),
                           static_cast<DWORD>(ymax - ymin + 1), 0.0f, 1.0f};
  d->SetViewport(&viewport);
  // Forgets the type and material of the last frame, so the first shader call sets both again
  // whatever happened on the device in between.
  vk_driver_d3d9resetrenderstate();
  g_frame.nbvertex = 0;
  g_frame.nbprimitive = 0;
  lockbatch();
}

void vk_driver_d3d9render3dstop() {
  if (!active()) return;
  if (vk_d3d9.buffer) vk_d3d9.buffer->Unlock();
  // Cleared so that a vertex arriving after the stop is dropped instead of written to unlocked
  // memory.
  g_frame.write = nullptr;
  drawbatch();
  // Keeps a later shader call from drawing the same primitives again.
  g_frame.nbprimitive = 0;
  // A blended type drawn last would otherwise leave depth writes off.
  setstate(D3DRS_ZWRITEENABLE, TRUE);
  vk_d3d9.device->EndScene();
}

void vk_driver_d3d9render3dshader(vk_tmaterial3d *material, int render) {
  if (!active()) return;
  // Maps a type to its untextured counterpart by index: 12 (map) becomes 2 (flat), 19 (gourmap)
  // becomes 7 (gour), 25 (gourmapalpha) becomes 8 (gourtrans).
  static const int untextured[vk_render_nbtype] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, 2, 3, 7, 8, 9, 10, 11, 7, 8};
  int flags = vk_eng3d_getflag();
  bool wire = flags & vk_eng3d_flagwireframe, notexture = flags & vk_eng3d_flagnotexture;
  // Wireframe wins over the no-texture flag.
  if (wire)
    render = vk_render_wire;
  else if (notexture && render >= 0 && render < vk_render_nbtype)
    render = untextured[render];
  if (render == g_frame.rendertype) {
    if (g_frame.anymaterial && material == g_frame.material) return;
    // The texture does not show in these modes, so a change of material alone need not break the
    // batch. The record still names what is really bound.
    if (wire || notexture) return;
  }
  // What waits was meant for the old states, so it is drawn before they change.
  if (g_frame.nbprimitive) flushbatch();
  if (render != g_frame.rendertype && render >= 0 && render < vk_render_nbtype) {
    g_frame.rendertype = render;
    // The null type is recorded but sets no states; begin and vertex then ignore the polygon.
    if (render != vk_render_null) applytype(render);
  }
  // In wire nothing is bound and the record stays as it was, so the next call outside wire still
  // sees the difference and binds.
  if ((!g_frame.anymaterial || material != g_frame.material) && !wire) {
    bindmaterial(material);
    g_frame.material = material;
    g_frame.anymaterial = 1;
  }
}

void vk_driver_d3d9render3dbegin() {
  if (!active() || g_frame.rendertype == vk_render_null) return;
  // Flushing between polygons spares append a break in the middle of one. With 15615 primitives
  // waiting the batch goes on, with 15616 it is drawn.
  if (g_frame.nbprimitive > kbeginlimit) flushbatch();
  g_frame.nbvertex = 0;
}

void vk_driver_d3d9render3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v) {
  // A negative type means that no shader call has followed the start, so there are no states to
  // draw with.
  if (!active() || g_frame.rendertype == vk_render_null || g_frame.rendertype < 0) return;
  hardwarevertex h;
  h.x = x;
  h.y = y;
  h.z = z;
  // Packs to ARGB: a = 128, r = 255, g = 0, b = 16 give 0x80ff0010. Fractions are cut off and
  // values above 255 wrap instead of saturating, so 300 becomes 44.
  h.colour = (static_cast<uint32_t>(static_cast<int>(a)) << 24) | ((static_cast<uint32_t>(static_cast<int>(r)) & 255) << 16) |
             ((static_cast<uint32_t>(static_cast<int>(g)) << 8) & 0xff00) | (static_cast<uint32_t>(static_cast<int>(b)) & 255);
  bool wire = g_frame.rendertype == vk_render_wire;
  // The factor is 1/256, so a coordinate of 128 becomes 0.5.
  h.u = wire ? 0.0f : u * 0.00390625f;
  h.v = wire ? 0.0f : v * 0.00390625f;
  int index = g_frame.nbvertex++;
  // In wire the first vertex is only remembered; each later one adds a line from its predecessor.
  if (wire) {
    if (index == 0) g_frame.first = h;
    else append(h, 2);
    g_frame.previous = h;
    return;
  }
  if (index == 0) g_frame.first = h;
  else if (index >= 2) append(h, 3);
  // Updated after append, which still needs the old value for the primitive it writes.
  g_frame.previous = h;
}

void vk_driver_d3d9render3dend() {
  if (!active() || g_frame.rendertype != vk_render_wire || g_frame.nbvertex == 0) return;
  // Closes the outline: four vertices gave three lines in the vertex calls, and this is the
  // fourth. Triangles need no closing step.
  append(g_frame.first, 2);
}

void vk_driver_d3d9render3dclearscreen() {
  if (!active() || !(vk_eng3d_getflag() & vk_eng3d_flagdisplay)) return;
  int r = 0, g = 0, b = 0;
  vk_eng3d_getbackgroundcolor(&r, &g, &b);
  D3DCOLOR colour = (static_cast<D3DCOLOR>(r & 255) << 16) | (static_cast<D3DCOLOR>(g & 255) << 8) | static_cast<D3DCOLOR>(b & 255);
  // Goes straight to the device, past the batch, and is confined to the viewport set at the start.
  // Depth 1.0 is the far limit, so whatever is drawn next inside the range passes the test.
  vk_d3d9.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
}

void vk_driver_d3d9screencapture(uint16_t *buffer, int sizex, int sizey) {
  // The size test also keeps the divisions below from dividing by zero.
  if (!active() || buffer == nullptr || sizex <= 0 || sizey <= 0) return;
  IDirect3DSurface9 *surface = nullptr;
  if (vk_d3d9.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface) != D3D_OK) return;
  D3DLOCKED_RECT locked;
  if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) {
    surface->Release();
    return;
  }
  int bits = vk_screen_getbitpixel();
  // Steps in 16.16 fixed point, picking the nearest lower pixel. From 640 to 320 the step is
  // 131072 and x = 5 reads pixel 10; from 640 to 1280 it is 32768 and x = 3 reads pixel 1. The
  // shift fits an int while the screen side is below 32768.
  int stepx = (vk_screen_getsizex() << 16) / sizex, stepy = (vk_screen_getsizey() << 16) / sizey;
  for (int y = 0; y < sizey; y++) {
    const uint8_t *row = static_cast<const uint8_t *>(locked.pBits) + static_cast<size_t>((y * stepy) >> 16) * locked.Pitch;
    uint16_t *out = buffer + static_cast<size_t>(y) * sizex;
    for (int x = 0; x < sizex; x++) {
      int i = (x * stepx) >> 16;
      if (bits == 16 || bits == 15) {
        uint16_t p;
        memcpy(&p, row + i * 2, 2);
        // Moves red and green up one bit to make room for the sixth green bit, which stays 0:
        // 0x7fff becomes 0xffdf.
        out[x] = bits == 16 ? p : static_cast<uint16_t>(((p & 0x7fe0) << 1) | (p & 0x1f));
      } else if (bits == 24 || bits == 32) {
        // The bytes lie in the order blue, green, red. Blue 255, green 128, red 64 give 0x001f +
        // 0x0400 + 0x4000 = 0x441f.
        const uint8_t *s = row + i * (bits / 8);
        out[x] = static_cast<uint16_t>(((s[2] & 0xf8) << 8) | ((s[1] & 0xfc) << 3) | (s[0] >> 3));
      }
    }
  }
  surface->UnlockRect();
  surface->Release();
}

// Touches the records, not the device or the batch. Call it with no primitives waiting, because
// drawbatch reads the type to choose between lines and triangles.
void vk_driver_d3d9resetrenderstate() {
  g_frame.rendertype = -1;
  g_frame.anymaterial = 0;
  g_frame.material = nullptr;
}

// Takes effect at the next set-mode, where the shader support is decided.
void vk_driver_d3d9useshaders(int on) { g_frame.shadersoff = on ? 0 : 1; }
int vk_driver_d3d9hasshaders() { return vk_d3d9.hasshaders; }
// Counts what waits in the current batch, not the whole frame, since a flush sets it back to 0.
int vk_driver_d3d9getnbprimitive() { return g_frame.nbprimitive; }
