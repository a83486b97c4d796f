// mkmat3d: writes a material (MATE), a texture cache (TXCH), a render geometry (GEOM) or a light
// (LIGH) from a text source, through the writers of chunk3dtool.h.
//
//   mkmat3d source.txt output
//
// The source has one statement a line ('#' starts a comment); numbers are decimal or 0x hex. The
// first statement names the chunk: mate, txch, geom or light. Then:
//   every chunk   version V
//   mate          picture SIZEX SIZEY BITS NAME (a deterministic picture), pmat A B C D E, pmatfirst
//   txch          alpha A, quality INDEX VALUE, texture TYPE SIZE BITS (a SIZE x SIZE picture)
//   geom          type T, mesh OBJ NBFACE NBTRIANGLE, list RENDER MATERIAL, then triangle, fan or
//                 strip FACE POINTFACE POINT BUFFER CHANNEL X Y Z [A R G B U V] (a vertex of the
//                 last list)
//                 or asset FILE [RENDER] (the meshes of an interchange file, below)
//   light         name TEXT, flags F, pos X Y Z, radius R, color R G B, anim A0 .. A7,
//                 halo NAME RADIUS DISTANCE, flare NAME RADIUS ANGLE0 ANGLE1
//
// asset reads an OBJ, PLY or other file through assimp (a test-only peer, in the builds that have
// it): every mesh of the file, in its order, becomes a mesh of object OBJ = its index with one face
// list (render type RENDER, default 7; material the mesh's material index) of triangles. Corners
// that agree in every value are joined, so that a vertex's point and buffer index are its place
// in the mesh's shared vertices; face f's corners are face points 3f, 3f+1, 3f+2. Colours are the
// first colour set (255 each without one), coordinates the first UV set, 255 per texture width,
// v turned down as the engine's pictures run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "chunk3dtool.h"
#include "driver/vk_driver.h"
#ifdef VK_MKMAT3D_ASSIMP
#include "assetmesh.h"
#endif
#include "file/vk_filechunck.h"

namespace {

using namespace chunk3dtool;

struct source {
  std::string kind;
  material mate;
  texturecache txch;
  geometry geom;
  light ligh;
};

bool number(std::istringstream &in, long *v) {
  std::string w;
  if (!(in >> w)) return false;
  char *end = nullptr;
  *v = strtol(w.c_str(), &end, 0);
  return end && *end == 0;
}
bool number(std::istringstream &in, int *v) {
  long l = 0;
  if (!number(in, &l) || l < INT32_MIN || l > INT32_MAX) return false;
  *v = static_cast<int>(l);
  return true;
}
bool number(std::istringstream &in, float *v) {
  std::string w;
  if (!(in >> w)) return false;
  char *end = nullptr;
  *v = strtof(w.c_str(), &end);
  return end && *end == 0;
}
template <typename T>
bool numbers(std::istringstream &in, T *v, int n) {
  for (int i = 0; i < n; i++)
    if (!number(in, &v[i])) return false;
  return true;
}

mtrdtool::picture picture(int sizex, int sizey, int bits, const std::string &name) {
  mtrdtool::picture p;
  p.name = name;
  p.sizex = sizex;
  p.sizey = sizey;
  p.bitpixel = bits;
  p.pict = mtrdtool::pattern(sizex, sizey, bits);
  return p;
}

// The meshes of an interchange file appended to the geometry; an error text when it cannot be read.
std::string asset(geometry &g, const std::string &path, int render) {
#ifdef VK_MKMAT3D_ASSIMP
  Assimp::Importer importer;
  std::string error;
  const aiScene *scene = assetmesh::read(importer, path, aiProcess_JoinIdenticalVertices, &error);
  if (!scene) return error;
  for (unsigned i = 0; i < scene->mNumMeshes; i++) {
    const aiMesh *source = scene->mMeshes[i];
    mesh m;
    m.obj = static_cast<int>(g.meshes.size());
    facelist l;
    l.render = render;
    l.material = static_cast<int>(source->mMaterialIndex);
    for (unsigned f = 0; f < source->mNumFaces; f++) {
      const aiFace &face = source->mFaces[f];
      if (face.mNumIndices != 3) continue;  // points and lines
      const int index = m.nbface++;
      for (unsigned k = 0; k < 3; k++) {
        const unsigned p = face.mIndices[k];
        vertex v;
        v.face = index;
        v.pointface = 3 * index + static_cast<int>(k);
        v.point = v.buffer = static_cast<int>(p);
        v.x = source->mVertices[p].x;
        v.y = source->mVertices[p].y;
        v.z = source->mVertices[p].z;
        if (source->HasVertexColors(0)) {
          const aiColor4D &c = source->mColors[0][p];
          v.a = c.a * 255.0f, v.r = c.r * 255.0f, v.g = c.g * 255.0f, v.b = c.b * 255.0f;
        }
        if (source->HasTextureCoords(0)) {
          v.u = source->mTextureCoords[0][p].x * 255.0f;
          v.v = (1.0f - source->mTextureCoords[0][p].y) * 255.0f;
        }
        l.triangles.push_back(v);
      }
    }
    m.nbtriangle = m.nbface;
    m.lists = {l};
    g.meshes.push_back(m);
  }
  return scene->mNumMeshes ? "" : path + " holds no mesh";
#else
  (void)g, (void)render;
  return "asset " + path + ": this build reads no interchange files (no assimp)";
#endif
}

bool validpicture(int sizex, int sizey, int bits) {
  return sizex > 0 && sizey > 0 && sizex <= 4096 && sizey <= 4096 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// One statement into the source; an error text when it is refused.
std::string statement(source &s, const std::string &word, std::istringstream &in) {
  if (s.kind.empty()) {
    if (word != "mate" && word != "txch" && word != "geom" && word != "light") return "the first statement must be mate, txch, geom or light";
    s.kind = word;
    return "";
  }
  if (word == "version") {
    int v = 0;
    if (!number(in, &v)) return "version needs a number";
    s.mate.version = s.txch.version = s.geom.version = s.ligh.version = v;
    return "";
  }
  if (s.kind == "mate") {
    if (word == "picture") {
      int v[3];
      std::string name;
      if (!numbers(in, v, 3) || !(in >> name) || !validpicture(v[0], v[1], v[2])) return "picture needs SIZEX SIZEY BITS NAME";
      s.mate.picture = picture(v[0], v[1], v[2], name);
      return "";
    }
    if (word == "pmat") return numbers(in, s.mate.pmat, 5) ? "" : "pmat needs five numbers";
    if (word == "pmatfirst") {
      s.mate.pmatfirst = true;
      return "";
    }
  } else if (s.kind == "txch") {
    if (word == "alpha") return number(in, &s.txch.alpha) ? "" : "alpha needs a number";
    if (word == "quality") {
      int index = 0, value = 0;
      if (!number(in, &index) || !number(in, &value) || index < 0 || index > 10) return "quality needs an index 0-10 and a value";
      s.txch.quality[index] = value;
      return "";
    }
    if (word == "texture") {
      int v[3];
      if (!numbers(in, v, 3) || !validpicture(v[1], v[1], v[2])) return "texture needs TYPE SIZE BITS";
      cachedtexture t;
      t.type = v[0];
      t.size = v[1];
      t.picture = picture(v[1], v[1], v[2], "texture");
      s.txch.textures.push_back(t);
      return "";
    }
  } else if (s.kind == "geom") {
    if (word == "type") return number(in, &s.geom.type) ? "" : "type needs a number";
    if (word == "asset") {
      std::string path;
      int render = 7;
      if (!(in >> path)) return "asset needs FILE [RENDER]";
      std::string more;
      if (in >> more) {
        std::istringstream again(more);
        if (!number(again, &render)) return "asset needs FILE [RENDER]";
      }
      return asset(s.geom, path, render);
    }
    if (word == "mesh") {
      mesh m;
      if (!number(in, &m.obj) || !number(in, &m.nbface) || !number(in, &m.nbtriangle)) return "mesh needs OBJ NBFACE NBTRIANGLE";
      s.geom.meshes.push_back(m);
      return "";
    }
    if (word == "list") {
      if (s.geom.meshes.empty()) return "list before any mesh";
      facelist l;
      if (!number(in, &l.render) || !number(in, &l.material)) return "list needs RENDER MATERIAL";
      s.geom.meshes.back().lists.push_back(l);
      return "";
    }
    if (word == "triangle" || word == "fan" || word == "strip") {
      if (s.geom.meshes.empty() || s.geom.meshes.back().lists.empty()) return word + " before any list";
      vertex v;
      int ids[5];
      float xyz[3];
      if (!numbers(in, ids, 5) || !numbers(in, xyz, 3)) return word + " needs FACE POINTFACE POINT BUFFER CHANNEL X Y Z";
      v.face = ids[0];
      v.pointface = ids[1];
      v.point = ids[2];
      v.buffer = ids[3];
      v.channel = ids[4];
      v.x = xyz[0];
      v.y = xyz[1];
      v.z = xyz[2];
      float rest[6];
      std::string more;
      if (in >> more) {
        std::istringstream again(more + " " + std::string(std::istreambuf_iterator<char>(in), {}));
        if (!numbers(again, rest, 6)) return word + ": the colour and coordinates are A R G B U V";
        v.a = rest[0];
        v.r = rest[1];
        v.g = rest[2];
        v.b = rest[3];
        v.u = rest[4];
        v.v = rest[5];
      }
      facelist &l = s.geom.meshes.back().lists.back();
      (word == "triangle" ? l.triangles : word == "fan" ? l.fans : l.strips).push_back(v);
      return "";
    }
  } else {
    if (word == "name") {
      std::string rest;
      std::getline(in >> std::ws, rest);
      if (rest.empty()) return "name needs a text";
      s.ligh.name = rest;
      return "";
    }
    if (word == "flags") return number(in, &s.ligh.flags) ? "" : "flags needs a number";
    if (word == "pos") return numbers(in, s.ligh.pos, 3) ? "" : "pos needs X Y Z";
    if (word == "radius") return number(in, &s.ligh.radius) ? "" : "radius needs a number";
    if (word == "color") return numbers(in, s.ligh.color, 3) ? "" : "color needs R G B";
    if (word == "anim") return numbers(in, s.ligh.anim, 8) ? "" : "anim needs eight numbers";
    if (word == "halo")
      return (in >> s.ligh.halo) && number(in, &s.ligh.haloradius) && number(in, &s.ligh.halodistance)
                 ? ""
                 : "halo needs NAME RADIUS DISTANCE";
    if (word == "flare")
      return (in >> s.ligh.flare) && number(in, &s.ligh.flareradius) && numbers(in, s.ligh.flareang, 2)
                 ? ""
                 : "flare needs NAME RADIUS ANGLE0 ANGLE1";
  }
  return "unknown statement \"" + word + "\" in a " + s.kind + " source";
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mkmat3d source.txt output\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "mkmat3d: %s: cannot read\n", argv[1]);
    return 1;
  }
  source s;
  s.mate.picture = picture(16, 16, 16, "material");
  std::string line;
  for (int n = 1; std::getline(in, line); n++) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    std::string error = statement(s, word, words);
    if (!error.empty()) {
      fprintf(stderr, "mkmat3d: %s: line %d: %s\n", argv[1], n, error.c_str());
      return 1;
    }
  }
  if (s.kind.empty()) {
    fprintf(stderr, "mkmat3d: %s: no statement\n", argv[1]);
    return 1;
  }
  // The packed names and pictures are made by the engine's packer.
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  bytes out = s.kind == "mate" ? mate(s.mate) : s.kind == "txch" ? txch(s.txch) : s.kind == "geom" ? geom(s.geom) : ligh(s.ligh);
  vk_filechunck_uninstall();
  vk_driver_stop(table);
  if (!mtrdtool::writefile(argv[2], out)) {
    fprintf(stderr, "mkmat3d: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
