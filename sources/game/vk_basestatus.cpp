// The status print: the size of the level on the console (materials, the objects, faces, points
// and render geometry of the sectors' scenes and of each actor's model scene, animation keys of
// each model, and the counts of the level's lists).
#include <cstdio>

#include "core/vk_consolsink.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_obj3d.h"
#include "eng3d/vk_scn3d.h"
#include "game/vk_baseintern.h"
#include "game/vk_path.h"
#include "game/vk_pathfind.h"
#include "world/vk_world3d.h"

using namespace vk_baseintern;

namespace {

// Adds up the size of a loaded level and prints it on the console, one labelled number per line.
// Scene geometry is summed over the sectors and then over the actors, while animation keys are
// summed over the models, so the two kinds of total go through separate methods of one
// accumulator. Null scenes and objects add nothing, which lets the callers pass on whatever the
// lookups give.
struct totals {
  int objects = 0, faces = 0, triangles = 0, points = 0, geomfaces = 0, geomtriangles = 0;
  int quaternkeys = 0, morphkeys = 0;
  void add(vk_tscn3d *scene) {
    if (scene == nullptr) return;
    for (int i = 0, n = vk_scn3d_getnbobj3d(scene); i < n; i++) {
      vk_tobj3d *o = vk_scn3d_getindexedobj3d(scene, i);
      if (o == nullptr) continue;
      objects++;
      faces += vk_obj3d_getnbface(o);
      triangles += vk_obj3d_getnbtriangle(o);
      points += vk_obj3d_getnbpoint(o);
    }
    if (vk_tgeom *g = vk_scn3d_getgeom(scene)) {
      geomfaces += vk_geom_getnbface(g);
      geomtriangles += vk_geom_getnbtriangle(g);
    }
  }
  // Kept apart from add because keys are counted once per model, however many actors use it.
  void addkeys(vk_tscn3d *scene) {
    for (int i = 0, n = scene ? vk_scn3d_getnbobj3d(scene) : 0; i < n; i++) {
      vk_tobj3d *o = vk_scn3d_getindexedobj3d(scene, i);
      if (o == nullptr) continue;
      quaternkeys += vk_obj3d_getnbquaternanim(o);
      morphkeys += vk_obj3d_getnbmorphanim(o);
    }
  }
};

// The level-0 scene of a model's skin, or null.
vk_tscn3d *modelscene(vk_tmodel *model) {
  // A missing model or skin gives null, which both counting methods accept.
  vk_tskin *skin = model ? S().modelgetskin(model) : nullptr;
  return skin ? S().skingetscn3d(skin, 0) : nullptr;
}

void line(const char *label, int value) {
  char text[vk_stringsize];
  snprintf(text, sizeof text, "%s%d", label, value);
  vk_winbox_printconsol(text);
}

}  // namespace

void vk_base_printstatus(vk_tbase *base) {
  if (base == nullptr) {
    vk_winbox_printconsol("No base in memory");
    return;
  }
  vk_tworld3d *world = base->world3d;
  totals t;
  // Without a world the sector count is 0, so the sector loop does not run and the line below
  // prints 0.
  int nbsector = world ? vk_world3d_getnbsector(world) : 0;
  for (int i = 0; i < nbsector; i++) t.add(vk_world3d_getindexedsectorscn3d(world, i));
  // Geometry is counted per actor, not per model: three actors sharing a model of 100 faces add
  // 300.
  for (int i = 0; i < base->nbactor; i++) {
    vk_tactor *a = base->actor.get()[i];
    // An actor whose model index is not a model of the level adds nothing.
    if (a) t.add(modelscene(vk_base_getindexedmodel(base, a->modelindex)));
  }
  for (int i = 0; i < base->nbmodel; i++) t.addkeys(modelscene(base->model.get()[i]));
  int pathfindnodes = 0, pathkeys = 0;
  for (int i = 0; i < base->nbpathfind; i++) pathfindnodes += vk_pathfind_getnbnode(base->pathfind.get()[i]);
  for (int i = 0; i < base->nbpath; i++) pathkeys += vk_path_getnbkey(base->path.get()[i]);
  // The prefix "Base name:" takes 10 characters and the terminator one, so the 16 extra bytes
  // leave room for a name of full string size.
  char name[vk_stringsize + 16];
  snprintf(name, sizeof name, "Base name:%s", base->name);
  vk_winbox_printconsol("");
  vk_winbox_printconsol("Base status");
  vk_winbox_printconsol("-----------");
  vk_winbox_printconsol(name);
  // Adds the world's materials and the base's bitmaps: 40 and 3 print as 43.
  line("Nb textures:", (world ? vk_world3d_getnbmaterial3d(world) : 0) + base->nbbitmap);
  line("Total objects:", t.objects);
  line("Total faces:", t.faces);
  line("Total triangles:", t.triangles);
  line("Total vertexs:", t.points);
  line("Total geom faces:", t.geomfaces);
  line("Total geom triangles:", t.geomtriangles);
  line("Total quatern animation keys:", t.quaternkeys);
  line("Total morph animation keys:", t.morphkeys);
  line("Nb sector:", nbsector);
  line("Nb model:", base->nbmodel);
  line("Nb actor:", base->nbactor);
  line("Nb light:", base->nblight);
  line("Nb shadow:", base->nbshadow);
  line("Nb pathfind:", base->nbpathfind);
  line("Nb pathfind node:", pathfindnodes);
  line("Nb path:", base->nbpath);
  line("Nb path key:", pathkeys);
}
