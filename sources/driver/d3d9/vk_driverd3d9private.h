// What the Direct3D 9 units of the Windows platform layer share: the device state, the shader
// programs and the texture side.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include "driver/vk_drivergl.h"

// The device of the current "d3d9" mode and what belongs to it (all null outside one).
struct vk_td3d9state {
  HMODULE library;
  IDirect3D9 *d3d;
  IDirect3DDevice9 *device;
  IDirect3DVertexBuffer9 *buffer;
  int hasshaders;  // 1 when the device runs vertex and pixel shaders 2.0 and they are in use
  IDirect3DVertexShader9 *vertexshader[2];  // 0 colour, 1 texture
  IDirect3DPixelShader9 *pixelshader[2];
};
extern vk_td3d9state vk_d3d9;

// The shader model 2.0 programs as token arrays: pair 0 draws the vertex colour, pair 1 the
// texture of stage 0 times the vertex colour.
const DWORD *vk_driver_d3d9vertexprogram(int pair);
const DWORD *vk_driver_d3d9pixelprogram(int pair);

// The texture of a driver texture entry.
IDirect3DTexture9 *vk_driver_d3d9texture(vk_tdrivertexture *entry);
// The memory estimate back to the frame buffers' share (12 bytes a client pixel).
void vk_driver_d3d9resetmemory();
