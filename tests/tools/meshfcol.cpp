// meshfcol: converts the walkable faces of a mesh file that assimp reads (OBJ, PLY, glTF, ...) into
// a fast collision mesh (an FCOL chunk file, the writer of chunk3dtool.h).
//
//   meshfcol [--version V] input output
//
// Every triangle of every node, in world space, whose normal points up (y above 0; the others,
// walls and ceilings, are dropped) becomes a face; corners at the same position are one point,
// and each edge two faces share links them. A face's sector is the index of its node among the
// nodes that hold meshes, in depth-first order; flags and user ids are 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "assetmesh.h"
#include "driver/vk_driver.h"

namespace {

struct converter {
  const aiScene *source;
  chunk3dtool::fcolmesh out;
  std::map<std::array<float, 3>, int> points;
  int sector = 0, dropped = 0;

  int point(const aiVector3D &v) {
    const std::array<float, 3> p = {v.x, v.y, v.z};
    auto it = points.find(p);
    if (it != points.end()) return it->second;
    out.points.push_back(p);
    return points[p] = static_cast<int>(out.points.size()) - 1;
  }
  void add(const aiNode *n) {
    if (n->mNumMeshes) {
      std::vector<std::array<aiVector3D, 3>> triangles;
      const aiMatrix4x4 m = assetmesh::global(n);
      for (unsigned i = 0; i < n->mNumMeshes; i++) {
        const aiMesh *mesh = source->mMeshes[n->mMeshes[i]];
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
          const aiFace &face = mesh->mFaces[f];
          if (face.mNumIndices == 3)
            triangles.push_back({m * mesh->mVertices[face.mIndices[0]], m * mesh->mVertices[face.mIndices[1]], m * mesh->mVertices[face.mIndices[2]]});
        }
      }
      for (const auto &t : triangles) {
        const aiVector3D normal = (t[1] - t[0]) ^ (t[2] - t[1]);
        if (!(normal.y > 0)) {
          dropped++;
          continue;
        }
        chunk3dtool::fcolface face;
        for (int k = 0; k < 3; k++) face.point[k] = point(t[k]);
        face.sector = sector;
        out.faces.push_back(face);
      }
      sector++;
    }
    for (unsigned c = 0; c < n->mNumChildren; c++) add(n->mChildren[c]);
  }
};

}  // namespace

int main(int argc, char **argv) {
  int version = 13312, a = 1;
  if (argc == 5 && !strcmp(argv[1], "--version")) {
    version = atoi(argv[2]);
    a = 3;
  }
  if (argc - a != 2) {
    fprintf(stderr, "usage: meshfcol [--version V] input output\n");
    return 2;
  }
  Assimp::Importer importer;
  std::string error;
  const aiScene *source = assetmesh::read(importer, argv[a], 0, &error);
  if (!source) {
    fprintf(stderr, "meshfcol: %s\n", error.c_str());
    return 1;
  }
  converter c{source, {}, {}};
  c.out.version = version;
  c.add(source->mRootNode);
  if (c.out.faces.empty()) {
    fprintf(stderr, "meshfcol: %s: no walkable face\n", argv[a]);
    return 1;
  }
  chunk3dtool::linkfaces(c.out);
  vk_texternplugin *table = vk_driver_start("", 64 * 1024 * 1024, nullptr);
  const bool ok = mtrdtool::writefile(argv[a + 1], chunk3dtool::fcol(c.out));
  vk_driver_stop(table);
  if (!ok) {
    fprintf(stderr, "meshfcol: cannot write %s\n", argv[a + 1]);
    return 1;
  }
  if (c.dropped) printf("meshfcol: %d faces not walkable, left out\n", c.dropped);
  return 0;
}
