// Materials for the render and driver tests: a real bitmap of a picture given as 0xAARRGGBB
// texels, and a texture-cache file beside it that gives the back ends the texture size, the alpha
// flag and the quality figures a test wants (every texture itself is generated from the bitmap:
// the cache directory's masks are all off).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bitmap/vk_bitmap.h"
#include "common/vk_testenv.h"
#include "core/vk_mem.h"
#include "eng3d/vk_material3d.h"
#include "tools/chunk3dtool.h"

namespace vk_testmaterial {

// The directory of this process's texture-cache files.
inline const std::string &cachedirectory() {
  static const std::string dir = [] {
    std::random_device r;
    std::string d = vk_test_binarydir() + "/materialcache-" + std::to_string(r()) + "-" + std::to_string(r());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// A cached texture of compressed blocks as a cache file keeps them: an 8-bit picture (with the
// palette such a picture carries) whose one row holds the blocks' bytes.
inline chunk3dtool::cachedtexture blocktexture(int type, int size, const std::string &name,
                                               const std::vector<uint8_t> &blocks) {
  chunk3dtool::cachedtexture t;
  t.type = type;
  t.size = size;
  t.picture.name = name;
  t.picture.sizex = static_cast<int>(blocks.size());
  t.picture.sizey = 1;
  t.picture.bitpixel = 8;
  t.picture.palette.assign(1024, 0);
  t.picture.pict = blocks;
  return t;
}

// Writes a texture cache as the file at path.
inline void writecache(const std::string &path, const chunk3dtool::texturecache &cache) {
  const chunk3dtool::bytes file = chunk3dtool::txch(cache);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
}

// What the cache file says of a material: its texture edge, its alpha flag, its figures.
struct cachefile {
  int size = 16;
  int alpha = 0;
  int quality[vk_material3d_nbqualitytype];
};

struct material {
  vk_tmaterial3d *m = nullptr;
  cachefile *texture = nullptr;
  std::string path;

  // Writes the cache file from texture and points the materials at the cache directory.
  void write() const {
    chunk3dtool::texturecache t;
    t.alpha = texture->alpha;
    for (int i = 0; i < vk_material3d_nbqualitytype; i++) t.quality[i] = texture->quality[i];
    chunk3dtool::cachedtexture c;
    c.size = texture->size;
    c.writepicture = false;
    t.textures.push_back(c);
    chunk3dtool::bytes b = chunk3dtool::txch(t);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    vk_material3d_setcachedtexturedirectory(cachedirectory().c_str());
    for (int i = 0; i < vk_material3d_nbcachedtexture; i++) vk_material3d_setcachedtexturedirectorymask(i, 0);
  }
  void setquality(int index, int value) {
    texture->quality[index] = value;
    write();
  }
};

// A bitmap of edge x edge texels 0xAARRGGBB (bytes alpha, red, green, blue at 32 bits).
inline vk_tbitmap *picturebitmap(const char *name, const uint32_t *texels, int edge) {
  vk_tbitmap *b = vk_bitmap_create(name, edge, edge, 32);
  uint8_t *p = static_cast<uint8_t *>(vk_bitmap_getpicture(b));
  for (int i = 0; i < edge * edge; i++, p += 4) {
    uint32_t c = texels[i];
    p[0] = static_cast<uint8_t>(c >> 24);
    p[1] = static_cast<uint8_t>(c >> 16);
    p[2] = static_cast<uint8_t>(c >> 8);
    p[3] = static_cast<uint8_t>(c);
  }
  return b;
}

// Gives the material (cleared, then given the flags) a bitmap of the picture; its cache file says
// size, alpha and figures of quality (all "none" unless given); the bitmap's name names the file.
inline material makepicturematerial(vk_tmaterial3d *record, const uint32_t *texels, int edge, int size, int alpha,
                                    int flags, int figure = 0x7fffffff, std::string name = "") {
  static int counter = 0;
  material t;
  t.m = record;
  t.texture = new cachefile;
  t.texture->size = size;
  t.texture->alpha = alpha;
  for (int &q : t.texture->quality) q = figure;
  if (name.empty()) name = "testmaterial" + std::to_string(counter++);
  t.path = cachedirectory() + "/" + name + ".txc";
  *t.m = vk_tmaterial3d();
  t.m->flags = flags;
  t.m->bitmap = picturebitmap(name.c_str(), texels, edge);
  t.write();
  return t;
}

// Releases the bitmap and the cache file (the record stays the caller's).
inline void releasematerial(material &t) {
  vk_bitmap_free(t.m->bitmap);
  t.m->bitmap = nullptr;
  std::filesystem::remove(t.path);
  delete t.texture;
  t.texture = nullptr;
  vk_material3d_setcachedtexturedirectory("");
}

}  // namespace vk_testmaterial
