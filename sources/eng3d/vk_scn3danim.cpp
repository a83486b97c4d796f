// Scene clips: the length of the clip, clips inserted from other scenes, frames removed, the
// camera keys edited one by one or by blocks, the camera placed directly, and the box and sphere
// of the scene's visible points.
#include <cstring>

#include "core/vk_array.h"
#include "core/vk_consolsink.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_drivergl.h"
#include "eng3d/vk_eng3d.h"
#include "eng3d/vk_scn3dintern.h"

namespace {

// Edits a scene's clip as parallel tracks, the animation of each object and the camera's keys,
// with nbmaxanim as the length of the longest. Camera edits go through insertkeys, deletekeys and
// freekeys, which hand the key count and the array to the vk_array functions together so that the
// two stay in step. Whole-clip edits work through the objects first, then the camera, then measure
// nbmaxanim again. Separately, the camera can be placed without touching any key, and the bounding
// sphere is derived from the bounding box.
constexpr int kred = 0xf800;  // the console's red (RGB565 of 255, 0, 0)
constexpr int kprofilecampos = 22;
constexpr int kkeysize = static_cast<int>(sizeof(vk_tquatern));

void red(const char *text) { vk_winbox_printmessage(text, kred); }

// The untyped view lets the vk_array functions replace the scene's own pointer. It loses the
// element type, so kkeysize has to go with it wherever keys are inserted or deleted.
vk_ref<void> *camerakeys(vk_tscn3d *scene) { return reinterpret_cast<vk_ref<void> *>(&scene->cameraanim); }

// Copies n keys in at numframe: nothing outside 0..nbcameraanim, for no key or no array.
void insertkeys(vk_tscn3d *scene, int numframe, int n, const vk_tquatern *keys) {
  // numframe equal to nbcameraanim is accepted and appends after the last key.
  if (keys == nullptr || n <= 0 || numframe < 0 || numframe > scene->nbcameraanim) return;
  vk_array_insertarray(&scene->nbcameraanim, camerakeys(scene), kkeysize, numframe, n, keys, VK_HERE);
}

void freekeys(vk_tscn3d *scene) { vk_array_free(&scene->nbcameraanim, camerakeys(scene), VK_HERE); }

// Removes a block lying wholly inside the keys; removing every key frees the array.
void deletekeys(vk_tscn3d *scene, int numframe, int nbframe) {
  // Subtracting on the right avoids the overflow numframe + nbframe could meet. A block running
  // past the end is refused whole, not trimmed: with 10 keys, numframe 8 and nbframe 3, 3 > 2 and
  // nothing is removed.
  if (numframe < 0 || nbframe <= 0 || numframe >= scene->nbcameraanim || nbframe > scene->nbcameraanim - numframe)
    return;
  if (nbframe == scene->nbcameraanim) {
    freekeys(scene);
    return;
  }
  vk_array_deleteblock(&scene->nbcameraanim, camerakeys(scene), kkeysize, numframe, nbframe, VK_HERE);
}

bool hasanim(const vk_tobj3d &o) { return o.nbquaternanim > 0 || o.nbmorphanim > 0; }

}  // namespace

// Takes the longest track, whatever its kind: morphs of 10, quaternions of 25 and 40 camera keys
// give 40. With no track at all the result is 0, which vk_scn3d_insertanim reads as having no
// animation.
void vk_scn3d_updatenbmaxanim(vk_tscn3d *scene) {
  if (scene == nullptr) return;
  uint32_t n = 0;
  for (int i = 0; i < scene->nbobj3d; i++) {
    const vk_tobj3d &o = scene->obj3d[i];
    if (static_cast<uint32_t>(o.nbmorphanim) > n) n = static_cast<uint32_t>(o.nbmorphanim);
    if (static_cast<uint32_t>(o.nbquaternanim) > n) n = static_cast<uint32_t>(o.nbquaternanim);
  }
  if (scene->nbcameraanim != 0 && static_cast<uint32_t>(scene->nbcameraanim) > n)
    n = static_cast<uint32_t>(scene->nbcameraanim);
  scene->nbmaxanim = static_cast<int32_t>(n);
}

void vk_scn3d_insertanim(vk_tscn3d *scene, int numframe, vk_tscn3d *new_tscn3d) {
  if (scene == nullptr || new_tscn3d == nullptr) return;
  // nbmaxanim is read as stored, not measured here, so the inserted scene's value must already be
  // up to date.
  if (new_tscn3d->nbmaxanim == 0) {
    red("vk_scn3d_insertanim() error, no animation found!");
    return;
  }
  // The inserted camera track must be absent or as long as the longest track: 30 camera keys
  // against an nbmaxanim of 40 are refused, before anything in the scene has changed.
  if (new_tscn3d->nbcameraanim != 0 && new_tscn3d->nbcameraanim != new_tscn3d->nbmaxanim) {
    red("vk_scn3d_insertanim() error, camera animation differ nbmaxanim!");
    return;
  }
  int found = 0;
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d *o = scene->obj3d.get() + i;
    int matches = 0;
    for (int j = 0; j < new_tscn3d->nbobj3d; j++) {
      vk_tobj3d *n = new_tscn3d->obj3d.get() + j;
      // Objects are paired by name; an object is never paired with itself when both scenes are the
      // same one.
      if (n == o || vk_str_cmpcase(n->name, o->name) != 0) continue;
      matches++;
      vk_obj3d_deleteoctree(o);
      // The message does not skip the pair: the insertion is still called and the match still
      // counts.
      if (!hasanim(*n)) red("vk_scn3d_insertanim() error, object have no animation!");
      vk_obj3d_insertanim(o, numframe, n);
    }
    if (matches == 0) {
      red("vk_scn3d_insertanim() warning, animation object not found:");
      red(o->name);
    } else if (matches > 1) {
      red("vk_scn3d_insertanim() warning, multiple object animation found:");
      red(o->name);
    }
    // Counts objects, not pairs, so two sources for one object add one and the comparison with
    // nbobj3d below stays meaningful.
    if (matches > 0) found++;
  }
  if (found != scene->nbobj3d) red("vk_scn3d_insertanim() warning, object animation missing.");
  if (new_tscn3d != scene) {
    insertkeys(scene, numframe, new_tscn3d->nbcameraanim, new_tscn3d->cameraanim.get());
  } else if (scene->nbcameraanim > 0) {
    // A clip inserted into itself copies its keys first: the array moves as it grows.
    int n = scene->nbcameraanim;
    auto *copy = static_cast<vk_tquatern *>(vk_mem_alloc(n * kkeysize, VK_HERE));
    memcpy(copy, scene->cameraanim.get(), static_cast<size_t>(n) * kkeysize);
    insertkeys(scene, numframe, n, copy);
    vk_mem_dealloc(copy, VK_HERE);
  }
  vk_scn3d_updatenbmaxanim(scene);
}

void vk_scn3d_deleteanim(vk_tscn3d *scene, int numframe, int nbframe) {
  if (scene == nullptr || numframe < 0 || nbframe <= 0) return;
  for (int i = 0; i < scene->nbobj3d; i++) vk_obj3d_deleteanim(scene->obj3d.get() + i, numframe, nbframe);
  deletekeys(scene, numframe, nbframe);
  vk_scn3d_updatenbmaxanim(scene);
}

void vk_scn3d_freeanim(vk_tscn3d *scene) {
  if (scene == nullptr) return;
  for (int i = 0; i < scene->nbobj3d; i++) vk_obj3d_freeanim(scene->obj3d.get() + i);
  freekeys(scene);
  vk_scn3d_updatenbmaxanim(scene);
}

// ptr_tquatern must not point into this scene's own keys, because that array moves as it grows;
// vk_scn3d_insertcameraanim copies first for that reason.
void vk_scn3d_insertcameraanimarray(vk_tscn3d *scene, int numframe, int nb_tquatern, vk_tquatern *ptr_tquatern) {
  if (scene == nullptr || nb_tquatern <= 0 || ptr_tquatern == nullptr) return;
  insertkeys(scene, numframe, nb_tquatern, ptr_tquatern);
  vk_scn3d_updatenbmaxanim(scene);
}

void vk_scn3d_insertcameraanim(vk_tscn3d *scene, int numframe, vk_tscn3d *new_tscn3d) {
  if (scene == nullptr || new_tscn3d == nullptr || numframe < 0 || numframe > scene->nbcameraanim) return;
  int n = new_tscn3d->nbcameraanim;
  if (n > 0 && new_tscn3d->cameraanim) {
    // The keys are copied whichever scene they come from, so new_tscn3d may be the scene itself.
    auto *copy = static_cast<vk_tquatern *>(vk_mem_alloc(n * kkeysize, VK_HERE));
    memcpy(copy, new_tscn3d->cameraanim.get(), static_cast<size_t>(n) * kkeysize);
    insertkeys(scene, numframe, n, copy);
    vk_mem_dealloc(copy, VK_HERE);
  }
  vk_scn3d_updatenbmaxanim(scene);
}

void vk_scn3d_insertcameraanimangle(vk_tscn3d *scene, int numframe, float posx, float posy, float posz, int angx,
                                    int angy, int angz) {
  if (scene == nullptr || numframe < 0 || numframe > scene->nbcameraanim) return;
  // The angles are stored as plain numbers in x, y and z, neither wrapped nor turned into a
  // rotation, and the last component stays 0. vk_scn3d_getcameraanimangle reads them back the same
  // way.
  vk_tquatern k = {posx, posy, posz, static_cast<float>(angx), static_cast<float>(angy), static_cast<float>(angz), 0.0f};
  insertkeys(scene, numframe, 1, &k);
}

void vk_scn3d_getcameraanimangle(vk_tscn3d *scene, int numframe, float *posx, float *posy, float *posz, int *angx,
                                 int *angy, int *angz) {
  // A frame outside the keys, or a null scene, leaves this zero key in place, so each output
  // supplied is still written.
  vk_tquatern k = {0, 0, 0, 0, 0, 0, 0};
  if (scene && numframe >= 0 && numframe < scene->nbcameraanim && scene->cameraanim) k = scene->cameraanim[numframe];
  // Converting a float outside int's range is undefined in C++, so such values become 0; a NaN
  // fails both comparisons and does too. Others are cut towards zero: -3.7 gives -3.
  auto toint = [](float v) { return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : 0; };
  if (posx) *posx = k.posx;
  if (posy) *posy = k.posy;
  if (posz) *posz = k.posz;
  if (angx) *angx = toint(k.x);
  if (angy) *angy = toint(k.y);
  if (angz) *angz = toint(k.z);
}

void vk_scn3d_deletecameraanim(vk_tscn3d *scene, int numframe, int nbframe) {
  // Frame 0 is refused with the negative ones, so the first key stays and deletekeys never reaches
  // its freeing branch from here.
  if (scene == nullptr || numframe <= 0 || nbframe <= 0) return;
  deletekeys(scene, numframe, nbframe);
  vk_scn3d_updatenbmaxanim(scene);
}

void vk_scn3d_freecameraanim(vk_tscn3d *scene) {
  if (scene) freekeys(scene);
}

void vk_scn3d_setcamera(vk_tscn3d *scene, float posx, float posy, float posz, int angx, int angy, int angz) {
  if (scene == nullptr) return;
  scene->camerapos = {posx, posy, posz};
  // The mask wraps each angle into 0..8191: 8192 becomes 0 and -1 becomes 8191. The matrix, the
  // driver and the profile text all get these wrapped values.
  int a = angx & 0x1fff, b = angy & 0x1fff, c = angz & 0x1fff;
  vk_scn3dintern::cameramatrix(scene, a, b, c);
  if (vk_eng3d_state.flag & vk_eng3d_flaghardwarestaticgeom) vk_driver_render3dsetstaticcamera(posx, posy, posz, a, b, c);
  auto toint = [](float v) { return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : 0; };
  // The labels take 23 characters and six ints at most 11 each, so the text needs 90 bytes with
  // its terminator.
  char text[256], number[32];
  text[0] = 0;
  const char *labels[] = {"px=", " py=", " pz=", " ax=", " ay=", " az="};
  int values[] = {toint(posx), toint(posy), toint(posz), a, b, c};
  for (int i = 0; i < 6; i++) {
    strcat(text, labels[i]);
    vk_str_inttodec(number, values[i]);
    strcat(text, number);
  }
  vk_profile_setelementstring(kprofilecampos, text);
}

void vk_scn3d_calculatebox(vk_tscn3d *scene, float *xmin, float *xmax, float *ymin, float *ymax, float *zmin,
                           float *zmax) {
  // The box grows from the origin and so always contains it: points with x from 5 to 9 give 0 to
  // 9. A null scene or one without visible points gives all zeros.
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (int i = 0; scene && i < scene->nbobj3d; i++) {
    const vk_tobj3d &o = scene->obj3d[i];
    if ((o.flag & vk_obj3d_flaghidden) || !o.pointsrc3d) continue;
    for (int k = 0; k < o.nbpoint; k++) {
      const vk_tvector3 &p = o.pointsrc3d[k];
      // Only the object's position is added to its source points; no rotation is applied.
      float v[3] = {p.x + o.pos.x, p.y + o.pos.y, p.z + o.pos.z};
      for (int q = 0; q < 3; q++) {
        if (v[q] < lo[q]) lo[q] = v[q];
        if (v[q] > hi[q]) hi[q] = v[q];
      }
    }
  }
  if (xmin) *xmin = lo[0];
  if (xmax) *xmax = hi[0];
  if (ymin) *ymin = lo[1];
  if (ymax) *ymax = hi[1];
  if (zmin) *zmin = lo[2];
  if (zmax) *zmax = hi[2];
}

// Encloses the box, not the points themselves: the centre is the box's middle and the radius half
// its diagonal. Sides of 2, 4 and 4 have a diagonal of 6, hence a radius of 3.
void vk_scn3d_calculatesphere(vk_tscn3d *scene, float *posx, float *posy, float *posz, float *radius) {
  float x0, x1, y0, y1, z0, z1;
  vk_scn3d_calculatebox(scene, &x0, &x1, &y0, &y1, &z0, &z1);
  if (posx) *posx = (x0 + x1) / 2;
  if (posy) *posy = (y0 + y1) / 2;
  if (posz) *posz = (z0 + z1) / 2;
  float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  if (radius) *radius = scene ? 0.5f * vk_driver_sqrt(dx * dx + dy * dy + dz * dz) : 0.0f;
}
