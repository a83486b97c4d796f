// The world sector of each face of a fast collision mesh.
#pragma once

struct vk_tfastcol3d;
struct vk_tworld3d;
struct vk_tpimbinding;

// Every face's sector becomes the world's sector holding the face's centroid (-1 when none); a
// face whose corners lie outside the point table gets -1. Nothing for a null mesh or world.
void vk_fastcol3d_buildsector(vk_tfastcol3d *mesh, vk_tworld3d *world);

// The script binding of vk_fastcol3d_buildsector, for the mesh module's table.
vk_tpimbinding vk_fastcol3dsector_binding();
