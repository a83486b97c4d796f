// Interchange meshes (glTF, OBJ, PLY, .x and whatever else assimp reads) turned into the engine's
// chunks, for the test tools scenefromasset, meshfcol and meshworld. assimp is a test-only peer:
// these tools are built where its library is (the 64-bit build), never linked into the engine.
//
// Conventions of the conversion:
// - a node is an object; its meshes' vertices are its points in the node's own frame, one face
//   per triangle (the importer triangulates), one face point per corner carrying the first UV set
//   scaled to 0..255 (v turned down, as the engine's pictures run) and the first colour set;
// - the node's place is its key: the local translation and the rotation as the engine composes
//   keys (a matrix that is the transpose of the quaternion's, so the key holds the conjugate);
// - scaling is not carried: a node with a scale other than 1 is refused with a line;
// - an animation's channels are sampled at a fixed rate into one key per frame, the same count
//   for every animated node.
#pragma once

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "chunk3dtool.h"

namespace assetmesh {

inline const aiScene *read(Assimp::Importer &importer, const std::string &path, unsigned extra, std::string *error) {
  const aiScene *s = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType | extra);
  if (!s || !s->mRootNode) {
    *error = "cannot read " + path + ": " + importer.GetErrorString();
    return nullptr;
  }
  return s;
}

// The node's transform from the root down (assimp's column convention: world = M * local).
inline aiMatrix4x4 global(const aiNode *n) {
  aiMatrix4x4 m = n->mTransformation;
  for (const aiNode *p = n->mParent; p; p = p->mParent) m = p->mTransformation * m;
  return m;
}

inline bool unitscale(const aiVector3D &s) {
  return std::fabs(s.x - 1) < 1e-4f && std::fabs(s.y - 1) < 1e-4f && std::fabs(s.z - 1) < 1e-4f;
}

// A key from a translation and assimp's rotation.
inline chunk3dtool::scenkey key(const aiVector3D &t, const aiQuaternion &q) {
  chunk3dtool::scenkey k;
  k.w[0] = t.x, k.w[1] = t.y, k.w[2] = t.z;
  k.w[3] = -q.x, k.w[4] = -q.y, k.w[5] = -q.z, k.w[6] = q.w;
  return k;
}

// Every triangle of the scene's meshes in world space (each node's meshes by its global transform).
inline void worldtriangles(const aiScene *s, const aiNode *n, std::vector<std::array<aiVector3D, 3>> *out) {
  aiMatrix4x4 m = global(n);
  for (unsigned i = 0; i < n->mNumMeshes; i++) {
    const aiMesh *mesh = s->mMeshes[n->mMeshes[i]];
    for (unsigned f = 0; f < mesh->mNumFaces; f++) {
      const aiFace &face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      out->push_back({m * mesh->mVertices[face.mIndices[0]], m * mesh->mVertices[face.mIndices[1]],
                      m * mesh->mVertices[face.mIndices[2]]});
    }
  }
  for (unsigned c = 0; c < n->mNumChildren; c++) worldtriangles(s, n->mChildren[c], out);
}

// The sphere and box of an object's points: the box's centre, the farthest point from it, the half
// sizes (at least 0.5).
inline void bound(chunk3dtool::scenobject &o) {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (size_t i = 0; i < o.points.size(); i++) {
    const float q[3] = {o.points[i].x, o.points[i].y, o.points[i].z};
    for (int c = 0; c < 3; c++) {
      lo[c] = i ? std::min(lo[c], q[c]) : q[c];
      hi[c] = i ? std::max(hi[c], q[c]) : q[c];
    }
  }
  float r2 = 0;
  for (int c = 0; c < 3; c++) {
    o.spherepos[c] = (lo[c] + hi[c]) * 0.5f;
    o.size[c] = std::max(0.5f, (hi[c] - lo[c]) * 0.5f);
  }
  for (const chunk3dtool::scenpoint &p : o.points) {
    const float d[3] = {p.x - o.spherepos[0], p.y - o.spherepos[1], p.z - o.spherepos[2]};
    r2 = std::max(r2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  o.sphere = std::max(0.5f, std::sqrt(r2));
}

// The object of a node: points, faces and face points of its meshes in the node's frame, the
// diffuse colour of each mesh's material on its faces, morph frames where every mesh has the same
// number of targets. Position, sphere and box from the points; the key is left to the caller.
inline chunk3dtool::scenobject nodeobject(const aiScene *s, const aiNode *n) {
  chunk3dtool::scenobject o;
  o.name = n->mName.length ? n->mName.C_Str() : "node";
  o.collisionid = 1;
  unsigned targets = n->mNumMeshes ? s->mMeshes[n->mMeshes[0]]->mNumAnimMeshes : 0;
  for (unsigned i = 0; i < n->mNumMeshes; i++)
    if (s->mMeshes[n->mMeshes[i]]->mNumAnimMeshes != targets) targets = 0;
  o.morphs.assign(targets, {});
  for (unsigned i = 0; i < n->mNumMeshes; i++) {
    const aiMesh *mesh = s->mMeshes[n->mMeshes[i]];
    const int base = static_cast<int>(o.points.size());
    uint8_t colour[3] = {255, 255, 255};
    aiColor4D diffuse;
    if (mesh->mMaterialIndex < s->mNumMaterials &&
        s->mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS) {
      const float d[3] = {diffuse.r, diffuse.g, diffuse.b};
      for (int c = 0; c < 3; c++) colour[c] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, d[c] * 255.0f)));
    }
    for (unsigned v = 0; v < mesh->mNumVertices; v++) o.points.push_back({mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
    if (mesh->HasNormals())
      for (unsigned v = 0; v < mesh->mNumVertices; v++) o.normals.push_back({mesh->mNormals[v].x, mesh->mNormals[v].y, mesh->mNormals[v].z});
    for (unsigned t = 0; t < targets; t++) {
      const aiAnimMesh *a = mesh->mAnimMeshes[t];
      for (unsigned v = 0; v < mesh->mNumVertices; v++) {
        const aiVector3D p = a->mVertices && v < a->mNumVertices ? a->mVertices[v] : mesh->mVertices[v];
        o.morphs[t].push_back({p.x, p.y, p.z});
      }
    }
    for (unsigned f = 0; f < mesh->mNumFaces; f++) {
      const aiFace &face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;  // points and lines
      chunk3dtool::scenface sf;
      sf.nbpoint = 3;
      sf.firstpointface = static_cast<int>(o.pointfaces.size());
      sf.color[0][0] = 255;
      for (int c = 0; c < 3; c++) sf.color[0][1 + c] = colour[c];
      o.faces.push_back(sf);
      for (unsigned k = 0; k < 3; k++) {
        const unsigned v = face.mIndices[k];
        chunk3dtool::scenpointface pf;
        pf.pointindex = base + static_cast<int>(v);
        pf.colordst[0] = 255;
        for (int c = 0; c < 3; c++) pf.colorsrc[1 + c] = pf.colordst[1 + c] = colour[c];
        if (mesh->HasVertexColors(0)) {
          const aiColor4D &vc = mesh->mColors[0][v];
          const float d[4] = {vc.a, vc.r, vc.g, vc.b};
          for (int c = 0; c < 4; c++) pf.colorsrc[c] = static_cast<uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, d[c])) * 255.0f));
        }
        if (mesh->HasTextureCoords(0)) {
          pf.coordx[0] = mesh->mTextureCoords[0][v].x * 255.0f;
          pf.coordy[0] = (1.0f - mesh->mTextureCoords[0][v].y) * 255.0f;
        }
        o.pointfaces.push_back(pf);
      }
    }
  }
  if (o.normals.size() != o.points.size()) o.normals.clear();
  if (!o.normals.empty() && !o.morphs.empty()) o.morphnormals.assign(o.morphs.size(), o.normals);
  bound(o);
  return o;
}

// The object with its points about the centre of their box, which becomes its position (a flat
// object of a world's sector, placed without keys).
inline chunk3dtool::scenobject centred(chunk3dtool::scenobject o) {
  for (int c = 0; c < 3; c++) o.pos[c] = o.spherepos[c], o.spherepos[c] = 0;
  for (chunk3dtool::scenpoint &p : o.points) p.x -= o.pos[0], p.y -= o.pos[1], p.z -= o.pos[2];
  return o;
}

// A channel's translation and rotation at a time in ticks: linear between the keys around it,
// spherical for rotations, held before the first and after the last.
inline aiVector3D sampleposition(const aiNodeAnim *c, double t, const aiVector3D &rest) {
  if (c->mNumPositionKeys == 0) return rest;
  unsigned k = 0;
  while (k + 1 < c->mNumPositionKeys && c->mPositionKeys[k + 1].mTime <= t) k++;
  if (k + 1 >= c->mNumPositionKeys || t <= c->mPositionKeys[k].mTime) return c->mPositionKeys[k].mValue;
  const aiVectorKey &a = c->mPositionKeys[k], &b = c->mPositionKeys[k + 1];
  const float w = static_cast<float>((t - a.mTime) / (b.mTime - a.mTime));
  return a.mValue + (b.mValue - a.mValue) * w;
}
inline aiQuaternion samplerotation(const aiNodeAnim *c, double t, const aiQuaternion &rest) {
  if (c->mNumRotationKeys == 0) return rest;
  unsigned k = 0;
  while (k + 1 < c->mNumRotationKeys && c->mRotationKeys[k + 1].mTime <= t) k++;
  if (k + 1 >= c->mNumRotationKeys || t <= c->mRotationKeys[k].mTime) return c->mRotationKeys[k].mValue;
  const aiQuatKey &a = c->mRotationKeys[k], &b = c->mRotationKeys[k + 1];
  aiQuaternion out;
  aiQuaternion::Interpolate(out, a.mValue, b.mValue, static_cast<float>((t - a.mTime) / (b.mTime - a.mTime)));
  return out.Normalize();
}

// The number of frames an animation gives at fps frames a second (one past its last whole frame).
inline int framecount(const aiAnimation *a, double fps) {
  const double tps = a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 25.0;
  return static_cast<int>(std::floor(a->mDuration / tps * fps + 1e-6)) + 1;
}
inline double frametick(const aiAnimation *a, double fps, int frame) {
  const double tps = a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 25.0;
  return frame / fps * tps;
}

// A node's keys: one per frame of the animation where a channel names the node, else its rest
// place alone.
inline std::vector<chunk3dtool::scenkey> nodekeys(const aiNode *n, const aiAnimation *a, double fps) {
  aiVector3D scale, position;
  aiQuaternion rotation;
  n->mTransformation.Decompose(scale, rotation, position);
  const aiNodeAnim *channel = nullptr;
  for (unsigned i = 0; a && i < a->mNumChannels; i++)
    if (a->mChannels[i]->mNodeName == n->mName) channel = a->mChannels[i];
  if (!channel) return {key(position, rotation)};
  std::vector<chunk3dtool::scenkey> keys;
  for (int f = 0, count = framecount(a, fps); f < count; f++) {
    const double t = frametick(a, fps, f);
    keys.push_back(key(sampleposition(channel, t, position), samplerotation(channel, t, rotation)));
  }
  return keys;
}

}  // namespace assetmesh
