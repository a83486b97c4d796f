// The Direct3D 9 back end of the display kind "d3d9" (Windows only): the device of a set-mode,
// the 3D frame of the render hooks (projection, the render-state table of the 26 render types, the
// vertex batch, the clear), the presentation of the 16-bit frame through the locked back buffer,
// material textures and the frame capture. Other platforms have no such kind: their hooks are
// empty and are never reached, since no "d3d9" mode is registered there.
#pragma once

#include <cstdint>

#include "eng3d/vk_eng3d.h"

// The vertex buffer's room: 49,152 vertices of 24 bytes.
enum { vk_driver_d3d9batchvertices = 49152 };

#ifdef _WIN32

// Set-mode of a "d3d9" mode: the Direct3D object, the device on the engine window (windowed or
// full screen), the vertex buffer, the fixed states and the shaders. A failure shows its box and
// ends the process with the fatal code.
void vk_driver_d3d9setmode(void *window, int fullscreen);
// Releases the shaders, the vertex buffer, the device and the Direct3D object (what exists).
void vk_driver_d3d9release();
int vk_driver_d3d9hasdevice();
// The 2D frame of the draw buffer through the locked back buffer, converted by the colour table
// of the mode's depth (none for 16 bits), then presented; 0 when the back buffer could not be had
// or locked (the caller then skips the pump).
int vk_driver_d3d9flush2d(const uint32_t *colourtable);
void vk_driver_d3d9present();

// The 3D install and uninstall alike: the memory estimate back to the frame buffers' share.
void vk_driver_d3d9render3dinstall();
void vk_driver_d3d9render3dstart();
void vk_driver_d3d9render3dstop();
void vk_driver_d3d9render3dshader(vk_tmaterial3d *material, int render);
void vk_driver_d3d9render3dbegin();
void vk_driver_d3d9render3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v);
void vk_driver_d3d9render3dend();
void vk_driver_d3d9render3dclearscreen();
void vk_driver_d3d9screencapture(uint16_t *buffer, int sizex, int sizey);
// The current render type and material forgotten: the next shader call sets every state.
void vk_driver_d3d9resetrenderstate();

// Material sets (the table of their textures is kept over a focus loss), dynamic materials and
// the memory estimate (12 bytes a client pixel and every texture level uploaded since).
void vk_driver_d3d9loadmaterial(int count, vk_tmaterial3d *materials);
void vk_driver_d3d9unloadmaterial(int count, vk_tmaterial3d *materials);
int vk_driver_d3d9gettexturesize(vk_tmaterial3d *material);
void vk_driver_d3d9updatematerial(vk_tmaterial3d *material, const uint16_t *buffer, int sizex, int sizey);
void vk_driver_d3d9screentomaterial(vk_tmaterial3d *material);
int vk_driver_d3d9getmemory();
int vk_driver_d3d9uploading();
int vk_driver_d3d9getmaterialcount();
vk_tmaterial3d *vk_driver_d3d9getmaterials();
int vk_driver_d3d9holdstextures();
// The full-screen focus loss and return: the remembered set's textures released (the table kept)
// and uploaded again into the same table on the new device.
void vk_driver_d3d9releaseresources();
void vk_driver_d3d9restoreresources();

// Test hooks: the shader path off (the fixed-function stages draw) from the next set-mode on;
// whether the device runs the shaders; the primitives waiting in the batch.
void vk_driver_d3d9useshaders(int on);
int vk_driver_d3d9hasshaders();
int vk_driver_d3d9getnbprimitive();
// Test hook: the device is taken to refuse textures of a larger edge (0: none refused).
void vk_driver_d3d9refusetexturesabove(int edge);

#define VK_D3D9_DISPATCH(call) \
  else if (vk_screen_getdriverid() == vk_driver_screentyped3d9) call

#else

#define VK_D3D9_DISPATCH(call)

#endif
