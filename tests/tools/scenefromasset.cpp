// scenefromasset: converts a mesh file that assimp reads (glTF, OBJ, PLY, ...) into a SCEN chunk
// file (the writers of chunk3dtool.h, the conversion of assetmesh.h).
//
//   scenefromasset [--version V] [--pack P] [--fps F] [--anim N] input output
//
// Every node but an empty root is an object, in depth-first order; the node tree is the scene's
// hierarchy (roots in the scene's list, the hierarchy flag set). Each object's keys are its place
// (or, where animation N, default 0, has a channel for it, one key a frame at F frames a second,
// default 30); the scene's quaternion speed steps one key a count. Morph targets become morph
// frames. V is the version written (default 13312), P the crunch method of its arrays (default 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assetmesh.h"
#include "driver/vk_driver.h"

namespace {

struct converter {
  const aiScene *source;
  const aiAnimation *anim;
  double fps;
  chunk3dtool::scene out;
  std::string error;

  int add(const aiNode *n, int parent) {
    aiVector3D scale, position;
    aiQuaternion rotation;
    n->mTransformation.Decompose(scale, rotation, position);
    if (!assetmesh::unitscale(scale)) {
      error = std::string("node ") + n->mName.C_Str() + " is scaled";
      return -1;
    }
    const int index = static_cast<int>(out.objects.size());
    out.objects.push_back(assetmesh::nodeobject(source, n));
    chunk3dtool::scenobject &o = out.objects.back();
    o.parent = parent;
    o.pos[0] = position.x, o.pos[1] = position.y, o.pos[2] = position.z;
    o.keys = assetmesh::nodekeys(n, anim, fps);
    out.nbmaxanim = std::max(out.nbmaxanim, static_cast<int>(o.keys.size()));
    std::vector<int> children;
    for (unsigned c = 0; c < n->mNumChildren; c++) {
      const int child = add(n->mChildren[c], index);
      if (child < 0) return -1;
      children.push_back(child);
    }
    out.objects[static_cast<size_t>(index)].children = children;
    return index;
  }
};

}  // namespace

int main(int argc, char **argv) {
  int version = 13312, pack = 0, animation = 0;
  double fps = 30;
  int a = 1;
  for (; a + 1 < argc && !strncmp(argv[a], "--", 2); a += 2) {
    if (!strcmp(argv[a], "--version")) version = atoi(argv[a + 1]);
    else if (!strcmp(argv[a], "--pack")) pack = atoi(argv[a + 1]);
    else if (!strcmp(argv[a], "--fps")) fps = atof(argv[a + 1]);
    else if (!strcmp(argv[a], "--anim")) animation = atoi(argv[a + 1]);
    else break;
  }
  if (argc - a != 2 || fps <= 0) {
    fprintf(stderr, "usage: scenefromasset [--version V] [--pack P] [--fps F] [--anim N] input output\n");
    return 2;
  }
  Assimp::Importer importer;
  std::string error;
  const aiScene *source = assetmesh::read(importer, argv[a], 0, &error);
  if (!source) {
    fprintf(stderr, "scenefromasset: %s\n", error.c_str());
    return 1;
  }
  converter c{source, animation >= 0 && static_cast<unsigned>(animation) < source->mNumAnimations ? source->mAnimations[animation] : nullptr, fps, {}, {}};
  c.out.version = version;
  c.out.pack = pack;
  c.out.flag = 1;  // hierarchised
  c.out.quaternspeed = 65536;
  const aiNode *root = source->mRootNode;
  c.out.name = root->mName.length ? root->mName.C_Str() : "scene";
  const bool skiproot = root->mNumMeshes == 0 && root->mNumChildren > 0 && root->mTransformation.IsIdentity();
  if (skiproot) {
    for (unsigned i = 0; i < root->mNumChildren && c.error.empty(); i++) c.out.roots.push_back(c.add(root->mChildren[i], -1));
  } else {
    c.out.roots.push_back(c.add(root, -1));
  }
  if (!c.error.empty()) {
    fprintf(stderr, "scenefromasset: %s: %s\n", argv[a], c.error.c_str());
    return 1;
  }
  // The packed names and arrays of the newer layouts are made by the engine's packer.
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  chunk3dtool::bytes b = chunk3dtool::scen(c.out);
  const bool ok = mtrdtool::writefile(argv[a + 1], b);
  vk_driver_stop(table);
  if (!ok) {
    fprintf(stderr, "scenefromasset: cannot write %s\n", argv[a + 1]);
    return 1;
  }
  return 0;
}
