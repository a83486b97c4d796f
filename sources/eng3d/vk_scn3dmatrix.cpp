// The scene's matrix update: the camera from its keys, every object's absolute place and rotation
// from its quaternion keys, flat or composed down the hierarchy, and its camera-space place.
#include <cstring>

#include "core/vk_mem.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

// Rows of m are dotted with v, so m.m[0..2] yields x, m.m[3..5] y and m.m[6..8] z. No translation
// is stored in the matrix, so callers add or subtract positions themselves.
vk_tvector3 times(const vk_tmatrix &m, const vk_tvector3 &v) {
  return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
          m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

vk_tvector3 minus(const vk_tvector3 &a, const vk_tvector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The pose of a key list at time t.
void poseat(const vk_tquatern *keys, int nbkey, uint32_t t, uint32_t speed, vk_tquatern *pose, bool posang) {
  int key, next;
  float weight;
  // The two keys that surround t and the fraction between them come from here, so the list must
  // hold at least one key; both callers test that first.
  vk_scn3d_getanimkeys(t, speed, nbkey, &key, &next, &weight);
  vk_tquatern a = keys[key], b = keys[next];
  // With posang the x, y, z fields are blended as angles along with the position, as the camera
  // needs; objects take the quaternion blend.
  if (posang)
    vk_math_quaterninterpolposang(&a, &b, pose, weight);
  else
    vk_math_quaterninterpol(&a, &b, pose, weight);
}

void updatecamera(vk_tscn3d *scene, uint32_t oldcount, float factor, int mode) {
  // Without camera keys, camerapos and matrix1 keep their present values, so a camera placed by
  // other means survives the update.
  if (scene->nbcameraanim <= 0 || scene->cameraanim.get() == nullptr) return;
  vk_tquatern pose;
  if (mode == vk_scn3d_updatematrixcamera) {
    poseat(scene->cameraanim.get(), scene->nbcameraanim, scene->count, scene->cameraspeed, &pose, true);
  } else {
    vk_tquatern a, b;
    poseat(scene->cameraanim.get(), scene->nbcameraanim, oldcount, scene->cameraspeed, &a, true);
    poseat(scene->cameraanim.get(), scene->nbcameraanim, scene->count, scene->cameraspeed, &b, true);
    // The camera is posed at the old and the current count, then blended between the two by
    // factor. Unlike in updatecell, factor is handed on unclamped.
    vk_math_quaterninterpolposang(&a, &b, &pose, factor);
  }
  scene->camerapos = {pose.posx, pose.posy, pose.posz};
  // Angles are cut to integers and wrapped into 0..8191, so -1 becomes 8191 and 8192 becomes 0.
  int a = static_cast<int>(pose.x) & 0x1fff, b = static_cast<int>(pose.y) & 0x1fff, c = static_cast<int>(pose.z) & 0x1fff;
  vk_scn3dintern::cameramatrix(scene, a, b, c);
}

// Computes the cell's absolute rotation and position first, then derives the camera-space values
// from them. With hierarchy set, the parent must already have been updated in the same pass,
// because its absmatrix and abspos are read here.
void updatecell(vk_tscn3d *scene, vk_tobj3d *cell, uint32_t oldcount, float factor, int mode, bool hierarchy) {
  const vk_tmatrix &m1 = scene->matrix1, &m2 = scene->matrix2;
  bool matrixmul = (scene->flag & vk_scn3d_flagmatrixmul) != 0;
  cell->animcount = static_cast<int32_t>(scene->count);
  // A cell without keys is placed from its own pos, and its parent is not consulted even in a
  // hierarchy. pos is only read on this path, so repeated updates do not accumulate matrix2.
  if (cell->nbquaternanim <= 0 || cell->quaternanim.get() == nullptr) {
    if (matrixmul) {
      cell->absmatrix = m2;
      cell->abspos = times(m2, cell->pos);
      cell->sphereposdst = times(m2, cell->spherepos);
    } else {
      vk_math_matrixsetidentity(&cell->absmatrix);
      cell->abspos = cell->pos;
      cell->sphereposdst = cell->spherepos;
    }
  } else {
    vk_tquatern q;
    poseat(cell->quaternanim.get(), cell->nbquaternanim, scene->count, scene->quaternspeed, &q, false);
    // Only this mode reads oldcount and factor; in the other object modes the pose at the current
    // count stands.
    if (mode == vk_scn3d_updatematrixblendquatern) {
      vk_tquatern old;
      poseat(cell->quaternanim.get(), cell->nbquaternanim, oldcount, scene->quaternspeed, &old, false);
      // At 0 or below the old pose is taken whole, at 1 or above q already holds the new one, and
      // only values between are interpolated.
      if (factor <= 0.0f) {
        q = old;
      } else if (factor < 1.0f) {
        // q is both an end point and the result, so the end point is copied before q is
        // overwritten.
        vk_tquatern now = q;
        vk_math_quaterninterpol(&old, &now, &q, factor);
        // The blended quaternion is brought back to unit length before it is turned into a
        // rotation matrix.
        vk_math_quaternnormalize(&q);
      }
    }
    vk_tmatrix r;
    vk_math_quaterntomatrix(&q, &r);
    if (cell->custommatrix) {
      // The masked value must equal one flag exactly for the custom matrix to count. It alters the
      // rotation only; the position still comes from the keys.
      uint32_t kind = scene->flag & (vk_scn3d_flagcustommatrixreplace | vk_scn3d_flagcustommatrixmultiply);
      if (kind == vk_scn3d_flagcustommatrixreplace) {
        r = *cell->custommatrix;
      } else if (kind == vk_scn3d_flagcustommatrixmultiply) {
        vk_tmatrix rotated = r;
        vk_math_matrixmul(&rotated, cell->custommatrix.get(), &r);
      }
    }
    vk_tvector3 position = {q.posx, q.posy, q.posz};
    // A parent index outside 0..nbobj3d-1 marks a cell without a usable parent, which is then
    // placed like a flat one.
    if (hierarchy && cell->parent >= 0 && cell->parent < scene->nbobj3d) {
      const vk_tobj3d &p = scene->obj3d[cell->parent];
      vk_tvector3 moved = times(p.absmatrix, position);
      cell->abspos = {moved.x + p.abspos.x, moved.y + p.abspos.y, moved.z + p.abspos.z};
      // pos is overwritten with the absolute place. That does not build up over frames, since
      // position is read afresh from the keys each time.
      cell->pos = cell->abspos;
      vk_math_matrixmul(&r, &p.absmatrix, &cell->absmatrix);
      cell->sphereposdst = cell->spherepos;
    } else {
      cell->pos = position;
      // In a hierarchy matrix2 enters here, at the top cell. Keyed children inherit it through the
      // parent's absmatrix and abspos, so applying it to them as well would count it twice.
      if (matrixmul) {
        cell->abspos = times(m2, position);
        vk_math_matrixmul(&r, &m2, &cell->absmatrix);
        cell->sphereposdst = times(m2, cell->spherepos);
      } else {
        cell->abspos = position;
        cell->absmatrix = r;
        cell->sphereposdst = cell->spherepos;
      }
    }
  }
  // The camera position is subtracted before the rotation: abspos (10, 0, 5) seen from (4, 0, 5)
  // gives (6, 0, 0), which matrix1 then turns. The camera must therefore be up to date before the
  // objects are.
  cell->posdst = times(m1, minus(cell->abspos, scene->camerapos));
  vk_math_matrixmul(&cell->absmatrix, &m1, &cell->matrix);
}

void updateobjects(vk_tscn3d *scene, uint32_t oldcount, float factor, int mode) {
  int n = scene->nbobj3d;
  if (n <= 0 || scene->obj3d.get() == nullptr) return;
  if (!(scene->flag & vk_scn3d_flaghierarchised)) {
    // Flat cells read nothing from one another, so the order of this loop does not affect the
    // result.
    for (int i = n - 1; i >= 0; i--) updatecell(scene, scene->obj3d.get() + i, oldcount, factor, mode, false);
    return;
  }
  // Depth first from each root in root-list order, children in list order; parents before children.
  // The walk visits each cell at most once, whatever the lists hold.
  auto *stack = static_cast<int32_t *>(vk_mem_alloc(n * 4, VK_HERE));
  auto *seen = static_cast<uint8_t *>(vk_mem_clearalloc(n, VK_HERE));
  for (int r = 0; r < scene->nbparentobj3d; r++) {
    int top = 0;
    int root = scene->parentobj3d[r];
    // Bad or repeated roots are skipped. A cell that no root leads to is not updated in this mode.
    if (root < 0 || root >= n || seen[root]) continue;
    stack[top++] = root;
    seen[root] = 1;
    while (top > 0) {
      int at = stack[--top];
      vk_tobj3d *cell = scene->obj3d.get() + at;
      updatecell(scene, cell, oldcount, factor, mode, true);
      // Children are pushed last to first so that they pop in list order: 4, 7, 9 are pushed as 9,
      // 7, 4 and 4 is handled first.
      for (int k = cell->nbchild - 1; k >= 0; k--) {
        int child = cell->child[k];
        if (child < 0 || child >= n || seen[child]) continue;
        seen[child] = 1;
        stack[top++] = child;
      }
    }
  }
  vk_mem_dealloc(seen, VK_HERE);
  vk_mem_dealloc(stack, VK_HERE);
}

}  // namespace

namespace vk_scn3dintern {

// Refreshes one cell at the current count, and in a hierarchised scene everything below it, since
// descendants build on its absolute pose. The zero oldcount and factor are ignored in this mode.
// The cell's own parent is taken as it stands.
void updatecellalone(vk_tscn3d *scene, vk_tobj3d *cell) {
  const bool hierarchy = (scene->flag & vk_scn3d_flaghierarchised) != 0;
  updatecell(scene, cell, 0, 0.0f, vk_scn3d_updatematrixblendnone, hierarchy);
  if (!hierarchy || cell->nbchild <= 0) return;
  // The descendants, parents before children; each cell at most once whatever the lists hold.
  const int n = scene->nbobj3d;
  auto *stack = static_cast<int32_t *>(vk_mem_alloc(n * 4, VK_HERE));
  auto *seen = static_cast<uint8_t *>(vk_mem_clearalloc(n, VK_HERE));
  int top = 0;
  // The index is found by pointer difference, so cell must lie inside the scene's obj3d array.
  // Marking it keeps a child list that loops back from updating it again.
  seen[cell - scene->obj3d.get()] = 1;
  for (int k = cell->nbchild - 1; k >= 0; k--) {
    int child = cell->child[k];
    if (child < 0 || child >= n || seen[child]) continue;
    seen[child] = 1;
    stack[top++] = child;
  }
  while (top > 0) {
    vk_tobj3d *at = scene->obj3d.get() + stack[--top];
    updatecell(scene, at, 0, 0.0f, vk_scn3d_updatematrixblendnone, true);
    for (int k = at->nbchild - 1; k >= 0; k--) {
      int child = at->child[k];
      if (child < 0 || child >= n || seen[child]) continue;
      seen[child] = 1;
      stack[top++] = child;
    }
  }
  vk_mem_dealloc(seen, VK_HERE);
  vk_mem_dealloc(stack, VK_HERE);
}

// Fills all of matrix1 from three wrapped angles and leaves camerapos alone. With sines 0 and
// cosines 1 the result is the diagonal -1, 1, -1, so the zero pose already flips x and z.
void cameramatrix(vk_tscn3d *scene, int a, int b, int c) {
  float sa = vk_math_getfsin(a), ca = vk_math_getfcos(a), sb = vk_math_getfsin(b), cb = vk_math_getfcos(b);
  float sc = vk_math_getfsin(c), cc = vk_math_getfcos(c);
  float *m = scene->matrix1.m;
  m[0] = -cb * cc;
  m[1] = sc;
  m[2] = -sb * cc;
  m[3] = sb * sa + cb * sc * ca;
  m[4] = cc * ca;
  m[5] = sb * sc * ca - cb * sa;
  m[6] = -cb * sc * sa + sb * ca;
  m[7] = -cc * sa;
  m[8] = -cb * ca - sb * sc * sa;
}

}  // namespace vk_scn3dintern

void vk_scn3d_getanimkeys(uint32_t time, uint32_t speed, int nbkey, int *key, int *next, float *weight) {
  // The product is 16.16 fixed point and wraps modulo 2^32. With time 3, speed 32768 and 4 keys, p
  // is 98304: key 1, next 2, weight 128/256 = 0.5. The last key is followed by key 0, and the
  // weight stays below 1. An empty list gives 0 for both keys.
  uint32_t p = time * speed;
  int k = nbkey > 0 ? static_cast<int>((p >> 16) % static_cast<uint32_t>(nbkey)) : 0;
  *key = k;
  *next = k + 1 < nbkey ? k + 1 : 0;
  *weight = static_cast<float>((p >> 8) & 255) / 256.0f;
}

// Camera and objects are updated by separate calls, the camera first when both change, because the
// objects read camerapos and matrix1. The object modes are tested as a range, so their constants
// must stay contiguous; a mode outside both groups does nothing.
void vk_scn3d_updatematrix(vk_tscn3d *scene, int oldcount, float factor, int mode) {
  if (scene == nullptr) return;
  if (mode == vk_scn3d_updatematrixcamera || mode == vk_scn3d_updatematrixcamerablend)
    updatecamera(scene, static_cast<uint32_t>(oldcount), factor, mode);
  else if (mode >= vk_scn3d_updatematrixblendnone && mode <= vk_scn3d_updatematrixblendmorph)
    updateobjects(scene, static_cast<uint32_t>(oldcount), factor, mode);
}
