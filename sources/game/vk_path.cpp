// Paths: the record, its PT3D reader, the keys, travel along the count and the wall tests.
#include "game/vk_path.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/vk_array.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_filechunck.h"
#include "ui/vk_grapheditor.h"

namespace {

// keysize is both the stride of the keys in memory and the size of a newer key in the file, so a
// change to vk_tquatern's layout also changes what readkeys expects to find.
enum { keysize = sizeof(vk_tquatern), oldkeysize = 32, lastoldkeyversion = 6245 };

// Lets callers pass null for each output they do not want, and converts to the output's type on
// the way.
template <typename T, typename V>
void put(T *p, V v) {
  if (p) *p = static_cast<T>(v);
}

// No range check: n must lie within 0 to nbkey - 1. Numbers that come from callers go through
// vk_path_getindexedkey instead.
vk_tquatern *keyat(vk_tpath *path, int n) { return static_cast<vk_tquatern *>(path->keys.get()) + n; }

// A name of the version's form into text (512 bytes).
void readname(int file, int version, char *text) {
  text[0] = 0;
  if (version < 6227)
    vk_filechunck_readstring(file, text);
  else if (version < 8530)
    vk_filechunck_readpackedstringold(file, text);
  else
    vk_filechunck_readpackedstring(file, text);
  // Terminated here whatever the reader wrote, so text must have room for vk_stringmax + 1
  // characters.
  text[vk_stringmax] = 0;
}

// The keys of QUAT: 28 bytes each, or 32 up to the older version (a spare float after the
// position, dropped). False when the count does not fit the chunk (a stored block) or the keys one
// chunk may ask for.
bool readkeys(int file, int filelen, int version, int pack, vk_tpath *path) {
  // The count comes from the path, so the key array must have been created before this call.
  int n = path->nbkey;
  const int size = version > lastoldkeyversion ? keysize : oldkeysize;
  // A path without QUAT is still accepted.
  if (!vk_chunk3d::open(file, filelen, "QUAT", 0)) return true;
  int packedsize = vk_filechunck_getcurrentend(file) - vk_filechunck_getcurrentstart(file) - vk_chunk3d::header;
  // A stored block must hold all its keys: 10 keys of 28 bytes need 280. A packed block's length
  // says nothing of its unpacked size, so there only a negative length is refused. The product is
  // taken in 64 bits so that it cannot wrap.
  bool ok = packedsize >= 0 && (pack != 0 || static_cast<int64_t>(n) * size <= packedsize);
  if (ok && n > 0) {
    uint8_t *raw = static_cast<uint8_t *>(vk_mem_clearalloc(n * size, VK_HERE));
    if (pack == 0) packedsize = n * size;  // bytes past the keys stay unread
    vk_filechunck_readdata(file, packedsize, n * size, raw, pack);
    for (int k = 0; k < n; k++) {
      const uint8_t *from = raw + k * size;
      // The whole key is written through the address of its first float, which relies on posx
      // coming first and the other floats following without gaps.
      float *to = &keyat(path, k)->posx;
      if (size == keysize) {
        memcpy(to, from, keysize);
      } else {
        // Bytes 0 to 11 are the position, 12 to 15 are skipped, and 16 to 31 fill the remaining
        // four floats, making up the 28 bytes in memory.
        memcpy(to, from, 12);
        memcpy(to + 3, from + 16, 16);
      }
    }
    vk_mem_dealloc(raw, VK_HERE);
  }
  // Closed whether or not the keys fitted, because the caller goes on to close PT3D itself.
  vk_filechunck_close(file);
  return ok;
}

// The nearest points of two segments, in the horizontal plane.
float flatsegmentdistance(float ax, float az, float &bx, float &bz, float cx, float cz, float &dx, float &dz) {
  // Heights are zeroed, so only x and z count. The b and d ends go in as segment ends and come
  // back as the nearest points, so callers pass copies of anything they want to keep.
  float by = 0, dy = 0;
  vk_math_projectsegmenttosegment(ax, 0, az, &bx, &by, &bz, cx, 0, cz, &dx, &dy, &dz);
  return vk_math_getdistpoint(bx, by, bz, dx, dy, dz);
}

// The normal of the wall from key a to key b: horizontal, always on the same side of the trace.
void wallnormal(const vk_tquatern *a, const vk_tquatern *b, float *nx, float *ny, float *nz) {
  *nx = a->posz - b->posz;
  *ny = 0;
  *nz = b->posx - a->posx;
  // From (0, 0) to (10, 0) in x and z the normal is (0, 0, 1). Swapping the two keys turns it
  // round, so the order of the keys decides which way a wall faces.
  vk_math_normalizevector(nx, ny, nz);
}

// The contact goes into the engine's shared collision record. Each further wall met overwrites it,
// so the last one remains.
void recordcontact(float x, float y, float z, float nx, float ny, float nz) {
  vk_eng3d_setcol3dtype(vk_eng3dcol3dinfo_typepath);
  vk_eng3d_setcol3dsector(-1);
  vk_eng3d_setcol3dpos(x, y, z);
  vk_eng3d_setcol3dnorm(nx, ny, nz);
}

enum { profiletime = 13, profilecount = 11 };

// Both wall tests: the normal (0, -1, 0) and no contact until a wall is met; nothing more unless
// the path shares a bit of the id.
template <typename Test>
int walltest(vk_tpath *path, int id, float *normx, float *normy, float *normz, Test test) {
  if (normx) *normx = 0;
  if (normy) *normy = -1;
  if (normz) *normz = 0;
  // The ids are bit masks: a path with 6 answers to id 2 but not to id 1, and a path with 0 is
  // never an obstacle.
  if (path == nullptr || (path->collisionid & id) == 0) return 0;
  // Started only after the early return, so that each begin is matched by the end below the loop.
  vk_profile_beginelementtime(profiletime);
  vk_profile_addelementcount(profilecount, 1);
  int result = 0;
  // n keys give n - 1 walls: the last key is not joined to the first, unlike in
  // vk_path_getcurrentkey. The loop does not stop at a hit, so the normal returned is that of the
  // last wall met.
  for (int i = 0; i + 1 < path->nbkey; i++) {
    const vk_tquatern *a = keyat(path, i), *b = keyat(path, i + 1);
    float nx, ny, nz;
    wallnormal(a, b, &nx, &ny, &nz);
    if (test(a, b, nx, ny, nz)) {
      result = 1;
      if (normx) *normx = nx;
      if (normy) *normy = ny;
      if (normz) *normz = nz;
    }
  }
  vk_profile_endelementtime(profiletime);
  return result;
}

}  // namespace

// The zeroed record is already a valid empty path: no keys, speed and count 0, and a collision id
// that no wall test matches.
vk_tpath *vk_path_new() { return static_cast<vk_tpath *>(vk_mem_clearalloc(sizeof(vk_tpath), VK_HERE)); }

vk_tpath *vk_path_load(const char *filename) { return vk_chunk3d::load<vk_tpath, vk_path_loadchunck>(filename); }

// Reads the version and packing first, since they decide how the name and keys are decoded, then
// the key count, then the keys. Each failure closes PT3D and returns null.
vk_tpath *vk_path_loadchunck(int filenum, int filelen, int offset) {
  using namespace vk_chunk3d;
  if (!open(filenum, filelen, "PT3D", offset)) {
    say("vk_path_loadchunck() error: [PT3D] not found!");
    return nullptr;
  }
  int version = 0;
  readints(filenum, "VERS", &version);
  // Refused before anything is allocated, so only the chunk needs closing.
  if (version > vk_path_lastversion) {
    vk_filechunck_close(filenum);
    say("vk_path_loadchunck() warning: newer version found.");
    return nullptr;
  }
  int pack = 0;
  // PACK is required, because readkeys cannot tell a stored block from a packed one without it.
  if (!readints(filenum, "PACK", &pack)) {
    vk_filechunck_close(filenum);
    return nullptr;
  }
  vk_tpath *path = vk_path_new();
  if (open(filenum, filelen, "NAME", 0)) {
    readname(filenum, version, path->name);
    vk_filechunck_close(filenum);
  }
  readints(filenum, "CLID", &path->collisionid);
  // The speed is unsigned in the record, but its 32 bits are read as they stand through an int
  // pointer.
  readints(filenum, "SPED", reinterpret_cast<int *>(&path->animationspeed));
  int n = 0;
  bool counted = readints(filenum, "NQUT", &n);
  // Checked before the array is created. At the limit of 1048576 keys, 32 bytes each make
  // 33554432, so readkeys' int products cannot overflow.
  bool ok = !counted || (n >= 0 && n <= vk_path_maxkey);
  if (ok && n > 0) vk_array_create(&path->nbkey, &path->keys, keysize, n, VK_HERE);
  ok = ok && readkeys(filenum, filelen, version, pack, path);
  // Closed before the result is looked at, so that success and failure both leave the chunk
  // closed.
  vk_filechunck_close(filenum);
  if (!ok) {
    say("vk_path_loadchunck() error: [NQUT] key count past its chunk!");
    vk_path_free(path);
    return nullptr;
  }
  return path;
}

int vk_path_save(vk_tpath *, const char *) { return 0; }
int vk_path_savechunck(vk_tpath *, int) { return 0; }

int vk_path_free(vk_tpath *path) {
  // Nothing is freed unless the release says so. The keys then go before the record, which holds
  // their address.
  if (!vk_object_release(path)) return 0;
  vk_array_free(&path->nbkey, &path->keys, VK_HERE);
  vk_mem_dealloc(path, VK_HERE);
  return 0;
}

int vk_path_addref(vk_tpath *path) {
  vk_object_addref(path);
  return 0;
}
int vk_path_getref(vk_tpath *path) { return vk_object_getref(path); }
void *vk_path_getparentclass(vk_tpath *path) { return vk_object_getparentclass(path); }
void vk_path_setparentclass(vk_tpath *path, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  vk_object_setparentclass(path, parentclass, deleteparentclass);
}

vk_tpath *vk_path_copy(vk_tpath *path) {
  if (path == nullptr) return nullptr;
  // The byte copy carries over name, collision id, sector, speed and count. The parent, reference
  // count and key fields must then be cleared, or both records would claim the same parent and key
  // array.
  vk_tpath *copy = static_cast<vk_tpath *>(vk_mem_copyalloc(path, sizeof(vk_tpath), VK_HERE));
  copy->parentclass = nullptr;
  copy->deleteparentclass = nullptr;
  copy->ref = 0;
  copy->nbkey = 0;
  copy->keys = nullptr;
  if (path->nbkey > 0)
    vk_array_copy(&copy->nbkey, &copy->keys, keysize, path->nbkey, path->keys.get(), VK_HERE);
  return copy;
}

char *vk_path_getname(vk_tpath *path) { return path ? path->name : nullptr; }
int vk_path_setname(vk_tpath *path, const char *name) {
  if (path) vk_str_copy(path->name, name);
  return 0;
}

int vk_path_deleteall(vk_tpath *path) {
  if (path) vk_array_free(&path->nbkey, &path->keys, VK_HERE);
  return 0;
}
int vk_path_getnbkey(vk_tpath *path) { return path ? path->nbkey : 0; }
// Fetch pointers from vk_path_getindexedkey again after inserting or deleting, since both change
// the key array.
int vk_path_insertkey(vk_tpath *path, int numkey) {
  if (path) vk_array_insertcell(&path->nbkey, &path->keys, keysize, numkey, VK_HERE);
  return 0;
}
int vk_path_deletekey(vk_tpath *path, int numkey) {
  if (path) vk_array_deletecell(&path->nbkey, &path->keys, keysize, numkey, VK_HERE);
  return 0;
}

vk_tquatern *vk_path_getindexedkey(vk_tpath *path, int numkey) {
  return path && numkey >= 0 && numkey < path->nbkey ? keyat(path, numkey) : nullptr;
}

int vk_path_getkey(vk_tpath *path, int numkey, float *posx, float *posy, float *posz, int *angx, int *angy,
                   int *angz) {
  // A null path or a key out of range reads as all zeros. The return value is 0 either way, so
  // check the number against vk_path_getnbkey if the difference matters.
  const vk_tquatern zero = {};
  const vk_tquatern *k = vk_path_getindexedkey(path, numkey);
  if (k == nullptr) k = &zero;
  put(posx, k->posx);
  put(posy, k->posy);
  put(posz, k->posz);
  put(angx, vk_math_ftoi(k->x));
  put(angy, vk_math_ftoi(k->y));
  put(angz, vk_math_ftoi(k->z));
  return 0;
}

int vk_path_setkey(vk_tpath *path, int numkey, float posx, float posy, float posz, int angx, int angy, int angz) {
  vk_tquatern *k = vk_path_getindexedkey(path, numkey);
  if (k == nullptr) return 0;
  k->posx = posx;
  k->posy = posy;
  k->posz = posz;
  // Angles wrap into one turn of 8192: 8200 becomes 8 and -1 becomes 8191. The key's spare float
  // is left alone.
  k->x = static_cast<float>(angx & 0x1fff);
  k->y = static_cast<float>(angy & 0x1fff);
  k->z = static_cast<float>(angz & 0x1fff);
  return 0;
}

int vk_path_move(vk_tpath *path, float deltax, float deltay, float deltaz) {
  for (int i = 0; path && i < path->nbkey; i++) {
    vk_tquatern *k = keyat(path, i);
    k->posx += deltax;
    k->posy += deltay;
    k->posz += deltaz;
  }
  return 0;
}

int vk_path_getanimationspeed(vk_tpath *path) { return path ? static_cast<int>(path->animationspeed) : 0; }
int vk_path_setanimationspeed(vk_tpath *path, int animationspeed) {
  if (path) path->animationspeed = static_cast<uint32_t>(animationspeed);
  return 0;
}
float vk_path_getcount(vk_tpath *path) { return path ? path->count : 0.0f; }
// Stored without clamping; vk_path_getcurrentkey wraps it when it is used.
int vk_path_setcount(vk_tpath *path, float count) {
  if (path) path->count = count;
  return 0;
}

// The count at which travel reaches the end, the inverse of the position formula in
// vk_path_getcurrentkey. With 5 keys at speed 32768, half a key per unit, it is 4 * 65536 / 32768
// = 8, or 10 when looping, which adds the stretch back to key 0.
float vk_path_getmaxcount(vk_tpath *path, int flagloop) {
  if (path == nullptr || path->animationspeed == 0) return 0.0f;
  int n = flagloop ? path->nbkey : path->nbkey - 1;
  // An open path without keys would otherwise give -1.
  if (n < 0) n = 0;
  return static_cast<float>(n) * 65536.0f / static_cast<float>(path->animationspeed);
}

int vk_path_getcurrentkey(vk_tpath *path, float *posx, float *posy, float *posz, int *angx, int *angy, int *angz) {
  if (path == nullptr) return 0;
  vk_tquatern result = {};
  if (path->nbkey > 0) {
    // The position in keys. With 5 keys, speed 32768 and count 9 it is 4.5, halfway from key 4
    // back to key 0.
    float p = static_cast<float>(path->animationspeed) * path->count / 65536.0f;
    // The key below the position, floored and taken around the loop whatever the count's sign
    // or size; a count that is not a number stays at key 0.
    double whole = std::isfinite(p) ? std::floor(static_cast<double>(p)) : 0.0;
    double m = std::fmod(whole, static_cast<double>(path->nbkey));
    // fmod keeps the sign: position -0.25 floors to -1, which becomes key 4 of 5, with a fraction
    // of 0.75.
    if (m < 0) m += path->nbkey;
    int k = static_cast<int>(m);
    if (k >= path->nbkey) k = 0;
    int next = k + 1 < path->nbkey ? k + 1 : 0;
    // Taken from the floor before wrapping, as the wrapped key number no longer lies next to p.
    float t = std::isfinite(p) ? p - static_cast<float>(whole) : 0.0f;
    vk_math_quaterninterpolposang(keyat(path, k), keyat(path, next), &result, t);
  }
  put(posx, result.posx);
  put(posy, result.posy);
  put(posz, result.posz);
  put(angx, vk_math_ftoi(result.x));
  put(angy, vk_math_ftoi(result.y));
  put(angz, vk_math_ftoi(result.z));
  return 0;
}

// With fewer than two keys or a missing coordinate it returns 0 and leaves the point as it was, so
// a 0 does not prove that the point lies on the path.
float vk_path_getdistancefrompoint(vk_tpath *path, float *posx, float *posy, float *posz, int *keysegment) {
  put(keysegment, 0);
  if (path == nullptr || path->nbkey < 2 || !posx || !posy || !posz) return 0.0f;
  float bx = 0, by = 0, bz = 0, best = 0;
  int segment = 0;
  for (int i = 0; i + 1 < path->nbkey; i++) {
    const vk_tquatern *a = keyat(path, i), *b = keyat(path, i + 1);
    // Each segment starts from the caller's point, which is written back only after the loop.
    float x = *posx, y = *posy, z = *posz;
    vk_math_projectpointtosegment(&x, &y, &z, a->posx, a->posy, a->posz, b->posx, b->posy, b->posz);
    float d = vk_math_getdistpoint(x, y, z, *posx, *posy, *posz);
    // The strict comparison keeps the earlier segment on a tie, as when the nearest point is a key
    // shared by two segments.
    if (i == 0 || d < best) {
      best = d;
      segment = i;
      bx = x, by = y, bz = z;
    }
  }
  *posx = bx, *posy = by, *posz = bz;
  put(keysegment, segment);
  return best;
}

int vk_path_getcollisionid(vk_tpath *path) { return path ? path->collisionid : 0; }
int vk_path_setcollisionid(vk_tpath *path, int collisionid) {
  if (path) path->collisionid = collisionid;
  return 0;
}
int vk_path_getsector(vk_tpath *path) { return path ? path->sector : 0; }
int vk_path_setsector(vk_tpath *path, int sector) {
  if (path) path->sector = sector;
  return 0;
}

int vk_path_testcol3dcylinder(vk_tpath *path, int id, float startx, float starty, float startz, float radius,
                              float *endx, float *endy, float *endz, float *normx, float *normy, float *normz) {
  // The test below reads and writes the end without checks. Dropping the path instead of returning
  // still lets walltest set the default normal.
  if (!endx || !endy || !endz) path = nullptr;
  auto test = [&](const vk_tquatern *a, const vk_tquatern *b, float nx, float ny, float nz) {
    float mx = *endx, mz = *endz, wx = b->posx, wz = b->posz;
    // First test: the move must pass within radius + 0.1 of the wall's own stretch, heights
    // ignored. With radius 10, a distance of 10.1 or more is a miss.
    if (flatsegmentdistance(startx, startz, mx, mz, a->posx, a->posz, wx, wz) >= radius + 0.1f) return false;
    // The move projected onto the wall's plane: the end on the move, and its point on the plane.
    float ex = *endx, ey = *endy, ez = *endz, px = a->posx, py = a->posy, pz = a->posz;
    vk_math_projectsegmenttoplane(startx, starty, startz, &ex, &ey, &ez, &px, &py, &pz, nx, ny, nz);
    // Second test, against the plane. A hit moves the end, and the walls after it are tested with
    // that corrected end, so the order of the keys can affect the result.
    if (vk_math_getdistpoint(ex, ey, ez, px, py, pz) >= radius + 0.1f) return false;
    *endx = px, *endy = py, *endz = pz;
    recordcontact(px, py, pz, nx, ny, nz);
    return true;
  };
  return walltest(path, id, normx, normy, normz, test);
}

int vk_path_testcol3dsphere(vk_tpath *path, int id, float startx, float starty, float startz, float radius,
                            float *endx, float *endy, float *endz, float *normx, float *normy, float *normz) {
  // Without a contact the end is simply the start.
  put(endx, startx);
  put(endy, starty);
  put(endz, startz);
  auto test = [&](const vk_tquatern *a, const vk_tquatern *b, float nx, float ny, float nz) {
    float x = startx, y = 0, z = startz;
    vk_math_projectpointtosegment(&x, &y, &z, a->posx, 0, a->posz, b->posx, 0, b->posz);
    // Unlike the cylinder test, this has no 0.1 margin, and a sphere exactly radius away does not
    // touch.
    if (vk_math_getdistpoint(x, y, z, startx, 0, startz) >= radius) return false;
    float px = startx, py = starty, pz = startz;
    vk_math_projectpointtoplane(&px, &py, &pz, a->posx, a->posy, a->posz, nx, ny, nz);
    // The centre is set one radius out on the normal's side, whichever side it started on: for a
    // wall at z 0 with normal (0, 0, 1) and radius 2, both z 0.5 and z -0.5 end at 2. Each wall
    // works from the start, so the last one met decides.
    px += radius * nx, py += radius * ny, pz += radius * nz;
    put(endx, px);
    put(endy, py);
    put(endz, pz);
    recordcontact(px, py, pz, nx, ny, nz);
    return true;
  };
  return walltest(path, id, normx, normy, normz, test);
}

int vk_path_importscn3d(vk_tpath *, void *) { return 0; }
int vk_path_tessellate(vk_tpath *, float) { return 0; }
int vk_path_recaletofloor(vk_tpath *, void *, float, int) { return 0; }
int vk_path_property(vk_tpath *) { return 0; }

// Graph documents (in the toolkit, below this module) hold paths: they reach them through these.
namespace {
// Fits vk_path_getkey to the position-only form of the table; the null angles are skipped by put.
int graphpathkeypos(vk_tpath *path, int numkey, float *posx, float *posy, float *posz) {
  return vk_path_getkey(path, numkey, posx, posy, posz, nullptr, nullptr, nullptr);
}
// The entries are matched by position, so their order must follow the members of
// vk_tgrapheditorpathops.
const vk_tgrapheditorpathops graphpathops = {vk_path_getname, vk_path_free,     vk_path_copy,    vk_path_loadchunck,
                                             vk_path_savechunck, vk_path_getnbkey, graphpathkeypos};
}  // namespace

void vk_path_installgraph() { vk_grapheditor_setpathops(&graphpathops); }
