// Test support of the face submission: a scene of one object whose points, face points, faces and
// materials live in engine memory, its camera-space points projected with the engine's
// projection, and the object's flag and animation time set by the test.
#pragma once

#include <vector>

#include "core/vk_mem.h"
#include "eng3d/vk_eng3d.h"

// Turns a plain description (corners, faces, materials, flag, animation count) into the linked
// records the engine reads. A test fills the description, calls build, then uses scene and obj.
// Later edits to the description reach those records only through another build, which frees the
// old ones first.
struct vk_testobject {
  struct corner {
    float x, y, z;  // camera space
    uint8_t a, r, g, b;
    float u[4], v[4];
  };
  struct face {
    // Faces may share a corner: build gives each use its own face point, with a copy of the
    // corner's colour and texture coordinates.
    std::vector<int> corners;  // indices into the corners
    int nbchannel = 1;
    uint8_t render[4] = {vk_render_flat, vk_render_flat, vk_render_flat, vk_render_flat};
    uint8_t color[4][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    int material[4] = {-1, -1, -1, -1};
    uint32_t flag = 0;
    // Copied to the record as it is, not worked out from the corners' z.
    int depth = 100;
  };

  std::vector<corner> corners;
  std::vector<face> faces;
  std::vector<vk_tmaterial3d> materials;
  uint32_t flag = 0;
  int animcount = 0;

  vk_tscn3d *scene = nullptr;
  vk_tobj3d *obj = nullptr;
  std::vector<void *> blocks;

  template <typename T>
  T *alloc(size_t n) {
    // The 4 extra bytes keep the request above zero when n is 0, as with no materials. Cleared
    // memory leaves the fields that build does not set at zero.
    void *p = vk_mem_clearalloc(static_cast<int>(n * sizeof(T) + 4), VK_HERE);
    blocks.push_back(p);
    return static_cast<T *>(p);
  }

  // Makes the records from the description (again after a change).
  void build() {
    // Pointers taken from an earlier build, objface's included, dangle after this.
    release();
    scene = alloc<vk_tscn3d>(1);
    obj = alloc<vk_tobj3d>(1);
    scene->nbobj3d = 1;
    scene->obj3d = obj;
    scene->nbmaterial3d = static_cast<int>(materials.size());
    vk_tmaterial3d *m = alloc<vk_tmaterial3d>(materials.size());
    for (size_t i = 0; i < materials.size(); i++) m[i] = materials[i];
    scene->material3d = m;
    obj->scn3d = scene;
    obj->flag = flag;
    obj->animcount = animcount;
    int n = static_cast<int>(corners.size());
    obj->nbpoint = n;
    vk_tvector3 *p3 = alloc<vk_tvector3>(n), *p2 = alloc<vk_tvector3>(n);
    // The centre and field of view are read here, so they must be set before build.
    const vk_teng3dstate &e = vk_eng3d_state;
    for (int i = 0; i < n; i++) {
      const corner &c = corners[i];
      p3[i] = {c.x, c.y, c.z};
      // Depths under 1 divide as 1, which avoids a zero or negative divisor, yet the point keeps
      // its real z: a corner at z 0.5 is scaled as if at 1 and stored with 0.5.
      float zc = c.z < 1.0f ? 1.0f : c.z, k = 1.0f / (zc * e.genericfov);
      p2[i] = {e.centerxf + c.x * k, e.centeryf + c.y * k, c.z};
    }
    obj->pointsrc3d = p3;
    // Source and transformed points share one array, so a write through either pointer changes
    // both.
    obj->pointdst3d = p3;
    obj->pointdst2d = p2;
    int nbpf = 0;
    for (const face &f : faces) nbpf += static_cast<int>(f.corners.size());
    vk_tobj3dpointface *pf = alloc<vk_tobj3dpointface>(nbpf);
    vk_tobj3dface *of = alloc<vk_tobj3dface>(faces.size());
    int at = 0;
    for (size_t i = 0; i < faces.size(); i++) {
      const face &f = faces[i];
      of[i].flag = f.flag;
      of[i].nbpoint = static_cast<uint16_t>(f.corners.size());
      of[i].nbchannel = static_cast<uint8_t>(f.nbchannel);
      of[i].depth = f.depth;
      // Face points lie end to end in face order: faces of 3 and 4 corners start at 0 and 3, and
      // nbpf is 7.
      of[i].firstpointface = at;
      for (int c = 0; c < 4; c++) {
        of[i].render[c] = f.render[c];
        of[i].material[c] = f.material[c];
        for (int k = 0; k < 4; k++) of[i].color[c][k] = f.color[c][k];
      }
      for (int index : f.corners) {
        const corner &c = corners[index];
        pf[at].pointindex = index;
        pf[at].colordst[0] = c.a;
        pf[at].colordst[1] = c.r;
        pf[at].colordst[2] = c.g;
        pf[at].colordst[3] = c.b;
        for (int k = 0; k < 4; k++) {
          pf[at].coordx[k] = c.u[k];
          pf[at].coordy[k] = c.v[k];
        }
        at++;
      }
    }
    obj->nbface = static_cast<int>(faces.size());
    obj->face = of;
    obj->nbpointface = nbpf;
    obj->pointface = pf;
  }

  vk_tobj3dface *objface(int i) { return obj->face.get() + i; }

  void release() {
    for (void *p : blocks) vk_mem_dealloc(p, VK_HERE);
    // Emptying the list lets the destructor run after an explicit release without freeing a block
    // twice.
    blocks.clear();
    scene = nullptr;
    obj = nullptr;
  }
  ~vk_testobject() { release(); }

  // A corner at camera-space (x, y, z), white, texture (u, v) on every channel.
  static corner at(float x, float y, float z, float u = 0, float v = 0) {
    corner c{x, y, z, 255, 255, 255, 255, {u, u, u, u}, {v, v, v, v}};
    return c;
  }
};
