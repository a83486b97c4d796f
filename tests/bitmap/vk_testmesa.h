// A private OpenGL context (SDL window, Mesa under the virtual display) that decodes compressed
// textures: the data is uploaded with glCompressedTexImage2D and read back as RGBA bytes with
// glGetTexImage. Used by the codec tests and benchmarks as the reference decoder.
#pragma once

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <vector>

class VkTestMesa {
 public:
  // Opens the context; false (with the reason in error()) when there is no display or no GL.
  bool open() {
    if (texture_) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("video");
    video_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    window_ = SDL_CreateWindow("mesa", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return fail("window");
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr || SDL_GL_MakeCurrent(window_, context_) != 0) return fail("context");
    if (!load(genTextures, "glGenTextures") || !load(deleteTextures, "glDeleteTextures") ||
        !load(bindTexture, "glBindTexture") || !load(compressedTexImage2D, "glCompressedTexImage2D") ||
        !load(getTexImage, "glGetTexImage") || !load(pixelStorei, "glPixelStorei") || !load(getError, "glGetError") ||
        !load(finish, "glFinish"))
      return fail("entry points");
    pixelStorei(GL_PACK_ALIGNMENT, 1);
    genTextures(1, &texture_);
    return true;
  }
  ~VkTestMesa() {
    if (texture_) deleteTextures(1, &texture_);
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  const std::string &error() const { return error_; }

  // Uploads one compressed picture of width x height; the RGBA bytes of its level 0 (empty when
  // GL refused it).
  std::vector<uint8_t> decode(GLenum format, int width, int height, const uint8_t *data, int size) {
    upload(format, width, height, data, size);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    if (getError() != GL_NO_ERROR) out.clear();
    return out;
  }
  void upload(GLenum format, int width, int height, const uint8_t *data, int size) {
    bindTexture(GL_TEXTURE_2D, texture_);
    compressedTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, size, data);
  }
  void readback(int width, int height, uint8_t *out) {
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    (void)width;
    (void)height;
  }

 private:
  template <typename F>
  bool load(F &f, const char *name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
  }
  bool fail(const char *what) {
    error_ = std::string(what) + ": " + SDL_GetError();
    return false;
  }

  bool video_ = false;
  SDL_Window *window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GLuint texture_ = 0;
  std::string error_;
  void(APIENTRY *genTextures)(GLsizei, GLuint *) = nullptr;
  void(APIENTRY *deleteTextures)(GLsizei, const GLuint *) = nullptr;
  void(APIENTRY *bindTexture)(GLenum, GLuint) = nullptr;
  void(APIENTRY *compressedTexImage2D)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void *) = nullptr;
  void(APIENTRY *getTexImage)(GLenum, GLint, GLenum, GLenum, void *) = nullptr;
  void(APIENTRY *pixelStorei)(GLenum, GLint) = nullptr;
  GLenum(APIENTRY *getError)() = nullptr;
  void(APIENTRY *finish)() = nullptr;
};
