// The 3D modules' chunk readers: the first byte chooses MATE, TXCH, GEOM or LIGH (0-3); the rest
// is the file. What loads is used as a program would: a material uploaded by the software
// renderer, a texture-cache file asked for its information, quality and textures, a geometry
// bound to a fixed scene and walked, a light copied; then everything is freed.
#include <new>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_light.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_material3dtxc.h"
#include "eng3d/vk_obj3d.h"
#include "file/vk_stream.h"
#include "render/vk_rendertexture.h"
#include "vk_fuzz.h"

namespace {

// One object of two faces over four points, and one material.
struct fixedscene {
  vk_tscn3d scene = {};
  vk_tobj3d obj = {};
  vk_tvector3 points[4] = {};
  vk_tobj3dface faces[2] = {};
  vk_tobj3dpointface pointfaces[6] = {};
  vk_tmaterial3d material = {};
  fixedscene() {
    for (int f = 0; f < 2; f++) faces[f].nbpoint = 3, faces[f].firstpointface = 3 * f;
    obj.nbpoint = 4;
    obj.pointdst3d = points;
    obj.nbface = 2;
    obj.face = faces;
    obj.nbpointface = 6;
    obj.pointface = pointfaces;
    scene.nbobj3d = 1;
    scene.obj3d = &obj;
    scene.nbmaterial3d = 1;
    scene.material3d = &material;
  }
};

void walk(vk_tgeom *geom) {
  for (int i = 0; i < vk_geom_getnbmesh(geom); i++) {
    vk_tgeommesh *mesh = vk_geom_getindexedmesh(geom, i);
    for (int j = 0; j < vk_geom_meshgetnbfacelist(mesh); j++) {
      vk_tgeomfacelist *list = vk_geom_meshgetindexedfacelist(mesh, j);
      for (int k = 0; k < vk_geom_facelistgetnbstrip(list); k++) {
        vk_tgeomvertex *v = vk_geom_facelistgetindexedstrip(list, k);
        vk_geom_facelistgetstripprimitivecount(list, k);
        vk_geom_vertexgetpospointer(mesh, v);
        vk_geom_vertexgetcolorpointer(mesh, v);
      }
      for (int k = 0; k < vk_geom_facelistgetnbtriangle(list); k++)
        vk_geom_vertexgetcoordmappointer(mesh, vk_geom_facelistgetindexedtriangle(list, k));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vk_fuzz_start();
  static bool streams = (vk_stream_install(), true);
  (void)streams;
  vk_fuzzinput in{data, size};
  int kind = in.byte() & 3;
  int before = vk_fuzz_blocks();
  vk_fuzz_installfile("fuzz.3d", in.data, in.size);
  switch (kind) {
    case 0:
      if (vk_tmaterial3d *m = vk_material3d_load("fuzz.3d")) {
        vk_eng3d_setflag(vk_eng3d_flagdisplay);
        vk_render_softrender3dloadmaterial(1, m);
        vk_render_softrender3dunloadmaterial(1, m);
        vk_material3d_free(m);
      }
      break;
    case 1: {
      int alpha = 0, edge = 0;
      vk_material3d_getinfotxc("fuzz.3d", &alpha, &edge);
      vk_material3d_closetexturequality(vk_material3d_openqualitytxc("fuzz.3d"));
      for (int type = 0; type < vk_material3d_nbcachedtexture; type++)
        vk_bitmap_free(vk_material3d_loadtxc("fuzz.3d", type, edge));
      break;
    }
    case 2:
      if (vk_tgeom *g = vk_geom_load("fuzz.3d")) {
        fixedscene &s = *new (vk_mem_clearalloc(sizeof(fixedscene), VK_HERE)) fixedscene;
        if (vk_geom_updatescn3d(g, &s.scene)) walk(g);
        vk_mem_dealloc(&s, VK_HERE);
        vk_geom_freevertex(g);
        vk_geom_free(g);
      }
      break;
    default:
      if (vk_tlight *l = vk_light_load("fuzz.3d")) {
        vk_light_free(vk_light_copy(l));
        vk_light_free(l);
      }
      break;
  }
  vk_fuzz_uninstallfile("fuzz.3d");
  vk_stream_purgeall();  // the stream module keeps freed streams for reuse
  vk_scratchbuffer_purge();
  vk_fuzz_checkblocks(before, "material3d");
  return 0;
}
