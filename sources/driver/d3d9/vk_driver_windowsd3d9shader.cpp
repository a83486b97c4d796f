// The four shader model 2.0 programs of the "d3d9" kind, assembled by hand into the token form the
// device takes (no shader compiler runs). Each instruction is written beside its tokens.
//
// Token forms used: an instruction token holds its opcode in bits 0-15 and the count of the
// tokens that follow in bits 24-27; a register token has bit 31 set, the register number in bits
// 0-10 and its type split over bits 28-30 (low three bits) and 11-12 (high two); a destination
// carries its write mask in bits 16-19, a source its swizzle in bits 16-23 (0xe4 = xyzw).
#include "driver/d3d9/vk_driverd3d9private.h"

namespace {

// vs_2_0: colour pair. Constants c0-c3 hold the transposed projection.
const DWORD kvertexcolour[] = {
    0xfffe0200,                          // vs_2_0
    0x0200001f, 0x80000000, 0x900f0000,  // dcl_position v0
    0x0200001f, 0x8000000a, 0x900f0001,  // dcl_color v1
    0x03000009, 0xc0010000, 0x90e40000, 0xa0e40000,  // dp4 oPos.x, v0, c0
    0x03000009, 0xc0020000, 0x90e40000, 0xa0e40001,  // dp4 oPos.y, v0, c1
    0x03000009, 0xc0040000, 0x90e40000, 0xa0e40002,  // dp4 oPos.z, v0, c2
    0x03000009, 0xc0080000, 0x90e40000, 0xa0e40003,  // dp4 oPos.w, v0, c3
    0x02000001, 0xd00f0000, 0x90e40001,  // mov oD0, v1
    0x0000ffff,                          // end
};

// vs_2_0: texture pair, as the colour pair and texture coordinates 0 passed on.
const DWORD kvertextexture[] = {
    0xfffe0200,                          // vs_2_0
    0x0200001f, 0x80000000, 0x900f0000,  // dcl_position v0
    0x0200001f, 0x8000000a, 0x900f0001,  // dcl_color v1
    0x0200001f, 0x80000005, 0x900f0002,  // dcl_texcoord v2
    0x03000009, 0xc0010000, 0x90e40000, 0xa0e40000,  // dp4 oPos.x, v0, c0
    0x03000009, 0xc0020000, 0x90e40000, 0xa0e40001,  // dp4 oPos.y, v0, c1
    0x03000009, 0xc0040000, 0x90e40000, 0xa0e40002,  // dp4 oPos.z, v0, c2
    0x03000009, 0xc0080000, 0x90e40000, 0xa0e40003,  // dp4 oPos.w, v0, c3
    0x02000001, 0xd00f0000, 0x90e40001,  // mov oD0, v1
    0x02000001, 0xe00f0000, 0x90e40002,  // mov oT0, v2
    0x0000ffff,                          // end
};

// ps_2_0: the interpolated colour.
const DWORD kpixelcolour[] = {
    0xffff0200,                          // ps_2_0
    0x0200001f, 0x80000000, 0x900f0000,  // dcl v0
    0x02000001, 0x800f0800, 0x90e40000,  // mov oC0, v0
    0x0000ffff,                          // end
};

// ps_2_0: the texture of stage 0 times the interpolated colour.
const DWORD kpixeltexture[] = {
    0xffff0200,                          // ps_2_0
    0x0200001f, 0x80000000, 0xb0030000,  // dcl t0.xy
    0x0200001f, 0x80000000, 0x900f0000,  // dcl v0
    0x0200001f, 0x90000000, 0xa00f0800,  // dcl_2d s0
    0x03000042, 0x800f0000, 0xb0e40000, 0xa0e40800,  // texld r0, t0, s0
    0x03000005, 0x800f0000, 0x80e40000, 0x90e40000,  // mul r0, r0, v0
    0x02000001, 0x800f0800, 0x80e40000,  // mov oC0, r0
    0x0000ffff,                          // end
};

}  // namespace

const DWORD *vk_driver_d3d9vertexprogram(int pair) { return pair ? kvertextexture : kvertexcolour; }
const DWORD *vk_driver_d3d9pixelprogram(int pair) { return pair ? kpixeltexture : kpixelcolour; }
