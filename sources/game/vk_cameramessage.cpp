// Camera messages: the queue of scripted shots and the message step of the camera's frame.
#include "core/vk_xarray.h"
#include "game/vk_camera.h"
#include "game/vk_cameraprivate.h"
#include "game/vk_path.h"
#include "math/vk_math.h"
#include "script/vk_pim.h"

using namespace vk_cameraprivate;

namespace {

vk_tcameramessage *first(vk_tcamera *c) {
  return vk_xarray_getnbcell(c->messages) > 0 ? static_cast<vk_tcameramessage *>(vk_xarray_getcellfirst(c->messages, 0))
                                              : nullptr;
}

// The references a queued message holds on its path and its actor, dropped when it leaves.
void release(vk_tcameramessage *m) {
  if (m->ptr_tpath) vk_path_free(m->ptr_tpath);
  if (m->ptr_tactor) g_hooks.release(m->ptr_tactor);
  m->ptr_tpath = nullptr;
  m->ptr_tactor = nullptr;
}

// The current message leaves the queue; the next one (if any) becomes current from the next frame.
void dropcurrent(vk_tcamera *c) {
  vk_tcameramessage *m = first(c);
  if (m == nullptr) return;
  release(m);
  vk_xarray_deletecellfirst(c->messages, VK_HERE);
  c->currentmessage = first(c);
  c->messagetime = 0.0f;
}

// A zero-filled message at the end of the queue, current at once (from the camera's pose) when
// none is; null without a camera.
vk_tcameramessage *push(int type) {
  vk_tcamera *c = g_camera;
  if (c == nullptr) return nullptr;
  vk_tcameramessage *m = static_cast<vk_tcameramessage *>(vk_xarray_insertcellend(c->messages, VK_HERE));
  m->type = type;
  if (c->currentmessage == nullptr) {
    c->currentmessage = first(c);
    g_hooks.getcamerapos(c->base, &c->startpos[0], &c->startpos[1], &c->startpos[2]);
    g_hooks.getcameraang(c->base, &c->startang[0], &c->startang[1], &c->startang[2]);
    for (int i = 0; i < 3; i++) c->messagepos[i] = c->startpos[i], c->messageang[i] = c->startang[i];
    c->messagetime = 0.0f;
  }
  return m;
}

void setpos(vk_tcameramessage *m, float x, float y, float z) { m->posx = x, m->posy = y, m->posz = z; }
void setang(vk_tcameramessage *m, int x, int y, int z) { m->angx = x, m->angy = y, m->angz = z; }
void settarget(vk_tcameramessage *m, float x, float y, float z) { m->targetx = x, m->targety = y, m->targetz = z; }
void setactor(vk_tcameramessage *m, vk_tactor *actor) {
  m->ptr_tactor = actor;
  if (actor) g_hooks.addref(actor);
}
vk_tcameramessage *pushpath(int type, vk_tpath *path) {
  if (path == nullptr) {
    vk_pim_executionerror(VK_HERE);
    return nullptr;
  }
  vk_tcameramessage *m = push(type);
  if (m == nullptr) return nullptr;
  m->ptr_tpath = path;
  vk_path_addref(path);
  return m;
}

// The fraction of a timed message after this frame: a time of 0 or below is done at once (f = 1).
float fraction(vk_tcamera *c, const vk_tcameramessage *m, int frametime) {
  c->messagetime += static_cast<float>(frametime);
  const float time = static_cast<float>(m->time);
  if (c->messagetime > time) c->messagetime = time;
  if (m->time <= 0) return 1.0f;
  const float f = c->messagetime / time;
  // A frame time below 0 does not run a message backwards, nor past its end.
  return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
}
bool timedout(const vk_tcamera *c, const vk_tcameramessage *m) {
  return m->time <= 0 || c->messagetime >= static_cast<float>(m->time);
}

void interpolatepos(vk_tcamera *c, float x, float y, float z, float f) {
  const float to[3] = {x, y, z};
  for (int i = 0; i < 3; i++) c->messagepos[i] = c->startpos[i] + (to[i] - c->startpos[i]) * f;
}
// The start angles and the message's are brought within half a turn of each other in place.
void interpolateang(vk_tcamera *c, vk_tcameramessage *m, float f) {
  int32_t *ang[3] = {&m->angx, &m->angy, &m->angz};
  for (int i = 0; i < 3; i++) {
    int s = c->startang[i], a = *ang[i];
    vk_math_prepinterpolang(&s, &a);
    c->startang[i] = s, *ang[i] = a;
    c->messageang[i] = static_cast<int>(static_cast<float>(s) + static_cast<float>(a - s) * f);
  }
}
// Look-at angles toward the point; a point at the camera itself has no direction, and the angles
// stay as they were (a move looking ahead would otherwise turn about on its last frame).
void lookat(vk_tcamera *c, float x, float y, float z) {
  if (x == c->messagepos[0] && y == c->messagepos[1] && z == c->messagepos[2]) return;
  vk_math_vectortoangle(c->messagepos[0], c->messagepos[1], c->messagepos[2], x, y, z, &c->messageang[0],
                        &c->messageang[1]);
  c->messageang[2] = 0;
}
void hold(vk_tcamera *c) {
  for (int i = 0; i < 3; i++) c->messagepos[i] = c->startpos[i], c->messageang[i] = c->startang[i];
}
// A null actor is looked at as the origin.
void actortarget(vk_tcameramessage *m) {
  if (m->ptr_tactor == nullptr) {
    settarget(m, 0.0f, 0.0f, 0.0f);
    return;
  }
  g_hooks.getpos(m->ptr_tactor, &m->targetx, &m->targety, &m->targetz);
}

// A flight along the path: the key at the elapsed count, looking at the target; done once the count
// has passed the path's last key.
bool pathstep(vk_tcamera *c, vk_tcameramessage *m, int frametime) {
  vk_tpath *path = m->ptr_tpath;
  int ang[3];
  vk_path_setcount(path, c->messagetime);
  vk_path_getcurrentkey(path, &c->messagepos[0], &c->messagepos[1], &c->messagepos[2], &ang[0], &ang[1], &ang[2]);
  c->messagetime += static_cast<float>(frametime);
  vk_path_setcount(path, c->messagetime);
  if (m->type == vk_camera_messagetypefreepath)
    vk_path_getcurrentkey(path, &m->targetx, &m->targety, &m->targetz, &ang[0], &ang[1], &ang[2]);
  else if (m->type == vk_camera_messagetypeactorpath)
    actortarget(m);
  lookat(c, m->targetx, m->targety, m->targetz);
  return c->messagetime > vk_path_getmaxcount(path, 0);
}

// This frame's pose of the message; true when it is finished.
bool step(vk_tcamera *c, vk_tcameramessage *m, int frametime) {
  switch (m->type) {
    case vk_camera_messagetypesetcurrent:
      c->startpos[0] = c->messagepos[0] = m->posx;
      c->startpos[1] = c->messagepos[1] = m->posy;
      c->startpos[2] = c->messagepos[2] = m->posz;
      c->startang[0] = c->messageang[0] = m->angx;
      c->startang[1] = c->messageang[1] = m->angy;
      c->startang[2] = c->messageang[2] = m->angz;
      return true;
    case vk_camera_messagetyperotate:
      interpolateang(c, m, fraction(c, m, frametime));
      return timedout(c, m);
    case vk_camera_messagetypefreeinterpolate:
      interpolatepos(c, m->posx, m->posy, m->posz, fraction(c, m, frametime));
      lookat(c, m->posx, m->posy, m->posz);
      return timedout(c, m);
    case vk_camera_messagetypetargetinterpolate:
      interpolatepos(c, m->posx, m->posy, m->posz, fraction(c, m, frametime));
      lookat(c, m->targetx, m->targety, m->targetz);
      return timedout(c, m);
    case vk_camera_messagetypeactorinterpolate:
      interpolatepos(c, m->posx, m->posy, m->posz, fraction(c, m, frametime));
      actortarget(m);
      lookat(c, m->targetx, m->targety, m->targetz);
      return timedout(c, m);
    case vk_camera_messagetyperotateinterpolate: {
      const float f = fraction(c, m, frametime);
      interpolatepos(c, m->posx, m->posy, m->posz, f);
      interpolateang(c, m, f);
      return timedout(c, m);
    }
    case vk_camera_messagetypefreepath:
    case vk_camera_messagetypetargetpath:
    case vk_camera_messagetypeactorpath:
      return pathstep(c, m, frametime);
    case vk_camera_messagetypewait:
      hold(c);
      if (m->time < 1) return false;
      c->messagetime += static_cast<float>(frametime);
      return c->messagetime >= static_cast<float>(m->time);
    case vk_camera_messagetypeshock:
      hold(c);
      vk_camera_shock(m->power, m->attenuation, m->correction);
      return true;
    case vk_camera_messagetypereturn: {
      const float f = fraction(c, m, frametime);
      g_hooks.getcamerapos(c->base, &m->posx, &m->posy, &m->posz);
      g_hooks.getcameraang(c->base, &m->angx, &m->angy, &m->angz);
      interpolatepos(c, m->posx, m->posy, m->posz, f);
      interpolateang(c, m, f);
      return timedout(c, m);
    }
    case vk_camera_messagetypelockbase:
    case vk_camera_messagetypeunlockbase:
      hold(c);
      (m->type == vk_camera_messagetypelockbase ? g_hooks.lock : g_hooks.unlock)(c->base);
      return true;
    default:  // a kind this camera does not know holds the pose and ends
      hold(c);
      return true;
  }
}

}  // namespace

namespace vk_cameraprivate {

void messagestep(vk_tcamera *c, const float old[3], int frametime) {
  vk_tcameramessage *m = c->currentmessage;
  if (step(c, m, frametime)) {
    dropcurrent(c);
    for (int i = 0; i < 3; i++) c->startpos[i] = c->messagepos[i], c->startang[i] = c->messageang[i];
  }
  smoothang(c, c->messageang);
  place(c, old, c->messagepos);
}

void freemessages(vk_tcamera *c) {
  while (c->currentmessage) dropcurrent(c);
}

}  // namespace vk_cameraprivate

int vk_camera_pushmessagesetcurrent(float posx, float posy, float posz, int angx, int angy, int angz) {
  vk_tcameramessage *m = push(vk_camera_messagetypesetcurrent);
  if (m) setpos(m, posx, posy, posz), setang(m, angx, angy, angz);
  return 0;
}
int vk_camera_pushmessagerotate(int angx, int angy, int angz, int time) {
  vk_tcameramessage *m = push(vk_camera_messagetyperotate);
  if (m) setang(m, angx, angy, angz), m->time = time;
  return 0;
}
int vk_camera_pushmessagefreeinterpolate(float posx, float posy, float posz, int time) {
  vk_tcameramessage *m = push(vk_camera_messagetypefreeinterpolate);
  if (m) setpos(m, posx, posy, posz), m->time = time;
  return 0;
}
int vk_camera_pushmessagetargetinterpolate(float posx, float posy, float posz, float targetx, float targety,
                                           float targetz, int time) {
  vk_tcameramessage *m = push(vk_camera_messagetypetargetinterpolate);
  if (m) setpos(m, posx, posy, posz), settarget(m, targetx, targety, targetz), m->time = time;
  return 0;
}
int vk_camera_pushmessageactorinterpolate(float posx, float posy, float posz, vk_tactor *actor, int time) {
  vk_tcameramessage *m = push(vk_camera_messagetypeactorinterpolate);
  if (m) setpos(m, posx, posy, posz), setactor(m, actor), m->time = time;
  return 0;
}
int vk_camera_pushmessagerotateinterpolate(float posx, float posy, float posz, int angx, int angy, int angz,
                                           int time) {
  vk_tcameramessage *m = push(vk_camera_messagetyperotateinterpolate);
  if (m) setpos(m, posx, posy, posz), setang(m, angx, angy, angz), m->time = time;
  return 0;
}
int vk_camera_pushmessagefreepath(vk_tpath *path) {
  pushpath(vk_camera_messagetypefreepath, path);
  return 0;
}
int vk_camera_pushmessagetargetpath(vk_tpath *path, float targetx, float targety, float targetz) {
  vk_tcameramessage *m = pushpath(vk_camera_messagetypetargetpath, path);
  if (m) settarget(m, targetx, targety, targetz);
  return 0;
}
int vk_camera_pushmessageactorpath(vk_tpath *path, vk_tactor *actor) {
  vk_tcameramessage *m = pushpath(vk_camera_messagetypeactorpath, path);
  if (m) setactor(m, actor);
  return 0;
}
int vk_camera_pushmessagewait(int time) {
  vk_tcameramessage *m = push(vk_camera_messagetypewait);
  if (m) m->time = time;
  return 0;
}
int vk_camera_pushmessageshock(int power, float attenuation, float correction) {
  vk_tcameramessage *m = push(vk_camera_messagetypeshock);
  if (m) m->power = power, m->attenuation = attenuation, m->correction = correction;
  return 0;
}
int vk_camera_pushmessagereturn(int time) {
  vk_tcameramessage *m = push(vk_camera_messagetypereturn);
  if (m) m->time = time;
  return 0;
}
int vk_camera_pushmessagelockbase() {
  push(vk_camera_messagetypelockbase);
  return 0;
}
int vk_camera_pushmessageunlockbase() {
  push(vk_camera_messagetypeunlockbase);
  return 0;
}

int vk_camera_getnbmessage() { return g_camera ? vk_xarray_getnbcell(g_camera->messages) : 0; }
int vk_camera_killnextmessage() {
  if (g_camera) dropcurrent(g_camera);
  return 0;
}
int vk_camera_killallmessage() {
  if (g_camera) freemessages(g_camera);
  return 0;
}
int vk_camera_getcurrentmessage() {
  return g_camera && g_camera->currentmessage ? static_cast<int>(g_camera->currentmessage->type) : -1;
}
