// The OpenGL back end's shared part: the entry points of the current context, the extension
// look-up, the set-up and release around every OpenGL set-mode, the GLSL programs of "opengl4",
// the memory estimate, and the presentation and capture of the 16-bit frame.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_screenmode.h"

// Shows the engine's 16-bit frame by cutting it into textured tiles, with fixed-function calls or,
// for "opengl4", with three small GLSL programs. Set-up needs a current context: it fills vk_gl,
// through which the GL calls here are made, and then builds the objects and the colour table held
// in g_gl. Presentation, capture and the matrix and attribute calls test the flags in g_gl and do
// nothing before set-up. The release has to run while the old context still exists, because GL
// objects are deleted through it; without a context it just forgets their names and frees the
// memory.
vk_topenglfunctions vk_gl;

namespace {

// ktile is the side in texels of the screen texture and of the probe textures; ktablesize has one
// entry for each 16-bit pixel value; kquadbytes is the size of the four vertices of one tile.
enum {
  ktile = 256,
  ktablesize = 65536,
  kquadbytes = 4 * static_cast<int>(sizeof(vk_topenglvertex)),
};

// The four GLint members are locations in the linked program. A name the program does not use
// gives -1, as "coordmap" does in the flat program, and the attribute set-up skips it.
struct openglprogram {
  GLuint program;
  GLuint vertexshader;
  GLuint fragmentshader;
  GLint matrix2d;
  GLint vertex;
  GLint color;
  GLint coordmap;
};

struct openglstate {
  int installed;
  int kind;
  // Set once all three programs are built. It also chooses the path: non-zero means programs and
  // buffer objects, zero means the fixed-function calls.
  int haveprograms;
  openglprogram programs[3];
  // Must name the program that is really in use, since vk_driver_openglsetattributes takes its
  // attribute locations from this entry.
  int currentprogram;
  GLuint vertexarray;
  GLuint screentexture;
  vk_topenglvertex *quad;  // "opengl4": the presentation quad, also kept in its buffer object
  GLuint quadbuffer;
  uint32_t *table;  // RGB565 to 0x00RRGGBB
  int caps;
  int memory;
};

openglstate g_gl;

// GLSL 1.10: the programs do no lighting and no fog; "matrix2d" carries the whole transform.
const char kvertexflat[] =
    "uniform mat4 matrix2d;\n"
    "attribute vec4 vertex;\n"
    "attribute vec4 color;\n"
    "varying vec4 targetcolor;\n"
    "void main() {\n"
    "  gl_Position = matrix2d * vertex;\n"
    "  targetcolor = color;\n"
    "}\n";
const char kvertexmap[] =
    "uniform mat4 matrix2d;\n"
    "attribute vec4 vertex;\n"
    "attribute vec4 color;\n"
    "attribute vec2 coordmap;\n"
    "varying vec4 targetcolor;\n"
    "varying vec2 targetcoordmap;\n"
    "void main() {\n"
    "  gl_Position = matrix2d * vertex;\n"
    "  targetcolor = color;\n"
    "  targetcoordmap = coordmap;\n"
    "}\n";
const char kfragmentflat[] =
    "varying vec4 targetcolor;\n"
    "void main() {\n"
    "  gl_FragColor = targetcolor;\n"
    "}\n";
const char kfragmentmap[] =
    "uniform sampler2D texture;\n"
    "varying vec4 targetcolor;\n"
    "varying vec2 targetcoordmap;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(texture, targetcoordmap) * targetcolor;\n"
    "}\n";
// The program counterpart of the alpha test: a fragment whose texture alpha times colour alpha is
// below 0.5 is dropped and leaves colour and depth untouched. An opaque texel drawn with a vertex
// alpha of 0.4 is therefore discarded.
const char kfragmentbinary[] =
    "uniform sampler2D texture;\n"
    "varying vec4 targetcolor;\n"
    "varying vec2 targetcoordmap;\n"
    "void main() {\n"
    "  vec4 c = texture2D(texture, targetcoordmap) * targetcolor;\n"
    "  if (c.a < 0.5) discard;\n"
    "  gl_FragColor = c;\n"
    "}\n";

const float kidentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Does not return, so callers carry on after it as if the failed step had succeeded. The log box
// is shown when log is not null.
[[noreturn]] void fatal(const char *text, const char *log) {
  vk_driver_messagebox(text);
  if (log) vk_driver_messagebox(log);
  vk_driver_exitfatal();
}

bool isopengl4() { return vk_screen_getdriverid() == vk_driver_screentypeopengl4; }

// Stores the address in slot even when it is null. The name goes into missing while that is still
// empty, so the first failure is the one reported.
template <typename F>
bool fetch(F &slot, const char *name, char *missing) {
  slot = reinterpret_cast<F>(vk_driver_openglgetprocaddress(name));
  if (slot == nullptr && missing && missing[0] == 0) vk_str_copy(missing, name);
  return slot != nullptr;
}

// The default frame buffer's orthographic matrix over the mode's pixels (top-left origin).
void orthographic(float *m, int w, int h) {
  // Column-major, as GL expects: x becomes 2x/w - 1 and y becomes 1 - 2y/h. In a 640 x 480 mode
  // the pixel position (320, 120) lands at (0, 0.5), the middle of the upper half.
  memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f / static_cast<float>(w);
  m[5] = -2.0f / static_cast<float>(h);
  m[10] = -1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
}

// Needs the context the programs were made in. Does nothing until haveprograms is set, so a second
// call is harmless.
void deleteprograms() {
  if (!g_gl.haveprograms) return;
  vk_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  vk_gl.glDeleteBuffers(1, &g_gl.quadbuffer);
  g_gl.quadbuffer = 0;
  // GL keeps a deleted program alive while it is in use, so it is taken out of use first.
  vk_gl.glUseProgram(0);
  for (int i = 2; i >= 0; i--) {
    openglprogram &p = g_gl.programs[i];
    // Shaders still attached are just marked here; they go when the program holding them is
    // deleted two lines below.
    vk_gl.glDeleteShader(p.vertexshader);
    vk_gl.glDeleteShader(p.fragmentshader);
    vk_gl.glDeleteProgram(p.program);
  }
  memset(g_gl.programs, 0, sizeof g_gl.programs);
  if (g_gl.vertexarray) vk_gl.glDeleteVertexArrays(1, &g_gl.vertexarray);
  g_gl.vertexarray = 0;
  g_gl.haveprograms = 0;
}

// Probes which texture formats the implementation accepts, on a texture of its own.
int probecaps(const void *zeros) {
  // Expects at least 256 x 256 x 4 zero bytes, which covers the largest upload tried here. The
  // result is the set of capability bits whose upload raised no GL error.
  int caps = 0;
  GLuint probe = 0;
  vk_gl.glGenTextures(1, &probe);
  vk_gl.glBindTexture(GL_TEXTURE_2D, probe);
  struct candidate {
    GLenum internal, format, type;
    int bit;
  };
  const candidate candidates[] = {
      {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, vk_driver_openglcapsrgb565},
      {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, vk_driver_openglcapsrgba4444},
      {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, vk_driver_openglcapsrgba5551},
  };
  for (const candidate &c : candidates) {
    // Old errors are drained first, so that the test after the upload speaks for that upload
    // alone.
    while (vk_gl.glGetError() != GL_NO_ERROR) {
    }
    vk_gl.glTexImage2D(GL_TEXTURE_2D, 0, c.internal, ktile, ktile, 0, c.format, c.type, zeros);
    if (vk_gl.glGetError() == GL_NO_ERROR) caps |= c.bit;
  }
  // The core entry point is fetched for "opengl4", the ARB one for the other kinds. The ARB one
  // may be null, and then the compressed formats are not probed.
  auto compressed = isopengl4() ? vk_gl.glCompressedTexImage2D : vk_gl.glCompressedTexImage2DARB;
  if (compressed && vk_driver_openglgetextension("GL_EXT_texture_compression_s3tc", nullptr)) {
    while (vk_gl.glGetError() != GL_NO_ERROR) {
    }
    // The size must be exact or GL rejects the upload: 256 x 256 texels are 64 x 64 blocks, at 8
    // bytes a block 32,768 for DXT1 and at 16 bytes 65,536 for DXT5.
    compressed(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, ktile, ktile, 0, 32768, zeros);
    if (vk_gl.glGetError() == GL_NO_ERROR) caps |= vk_driver_openglcapsdxt1;
    compressed(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, ktile, ktile, 0, 65536, zeros);
    if (vk_gl.glGetError() == GL_NO_ERROR) caps |= vk_driver_openglcapsdxt5;
  }
  // Deleting the bound texture leaves texture 0 bound, so whoever draws next has to bind its own.
  vk_gl.glDeleteTextures(1, &probe);
  return caps;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points and extensions

int vk_driver_openglfetch(int kind, char *missing) {
  // Cleared first, so entry points that belong to the other kind stay null rather than keep an
  // address from an earlier context.
  memset(&vk_gl, 0, sizeof vk_gl);
  if (missing) missing[0] = 0;
  bool ok = true;
// fetch stands before "&& ok" so that it still runs after a failure: the remaining slots are
// filled even when one name is missing.
#define VK_OPENGL_FETCH(name) ok = fetch(vk_gl.name, #name, missing) && ok;
  VK_OPENGL_BASEFUNCTIONS(VK_OPENGL_FETCH)
  if (kind == vk_driver_screentypeopengl4) {
    VK_OPENGL_PROGRAMFUNCTIONS(VK_OPENGL_FETCH)
  } else {
    VK_OPENGL_FIXEDFUNCTIONS(VK_OPENGL_FETCH)
  }
#undef VK_OPENGL_FETCH
  // This one is optional: when the extension is absent the slot stays null and the result is still
  // 1. It comes after the fetches because the look-up reads the extension list through vk_gl.
  if (kind != vk_driver_screentypeopengl4 && ok)
    vk_gl.glCompressedTexImage2DARB = reinterpret_cast<decltype(vk_gl.glCompressedTexImage2DARB)>(
        vk_driver_openglgetextension("GL_ARB_texture_compression", "glCompressedTexImage2DARB"));
  return ok ? 1 : 0;
}

// Without an extension name this is a plain address look-up. With one, the result is 0 when the
// extension is not listed, else the function's address, or 1 when no function was named.
intptr_t vk_driver_openglgetextension(const char *extension, const char *function) {
  if (extension == nullptr || extension[0] == 0)
    return reinterpret_cast<intptr_t>(vk_driver_openglgetprocaddress(function));
  const char *list = vk_gl.glGetString ? reinterpret_cast<const char *>(vk_gl.glGetString(GL_EXTENSIONS)) : nullptr;
  if (list == nullptr) return 0;
  size_t want = strlen(extension);
  for (const char *p = list; *p;) {
    const char *end = strchr(p, ' ');
    size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
    // Lengths are compared as well, so a name that is merely the beginning of a longer listed one
    // does not match. Case is ignored.
    if (n == want && strncasecmp(p, extension, n) == 0) {
      if (function && function[0]) return reinterpret_cast<intptr_t>(vk_driver_openglgetprocaddress(function));
      return 1;
    }
    if (end == nullptr) break;
    p = end + 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Programs

void vk_driver_openglshaderinstall(int index, const char *vertexsource, const char *fragmentsource) {
  // Compiles and links one of the three programs and leaves it in use; an index outside 0 to 2 is
  // ignored. A compile or link failure ends the run through fatal.
  if (index < 0 || index > 2) return;
  openglprogram &p = g_gl.programs[index];
  p.program = vk_gl.glCreateProgram();
  p.vertexshader = vk_gl.glCreateShader(GL_VERTEX_SHADER);
  p.fragmentshader = vk_gl.glCreateShader(GL_FRAGMENT_SHADER);
  vk_gl.glShaderSource(p.vertexshader, 1, &vertexsource, nullptr);
  vk_gl.glShaderSource(p.fragmentshader, 1, &fragmentsource, nullptr);
  vk_tstring text, log;
  struct stage {
    GLuint shader;
    const char *message;
  };
  const stage stages[] = {{p.vertexshader, "OpenGL vertex program glCompileShader(%d) error:"},
                          {p.fragmentshader, "OpenGLES 2 fragment program glCompileShader(%d) error:"}};
  for (const stage &s : stages) {
    vk_gl.glCompileShader(s.shader);
    GLint status = 0;
    GLenum error = vk_gl.glGetError();
    vk_gl.glGetShaderiv(s.shader, GL_COMPILE_STATUS, &status);
    if (error != GL_NO_ERROR || status != GL_TRUE) {
      snprintf(text, sizeof text, s.message, index);
      log[0] = 0;
      vk_gl.glGetShaderInfoLog(s.shader, sizeof log, nullptr, log);
      fatal(text, log);
    }
  }
  vk_gl.glAttachShader(p.program, p.vertexshader);
  vk_gl.glAttachShader(p.program, p.fragmentshader);
  vk_gl.glLinkProgram(p.program);
  GLint status = 0;
  GLenum error = vk_gl.glGetError();
  vk_gl.glGetProgramiv(p.program, GL_LINK_STATUS, &status);
  if (error != GL_NO_ERROR || status != GL_TRUE) {
    log[0] = 0;
    vk_gl.glGetProgramInfoLog(p.program, sizeof log, nullptr, log);
    fatal("OpenGL vertex program gourmap glLinkProgram() error:", log);
  }
  // glUniform1i acts on the program in use, so this comes before the sampler is set to texture
  // unit 0. The flat program has no sampler; its location is -1, which GL ignores.
  vk_gl.glUseProgram(p.program);
  vk_gl.glUniform1i(vk_gl.glGetUniformLocation(p.program, "texture"), 0);
  p.matrix2d = vk_gl.glGetUniformLocation(p.program, "matrix2d");
  p.vertex = vk_gl.glGetAttribLocation(p.program, "vertex");
  p.color = vk_gl.glGetAttribLocation(p.program, "color");
  p.coordmap = vk_gl.glGetAttribLocation(p.program, "coordmap");
  g_gl.currentprogram = index;
}

// Has no effect until haveprograms is set, so it cannot be used while the programs are still being
// built.
void vk_driver_opengluseprogram(int index) {
  if (!g_gl.haveprograms || index < 0 || index > 2) return;
  vk_gl.glUseProgram(g_gl.programs[index].program);
  g_gl.currentprogram = index;
}

void vk_driver_openglsetmatrix(const float *matrix) {
  if (g_gl.haveprograms) {
    int current = g_gl.currentprogram;
    // Uniforms belong to a program, so the matrix is loaded into all three. Program 1 comes last,
    // which saves a switch when it is the current one; with program 2 current, the order of use is
    // 0, 2, 1 and then 2 again.
    for (int index : {0, 2, 1}) {
      vk_gl.glUseProgram(g_gl.programs[index].program);
      vk_gl.glUniformMatrix4fv(g_gl.programs[index].matrix2d, 1, GL_FALSE, matrix);
    }
    g_gl.currentprogram = 1;
    if (current != 1) vk_driver_opengluseprogram(current);
  } else if (g_gl.installed) {
    // The whole transform goes into the projection matrix; the model-view mode is selected again
    // afterwards.
    vk_gl.glMatrixMode(GL_PROJECTION);
    vk_gl.glLoadMatrixf(matrix);
    vk_gl.glMatrixMode(GL_MODELVIEW);
  }
}

// Offsets are in bytes from the start of the buffer bound to GL_ARRAY_BUFFER, which must be bound
// before this call because GL records it with each pointer. A negative offset skips that attribute
// without disabling it.
void vk_driver_openglsetattributes(int stride, int vertexoffset, int coloroffset, int mapoffset) {
  if (!g_gl.haveprograms) return;
  const openglprogram &p = g_gl.programs[g_gl.currentprogram];
  struct attribute {
    GLint location;
    int size;
    GLenum type;
    GLboolean normalized;
    int offset;
  };
  const attribute attributes[] = {{p.vertex, 3, GL_FLOAT, GL_FALSE, vertexoffset},
                                  {p.color, 4, GL_UNSIGNED_BYTE, GL_TRUE, coloroffset},
                                  {p.coordmap, 2, GL_FLOAT, GL_FALSE, mapoffset}};
  for (const attribute &a : attributes) {
    if (a.location < 0 || a.offset < 0) continue;
    vk_gl.glVertexAttribPointer(static_cast<GLuint>(a.location), a.size, a.type, a.normalized, stride,
                                reinterpret_cast<const void *>(static_cast<intptr_t>(a.offset)));
    vk_gl.glEnableVertexAttribArray(static_cast<GLuint>(a.location));
  }
}

// ---------------------------------------------------------------------------------------------
// Set-up and release

int vk_driver_openglisinstalled() { return g_gl.installed; }
int vk_driver_openglgetcaps() { return g_gl.caps; }
void vk_driver_openglsetcaps(int caps) { g_gl.caps = caps; }
int vk_driver_openglgetmemory() { return g_gl.memory; }
void vk_driver_openglsetmemory(int bytes) { g_gl.memory = bytes; }
void vk_driver_opengladdmemory(int bytes) { g_gl.memory += bytes; }

// Counts 12 bytes for each pixel of the client area, so 640 x 480 gives 3,686,400.
int vk_driver_openglframememory() {
  int cw = 0, ch = 0;
  vk_driver_openglgetclientsize(&cw, &ch);
  return cw * ch * 12;
}

void vk_driver_openglinstall() {
  // Drops what an earlier install still holds, so that its objects and tables are not overwritten
  // and lost.
  vk_driver_opengluninstall();
  int kind = vk_screen_getdriverid();
  vk_screen_allocbuffer();
  vk_screen_setbuffer1(vk_screen_getbuffer());
  vk_screen_setbuffer2(vk_screen_getbuffer());
  // Every entry point the kind calls is fetched and tested: a context without one cannot draw.
  vk_tstring missing;
  if (!vk_driver_openglfetch(kind, missing)) {
    vk_tstring text;
    snprintf(text, sizeof text, "OpenGL %.400s not found!", missing);
    fatal(text, nullptr);
  }
  // Set after the fetch has succeeded, because the release makes GL calls through vk_gl when this
  // flag is set.
  g_gl.installed = 1;
  g_gl.kind = kind;
  int cw = 0, ch = 0;
  vk_driver_openglgetclientsize(&cw, &ch);
  if (kind == vk_driver_screentypeopengl4) {
    // A context of version 3 or 4 draws from vertex attributes only through a vertex array
    // object: one stays bound for the context's life.
    vk_gl.glGenVertexArrays(1, &g_gl.vertexarray);
    vk_gl.glBindVertexArray(g_gl.vertexarray);
    vk_driver_openglshaderinstall(0, kvertexflat, kfragmentflat);
    vk_driver_openglshaderinstall(1, kvertexmap, kfragmentmap);
    vk_driver_openglshaderinstall(2, kvertexmap, kfragmentbinary);
    // From here on the matrix, program and attribute calls take the program path.
    g_gl.haveprograms = 1;
  }
  vk_gl.glViewport(0, 0, cw, ch);
  if (kind == vk_driver_screentypeopengl4) {
    // The last build left program 2 in use. With 1 recorded here, the matrix call below ends on
    // program 1, and record and context agree again.
    g_gl.currentprogram = 1;
    vk_driver_openglsetmatrix(kidentity);
  } else {
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
      vk_gl.glMatrixMode(mode);
      vk_gl.glLoadIdentity();
    }
    vk_gl.glMatrixMode(GL_MODELVIEW);
  }
  vk_gl.glClearColor(0, 0, 0, 0);
  vk_gl.glClearDepth(1.0);
  vk_gl.glDepthMask(GL_TRUE);
  vk_gl.glEnable(GL_DEPTH_TEST);
  vk_gl.glDepthFunc(GL_LEQUAL);
  vk_gl.glDisable(GL_SCISSOR_TEST);
  vk_gl.glDisable(GL_STENCIL_TEST);
  vk_gl.glEnable(GL_DITHER);
  if (kind == vk_driver_screentypeopengl4) {
    g_gl.quad = static_cast<vk_topenglvertex *>(vk_mem_clearalloc(kquadbytes, VK_HERE));
    // White and opaque, so the multiplication in the shader leaves the texture's colour as it is.
    for (int i = 0; i < 4; i++) g_gl.quad[i].r = g_gl.quad[i].g = g_gl.quad[i].b = g_gl.quad[i].a = 255;
    vk_gl.glGenBuffers(1, &g_gl.quadbuffer);
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, g_gl.quadbuffer);
    vk_gl.glBufferData(GL_ARRAY_BUFFER, kquadbytes, g_gl.quad, GL_DYNAMIC_DRAW);
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  } else {
    vk_gl.glShadeModel(GL_SMOOTH);
    vk_gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    vk_gl.glDisable(GL_LIGHTING);
    vk_gl.glEnable(GL_COLOR_MATERIAL);
    vk_gl.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT);
    vk_gl.glDisable(GL_FOG);
    vk_gl.glDisable(GL_ALPHA_TEST);
    vk_gl.glAlphaFunc(GL_GEQUAL, 0.5f);
  }
  // The zeros the screen texture and the probe start from: a block of its own, given back at once
  // (a set-mode leaves no cached buffer behind).
  void *zeros = vk_mem_clearalloc(ktile * ktile * 4, VK_HERE);
  vk_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  vk_gl.glGenTextures(1, &g_gl.screentexture);
  vk_gl.glBindTexture(GL_TEXTURE_2D, g_gl.screentexture);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // The texture has a single level. GL's default minifying filter expects mipmaps and would treat
  // it as incomplete, so a filter without them is needed.
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  while (vk_gl.glGetError() != GL_NO_ERROR) {
  }
  // Reserves the full tile once; the presentation then replaces parts of it with glTexSubImage2D.
  vk_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ktile, ktile, 0, GL_BGRA, GL_UNSIGNED_BYTE, zeros);
  g_gl.caps = probecaps(zeros);
  vk_mem_dealloc(zeros, VK_HERE);
  g_gl.table = static_cast<uint32_t *>(vk_mem_alloc(ktablesize * 4, VK_HERE));
  // Moves the 5, 6 and 5 bits to the top of their bytes and leaves the low bits zero: 0xf800
  // becomes 0xf80000 and 0xffff becomes 0xf8fcf8. The top byte, read as alpha when uploaded, is 0.
  for (uint32_t i = 0; i < ktablesize; i++)
    g_gl.table[i] = ((i << 8) & 0xf80000) | ((i << 5) & 0xfc00) | ((i << 3) & 0xff);
  // A 3D install that outlives a set-mode gets its batch objects in the new context.
  vk_driver_openglrender3dreattach();
}

// May be called when nothing is installed. GL objects are deleted while a context exists; in
// either case their names are zeroed, since they mean nothing in the next context.
void vk_driver_opengluninstall() {
  if (g_gl.installed && vk_driver_linuxglhascontext()) {
    deleteprograms();
    if (g_gl.screentexture) vk_gl.glDeleteTextures(1, &g_gl.screentexture);
  }
  g_gl.haveprograms = 0;
  g_gl.screentexture = 0;
  g_gl.quadbuffer = 0;
  g_gl.vertexarray = 0;
  vk_mem_dealloc(g_gl.quad, VK_HERE);
  g_gl.quad = nullptr;
  // The draw buffer was allocated by the install, so it is freed here under the same flag;
  // otherwise it may be the buffer of a kind that does not use OpenGL. The flag itself is cleared
  // last for this reason.
  if (g_gl.installed) vk_screen_deallocbuffer();
  vk_mem_dealloc(g_gl.table, VK_HERE);
  g_gl.table = nullptr;
  g_gl.installed = 0;
}

// ---------------------------------------------------------------------------------------------
// 2D presentation and capture

void vk_driver_openglflush2d() {
  const uint16_t *frame = static_cast<const uint16_t *>(vk_screen_getbuffer());
  // The table is tested too, because the tiles are converted through it.
  if (!g_gl.installed || frame == nullptr || g_gl.table == nullptr) return;
  int w = vk_screen_getsizex(), h = vk_screen_getsizey();
  int cw = 0, ch = 0;
  vk_driver_openglgetclientsize(&cw, &ch);
  bool four = g_gl.haveprograms != 0;
  // Room for one full tile of 32-bit pixels, used again by each tile and given back at the end.
  uint32_t *scratch = static_cast<uint32_t *>(vk_scratchbuffer_lock(ktile * ktile * 4));
  vk_gl.glBindTexture(GL_TEXTURE_2D, g_gl.screentexture);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  vk_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  vk_gl.glDisable(GL_DITHER);
  vk_gl.glDepthMask(GL_FALSE);
  vk_gl.glDisable(GL_DEPTH_TEST);
  vk_gl.glDisable(GL_CULL_FACE);
  // The frame's texels carry an alpha of 0, so with blending by alpha they could vanish.
  vk_gl.glDisable(GL_BLEND);
  vk_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  vk_gl.glViewport(0, 0, cw, ch);
  vk_gl.glScissor(0, 0, cw, ch);
  float ortho[16];
  // Built from the mode's size while the viewport has the client area's size, so the frame is
  // stretched to fill the window.
  orthographic(ortho, w, h);
  vk_topenglvertex local[4];
  vk_topenglvertex *quad = four ? g_gl.quad : local;
  if (four) {
    // Program 2 would discard the whole frame, as its texels have an alpha of 0; program 1 writes
    // them regardless.
    vk_driver_opengluseprogram(1);
    // Loaded into program 1 alone, where it stays until another matrix is set.
    vk_gl.glUniformMatrix4fv(g_gl.programs[1].matrix2d, 1, GL_FALSE, ortho);
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, g_gl.quadbuffer);
    // The buffer was bound just above, as this call needs. Position takes 12 bytes, colour the
    // next 4, and the texture coordinates start at 16.
    vk_driver_openglsetattributes(sizeof(vk_topenglvertex), 0, 12, 16);
  } else {
    memset(local, 0, sizeof local);
    for (vk_topenglvertex &v : local) v.r = v.g = v.b = v.a = 255;
    vk_gl.glEnable(GL_TEXTURE_2D);
    // With the test on, the zero alpha of the texels would fail the 0.5 limit set at install.
    vk_gl.glDisable(GL_ALPHA_TEST);
    vk_gl.glMatrixMode(GL_PROJECTION);
    vk_gl.glLoadIdentity();
    vk_gl.glMatrixMode(GL_TEXTURE);
    vk_gl.glLoadIdentity();
    vk_gl.glMatrixMode(GL_MODELVIEW);
    vk_gl.glLoadIdentity();
    vk_gl.glOrtho(0, w, h, 0, -1, 1);
    vk_gl.glEnableClientState(GL_VERTEX_ARRAY);
    vk_gl.glEnableClientState(GL_COLOR_ARRAY);
    vk_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    vk_gl.glVertexPointer(3, GL_FLOAT, sizeof(vk_topenglvertex), &local[0].x);
    vk_gl.glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(vk_topenglvertex), &local[0].r);
    vk_gl.glTexCoordPointer(2, GL_FLOAT, sizeof(vk_topenglvertex), &local[0].u);
  }
  // Full tiles row by row, then the right-hand strip of every full row, the bottom strip of
  // every full column, and the corner.
  int nx = w / ktile, ny = h / ktile, rw = w % ktile, bh = h % ktile;
  // Converts one rectangle of the frame, uploads it to the texture's top-left corner and draws it
  // at its place in the frame. GL keeps the order of uploads and draws, so one texture serves all
  // the tiles.
  auto tile = [&](int x0, int y0, int tw, int th) {
    // A frame size that divides by 256 leaves strips of zero width or height, which end here.
    if (tw <= 0 || th <= 0) return;
    for (int y = 0; y < th; y++) {
      const uint16_t *src = frame + (y0 + y) * w + x0;
      // Rows are packed at the tile's own width, not at 256, because the upload reads them without
      // gaps.
      uint32_t *dst = scratch + y * tw;
      for (int x = 0; x < tw; x++) dst[x] = g_gl.table[src[x]];
    }
    vk_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tw, th, GL_BGRA, GL_UNSIGNED_BYTE, scratch);
    const float e = 1.0f / 25600.0f;
    // A full tile stops half a texel short of 1.0, where the repeating texture would wrap to its
    // first column. A strip of 128 ends at 0.5.
    float umax = tw == ktile ? 511.0f / 512.0f : static_cast<float>(tw) / ktile;
    float vmax = th == ktile ? 511.0f / 512.0f : static_cast<float>(th) / ktile;
    // Top left, top right, bottom left, bottom right: the order a four-vertex triangle strip needs
    // to cover the rectangle.
    const float corners[4][4] = {{0, 0, e, e}, {1, 0, umax, e}, {0, 1, e, vmax}, {1, 1, umax, vmax}};
    for (int i = 0; i < 4; i++) {
      quad[i].x = static_cast<float>(x0 + corners[i][0] * tw);
      quad[i].y = static_cast<float>(y0 + corners[i][1] * th);
      quad[i].z = 0;
      quad[i].u = corners[i][2];
      quad[i].v = corners[i][3];
    }
    if (four) vk_gl.glBufferSubData(GL_ARRAY_BUFFER, 0, kquadbytes, quad);
    vk_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  };
  for (int ty = 0; ty < ny; ty++)
    for (int tx = 0; tx < nx; tx++) tile(tx * ktile, ty * ktile, ktile, ktile);
  for (int ty = 0; ty < ny; ty++) tile(nx * ktile, ty * ktile, rw, ktile);
  for (int tx = 0; tx < nx; tx++) tile(tx * ktile, ny * ktile, ktile, bh);
  tile(nx * ktile, ny * ktile, rw, bh);
  if (four) {
    vk_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  } else {
    // The client arrays point at this frame's local quad: they go back to the batch.
    vk_driver_openglrender3dpointarrays();
  }
  // Depth writes, depth test and dithering return to their install state; blending and face
  // culling stay off.
  vk_gl.glDepthMask(GL_TRUE);
  vk_gl.glEnable(GL_DEPTH_TEST);
  vk_gl.glEnable(GL_DITHER);
  vk_scratchbuffer_unlock(1);
}

void vk_driver_openglscreencapture(uint16_t *buffer, int sizex, int sizey) {
  if (!g_gl.installed || buffer == nullptr || sizex <= 0 || sizey <= 0) return;
  int cw = 0, ch = 0;
  vk_driver_openglgetclientsize(&cw, &ch);
  if (cw <= 0 || ch <= 0) return;
  // Sized by the client area, which can differ from the size the caller asks for.
  uint8_t *rgb = static_cast<uint8_t *>(vk_scratchbuffer_lock(cw * ch * 3));
  // With GL's default alignment of 4, a row 5 pixels wide would take 16 bytes instead of 15, and
  // rows would slip and run past the buffer.
  vk_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  vk_gl.glReadPixels(0, 0, cw, ch, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  uint16_t *picture = static_cast<uint16_t *>(vk_scratchbuffer_lock(cw * ch * 2));
  for (int y = 0; y < ch; y++) {
    // glReadPixels delivers the bottom row first, so the rows are turned over: for a height of
    // 480, output row 0 comes from row 479.
    const uint8_t *src = rgb + (ch - 1 - y) * cw * 3;
    uint16_t *dst = picture + y * cw;
    // Keeps the top 5, 6 and 5 bits: red 255, green 128, blue 8 gives 0xf800, 0x0400 and 1,
    // together 0xfc01.
    for (int x = 0; x < cw; x++, src += 3)
      dst[x] = static_cast<uint16_t>(((src[0] & 0xf8) << 8) | ((src[1] & 0xfc) << 3) | (src[2] >> 3));
  }
  // The caller's buffer holds sizex x sizey pixels: equal sizes are copied, others are resampled
  // to fit.
  if (cw == sizex && ch == sizey)
    memcpy(buffer, picture, static_cast<size_t>(cw) * ch * 2);
  else
    vk_dsp_bilinearzoom16(picture, cw, ch, buffer, sizex, sizey);
  // Gives back both locks taken above.
  vk_scratchbuffer_unlock(2);
}

int vk_driver_screengetsizex() {
  int kind = vk_screen_getdriverid();
  // While OpenGL is installed the window's client width is reported, which can differ from the
  // mode's width; otherwise the mode's width is.
  if (g_gl.installed && (kind == vk_driver_screentypeopengl1 || kind == vk_driver_screentypeopengl4)) {
    int cw = 0, ch = 0;
    vk_driver_openglgetclientsize(&cw, &ch);
    return cw;
  }
  return vk_screen_getsizex();
}

int vk_driver_screengetsizey() {
  int kind = vk_screen_getdriverid();
  // Same choice as for the width, so that both sizes come from the same source.
  if (g_gl.installed && (kind == vk_driver_screentypeopengl1 || kind == vk_driver_screentypeopengl4)) {
    int cw = 0, ch = 0;
    vk_driver_openglgetclientsize(&cw, &ch);
    return ch;
  }
  return vk_screen_getsizey();
}
