// The game camera: the state, install with its keys and fixed cameras, the settings, the shock
// and the per-frame step with its three modes.
#include "game/vk_camera.h"

#include <cstdint>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_field.h"
#include "game/vk_cameraprivate.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"

namespace vk_cameraprivate {
vk_tcamera *g_camera = nullptr;
}

using namespace vk_cameraprivate;

namespace {

// The stand-ins of the game base and its actors: an empty level whose camera reads zeros.
vk_tfield *nobasefield(vk_tbase *) { return nullptr; }
int nonbactor(vk_tbase *) { return 0; }
vk_tactor *noindexedactor(vk_tbase *, int) { return nullptr; }
vk_teventbox *nonamedeventbox(vk_tbase *, const char *) { return nullptr; }
// The outputs must be written even without a base, because the callers use them right after the
// call.
void nocamerapos(vk_tbase *, float *x, float *y, float *z) { *x = *y = *z = 0.0f; }
void nosetcamerapos(vk_tbase *, float, float, float) {}
void nocameraang(vk_tbase *, int *x, int *y, int *z) { *x = *y = *z = 0; }
void nosetcameraang(vk_tbase *, int, int, int) {}
// The follow placement: distance behind the point along the angles' view and height added to y.
void follow(vk_tbase *base, float *x, float *y, float *z, int angx, int angy, int angz, float height,
            float distance) {
  g_hooks.setcameraang(base, angx, angy, angz);
  // The point comes in through x, y and z and the camera position goes out the same way. With both
  // angles 0 the cosines are 1 and the sines 0, so the point (0, 0, 0) with height -180 and
  // distance 200 gives (0, -180, 200).
  const float cx = vk_math_getfcos(angx), sx = vk_math_getfsin(angx);
  const float cy = vk_math_getfcos(angy), sy = vk_math_getfsin(angy);
  *x = *x - cx * (sy * distance);
  *y = *y + height + sx * distance;
  *z = *z + cx * cy * distance;
  g_hooks.setcamerapos(base, *x, *y, *z);
}
// Computes angx and angy from the line between source and destination and hands them back to the
// caller; angz is used as given.
void target(vk_tbase *base, float srcx, float srcy, float srcz, float dstx, float dsty, float dstz, int *angx,
            int *angy, int angz) {
  vk_math_vectortoangle(srcx, srcy, srcz, dstx, dsty, dstz, angx, angy);
  g_hooks.setcamerapos(base, srcx, srcy, srcz);
  g_hooks.setcameraang(base, *angx, *angy, angz);
}
void nolock(vk_tbase *) {}
// Zeroes the normal and reports no hit, but leaves the three position outputs alone, so the
// third-person camera keeps the position it asked for.
int nocollision(vk_tbase *, int, float, float, float, float, float *, float *, float *, float *normx, float *normy,
                float *normz, int) {
  *normx = *normy = *normz = 0.0f;
  return 0;
}
// The buffer is static because the returned pointer must outlive the call.
char *noname(vk_tactor *) {
  static char empty[1] = {0};
  return empty;
}
vk_tfield *noactorfield(vk_tactor *) { return nullptr; }
vk_tautomat *noautomat(vk_tactor *) { return nullptr; }
void nopos(vk_tactor *, float *x, float *y, float *z) { *x = *y = *z = 0.0f; }
void noang(vk_tactor *, int *x, int *y, int *z) { *x = *y = *z = 0; }
int noeventbox(vk_tactor *, vk_teventbox *, float) { return 0; }
void noref(vk_tactor *) {}
float noheight(vk_tautomat *) { return 0.0f; }

// Entries are matched by position, so their order must follow the fields of vk_tcamerahooks. The
// table is both the initial value of g_hooks and the source for missing entries.
const vk_tcamerahooks standins = {
    nobasefield,  nonbactor,     noindexedactor, nonamedeventbox, nocamerapos, nosetcamerapos, nocameraang,
    nosetcameraang, follow,      target,         nolock,          nolock,      nocollision,    nocollision,
    noname,       noactorfield,  noautomat,      nopos,           noang,       nopos,          noang,
    noang,        noeventbox,    noref,          noref,           noheight,    vk_driver_gettimer,
};

template <typename F>
void take(F &slot, F given, F standin) {
  slot = given ? given : standin;
}

int clampint(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Not a number counts as the low bound.
float clampfloat(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }
// Adds as unsigned because signed overflow is undefined in C++; the largest int plus 1 comes out
// as the smallest.
int wrapadd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

vk_tfixedcamera *fixedcamera(vk_tcamera *c, int index) {
  return static_cast<vk_tfixedcamera *>(vk_xarray_getcell(c->fixedcameras, index, 0));
}

void freefixedcameras(vk_tcamera *c) {
  // The box lists go first, since they can only be reached through the cells of the outer array.
  // Only the lists are freed here; no call frees the event boxes.
  for (int i = 0; i < vk_xarray_getnbcell(c->fixedcameras); i++) vk_xarray_free(fixedcamera(c, i)->eventboxes, VK_HERE);
  vk_xarray_free(c->fixedcameras, VK_HERE);
  c->fixedcameras = nullptr;
}

// The configuration keys of the base's field.
void readkeys(vk_tcamera *c, vk_tfield *field) {
  vk_tstring mode;
  vk_field_forcegetnamedkeyvalue(field, "camera_mode", -1, "first", "list(first,third,iso)", mode);
  // Any text other than "third" or "iso" selects the first-person mode.
  c->mode = vk_str_cmpcase(mode, "third") == 0 ? vk_camera_modethird
            : vk_str_cmpcase(mode, "iso") == 0 ? vk_camera_modeiso
                                                : vk_camera_modefirst;
  c->height = vk_field_forcegetnamedkeyfloat(field, "camera_height", -1, "-180.0", "float1");
  c->distance = vk_field_forcegetnamedkeyfloat(field, "camera_distance", -1, "200.0", "float1");
  c->collisionid = vk_field_forcegetnamedkeyint(field, "camera_collisionid", -1, "0x1", "id");
  c->colcylinder = vk_field_forcegetnamedkeyfloat(field, "camera_cylinder", -1, "10.0", "float1");
  c->colsphere = vk_field_forcegetnamedkeyfloat(field, "camera_sphere", -1, "-100.0", "float1");
  // Inertia is the share of the new value out of 256: 256 follows at once, 192 takes three
  // quarters of the way each frame, and 0 stays put.
  c->inertiapos = static_cast<float>(
      vk_field_forcegetnamedkeyint(field, "camera_inertiapos", -1, "256", "int1limit(0,256)"));
  c->inertiaang = static_cast<float>(
      vk_field_forcegetnamedkeyint(field, "camera_inertiaang", -1, "192", "int1limit(0,256)"));
  // The limits 512 and 3000 are the same as in vk_camera_setfov; change them together.
  c->fov = vk_field_forcegetnamedkeyint(field, "camera_fov", -1, "1536", "int1limit(512,3000)");
  for (int i = 0; i < 3; i++)
    c->offsetang[i] = vk_field_forcegetnamedkeyint(field, "camera_offsetangle", i, "0,0,0",
                                                   "int3limit(-4096,4096,-4096,4096,-4096,4096)");
}

// A fixed camera for an actor named "fixedcamera_..." with a field: its event boxes are the boxes
// of the base named by the keys "eventbox0", "eventbox1", ... up to the first that names none.
void addfixedcamera(vk_tcamera *c, vk_tactor *actor) {
  vk_tstring name;
  vk_str_copy(name, g_hooks.getactorname(actor));
  // Cuts the copy to the 12 characters of the prefix, so that "fixedcamera_hall" compares equal to
  // "fixedcamera_".
  vk_str_setsize(name, 12);
  if (vk_str_cmpcase(name, "fixedcamera_") != 0) return;
  vk_tfield *field = g_hooks.getactorfield(actor);
  if (field == nullptr) return;
  vk_txarray *boxes = vk_xarray_newarray(sizeof(vk_ref<vk_teventbox>), VK_HERE);
  const int locked = vk_field_forcegetnamedkeyint(field, "locked", -1, "0", "bool");
  for (int i = 0; i < vk_camera_maxeventbox; i++) {
    vk_tstring key;
    vk_str_copy(key, "eventbox");
    vk_str_appenddec(key, i);
    const char *boxname = vk_field_getnamedkeyvalue(field, key);
    vk_teventbox *box = boxname ? g_hooks.getnamedeventbox(c->base, boxname) : nullptr;
    // A key naming a box the base lacks ends the list just like a missing key: with eventbox0 and
    // eventbox2 only the first is taken.
    if (box == nullptr) break;
    *static_cast<vk_ref<vk_teventbox> *>(vk_xarray_insertcellend(boxes, VK_HERE)) = box;
  }
  // Without a box nothing could ever trigger this camera, so the list is freed and no cell is
  // added.
  if (vk_xarray_getnbcell(boxes) == 0) {
    vk_xarray_free(boxes, VK_HERE);
    return;
  }
  vk_tfixedcamera *f = static_cast<vk_tfixedcamera *>(vk_xarray_insertcellend(c->fixedcameras, VK_HERE));
  f->locked = locked != 0;
  g_hooks.getfirstpos(actor, &f->pos[0], &f->pos[1], &f->pos[2]);
  g_hooks.getfirstang(actor, &f->ang[0], &f->ang[1], &f->ang[2]);
  // The fixed camera now owns the list, and freefixedcameras releases it.
  f->eventboxes = boxes;
}

// One spring step per axis; true once the six values have settled within 0.1.
bool shockstep(vk_tcamera *c) {
  bool settled = true;
  for (int i = 0; i < 3; i++) {
    // The offset is updated first and the impulse then uses the new offset. With impulse 16,
    // attenuation 0.9, correction 16 and offset 0, the first step gives offset 16 and impulse 15,
    // the second offset 29.4 and impulse about 13.16.
    c->shockoffset[i] = c->shockimpulse[i] + c->shockattenuation * c->shockoffset[i];
    c->shockimpulse[i] = c->shockimpulse[i] - c->shockoffset[i] / c->shockcorrection;
    settled = settled && c->shockoffset[i] >= -0.1f && c->shockoffset[i] <= 0.1f && c->shockimpulse[i] >= -0.1f &&
              c->shockimpulse[i] <= 0.1f;
  }
  return settled;
}

void shockframe(vk_tcamera *c, int frametime) {
  // Longer frames run more steps, so the shock's speed depends less on the frame rate. Even a
  // frame shorter than one step runs one, and the upper bound limits the work after a long pause.
  const int n = clampint(frametime / vk_camera_shockstep, 1, vk_camera_maxshockstep);
  for (int k = 0; k < n; k++) {
    if (!shockstep(c)) continue;
    // The remainders of up to 0.1 are cleared as well, because the position code adds the offset
    // even when no shock is running.
    c->shock = 0;
    for (int i = 0; i < 3; i++) c->shockoffset[i] = c->shockimpulse[i] = 0.0f;
    return;
  }
}

// The fixed camera whose event box the parent actor's last movement touched takes the camera.
bool fixedcameras(vk_tcamera *c) {
  // Cameras are tested in the order their actors were found, and the first touched box wins when
  // several overlap.
  for (int i = 0; i < vk_xarray_getnbcell(c->fixedcameras); i++) {
    vk_tfixedcamera *f = fixedcamera(c, i);
    for (int b = 0; b < vk_xarray_getnbcell(f->eventboxes); b++) {
      vk_teventbox *box = *static_cast<vk_ref<vk_teventbox> *>(vk_xarray_getcell(f->eventboxes, b, 0));
      if (g_hooks.testeventbox(c->parentactor, box, 1.0f) == 0) continue;
      // A locked camera keeps the position and angles of its actor, with the shock added to the
      // position. An unlocked one stands at the same place but turns towards the parent actor,
      // aiming at its position plus the camera height.
      if (f->locked) {
        g_hooks.setcamerapos(c->base, f->pos[0] + c->shockoffset[0], f->pos[1] + c->shockoffset[1],
                             f->pos[2] + c->shockoffset[2]);
        g_hooks.setcameraang(c->base, f->ang[0], f->ang[1], f->ang[2]);
      } else {
        float x, y, z;
        int angx, angy;
        g_hooks.getpos(c->parentactor, &x, &y, &z);
        g_hooks.setcameratarget(c->base, f->pos[0], f->pos[1], f->pos[2], x, y + c->height, z, &angx, &angy, 0);
      }
      return true;
    }
  }
  return false;
}

void firstperson(vk_tcamera *c, const float old[3]) {
  vk_tactor *a = c->parentactor;
  float p[3];
  int head[3], ang[3];
  g_hooks.getpos(a, &p[0], &p[1], &p[2]);
  g_hooks.getheadang(a, &head[0], &head[1], &head[2]);
  g_hooks.getang(a, &ang[0], &ang[1], &ang[2]);
  // The x angle comes from the head and the other two from the body.
  const int wanted[3] = {head[0] & vk_math_angmask, ang[1] & vk_math_angmask, ang[2]};
  // Has to come before place, which sets the camera to the smoothed currentang.
  smoothang(c, wanted);
  vk_tautomat *automat = g_hooks.getautomat(a);
  // Only an actor with an automat has a head height; otherwise the camera sits at the actor's
  // position.
  if (automat) p[1] += g_hooks.getheadstandardheight(automat);
  place(c, old, p);
}

void thirdperson(vk_tcamera *c, const float old[3]) {
  vk_tactor *a = c->parentactor;
  float p[3], at[3], n[3], q[3];
  int head[3], ang[3];
  g_hooks.getheadang(a, &head[0], &head[1], &head[2]);
  g_hooks.getang(a, &ang[0], &ang[1], &ang[2]);
  // The offsets are stored as scripts give them: the sum wraps (only its value modulo a turn counts).
  const int wanted[3] = {wrapadd(head[0] & vk_math_angmask, c->offsetang[0]),
                         wrapadd(ang[1] & vk_math_angmask, c->offsetang[1]), 0};
  smoothang(c, wanted);
  g_hooks.getpos(a, &p[0], &p[1], &p[2]);
  // On entry p is the actor's position, on return the camera position behind it.
  g_hooks.setcamerafollow(c->base, &p[0], &p[1], &p[2], c->currentang[0], c->currentang[1], c->currentang[2],
                          c->height, c->distance);
  // The actor's position is read again because p was overwritten; raised by the height, it is the
  // point the camera looks at.
  g_hooks.getpos(a, &at[0], &at[1], &at[2]);
  at[1] += c->height;
  // Tests from the look-at point to the wanted camera position. Whatever the call leaves in p is
  // where the sphere test below starts.
  int hit = g_hooks.testcol3dcylinder(c->base, c->collisionid, at[0], at[1], at[2], c->colcylinder, &p[0], &p[1],
                                      &p[2], &n[0], &n[1], &n[2], -1);
  // The sphere test runs whether or not the cylinder hit, and a hit from either one counts.
  hit |= g_hooks.testcol3dsphere(c->base, c->collisionid, p[0], p[1], p[2], c->colsphere, &p[0], &p[1], &p[2], &n[0],
                                 &n[1], &n[2], -1);
  // After a hit the camera is aimed again from the corrected position. This also rewrites the
  // first two current angles, so the next frame's smoothing starts from them.
  if (hit)
    g_hooks.setcameratarget(c->base, p[0], p[1], p[2], at[0], at[1], at[2], &c->currentang[0], &c->currentang[1],
                            c->currentang[2]);
  // Reads the position back from the base, since either the follow or the target call may have set
  // it last, and then eases towards it from the previous frame's position.
  g_hooks.getcamerapos(c->base, &q[0], &q[1], &q[2]);
  float out[3];
  smoothpos(c, old, q, out);
  g_hooks.setcamerapos(c->base, out[0], out[1], out[2]);
}

// The offset angles are the camera's full angles here, independent of the actor's. They are not
// smoothed and no collision is tested; only the position is eased.
void isometric(vk_tcamera *c, const float old[3]) {
  float p[3], q[3], out[3];
  g_hooks.getpos(c->parentactor, &p[0], &p[1], &p[2]);
  g_hooks.setcamerafollow(c->base, &p[0], &p[1], &p[2], c->offsetang[0], c->offsetang[1], c->offsetang[2], c->height,
                          c->distance);
  g_hooks.getcamerapos(c->base, &q[0], &q[1], &q[2]);
  smoothpos(c, old, q, out);
  g_hooks.setcamerapos(c->base, out[0], out[1], out[2]);
}

}  // namespace

namespace vk_cameraprivate {

vk_tcamerahooks g_hooks = standins;

void smoothpos(const vk_tcamera *c, const float old[3], const float p[3], float out[3]) {
  // The two weights add up to 1. With inertiapos 64, old 100, target 200 and no shock, the result
  // is 100 * 0.75 + 200 * 0.25 = 125. The shock offset is scaled by the same share as the target.
  const float keep = (256.0f - c->inertiapos) / 256.0f, take = c->inertiapos / 256.0f;
  for (int i = 0; i < 3; i++) out[i] = old[i] * keep + (p[i] + c->shockoffset[i]) * take;
}

void smoothang(vk_tcamera *c, const int wanted[3]) {
  for (int i = 0; i < 3; i++) {
    int w = wanted[i];
    // Both angles are passed by address so they can be adjusted to each other before the mix; w is
    // a copy, which leaves the caller's array unchanged.
    vk_math_prepinterpolang(&w, &c->currentang[i]);
    const float v = static_cast<float>(c->currentang[i]) * (256.0f - c->inertiaang) / 256.0f +
                    static_cast<float>(w) * c->inertiaang / 256.0f;
    // The cast drops the fraction towards zero. From 0 to a wanted 400 with inertiaang 192, the
    // new angle is 300.
    c->currentang[i] = static_cast<int>(v);
  }
}

// Only the position is smoothed here; the angles are written as they stand, so call smoothang
// first.
void place(vk_tcamera *c, const float old[3], const float p[3]) {
  float out[3];
  smoothpos(c, old, p, out);
  g_hooks.setcamerapos(c->base, out[0], out[1], out[2]);
  g_hooks.setcameraang(c->base, c->currentang[0], c->currentang[1], c->currentang[2]);
}

}  // namespace vk_cameraprivate

void vk_camera_sethooks(const vk_tcamerahooks *hooks) {
  if (hooks == nullptr) {
    g_hooks = standins;
    return;
  }
  take(g_hooks.getbasefield, hooks->getbasefield, standins.getbasefield);
  take(g_hooks.getnbactor, hooks->getnbactor, standins.getnbactor);
  take(g_hooks.getindexedactor, hooks->getindexedactor, standins.getindexedactor);
  take(g_hooks.getnamedeventbox, hooks->getnamedeventbox, standins.getnamedeventbox);
  take(g_hooks.getcamerapos, hooks->getcamerapos, standins.getcamerapos);
  take(g_hooks.setcamerapos, hooks->setcamerapos, standins.setcamerapos);
  take(g_hooks.getcameraang, hooks->getcameraang, standins.getcameraang);
  take(g_hooks.setcameraang, hooks->setcameraang, standins.setcameraang);
  take(g_hooks.setcamerafollow, hooks->setcamerafollow, standins.setcamerafollow);
  take(g_hooks.setcameratarget, hooks->setcameratarget, standins.setcameratarget);
  take(g_hooks.lock, hooks->lock, standins.lock);
  take(g_hooks.unlock, hooks->unlock, standins.unlock);
  take(g_hooks.testcol3dcylinder, hooks->testcol3dcylinder, standins.testcol3dcylinder);
  take(g_hooks.testcol3dsphere, hooks->testcol3dsphere, standins.testcol3dsphere);
  take(g_hooks.getactorname, hooks->getactorname, standins.getactorname);
  take(g_hooks.getactorfield, hooks->getactorfield, standins.getactorfield);
  take(g_hooks.getautomat, hooks->getautomat, standins.getautomat);
  take(g_hooks.getfirstpos, hooks->getfirstpos, standins.getfirstpos);
  take(g_hooks.getfirstang, hooks->getfirstang, standins.getfirstang);
  take(g_hooks.getpos, hooks->getpos, standins.getpos);
  take(g_hooks.getang, hooks->getang, standins.getang);
  take(g_hooks.getheadang, hooks->getheadang, standins.getheadang);
  take(g_hooks.testeventbox, hooks->testeventbox, standins.testeventbox);
  take(g_hooks.addref, hooks->addref, standins.addref);
  take(g_hooks.release, hooks->release, standins.release);
  take(g_hooks.getheadstandardheight, hooks->getheadstandardheight, standins.getheadstandardheight);
  take(g_hooks.gettimer, hooks->gettimer, standins.gettimer);
}

const vk_tcamerahooks *vk_camera_gethooks() { return &g_hooks; }

int vk_camera_install(vk_tbase *base) {
  if (base == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  vk_camera_uninstall();  // a second install must not lose the first state
  // The memory is cleared, so fields not set below, such as the current angles and the shock
  // offsets, start at 0.
  vk_tcamera *c = static_cast<vk_tcamera *>(vk_mem_clearalloc(sizeof(vk_tcamera), VK_HERE));
  g_camera = c;
  c->base = base;
  c->enabled = 1;
  c->parentactor = nullptr;
  vk_tfield *field = g_hooks.getbasefield(base);
  vk_field_startheader(field);
  readkeys(c, field);
  vk_field_insertheader(field);
  c->shock = 0;
  c->shockattenuation = 0.9f;
  c->shockcorrection = 16.0f;
  c->messages = vk_xarray_newfreelist(sizeof(vk_tcameramessage), VK_HERE);
  c->currentmessage = nullptr;
  // The array must exist before the actor loop, which adds its cells.
  c->fixedcameras = vk_xarray_newarray(sizeof(vk_tfixedcamera), VK_HERE);
  const int nbactor = g_hooks.getnbactor(base);
  for (int i = 0; i < nbactor; i++) {
    vk_tactor *actor = g_hooks.getindexedactor(base, i);
    if (actor) addfixedcamera(c, actor);
  }
  vk_field_insertheader(field);
  return 1;
}

int vk_camera_uninstall() {
  vk_tcamera *c = g_camera;
  if (c == nullptr) return 0;
  // What the lists hold is released before the lists, and both before the camera that points to
  // them.
  freefixedcameras(c);
  freemessages(c);
  vk_xarray_free(c->messages, VK_HERE);
  vk_mem_dealloc(c, VK_HERE);
  // The null pointer is what tells the settings and the frame step that no camera is installed.
  g_camera = nullptr;
  return 0;
}

vk_tcamera *vk_camera_getcamera() { return g_camera; }

int vk_camera_manage() {
  vk_tcamera *c = g_camera;
  if (c == nullptr || c->enabled == 0 || c->parentactor == nullptr) return 0;
  // Set on each managed frame and ahead of the fixed cameras, so they use the same field of view.
  vk_eng3d_setfov(c->fov);
  const int frametime = g_hooks.gettimer();
  // Comes before any placing, because the positions below add the offsets computed here.
  if (c->shock == 1) shockframe(c, frametime);
  // A fixed camera ends the frame: neither the mode nor the message step runs.
  if (fixedcameras(c)) return 0;
  float old[3];
  // Must be read before the mode runs, since the modes move the base's camera while they work and
  // still need last frame's position for smoothing.
  g_hooks.getcamerapos(c->base, &old[0], &old[1], &old[2]);
  switch (c->mode) {
    case vk_camera_modefirst:
      firstperson(c, old);
      break;
    case vk_camera_modethird:
      thirdperson(c, old);
      break;
    case vk_camera_modeiso:
      isometric(c, old);
      break;
    // vk_camera_setmode stores any value; an unknown one leaves the camera where it is, though a
    // current message still gets its step.
    default:
      break;
  }
  if (c->currentmessage) messagestep(c, old, frametime);
  return 0;
}

// Settings (no camera: nothing is stored and the getters answer 0).
#define VK_CAMERA_STATE(result) \
  vk_tcamera *c = g_camera;     \
  if (c == nullptr) return result

int vk_camera_enable() {
  VK_CAMERA_STATE(0);
  c->enabled = 1;
  return 0;
}
int vk_camera_disable() {
  VK_CAMERA_STATE(0);
  c->enabled = 0;
  return 0;
}
int vk_camera_isenabled() {
  VK_CAMERA_STATE(0);
  return c->enabled;
}
int vk_camera_getmode() {
  VK_CAMERA_STATE(0);
  return c->mode;
}
int vk_camera_setmode(int mode) {
  VK_CAMERA_STATE(0);
  c->mode = mode;
  return 0;
}
vk_tactor *vk_camera_getparentactor() {
  VK_CAMERA_STATE(nullptr);
  return c->parentactor;
}
int vk_camera_setparentactor(vk_tactor *actor) {
  // Null is reported and the previous parent stays, so this call cannot detach the camera from its
  // actor.
  if (actor == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  VK_CAMERA_STATE(0);
  c->parentactor = actor;
  return 0;
}
float vk_camera_getheight() {
  VK_CAMERA_STATE(0.0f);
  return c->height;
}
int vk_camera_setheight(float height) {
  VK_CAMERA_STATE(0);
  c->height = height;
  return 0;
}
float vk_camera_getdistance() {
  VK_CAMERA_STATE(0.0f);
  return c->distance;
}
int vk_camera_setdistance(float distance) {
  VK_CAMERA_STATE(0);
  c->distance = distance;
  return 0;
}
float vk_camera_getinertiapos() {
  VK_CAMERA_STATE(0.0f);
  return c->inertiapos;
}
int vk_camera_setinertiapos(float value) {
  VK_CAMERA_STATE(0);
  // Beyond 0 to 256 one of the two smoothing weights would turn negative and the camera would
  // overshoot or move away.
  c->inertiapos = clampfloat(value, 0.0f, 256.0f);
  return 0;
}
float vk_camera_getinertiaang() {
  VK_CAMERA_STATE(0.0f);
  return c->inertiaang;
}
int vk_camera_setinertiaang(float value) {
  VK_CAMERA_STATE(0);
  c->inertiaang = clampfloat(value, 0.0f, 256.0f);
  return 0;
}
int vk_camera_getfov() {
  VK_CAMERA_STATE(0);
  return c->fov;
}
int vk_camera_setfov(int value) {
  VK_CAMERA_STATE(0);
  c->fov = clampint(value, 512, 3000);
  return 0;
}
float vk_camera_getcolcylinder() {
  VK_CAMERA_STATE(0.0f);
  return c->colcylinder;
}
int vk_camera_setcolcylinder(float radius) {
  VK_CAMERA_STATE(0);
  c->colcylinder = radius;
  return 0;
}
float vk_camera_getcolsphere() {
  VK_CAMERA_STATE(0.0f);
  return c->colsphere;
}
int vk_camera_setcolsphere(float radius) {
  VK_CAMERA_STATE(0);
  c->colsphere = radius;
  return 0;
}
// The pointers must be valid when a camera is installed; without one the outputs are not written.
int vk_camera_getcurrentang(int *angx, int *angy, int *angz) {
  VK_CAMERA_STATE(0);
  *angx = c->currentang[0], *angy = c->currentang[1], *angz = c->currentang[2];
  return 0;
}
// Sets where the smoothing starts, not a lasting direction: the first- and third-person modes move
// on from here towards the actor's angles.
int vk_camera_setcurrentang(int angx, int angy, int angz) {
  VK_CAMERA_STATE(0);
  c->currentang[0] = angx, c->currentang[1] = angy, c->currentang[2] = angz;
  return 0;
}
int vk_camera_getoffsetang(int *angx, int *angy, int *angz) {
  VK_CAMERA_STATE(0);
  *angx = c->offsetang[0], *angy = c->offsetang[1], *angz = c->offsetang[2];
  return 0;
}
// Third person adds these to the actor's angles, using only the first two; the isometric mode
// takes all three as the camera angles.
int vk_camera_setoffsetang(int angx, int angy, int angz) {
  VK_CAMERA_STATE(0);
  c->offsetang[0] = angx, c->offsetang[1] = angy, c->offsetang[2] = angz;
  return 0;
}

int vk_camera_shock(int power, float attenuation, float correction) {
  VK_CAMERA_STATE(0);
  c->shock = 1;
  // Negating INT32_MIN would overflow, so the largest int stands in for it.
  const int lowest = power == INT32_MIN ? INT32_MAX : -power;  // the bounds' order does not matter
  // Each axis draws its own impulse between -power and power. The offsets are kept, so a shock
  // started during another continues from the current displacement.
  for (int i = 0; i < 3; i++) c->shockimpulse[i] = static_cast<float>(vk_sys_getsegmentrandom(lowest, power));
  c->shockattenuation = attenuation;
  // This value divides the offset in every shock step, so callers must pass a nonzero one. Larger
  // values pull the camera back more slowly.
  c->shockcorrection = correction;
  return 0;
}
