// The sector assignment of a fast collision mesh's faces and its script operation.
#include "world/vk_fastcol3dsector.h"

#include "core/vk_xarray.h"
#include "script/vk_pimimports.h"
#include "script/vk_pimscript.h"
#include "world/vk_fastcol3d.h"
#include "world/vk_world3d.h"

// Stamps each face of a mesh with the world sector found at the face's centroid, and with -1 when
// a corner index is outside the point table. It overwrites earlier sectors, so run it again after
// points or sectors change.
void vk_fastcol3d_buildsector(vk_tfastcol3d *mesh, vk_tworld3d *world) {
  if (mesh == nullptr || world == nullptr || mesh->faces == nullptr) return;
  const int nbpoint = mesh->points ? vk_xarray_getnbcell(mesh->points) : 0;
  // With no point table the count is 0, so the lookup below is never reached.
  auto point = [&](int i) -> const vk_tfastcol3dpoint * {
    return i >= 0 && i < nbpoint ? static_cast<vk_tfastcol3dpoint *>(vk_xarray_getcell(mesh->points, i, 0)) : nullptr;
  };
  for (int k = 0; k < vk_xarray_getnbcell(mesh->faces); k++) {
    auto *face = static_cast<vk_tfastcol3dface *>(vk_xarray_getcell(mesh->faces, k, 0));
    const vk_tfastcol3dpoint *a = point(face->point0), *b = point(face->point1), *c = point(face->point2);
    if (a == nullptr || b == nullptr || c == nullptr) {
      face->sector = -1;
      continue;
    }
    const float third = 0.33333334f;
    // The same -1 goes in for each face, so no result depends on face order.
    face->sector = vk_world3d_testsector(world, -1, (a->x + b->x + c->x) * third, (a->y + b->y + c->y) * third,
                                         (a->z + b->z + c->z) * third);
  }
}

vk_tpimbinding vk_fastcol3dsector_binding() { return VK_PIMAUTO(vk_fastcol3d_buildsector); }
