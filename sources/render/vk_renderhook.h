// What the software renderer reads of the 3D scene engine, and what the engine hands it: the engine
// state with its flags and limits (read field by field), the render types, the points and faces the
// engine queues, the eight render hooks, the material record with its texture types, and the few
// engine and material calls the renderer makes (the face queue, the front-facing test, the
// material getters and prepared textures). The engine's headers (eng3d/vk_eng3d.h,
// eng3d/vk_material3d.h) include this one; the bodies are the engine's.
#pragma once

#include "core/vk_types.h"

struct vk_tbitmap;
struct vk_tmemarray;
struct vk_tmaterial3d;

// ---------------------------------------------------------------------------------------------
// Engine state

enum {
  vk_eng3d_flagdisplay = 0x1,  // the clipping window is not empty
  vk_eng3d_flagwireframe = 0x2,
  vk_eng3d_flagfixedpoint = 0x4,
  vk_eng3d_flagnotexture = 0x8,
  vk_eng3d_flagmonochannel = 0x10,
  vk_eng3d_flagreleasetexture = 0x20,
  vk_eng3d_flagtexturenomipmap = 0x40,
  vk_eng3d_flaghardwarerender = 0x80,     // the render hooks are the driver's
  vk_eng3d_flaghardwaretransform = 0x100,  // the driver transforms and clips
  vk_eng3d_flaghardwarestaticgeom = 0x200,
  vk_eng3d_flaghardwaredynamicgeom = 0x400,
};

// Passes per face, points per polygon buffer, depth buckets, far limits.
enum {
  vk_eng3d_nbchannel = 4,
  vk_eng3d_nbpolygonpoint = 262,  // 256 vertices and the 6 points clipping can add
  vk_eng3d_maxpolygonvertex = 256,
  vk_eng3d_nbdepthbucket = 32767,
  vk_eng3d_minface = 90,
  vk_eng3d_maxclippingzmax = 0x7fff00,
};

// Face flag of the sort table: the face is sorted by depth.
enum { vk_eng3d_rendersorted = 2 };

// Render types of faces.
enum {
  vk_render_null = 0,
  vk_render_wire,
  vk_render_flat,
  vk_render_flattrans,
  vk_render_flatadd,
  vk_render_flatsub,
  vk_render_flatmul,
  vk_render_gour,
  vk_render_gourtrans,
  vk_render_gouradd,
  vk_render_goursub,
  vk_render_gourmul,
  vk_render_map,
  vk_render_maptrans,
  vk_render_mapadd,
  vk_render_mapsub,
  vk_render_mapmul,
  vk_render_mapbinary,
  vk_render_mapalpha,
  vk_render_gourmap,
  vk_render_gourmaptrans,
  vk_render_gourmapadd,
  vk_render_gourmapsub,
  vk_render_gourmapmul,
  vk_render_gourmapbinary,
  vk_render_gourmapalpha,
  vk_render_nbtype,
  vk_render_maxrender = vk_render_nbtype,
};

// A point of a face (a 64-byte cell of the point pool, or a record of the polygon buffers).
// In the software path x and y are screen pixels, z is 1 / depth and the colour and texture
// values are pre-multiplied by 65536 / depth; with hardware transform x, y, z are camera space
// and the other values plain.
struct vk_teng3dpoint {
  float x, y, z;
  float alpha, red, green, blue;
  float u[4];
  float v[4];
  vk_ref<vk_teng3dpoint> next;  // the next point of the same face
};
static_assert(sizeof(vk_teng3dpoint) == 64, "a point is sixteen words");

// A face queued for drawing (a 52-byte cell of the face pool); each channel is one pass.
struct vk_teng3dface {
  uint32_t flag;  // the submitting object face's flag word
  uint16_t nbvertex;
  uint16_t nbchannel;             // 1 to 4
  uint8_t render[4];              // render type per channel
  uint8_t color[4][4];            // per channel alpha, red, green, blue
  vk_ref<vk_tmaterial3d> material3d[4];
  vk_ref<vk_teng3dpoint> vertex;  // the first point; the others follow through next
  vk_ref<vk_teng3dface> next;  // the engine's queue link
};
static_assert(sizeof(vk_teng3dface) == 52, "a face is thirteen words");

// The eight render hooks through which every face is drawn (the driver's, or the software
// renderer's). Vertex arguments: x, y, z, a, r, g, b, u, v in the points' own convention (screen
// x, y, 1 / depth and values pre-multiplied by 65536 / depth without hardware transform).
typedef void (*vk_teng3dhook)();
typedef void (*vk_teng3dhookshader)(vk_tmaterial3d *material, int render, int mode);
typedef void (*vk_teng3dhookbegin)(int nbvertex);
typedef void (*vk_teng3dhookvertex)(float x, float y, float z, float a, float r, float g, float b, float u, float v);
struct vk_teng3drenderhooks {
  vk_fnref<vk_teng3dhook> render3dstart;
  vk_fnref<vk_teng3dhook> render3dstop;
  vk_fnref<vk_teng3dhookshader> render3dshader;
  vk_fnref<vk_teng3dhookbegin> render3dbegin;
  vk_fnref<vk_teng3dhookvertex> render3dvertex;
  vk_fnref<vk_teng3dhook> render3dend;
  vk_fnref<vk_teng3dhook> screenflush3d;
  vk_fnref<vk_teng3dhook> render3dclearscreen;
};
static_assert(sizeof(vk_teng3drenderhooks) == 32, "the render hooks are eight words");

// A back end may also take the engine's queued squares several at a time: a run of squares of one
// material and render type, four corners each, with the values the vertex hook would be given for
// them. A run stands for, square after square, shader(material, render, 0), begin(4), the four
// corners' vertex calls and end.
struct vk_teng3dcorner {
  float x, y, z, alpha, red, green, blue, u, v;
};
static_assert(sizeof(vk_teng3dcorner) == 36, "a corner is nine words");
typedef void (*vk_teng3dhooksquares)(vk_tmaterial3d *material, int render, const vk_teng3dcorner *corners, int nbsquare);

// The one engine state. The renderer and the back ends read its fields directly.
struct vk_teng3dstate {
  int32_t installed;
  int32_t flag;
  int32_t displaying;  // open frames (begin3d minus end3d)
  float weldingsize;
  vk_ref<uint16_t> screenbuffer;  // the RGB565 draw buffer taken at install
  int32_t clippingxmin;
  float clippingxminf;
  int32_t clippingxmax;
  float clippingxmaxf;  // clippingxmax + 1
  int32_t clippingymin;
  float clippingyminf;
  int32_t clippingymax;
  float clippingymaxf;  // clippingymax + 1
  int32_t clippingzmax;
  float clippingzmaxf;
  int32_t centerx, centery;
  float centerxf, centeryf;
  int32_t screenpitch;  // bytes per row
  int32_t screensizex;
  int32_t fov;
  int32_t genericfovfix;  // genericfov x 4096
  float genericfov;       // k: a camera-space point lands x / (z k) pixels right of the centre
  int32_t depthshift;
  int32_t depthbucketmin, depthbucketmax;
  vk_ref<vk_ref<vk_teng3dface>> depthbucket;  // 32767 list heads; head 0 is also the opaque queue
  vk_ref<vk_tmemarray> pointglobal;
  int32_t pointoverflow;
  vk_ref<vk_tmemarray> faceglobal;
  int32_t faceoverflow;
  vk_ref<vk_teng3dpoint> clipbuffer1;  // 262 points: the clip buffer
  vk_ref<vk_teng3dpoint> clipbuffer2;  // 262 points: the render API's polygon buffer
  int32_t nbpolygonvertex;             // vertices of the render API's open polygon
  int32_t backgroundred, backgroundgreen, backgroundblue;
  int32_t brightness, contrast;
  int32_t nbface;  // face capacity
  int32_t nbqueuedface;
  int32_t nbmaterial3d;
  vk_ref<vk_tmaterial3d> material3d;
  int32_t printline;
  vk_teng3drenderhooks renderhooks;
};
static_assert(sizeof(vk_teng3dstate) == 212, "the engine state keeps its layout");

extern vk_teng3dstate vk_eng3d_state;

// Word per render type: vk_eng3d_rendersorted for the types drawn far to near, 0 for the opaque
// ones (flat, gour, map, mapbinary, gourmap, gourmapbinary).
extern const int vk_eng3d_rendersorttable[vk_render_maxrender];

// Takes ownership of a filled face and its points: sorted faces go into the depth bucket of
// max(depth, 1) >> depthshift, the others are drawn at once (or queued under hardware transform).
void vk_eng3d_insertface(vk_teng3dface *face, int depth);
// A square of one channel queued by its four projected corners, in place of a face of four points
// (vk_render_quad3d's squares inside the depth range and the window): each point's colour and
// texture values are the square's times the point's z.
struct vk_teng3dsquare {
  float x[4], y[4], z[4];  // screen x, y and 1 / depth of the corners
  float color[4];          // alpha, red, green, blue x 65536
  float u[4], v[4];        // texture coordinates x 65536
  vk_ref<vk_tmaterial3d> material3d;
  uint8_t render;
  uint8_t shadercolor[4];  // the face's alpha, red, green, blue
  uint8_t spare[3];
};
static_assert(sizeof(vk_teng3dsquare) == 108, "a square is twenty-seven words");

// Queues a square as vk_eng3d_insertface queues its face, taking the face and four points from the
// pools as that face would (the caller checked that they are free): 0 when the frame cannot hold
// it, and the caller then queues the face itself.
int vk_eng3d_insertsquare(const vk_teng3dsquare *square, int depth);
// Where the frame would keep the next square queued (null when it has no room): a square written
// there is queued without a copy.
vk_teng3dsquare *vk_eng3d_squareslot();
// Whether one of the fan cross products of a projected polygon (screen y down) is negative: it
// faces the camera.
bool vk_eng3d_isfrontfacing(const vk_teng3dpoint *points, int count);

// ---------------------------------------------------------------------------------------------
// Materials

// Texture types.
enum {
  vk_material3d_texturetypepaletted4 = 0,
  vk_material3d_texturetypepaletted8 = 1,
  vk_material3d_texturetypes3t1 = 2,
  vk_material3d_texturetypes3t5 = 3,
  vk_material3d_texturetype16bit = 4,
  vk_material3d_texturetype12bit = 5,
  vk_material3d_texturetype15bit = 6,
  vk_material3d_texturetype24bit = 7,
  vk_material3d_texturetype32bit = 8,
  vk_material3d_texturetypeetc1 = 9,
  vk_material3d_texturetypeetc1alpha = 10,
  vk_material3d_texturetype16bitinvert = 11,
  vk_material3d_texturetype12bitrgba = 12,
  vk_material3d_texturetype12bitinvert = 13,
  vk_material3d_texturetype12bitrgbainvert = 14,
  vk_material3d_texturetype15bitrgba = 15,
  vk_material3d_texturetype15bitinvert = 16,
  vk_material3d_texturetype15bitrgbainvert = 17,
  vk_material3d_texturetype32bitrgba = 18,
  vk_material3d_nbtexturetype = 19,
  vk_material3d_nbcachedtexture = 11,
  vk_material3d_nbqualitytype = 11,  // quality figures exist for the cached types 0 to 10
};


// The material record, 48 bytes; scenes and worlds hold arrays of them.
struct vk_tmaterial3d {
  vk_ref<void> parentclass;
  vk_fnref<vk_tdeleteparentclass> deleteparentclass;
  int32_t ref;  // 0 = one holder
  int32_t animationtype;
  int32_t flags;
  int32_t handle3dindex;      // kept for scripts (a scene sets its index in its array)
  vk_ref<void> handle3d;      // the back end's texture; null when not uploaded
  vk_ref<vk_tbitmap> bitmap;  // the texture picture, owned by the material
  int32_t animationspeed;     // 0..65535
  int32_t animationsizex;     // 0..7
  int32_t animationsizey;     // 0..7
  int32_t animationnext;      // next frame material of a texture animation, -1 none
};
static_assert(sizeof(vk_tmaterial3d) == 48, "a material is 48 bytes");

// The getters the renderer reads (a null material gives 0).
vk_tbitmap *vk_material3d_getbitmap(vk_tmaterial3d *material);
int vk_material3d_getmipmap(vk_tmaterial3d *material);
int vk_material3d_getfiltering(vk_tmaterial3d *material);
int vk_material3d_getcompression(vk_tmaterial3d *material);
int vk_material3d_isdynamic(vk_tmaterial3d *material);
vk_tmaterial3d *vk_material3d_arraygetmaterial(int count, vk_tmaterial3d *array, int index);

// Prepared textures.
// Alpha flag and edge of the best texture available for the material.
void vk_material3d_getcachedtextureinfo(vk_tmaterial3d *material, int *alpha, int *size);
// A new quality record (11 figures, lower is closer to the picture), or null.
void *vk_material3d_opencachedtexturequality(vk_tmaterial3d *material);
// Figure index of a record; 0x7fffffff for a null record or an index outside 0..10.
int vk_material3d_readtexturequality(void *record, int index);
void vk_material3d_closetexturequality(void *record);
// A new bitmap owned by the caller: the material's texture of that type and size (from the memory
// cache, a ".txc" file or generated), or null.
vk_tbitmap *vk_material3d_getcachedtexture(vk_tmaterial3d *material, int type, int size);
