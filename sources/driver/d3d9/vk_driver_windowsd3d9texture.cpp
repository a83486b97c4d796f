// Material textures of the "d3d9" kind: the upload of a material set into managed textures (block
// formats when the device, the material and the cache allow them, else 16-bit ones), retried with
// half the largest edge while the device refuses a texture; the release that keeps the set over a
// focus loss; dynamic materials updated from a 16-bit picture or from the frame.
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_sys.h"
#include "driver/d3d9/vk_driverd3d9private.h"
#include "driver/vk_driver.h"
#include "driver/vk_driverd3d9.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_screenmode.h"
#include "driver/windows/vk_driver_windows.h"
#include "file/vk_field.h"

namespace {

// The set (its table belongs to the first set uploaded into it), and the memory count.
struct texturestate : vk_tdrivertextureset {
  // A running estimate in bytes: the frame buffers' share set by vk_driver_d3d9resetmemory, plus
  // what filllevels adds for each level. The device is never asked for it.
  int memory;
  int refusedabove;  // test hook: textures of a larger edge are refused (0: none)
};

texturestate g_tex;

bool active() { return vk_d3d9.device != nullptr && vk_screen_getdriverid() == vk_driver_screentyped3d9; }

// A material's 3D handle points at its entry in g_tex.table, so the handles must be cleared before
// that table is freed or zeroed. Null means the material has no uploaded texture.
vk_tdrivertexture *entryof(vk_tmaterial3d *material) {
  return material ? static_cast<vk_tdrivertexture *>(vk_material3d_gethandle3d(material)) : nullptr;
}

// Looks the texture up through its low handle record, so the record is freed only after the
// lookup. Zeroing the word makes a second call on the same entry do nothing.
void releaseentry(vk_tdrivertexture *entry) {
  if (entry->texture == 0) return;
  void *handle = vk_wordtoptr(entry->texture);
  if (auto *texture = static_cast<IDirect3DTexture9 *>(vk_driver_lowhandleget(handle))) texture->Release();
  vk_driver_lowhandlefree(handle);
  entry->texture = 0;
}

// The capacity goes to 0 with the table because the retry in vk_driver_d3d9loadmaterial clears
// that many entries. Textures must be released first: their handle words are kept only here.
void freetable() {
  vk_mem_dealloc(g_tex.table, VK_HERE);
  g_tex.table = nullptr;
  g_tex.capacity = 0;
}

bool accepts(D3DFORMAT format) {
  return vk_d3d9.d3d && vk_d3d9.d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                       D3DRTYPE_TEXTURE, format) == D3D_OK;
}

// Picks the best kind the material can use. Opaque materials get S3T1 or else 16 bit; those with
// alpha get S3T5, then 15 bit, then 12 bit. Dynamic materials never get a block kind, since
// vk_driver_d3d9updatematerial writes plain 16-bit texels.
int choosekind(vk_tmaterial3d *material, int alpha, void *quality) {
  bool compressible = vk_material3d_getcompression(material) && !vk_material3d_isdynamic(material);
  // A recorded quality equal to vk_bitmap_qualitylimit rules a kind out for this material, even
  // when the device accepts its format.
  auto kept = [&](int type) { return vk_material3d_readtexturequality(quality, type) != vk_bitmap_qualitylimit; };
  if (!alpha)
    return compressible && accepts(D3DFMT_DXT1) && kept(vk_material3d_texturetypes3t1) ? vk_material3d_texturetypes3t1
                                                                                          : vk_material3d_texturetype16bit;
  if (compressible && accepts(D3DFMT_DXT5) && kept(vk_material3d_texturetypes3t5)) return vk_material3d_texturetypes3t5;
  return kept(vk_material3d_texturetype15bit) ? vk_material3d_texturetype15bit : vk_material3d_texturetype12bit;
}

D3DFORMAT formatof(int kind) {
  switch (kind) {
    case vk_material3d_texturetypes3t1: return D3DFMT_DXT1;
    case vk_material3d_texturetypes3t5: return D3DFMT_DXT5;
    case vk_material3d_texturetype16bit: return D3DFMT_R5G6B5;
    case vk_material3d_texturetype12bit: return D3DFMT_A4R4G4B4;
    default: return D3DFMT_A1R5G5B5;
  }
}

// Fills the levels of a texture from the cache, level 0 first, halving while mipmapped.
void filllevels(IDirect3DTexture9 *texture, vk_tmaterial3d *material, int kind, int size, bool mipmap) {
  // Without mipmaps the texture has one level and the loop ends after it. With them it runs down
  // to 1 x 1, matching the full chain CreateTexture makes for a level count of 0: an edge of 256
  // gives 9 levels.
  for (UINT level = 0;; level++) {
    vk_tbitmap *bitmap = vk_material3d_getcachedtexture(material, kind, size);
    D3DLOCKED_RECT locked;
    if (bitmap && texture->LockRect(level, &locked, nullptr, 0) == D3D_OK) {
      const auto *picture = static_cast<const uint8_t *>(vk_bitmap_getpicture(bitmap));
      if (kind == vk_material3d_texturetypes3t1 || kind == vk_material3d_texturetypes3t5) {
        // The cache's blocks are the texture's rows of blocks, 4 texel rows each.
        int blockbytes = kind == vk_material3d_texturetypes3t1 ? 8 : 16;
        // Rounding up keeps one whole block for edges below 4. An edge of 64 in S3T1 gives 16 rows
        // of 16 * 8 = 128 bytes; an edge of 2 gives one row of 8 bytes.
        int perrow = ((size + 3) / 4) * blockbytes, rows = (size + 3) / 4;
        int bytes = vk_bitmap_getsize(bitmap);
        // The size test stops the copy at the last whole row the cached picture holds, so a short
        // picture is never read past its end.
        for (int r = 0; r < rows && (r + 1) * perrow <= bytes; r++)
          memcpy(static_cast<uint8_t *>(locked.pBits) + r * locked.Pitch, picture + r * perrow, static_cast<size_t>(perrow));
      } else {
        // Rows are copied one at a time because the locked pitch may be wider than the size * 2
        // bytes of a picture row.
        for (int r = 0; r < size; r++)
          memcpy(static_cast<uint8_t *>(locked.pBits) + r * locked.Pitch, picture + r * size * 2, static_cast<size_t>(size) * 2);
      }
      texture->UnlockRect(level);
    }
    if (bitmap) vk_bitmap_free(bitmap);
    int s2 = size * size;
    // Half a byte, one byte or two bytes a texel: a 256 edge adds 32768 for S3T1, 65536 for S3T5
    // and 131072 for the 16-bit kinds.
    g_tex.memory += kind == vk_material3d_texturetypes3t1 ? s2 / 2 : kind == vk_material3d_texturetypes3t5 ? s2 : s2 * 2;
    if (!mipmap || size <= 1) return;
    size >>= 1;
  }
}

// Releases the textures of materials 0 to upto - 1 of the set and clears their handles.
void releaseupto(int count, vk_tmaterial3d *materials, int upto) {
  for (int i = 0; i < upto && i < count; i++) {
    vk_tmaterial3d *m = vk_material3d_arraygetmaterial(count, materials, i);
    if (vk_tdrivertexture *e = entryof(m)) releaseentry(e);
    vk_material3d_sethandle3d(m, nullptr);
  }
}

}  // namespace

IDirect3DTexture9 *vk_driver_d3d9texture(vk_tdrivertexture *entry) {
  // The texture object may lie above 4 GiB: the entry holds the word of its low handle record.
  return entry && entry->texture ? static_cast<IDirect3DTexture9 *>(vk_driver_lowhandleget(vk_wordtoptr(entry->texture)))
                                 : nullptr;
}

void vk_driver_d3d9resetmemory() {
  RECT client = {0, 0, 0, 0};
  // Without a window the rectangle stays empty and the estimate starts at 0. An 800 x 600 client
  // area starts it at 5760000.
  if (HWND window = static_cast<HWND>(vk_driver_windowsgetwindow())) GetClientRect(window, &client);
  g_tex.memory = 12 * client.right * client.bottom;
}

void vk_driver_d3d9loadmaterial(int count, vk_tmaterial3d *materials) {
  vk_driver_d3d9resetrenderstate();
  if (!active() || vk_driver_texturesoff()) return;
  // The keyboard module is installed for the upload only if it was not already, and line for line
  // the end of the function leaves it as it was found.
  int keyboard = vk_keyboard_isinstalled();
  if (!keyboard) vk_keyboard_install();
  g_tex.uploading = 1;
  // Handles are cleared here without releasing anything, so textures from an earlier upload must
  // already have gone through vk_driver_d3d9unloadmaterial.
  for (int i = 0; i < count; i++) vk_material3d_sethandle3d(vk_material3d_arraygetmaterial(count, materials, i), nullptr);
  vk_driver_texturesetreserve(&g_tex, count > 0 ? count : 1);
  vk_driver_d3d9resetmemory();
  // The mask keeps the value within 0 to 31; a missing key gives -1, which becomes 31.
  int reduction = vk_field_getnamedkeyint(vk_sys_getfield(), "render_texturereduction", -1) & 31;
  int largest = vk_driver_texturemaxedge, shown = 0;
  bool givenup = false;
  for (int j = 0; j < count; j++) {
    vk_driver_textureprogress(j, count, &shown);
    vk_tmaterial3d *material = vk_material3d_arraygetmaterial(count, materials, j);
    vk_tdrivertexture *entry = g_tex.table + j;
    int alpha = 0;
    int size = vk_driver_textureedge(material, reduction, largest, &alpha);
    void *quality = vk_material3d_opencachedtexturequality(material);
    entry->size = size;
    entry->kind = choosekind(material, alpha, quality);
    vk_material3d_closetexturequality(quality);
    bool mipmap = vk_material3d_getmipmap(material) && !(vk_eng3d_getflag() & vk_eng3d_flagtexturenomipmap);
    IDirect3DTexture9 *texture = nullptr;
    // The test hook takes the same path as a real refusal, and CreateTexture is then not called at
    // all.
    bool refused = g_tex.refusedabove > 0 && size > g_tex.refusedabove;
    if (refused || vk_d3d9.device->CreateTexture(static_cast<UINT>(size), static_cast<UINT>(size), mipmap ? 0 : 1, 0,
                                                 formatof(entry->kind), D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK) {
      // Every texture of this attempt goes; the set starts again with half the largest edge.
      releaseupto(count, materials, j);
      memset(g_tex.table, 0, static_cast<size_t>(g_tex.capacity) * sizeof *g_tex.table);
      // The edge limit carries over to the whole next attempt: after 1024 comes 512, and so on. An
      // edge limit of 2 is the last one tried; the next halving gives up.
      largest >>= 1;
      vk_driver_d3d9resetmemory();
      if (largest <= 1) {
        givenup = true;
        break;
      }
      // The loop's increment turns this into 0, so the set restarts at its first material.
      j = -1;
      continue;
    }
    filllevels(texture, material, entry->kind, size, mipmap);
    entry->texture = vk_ptrtoword(vk_driver_lowhandlenew(texture));
    // The handle is set last, so a material with a handle has a created and filled texture behind
    // it.
    vk_material3d_sethandle3d(material, entry);
  }
  if (givenup) {
    // releaseupto has already released the textures and cleared the handles, so only the table is
    // left to free.
    freetable();
  } else {
    g_tex.count = count;
    g_tex.materials = materials;
  }
  g_tex.uploading = 0;
  if (!keyboard) vk_keyboard_uninstall();
}

void vk_driver_d3d9unloadmaterial(int count, vk_tmaterial3d *materials) {
  if (!active() || vk_driver_texturesoff()) return;
  if (g_tex.table) {
    for (int i = 0; i < count; i++) {
      vk_tmaterial3d *m = vk_material3d_arraygetmaterial(count, materials, i);
      vk_tdrivertexture *e = entryof(m);
      if (e == nullptr) continue;
      releaseentry(e);
      vk_material3d_sethandle3d(m, nullptr);
    }
    // A focus loss keeps the table and the set, to upload it again into the same entries.
    if (vk_driver_windowsisactive()) {
      freetable();
      g_tex.count = 0;
      g_tex.materials = nullptr;
    }
  }
  vk_driver_d3d9resetmemory();
}

int vk_driver_d3d9gettexturesize(vk_tmaterial3d *material) {
  vk_tdrivertexture *entry = entryof(material);
  if (!active() || vk_driver_texturesoff() || entry == nullptr || !vk_material3d_isdynamic(material)) return 0;
  return entry->size;
}

void vk_driver_d3d9updatematerial(vk_tmaterial3d *material, const uint16_t *buffer, int sizex, int sizey) {
  vk_tdrivertexture *entry = entryof(material);
  if (!active() || vk_driver_texturesoff() || entry == nullptr || !vk_material3d_isdynamic(material) || buffer == nullptr ||
      sizex <= 0 || sizey <= 0)
    return;
  // Texels are copied as they stand, without conversion, so the buffer must already be in the
  // entry's own format. Entries of other kinds are left untouched.
  if (entry->kind != vk_material3d_texturetype16bit && entry->kind != vk_material3d_texturetype12bit) return;
  IDirect3DTexture9 *texture = vk_driver_d3d9texture(entry);
  D3DLOCKED_RECT locked;
  if (texture == nullptr || texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) return;
  int s = entry->size;
  // Steps in 16.16 fixed point, picking the nearest lower source texel. For 320 texels onto an
  // edge of 256 the step is 81920 (1.25), and x = 255 reads texel 318, inside the row. The 64-bit
  // type matters because a size of 32768 shifted by 16 no longer fits in an int.
  int64_t stepx = (static_cast<int64_t>(sizex) << 16) / s, stepy = (static_cast<int64_t>(sizey) << 16) / s;
  for (int y = 0; y < s; y++) {
    const uint16_t *source = buffer + static_cast<size_t>((y * stepy) >> 16) * sizex;
    auto *row = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch);
    for (int x = 0; x < s; x++) row[x] = source[(x * stepx) >> 16];
  }
  texture->UnlockRect(0);
}

void vk_driver_d3d9screentomaterial(vk_tmaterial3d *material) {
  vk_tdrivertexture *entry = entryof(material);
  if (!active() || vk_driver_texturesoff() || entry == nullptr || !vk_material3d_isdynamic(material)) return;
  IDirect3DTexture9 *texture = vk_driver_d3d9texture(entry);
  IDirect3DSurface9 *back = nullptr, *level = nullptr;
  // The null test comes first, so no back buffer reference is taken when there is no texture.
  // GetBackBuffer and GetSurfaceLevel each add a reference, given back by the Release calls below.
  if (texture == nullptr || vk_d3d9.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return;
  if (texture->GetSurfaceLevel(0, &level) == D3D_OK) {
    vk_d3d9.device->StretchRect(back, nullptr, level, nullptr, D3DTEXF_NONE);
    level->Release();
  }
  back->Release();
}

void vk_driver_d3d9releaseresources() {
  if (g_tex.count > 0) vk_driver_d3d9unloadmaterial(g_tex.count, g_tex.materials);
}

// Works only if the release left the count in place, which happens when the window was inactive.
// After a release with an active window the count is 0 and nothing is uploaded.
void vk_driver_d3d9restoreresources() {
  if (g_tex.count > 0) vk_driver_d3d9loadmaterial(g_tex.count, g_tex.materials);
}

int vk_driver_d3d9getmemory() { return g_tex.memory; }
int vk_driver_d3d9uploading() { return g_tex.uploading; }
int vk_driver_d3d9getmaterialcount() { return g_tex.count; }
vk_tmaterial3d *vk_driver_d3d9getmaterials() { return g_tex.materials; }
// Tests the table, not the textures: over a focus loss the table is kept, so this still returns 1
// while the textures are released.
int vk_driver_d3d9holdstextures() { return g_tex.table != nullptr; }
// Takes effect at the next upload; 0 or less switches the refusal off.
void vk_driver_d3d9refusetexturesabove(int edge) { g_tex.refusedabove = edge; }
