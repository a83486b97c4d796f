// Levels written as Wavefront OBJ boxes, read back through assimp (triangulated), and made one
// two-sided object of a scene: the test meshes of the actor and projectile peers.
#pragma once

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eng3d/vk_obj3d.h"
#include "game/test_pathfixture.h"
#include "tools/chunk3dtool.h"

namespace vk_objlevel {

// OBJ text of axis-aligned boxes, each as six quads.
class boxes {
 public:
  boxes() { o << "o level\n"; }
  void add(float x0, float y0, float z0, float x1, float y1, float z1) {
    for (int i = 0; i < 8; i++) o << "v " << (i & 1 ? x1 : x0) << " " << (i & 2 ? y1 : y0) << " " << (i & 4 ? z1 : z0) << "\n";
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto &q : quads) o << "f " << first + q[0] << " " << first + q[1] << " " << first + q[2] << " " << first + q[3] << "\n";
    first += 8;
  }
  std::string text() const { return o.str(); }

 private:
  std::ostringstream o;
  int first = 1;
};

struct triangles {
  std::vector<float> points;  // x y z per point
  std::vector<int> faces;     // three points per face
};

// The OBJ text as assimp reads it, through a file of the given stem.
inline triangles read(const std::string &obj, const char *stem) {
  std::string name = vk_testpath::filename(stem) + ".obj";
  std::ofstream(name) << obj;
  const aiScene *scene = aiImportFile(name.c_str(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
  std::remove(name.c_str());
  triangles t;
  EXPECT_NE(scene, nullptr) << aiGetErrorString();
  if (scene == nullptr) return t;
  for (unsigned m = 0; m < scene->mNumMeshes; m++) {
    const aiMesh *mesh = scene->mMeshes[m];
    const int base = static_cast<int>(t.points.size() / 3);
    for (unsigned v = 0; v < mesh->mNumVertices; v++)
      t.points.insert(t.points.end(), {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
    for (unsigned f = 0; f < mesh->mNumFaces; f++)
      for (unsigned k = 0; k < 3; k++) t.faces.push_back(base + static_cast<int>(mesh->mFaces[f].mIndices[k]));
  }
  aiReleaseImport(scene);
  return t;
}

// The triangles as one object of collision id 1, its faces two-sided, of the given half sizes and
// bounding sphere.
inline chunk3dtool::scenobject object(const triangles &level, const char *name, float hx, float hy, float hz,
                                      float sphere) {
  chunk3dtool::scenobject o;
  o.name = name;
  o.collisionid = 1;
  o.size[0] = hx, o.size[1] = hy, o.size[2] = hz;
  o.sphere = sphere;
  for (size_t i = 0; i + 2 < level.points.size(); i += 3)
    o.points.push_back({level.points[i], level.points[i + 1], level.points[i + 2]});
  for (size_t f = 0; f + 2 < level.faces.size(); f += 3) {
    chunk3dtool::scenface face;
    face.nbpoint = 3;
    face.flag = vk_obj3dface_flagtwosided;
    face.firstpointface = static_cast<int>(o.pointfaces.size());
    o.faces.push_back(face);
    for (int k = 0; k < 3; k++) {
      chunk3dtool::scenpointface p;
      p.pointindex = level.faces[f + k];
      o.pointfaces.push_back(p);
    }
  }
  return o;
}

}  // namespace vk_objlevel
