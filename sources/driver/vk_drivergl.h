// The OpenGL back end of the display kinds "opengl1" (fixed-function pipeline) and "opengl4"
// (GLSL programs and buffer objects): context set-up, extensions and programs, the 3D vertex
// batch and its render states, textures of material sets, scene geometry buffers, and the
// presentation and capture of the 16-bit frame. The back end makes no system call of its own:
// every OpenGL entry point is fetched through the platform's look-up, and the platform gives the
// client size, the window state and the buffer swap.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include "core/vk_types.h"
#include "eng3d/vk_eng3d.h"

// ---------------------------------------------------------------------------------------------
// Entry points. Every function the back end calls is fetched by name when a context is set up;
// the prototypes of the system headers only give the types (nothing links against the library).

// The first-generation functions, present in every context of both kinds.
#define VK_OPENGL_BASEFUNCTIONS(X)                                                                        \
  X(glGetError) X(glGetString) X(glGetIntegerv) X(glViewport) X(glScissor) X(glEnable) X(glDisable)     \
  X(glDepthMask) X(glDepthFunc) X(glBlendFunc) X(glClearColor) X(glClearDepth) X(glClear) X(glFlush)     \
  X(glGenTextures) X(glDeleteTextures) X(glBindTexture) X(glTexParameteri) X(glTexImage2D)              \
  X(glTexSubImage2D) X(glPixelStorei) X(glReadPixels) X(glDrawArrays) X(glDrawElements) X(glCullFace)

// The fixed-function pipeline of "opengl1".
#define VK_OPENGL_FIXEDFUNCTIONS(X)                                                                       \
  X(glMatrixMode) X(glLoadIdentity) X(glLoadMatrixf) X(glOrtho) X(glShadeModel) X(glHint)                \
  X(glColorMaterial) X(glAlphaFunc) X(glEnableClientState) X(glDisableClientState) X(glVertexPointer)   \
  X(glColorPointer) X(glTexCoordPointer) X(glGenLists) X(glDeleteLists) X(glNewList) X(glEndList)       \
  X(glCallList) X(glBegin) X(glEnd) X(glColor4ub) X(glTexCoord2f) X(glVertex3f)

// The programmable pipeline of "opengl4", in the order they are fetched, and the vertex array
// object every draw of a 3.x or 4.x context needs.
#define VK_OPENGL_PROGRAMFUNCTIONS(X)                                                                     \
  X(glCompressedTexImage2D) X(glCreateProgram) X(glCreateShader) X(glShaderSource) X(glCompileShader)   \
  X(glGetProgramInfoLog) X(glGetShaderInfoLog) X(glAttachShader) X(glLinkProgram) X(glUseProgram)       \
  X(glUniform1i) X(glDeleteShader) X(glDeleteProgram) X(glGetUniformLocation) X(glActiveTexture)        \
  X(glGenBuffers) X(glBindBuffer) X(glBufferData) X(glDeleteBuffers) X(glGenFramebuffers)               \
  X(glDeleteFramebuffers) X(glBindFramebuffer) X(glFramebufferTexture2D) X(glBlitFramebuffer)           \
  X(glUniformMatrix4fv) X(glGetShaderiv) X(glGetProgramiv) X(glGetAttribLocation)                       \
  X(glVertexAttribPointer) X(glEnableVertexAttribArray) X(glBufferSubData) X(glGenVertexArrays)         \
  X(glBindVertexArray) X(glDeleteVertexArrays)

#define VK_OPENGL_MEMBER(name) decltype(&::name) name;
struct vk_topenglfunctions {
  VK_OPENGL_BASEFUNCTIONS(VK_OPENGL_MEMBER)
  VK_OPENGL_FIXEDFUNCTIONS(VK_OPENGL_MEMBER)
  VK_OPENGL_PROGRAMFUNCTIONS(VK_OPENGL_MEMBER)
  // The ARB compressed upload of "opengl1", when the implementation lists its extension.
  decltype(&::glCompressedTexImage2DARB) glCompressedTexImage2DARB;
};
#undef VK_OPENGL_MEMBER

// The entry points of the current context (all null outside an OpenGL mode).
extern vk_topenglfunctions vk_gl;

// Fetches the entry points a context of the kind needs into vk_gl: 1 when all are there; else 0
// with the name of the first missing one in missing (512 bytes). "opengl1" fetches its ARB
// compressed upload only when the extension is listed, and a missing one is no failure.
int vk_driver_openglfetch(int kind, char *missing);

// ---------------------------------------------------------------------------------------------
// Records

// One vertex of the batch, of the presentation quad and of the geometry buffers.
struct vk_topenglvertex {
  float x, y, z;           // position: camera space for faces (x right, y down, z ahead)
  uint8_t r, g, b, a;      // colour, 0-255
  float u, v;              // texture coordinates, 1.0 = one texture width
};
static_assert(sizeof(vk_topenglvertex) == 24, "a batch vertex is 24 bytes");

// The record a material's driver handle points to.
struct vk_tdrivertexture {
  int32_t kind;      // texture type it was uploaded as (vk_material3d_texturetype*)
  int32_t size;      // edge of the square top level in texels
  uint32_t texture;  // the OpenGL texture name
};
static_assert(sizeof(vk_tdrivertexture) == 12, "a driver texture is three words");

// A texture table of at least count entries for the set of nbmaterial materials uploaded into
// table (*capacity entries; null for none yet). A larger set than the table holds grows it: the
// entries are copied, the handles of the set follow their entries and the old table is freed.
// Gives the table to use; *capacity becomes its size.
vk_tdrivertexture *vk_driver_growtexturetable(vk_tdrivertexture *table, int *capacity, int count, int nbmaterial,
                                              vk_tmaterial3d *materials);

// What a hardware back end keeps of the material set it uploaded (its own state: it stays out of
// the engine's heaps).
struct vk_tdrivertextureset {
  int uploading;
  int count;  // the remembered set
  vk_tmaterial3d *materials;
  vk_tdrivertexture *table;
  int capacity;  // entries of the table
};
enum { vk_driver_texturemaxedge = 2048 };
// The set's table grown to at least count entries (vk_driver_growtexturetable).
void vk_driver_texturesetreserve(vk_tdrivertextureset *set, int count);
// Whether the 3D engine draws without textures (wire frames, or textures turned off).
bool vk_driver_texturesoff();
// The "Uploading textures..." bar, shown ten times over an upload of count materials: called
// before material i, with *shown the showings so far (0 at the start).
void vk_driver_textureprogress(int i, int count, int *shown);
// The edge a material's texture is uploaded at: its cached texture's, halved reduction times and
// held to 1..largest. *alpha tells whether its picture has alpha.
int vk_driver_textureedge(vk_tmaterial3d *material, int reduction, int largest, int *alpha);

// A vertex array of a face list's primitive kind, or the shared vertices of an indexed mesh. The
// arrays are engine memory; static geometry frees them once uploaded, dynamic geometry keeps them
// with the addresses of the live values it refreshes them from every frame.
struct vk_topenglprimitivebuffer {
  uint32_t buffer;       // the vertex buffer object ("opengl4")
  uint32_t colorbuffer;  // unused: the refreshed vertices go back into the one buffer object
  uint32_t mapbuffer;    // unused, as colorbuffer
  int32_t nbvertex;
  vk_ref<vk_topenglvertex> vertex;  // the converted vertices
  vk_ref<void> color;               // unused, as colorbuffer
  vk_ref<void> map;                 // unused, as colorbuffer
  vk_ref<vk_ref<float>> possrc;     // dynamic: per vertex the object's transformed point
  vk_ref<vk_ref<uint8_t>> colorsrc; // dynamic: per vertex its face's colour, then its own (a, r, g, b)
  vk_ref<vk_ref<float>> mapsrc;     // dynamic: per vertex u of its channel (v 16 bytes further)
};
static_assert(sizeof(vk_topenglprimitivebuffer) == 40, "a primitive buffer is ten words");

// The indices of a face list's primitive kind in indexed geometry.
struct vk_topenglindexbuffer {
  uint32_t buffer;  // index buffer object ("opengl4")
  int32_t nbindex;
  vk_ref<int32_t> index;  // kept by dynamic geometry and by "opengl1"
};
static_assert(sizeof(vk_topenglindexbuffer) == 12, "an index buffer is three words");

// Texture capability bits found by the probe at every set-up.
enum {
  vk_driver_openglcapsrgb565 = 0x10,
  vk_driver_openglcapsrgba4444 = 0x20,
  vk_driver_openglcapsrgba5551 = 0x40,
  vk_driver_openglcapsdxt1 = 0x80,
  vk_driver_openglcapsdxt5 = 0x100,
};

// The batch: 8,192 vertices.
enum { vk_driver_openglbatchsize = 8192 };

// ---------------------------------------------------------------------------------------------
// Context, extensions and programs

void vk_driver_openglinstall();
void vk_driver_opengluninstall();
void vk_driver_openglshaderinstall(int index, const char *vertexsource, const char *fragmentsource);
// An entry point (extension listed and function named), 1 (listed, no function) or 0.
intptr_t vk_driver_openglgetextension(const char *extension, const char *function);
// The memory estimate in bytes (textures, buffers and the frame): read, set, and grown.
int vk_driver_openglgetmemory();
void vk_driver_openglsetmemory(int bytes);
void vk_driver_opengladdmemory(int bytes);
// The estimate after a reset: the frame, client width x client height x 12.
int vk_driver_openglframememory();
// 1 while a context of an OpenGL kind is set up.
int vk_driver_openglisinstalled();
// Uses program index 0 to 2 ("opengl4"; nothing on "opengl1").
void vk_driver_opengluseprogram(int index);
// The texture capability word of the current context; narrowed, it keeps the formats it names
// from later uploads (set-up probes it anew).
int vk_driver_openglgetcaps();
void vk_driver_openglsetcaps(int caps);

// ---------------------------------------------------------------------------------------------
// 3D batching and render state

void vk_driver_openglrender3dinstall();
void vk_driver_openglrender3duninstall();
void vk_driver_openglrender3dstart();
void vk_driver_openglrender3dshader(vk_tmaterial3d *material, int render);
void vk_driver_openglrender3dbegin();
void vk_driver_openglrender3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v);
void vk_driver_openglrender3dend();
void vk_driver_openglrender3dsquares(vk_tmaterial3d *material, int render, const vk_teng3dcorner *corners, int nbsquare);
void vk_driver_openglrender3dstop();
void vk_driver_openglrender3dclearscreen();
// Draws what the batch holds (the geometry draws call it first).
void vk_driver_openglflushbatch();
// After a new context is set up: the batch's buffer object again ("opengl4").
void vk_driver_openglrender3dreattach();
// "opengl1": the client arrays point at the batch again.
void vk_driver_openglrender3dpointarrays();
// The projection of the frame start (16 floats, column-major).
const float *vk_driver_openglgetprojection();
// Sets matrix as "matrix2d" of programs 0, 2 and 1 ("opengl4"), then uses the current program.
void vk_driver_openglsetmatrix(const float *matrix);
// Sets and enables the current program's attributes over the bound array buffer with the given
// stride and offsets (a negative offset leaves the attribute out).
void vk_driver_openglsetattributes(int stride, int vertexoffset, int coloroffset, int mapoffset);
// Binds a material's texture and sets its filters as the shader does (null: no texture).
void vk_driver_openglbindmaterial(vk_tmaterial3d *material);
// 1 when the material is the one the shader hook bound last.
int vk_driver_openglismaterialcurrent(vk_tmaterial3d *material);
// The name of the frame buffer object of the frame copies (0 until the first).
uint32_t *vk_driver_openglframebuffer();
// Forgets the cached render type and material, so the next shader call sets everything.
void vk_driver_openglresetrenderstate();
// The current render type (-1 none) and the number of vertices batched.
int vk_driver_openglgetrendertype();
int vk_driver_openglgetnbbatched();

// ---------------------------------------------------------------------------------------------
// Textures and materials

// The kind a material's texture is uploaded as, from the capability word, whether the picture
// has alpha, whether the material may be compressed, and the quality record.
int vk_driver_openglchoosekind(int caps, int alpha, int compressible, void *quality);
void vk_driver_openglloadmaterial(int count, vk_tmaterial3d *materials);
void vk_driver_openglunloadmaterial(int count, vk_tmaterial3d *materials);
int vk_driver_openglgettexturesize(vk_tmaterial3d *material);
void vk_driver_openglupdatematerial(vk_tmaterial3d *material, const uint16_t *picture, int sizex, int sizey);
void vk_driver_openglscreentomaterial(vk_tmaterial3d *material);
// The remembered set (count 0 when none) and whether an upload runs.
int vk_driver_openglgetmaterialcount();
vk_tmaterial3d *vk_driver_openglgetmaterials();
int vk_driver_opengluploading();
// 1 while a texture table exists (a set was uploaded and not unloaded with the window active).
int vk_driver_openglholdstextures();

// ---------------------------------------------------------------------------------------------
// Geometry buffers

vk_tgeom *vk_driver_openglloadstaticgeom(vk_tscn3d *scene);
void vk_driver_opengldrawstaticgeom(vk_tgeom *handle);
void vk_driver_openglunloadstaticgeom(vk_tgeom *handle);
vk_tgeom *vk_driver_openglloaddynamicgeom(vk_tscn3d *scene);
void vk_driver_opengldrawdynamicgeom(vk_tgeom *handle);
void vk_driver_openglunloaddynamicgeom(vk_tgeom *handle);
// The remembered scenes of each kind of geometry.
int vk_driver_openglgetnbstaticscene();
vk_tscn3d *vk_driver_openglgetstaticscene(int index);
int vk_driver_openglgetnbdynamicscene();
vk_tscn3d *vk_driver_openglgetdynamicscene(int index);
// The conversions of fans and strips into lists, as vertex positions in the source array: the
// number written to out (which holds at least 3 x n entries for fans, 3 x n for strips).
int vk_driver_openglfantotriangles(const int *flags, int n, int *out);
int vk_driver_opengljoinstrips(const int *flags, int n, int *out);

// Around a full-screen focus loss: the remembered material set and scenes are released (their
// handles cleared) while the context still exists, and loaded again once it is back.
void vk_driver_openglreleaseresources();
void vk_driver_openglrestoreresources();

// ---------------------------------------------------------------------------------------------
// 2D presentation and capture

void vk_driver_openglflush2d();
void vk_driver_openglscreencapture(uint16_t *buffer, int sizex, int sizey);

// ---------------------------------------------------------------------------------------------
// What the platform gives the back end (the window's client area, its focus, the swap).

void *vk_driver_openglgetprocaddress(const char *name);
void vk_driver_openglgetclientsize(int *sizex, int *sizey);
int vk_driver_openglwindowisactive();
void vk_driver_openglswap();
// The context of the engine window (vk_driver_linuxgl.cpp): the pixel-format settings asked for
// before the window is made (depth bits 24, 32 or 16: try 0, 1, 2), the context of the kind made
// current (0 when none could be made), and its release.
void vk_driver_linuxglprepare(int attempt);
int vk_driver_linuxglcreatecontext(void *window, int kind);
void vk_driver_linuxgldeletecontext();
int vk_driver_linuxglhascontext();

// ---------------------------------------------------------------------------------------------
// Render hooks of every display kind: kinds 2 and 3 reach the back end, every other kind does
// nothing (0 or null for the results).

void vk_driver_render3dinstall();
void vk_driver_render3duninstall();
void vk_driver_render3dstart();
void vk_driver_render3dstop();
void vk_driver_render3dshader(vk_tmaterial3d *material, int render, int mode);
void vk_driver_render3dbegin(int nbvertex);
void vk_driver_render3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v);
void vk_driver_render3dend();
// The squares entry: a run of squares of one material and render type, each as the shader, begin,
// four vertex and end calls above.
void vk_driver_render3dsquares(vk_tmaterial3d *material, int render, const vk_teng3dcorner *corners, int nbsquare);
void vk_driver_render3dclearscreen();
void vk_driver_render3dsetstaticcamera(float posx, float posy, float posz, int angx, int angy, int angz);
vk_tgeom *vk_driver_render3dloadstaticgeom(vk_tscn3d *scene);
void vk_driver_render3dunloadstaticgeom(vk_tgeom *handle);
void vk_driver_render3ddrawstaticgeom(vk_tgeom *handle);
vk_tgeom *vk_driver_render3dloaddynamicgeom(vk_tscn3d *scene);
void vk_driver_render3dunloaddynamicgeom(vk_tgeom *handle);
void vk_driver_render3ddrawdynamicgeom(vk_tgeom *handle);
void vk_driver_render3dloadmaterial(int count, vk_tmaterial3d *materials);
void vk_driver_render3dunloadmaterial(int count, vk_tmaterial3d *materials);
int vk_driver_render3dgettexturesize(vk_tmaterial3d *material);
void vk_driver_render3dscreencapture(uint16_t *buffer, int sizex, int sizey);
void vk_driver_render3dupdatematerial(vk_tmaterial3d *material, const uint16_t *buffer, int sizex, int sizey);
void vk_driver_render3dscreentomaterial(vk_tmaterial3d *material);
float vk_driver_getznearlimit();
float vk_driver_getzfarlimit();
// The client size for the OpenGL kinds, the mode size for the others.
int vk_driver_screengetsizex();
int vk_driver_screengetsizey();
// End of a hardware 3D frame: the OpenGL kinds flush and swap while the window is active; then
// the pump.
void vk_driver_screenflush3d();
