// Fast collision meshes: FCOL reader, life cycle, getters, face test, height projection and the
// sweep test.
#include "world/vk_fastcol3d.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_object.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_eng3d.h"
#include "file/vk_crunch.h"
#include "file/vk_filechunck.h"
#include "file/vk_stream.h"
#include "math/vk_math.h"
#include "world/vk_world3d.h"

namespace {

enum {
  // 1 << 27 is 134217728 bytes. The announced size comes from the file and is allocated before
  // anything is unpacked, so a larger one is treated as damage.
  kmaxunpacked = 1 << 27,  // largest unpacked table a mesh may announce
};

using point = vk_tfastcol3dpoint;
using face = vk_tfastcol3dface;

// A table that was not created counts as empty, so the index checks below refuse every index into
// it.
int count(vk_txarray *x) { return x ? vk_xarray_getnbcell(x) : 0; }
point *points(const vk_tfastcol3d *m) {
  return m->points ? static_cast<point *>(vk_xarray_getptrcell(m->points)) : nullptr;
}
face *faces(const vk_tfastcol3d *m) {
  return m->faces ? static_cast<face *>(vk_xarray_getptrcell(m->faces)) : nullptr;
}
int nbpoint(const vk_tfastcol3d *m) { return count(m->points); }
int nbface(const vk_tfastcol3d *m) { return count(m->faces); }

// The single range check behind the point getters: a null mesh, a negative index or one past the
// end all give null.
const point *pointat(const vk_tfastcol3d *m, int index) {
  return m && index >= 0 && index < nbpoint(m) ? points(m) + index : nullptr;
}
// The face comes back writable even from a const mesh, since the setters below change it through
// this pointer.
face *faceat(const vk_tfastcol3d *m, int index) {
  return m && index >= 0 && index < nbface(m) ? faces(m) + index : nullptr;
}

// The corners of a face (the reader checked every corner index against the points).
struct corners {
  point p[3];
};
// Copies the three points without checking their indices, so a face must have passed the loader's
// corner check first.
corners cornersof(const vk_tfastcol3d *m, const face &f) {
  const point *t = points(m);
  return {{t[f.point0], t[f.point1], t[f.point2]}};
}
// Edge k runs from corner k to corner (k + 1) % 3. Any number other than 0 or 1 reads link2, so
// callers keep edge within 0 to 2.
int linkof(const face &f, int edge) { return edge == 0 ? f.link0 : edge == 1 ? f.link1 : f.link2; }
// One bit per edge: flag 5 locks edges 0 and 2 and leaves edge 1 open.
bool locked(const face &f, int edge) { return (f.flag >> edge) & 1; }

void normalof(const corners &c, float *nx, float *ny, float *nz) {
  vk_math_getcrossproduct(c.p[0].x, c.p[0].y, c.p[0].z, c.p[1].x, c.p[1].y, c.p[1].z, c.p[2].x, c.p[2].y, c.p[2].z,
                          nx, ny, nz);
}

// Seen from above: for each edge (a, b), E = (b - a) x N points away from the face; the point is
// outside when it lies beyond the edge measured from both of its corners. A degenerate face
// (corners on a line, N zero) contains nothing.
bool contains(const corners &c, float x, float z) {
  float nx, ny, nz;
  normalof(c, &nx, &ny, &nz);
  if (nx == 0.0f && ny == 0.0f && nz == 0.0f) return false;
  for (int k = 0; k < 3; k++) {
    const point &a = c.p[k], &b = c.p[(k + 1) % 3];
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float ex = dy * nz - dz * ny, ez = dx * ny - dy * nx;
    // With corners (0,0,0), (1,0,0), (0,0,1), edge 0 has E pointing to negative z, so the point x
    // 0.5, z -1 is outside. On a sloping edge the two corners give different values because the y
    // part of E is left out, hence both tests. The strict comparison keeps points on an edge
    // inside, so neighbours both contain their shared edge.
    if ((x - a.x) * ex + (z - a.z) * ez > 0.0f && (x - b.x) * ex + (z - b.z) * ez > 0.0f) return false;
  }
  return true;
}

// The height of the face's plane at (x, z), from a vertical line through (x, y, z); y is kept and
// false is given when the plane is vertical or the face degenerate.
bool height(const corners &c, float x, float *y, float z) {
  float nx, ny, nz;
  normalof(c, &nx, &ny, &nz);
  // A zero ny covers both cases at once: a vertical plane has a horizontal normal, and a
  // degenerate face has none.
  if (ny == 0.0f) return false;
  float px = x, py = *y, pz = z;
  // The second point is one unit above the first, which makes the line vertical. Only py is used
  // afterwards.
  vk_math_projectlinetoplane(x, *y + 1.0f, z, &px, &py, &pz, c.p[0].x, c.p[0].y, c.p[0].z, nx, ny, nz);
  *y = py;
  return true;
}

// Squared distance from the start point to a face's centroid, times 9.
float centremeasure(const corners &c, float x, float y, float z) {
  // The sum of the corners less three times the start is three times the offset to the centroid,
  // which saves a division. Corners at x 0, 3 and 3 with a start at x 1 give 6 - 3 = 3, squared 9,
  // for a true distance of 1. The factor 9 does not matter, as the values are only compared with
  // each other.
  const float dx = c.p[0].x + c.p[1].x + c.p[2].x - 3.0f * x;
  const float dy = c.p[0].y + c.p[1].y + c.p[2].y - 3.0f * y;
  const float dz = c.p[0].z + c.p[1].z + c.p[2].z - 3.0f * z;
  return dx * dx + dy * dy + dz * dz;
}

// Scans every face. Among those containing (x, z) it takes the one with the nearest centroid in
// 3D, so y chooses between floors that lie above each other. If none contains the point, the
// nearest centroid of all wins. Ties keep the lower index, and a mesh without faces gives -1.
int startface(const vk_tfastcol3d *m, float x, float y, float z) {
  const face *f = faces(m);
  const int n = nbface(m);
  int inside = -1, any = -1;
  float bestinside = 0.0f, bestany = 0.0f;
  for (int i = 0; i < n; i++) {
    corners c = cornersof(m, f[i]);
    const float d = centremeasure(c, x, y, z);
    if (any < 0 || d < bestany) {
      any = i;
      bestany = d;
    }
    if (contains(c, x, z) && (inside < 0 || d < bestinside)) {
      inside = i;
      bestinside = d;
    }
  }
  return inside >= 0 ? inside : any;
}

// The edge normal of a blocking edge, in the plane y = 0.
void edgenormal(const point &a, const point &b, float *nx, float *nz) {
  *nx = b.z - a.z;
  *nz = a.x - b.x;
}

// The table of a POIN or FACE stream: the stream's bytes unpacked. False when the chunk is absent
// (quiet), sets damaged when its stream cannot be read or unpacked.
bool readtable(int filenum, int filelen, const char *tag, std::vector<uint8_t> *out, bool *damaged) {
  if (vk_filechunck_openread(filenum, filelen, tag, 0) < 0) return false;
  vk_tstream *s = vk_stream_loadchunck(filenum, filelen, 0);
  // Closed before the result is looked at, so the chunk opened above is closed on every path,
  // including a failed load.
  vk_filechunck_close(filenum);
  if (s == nullptr) {
    *damaged = true;
    // True with damaged set means the chunk exists but is unusable, so callers must look at both
    // answers.
    return true;
  }
  const uint8_t *b = static_cast<const uint8_t *>(vk_stream_getbuffer(s));
  const int n = vk_stream_getsize(s);
  if (b == nullptr || n <= 0) {
    *damaged = true;
  } else if (b[0] == 0) {
    // Method 0 is a table stored as it is. A stream of just the method byte gives an empty table,
    // which count() then refuses.
    out->assign(b + 1, b + n);
  } else {
    // [method][unpacked size, big-endian][packed bytes]
    const uint32_t size = n >= 5 ? (uint32_t(b[1]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 8) | b[4] : 0;
    // Refuses a header cut short, a method above 6 or too large a size before anything is
    // allocated.
    if (n < 5 || b[0] > 6 || size > kmaxunpacked) {
      *damaged = true;
    } else {
      // At least one byte is allocated so that data() gives a real address even when the announced
      // size is 0. The resize below takes it off again.
      out->assign(size > 0 ? size : 1, 0);
      const uint8_t *src = b + 5;
      uint8_t *dst = out->data();
      // Both lengths are passed: the packed bytes left after the five-byte header, and the room in
      // out.
      if (!vk_crunch_unpackchecked(&src, n - 5, &dst, static_cast<int>(size), 0, b[0])) *damaged = true;
      out->resize(size);
    }
  }
  vk_stream_free(s);
  return true;
}

// Reads big-endian values one after another from a table owned by the caller, which must stay
// unchanged while the reader is in use. integer() and real() do not check the end: count() comes
// first, and the caller then reads no more than the records it allowed.
struct bigreader {
  const std::vector<uint8_t> &bytes;
  size_t at = 0;
  int32_t integer() {
    const uint8_t *p = bytes.data() + at;
    at += 4;
    // The shifts are done unsigned so that a high first byte cannot overflow a signed int. Four
    // bytes of 255 give -1, the link value of a border edge.
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
  }
  float real() {
    int32_t w = integer();
    float f;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    memcpy(&f, &w, 4);
    return f;
  }
  // A count of records of per bytes that the bytes left hold; -1 when they do not.
  int32_t count(size_t per) {
    if (bytes.size() < 4) return -1;
    int32_t n = integer();
    // Dividing the bytes left avoids the overflow that n * per could have. A table of 40 bytes
    // with records of 12 holds (40 - 4) / 12 = 3, so a count of 4 is refused. Extra bytes at the
    // end are accepted.
    if (n < 0 || static_cast<size_t>(n) > (bytes.size() - 4) / per) return -1;
    return n;
  }
};

const char kdamaged[] = "vk_fastcol3d_loadchunck() error: damaged [FCOL] chunck!";

// Undoes a load that stopped halfway: closes the FCOL chunk and frees whichever tables exist, the
// others being null from the cleared allocation. The record is freed directly, without the
// reference count, as no one else has the mesh yet. A null line keeps the refusal quiet.
vk_tfastcol3d *refuse(vk_tfastcol3d *m, int filenum, const char *line) {
  vk_filechunck_close(filenum);
  if (m->points) vk_xarray_free(m->points, VK_HERE);
  if (m->faces) vk_xarray_free(m->faces, VK_HERE);
  vk_mem_dealloc(m, VK_HERE);
  if (line) vk_chunk3d::say(line);
  return nullptr;
}

void freemesh(vk_tfastcol3d *mesh) { vk_fastcol3d_free(mesh); }
void addrefmesh(vk_tfastcol3d *mesh) { vk_fastcol3d_addref(mesh); }

}  // namespace

void vk_fastcol3d_install() {
  // The initialiser leaves every service not assigned below at zero.
  vk_tworld3dservices s = {};
  s.fastcol3dloadchunck = vk_fastcol3d_loadchunck;
  s.fastcol3dfree = freemesh;
  s.fastcol3daddref = addrefmesh;
  vk_world3d_setservices(&s);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

vk_tfastcol3d *vk_fastcol3d_new() {
  // A new mesh starts with two empty tables, while the loader creates each table only once its
  // record count has been accepted.
  vk_tfastcol3d *m = static_cast<vk_tfastcol3d *>(vk_mem_clearalloc(sizeof(vk_tfastcol3d), VK_HERE));
  m->points = vk_xarray_newarray(sizeof(point), VK_HERE);
  m->faces = vk_xarray_newarray(sizeof(face), VK_HERE);
  return m;
}

// Opens FCOL, checks the version, then reads the points before the faces, because the corner
// checks need the number of points. Every return after the opening closes the chunk, and a mesh is
// given back only when all its indices have been checked.
vk_tfastcol3d *vk_fastcol3d_loadchunck(int filenum, int filelen, int offset) {
  if (vk_filechunck_openread(filenum, filelen, "FCOL", offset) < 0) return nullptr;
  int version = 0;
  vk_chunk3d::readints(filenum, "VERS", &version);
  if (version < vk_fastcol3d_firstversion || version > vk_fastcol3d_lastversion) {
    vk_filechunck_close(filenum);
    vk_winbox_printmessage(version < vk_fastcol3d_firstversion
                               ? "vk_fastcol3d_loadchunck() warning: older version found."
                               : "vk_fastcol3d_loadchunck() warning: newer version found.",
                           vk_chunk3d::colour);
    return nullptr;
  }
  vk_tfastcol3d *m = static_cast<vk_tfastcol3d *>(vk_mem_clearalloc(sizeof(vk_tfastcol3d), VK_HERE));
  bool damaged = false;
  std::vector<uint8_t> bytes;
  // A mesh without a POIN chunk is refused without a message; only a chunk that is present but
  // unreadable is reported as damaged.
  if (!readtable(filenum, filelen, "POIN", &bytes, &damaged)) return refuse(m, filenum, nullptr);
  bigreader pr{bytes};
  // 12 bytes are three floats. When damaged is set, the reader is not touched at all.
  const int np = damaged ? -1 : pr.count(12);
  if (np < 0) return refuse(m, filenum, kdamaged);
  m->points = vk_xarray_newarray(sizeof(point), VK_HERE);
  vk_xarray_setnbcell(m->points, np, VK_HERE);
  // Fetched only after the array has its final size, since sizing it may move the cells.
  point *p = points(m);
  for (int i = 0; i < np; i++) {
    p[i].x = pr.real();
    p[i].y = pr.real();
    p[i].z = pr.real();
  }
  bytes.clear();
  if (!readtable(filenum, filelen, "FACE", &bytes, &damaged)) return refuse(m, filenum, nullptr);
  bigreader fr{bytes};
  // 36 bytes are nine integers: three corners, three links, sector, flag and userid.
  const int nf = damaged ? -1 : fr.count(36);
  if (nf < 0) return refuse(m, filenum, kdamaged);
  m->faces = vk_xarray_newarray(sizeof(face), VK_HERE);
  vk_xarray_setnbcell(m->faces, nf, VK_HERE);
  face *f = faces(m);
  for (int i = 0; i < nf; i++) {
    face &d = f[i];
    d.point0 = fr.integer();
    d.point1 = fr.integer();
    d.point2 = fr.integer();
    d.link0 = fr.integer();
    d.link1 = fr.integer();
    d.link2 = fr.integer();
    d.sector = fr.integer();
    d.flag = fr.integer();
    d.userid = fr.integer();
    // Not part of the file record; it is set only at run time.
    d.userpointer = nullptr;
    // Every operation addresses points and faces through these: a mesh with one outside its
    // table is refused.
    for (int c : {d.point0, d.point1, d.point2})
      if (c < 0 || c >= np) return refuse(m, filenum, "vk_fastcol3d_loadchunck() error: face corner out of range!");
    // -1 marks an edge without a neighbour. The limit is nf and not i, because a face may link to
    // one that is read later.
    for (int l : {d.link0, d.link1, d.link2})
      if (l < -1 || l >= nf) return refuse(m, filenum, "vk_fastcol3d_loadchunck() error: face link out of range!");
  }
  vk_filechunck_close(filenum);
  return m;
}

vk_tfastcol3d *vk_fastcol3d_load(const char *filename) {
  return vk_chunk3d::load<vk_tfastcol3d, vk_fastcol3d_loadchunck>(filename);
}

// Gives up one reference. The tables and the record are freed only when vk_object_release says
// that was the last one.
void vk_fastcol3d_free(vk_tfastcol3d *mesh) {
  if (mesh == nullptr || !vk_object_release(&mesh->header)) return;
  if (mesh->points) vk_xarray_free(mesh->points, VK_HERE);
  if (mesh->faces) vk_xarray_free(mesh->faces, VK_HERE);
  vk_mem_dealloc(mesh, VK_HERE);
}

void vk_fastcol3d_addref(vk_tfastcol3d *mesh) {
  if (mesh) vk_object_addref(&mesh->header);
}
int vk_fastcol3d_getref(vk_tfastcol3d *mesh) { return mesh ? vk_object_getref(&mesh->header) : 0; }
void *vk_fastcol3d_getparentclass(vk_tfastcol3d *mesh) {
  return mesh ? vk_object_getparentclass(&mesh->header) : nullptr;
}
void vk_fastcol3d_setparentclass(vk_tfastcol3d *mesh, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (mesh) vk_object_setparentclass(&mesh->header, parentclass, deleteparentclass);
}

// ---------------------------------------------------------------------------------------------
// Getters

int vk_fastcol3d_getnbpoint(vk_tfastcol3d *mesh) { return mesh ? nbpoint(mesh) : 0; }
int vk_fastcol3d_getnbface(vk_tfastcol3d *mesh) { return mesh ? nbface(mesh) : 0; }

// Each output may be null. A bad index writes zeros, which a caller cannot tell from a point at
// the origin.
void vk_fastcol3d_getpoint(vk_tfastcol3d *mesh, int index, float *x, float *y, float *z) {
  const point *p = pointat(mesh, index);
  if (x) *x = p ? p->x : 0.0f;
  if (y) *y = p ? p->y : 0.0f;
  if (z) *z = p ? p->z : 0.0f;
}

void vk_fastcol3d_getfacepoint(vk_tfastcol3d *mesh, int index, int *point0, int *point1, int *point2) {
  const face *f = faceat(mesh, index);
  if (point0) *point0 = f ? f->point0 : -1;
  if (point1) *point1 = f ? f->point1 : -1;
  if (point2) *point2 = f ? f->point2 : -1;
}

void vk_fastcol3d_getfacepos(vk_tfastcol3d *mesh, int numface, float *x0, float *y0, float *z0, float *x1,
                             float *y1, float *z1, float *x2, float *y2, float *z2) {
  const face *f = faceat(mesh, numface);
  if (f == nullptr) {
    // A null mesh makes getpoint write its zeros for the first corner; the outputs of the other
    // two corners are not written.
    vk_fastcol3d_getpoint(nullptr, 0, x0, y0, z0);
    return;
  }
  vk_fastcol3d_getpoint(mesh, f->point0, x0, y0, z0);
  vk_fastcol3d_getpoint(mesh, f->point1, x1, y1, z1);
  vk_fastcol3d_getpoint(mesh, f->point2, x2, y2, z2);
}

// Points into the mesh's own table, so writes through it change the mesh, and it must not be used
// after the mesh is freed.
vk_tfastcol3dface *vk_fastcol3d_getface(vk_tfastcol3d *mesh, int numface) { return faceat(mesh, numface); }

int vk_fastcol3d_testface(vk_tfastcol3d *mesh, int numface, float x, float z) {
  const face *f = faceat(mesh, numface);
  return f && contains(cornersof(mesh, *f), x, z) ? 1 : 0;
}

// The line is vertical, so the y it starts from does not affect the result. 0 is also the answer
// for a bad index or a vertical face, so it does not prove that there is ground at height 0.
float vk_fastcol3d_projectpointtoface(vk_tfastcol3d *mesh, int numface, float x, float z) {
  const face *f = faceat(mesh, numface);
  float y = 0.0f;
  if (f == nullptr || !height(cornersof(mesh, *f), x, &y, z)) return 0.0f;
  return y;
}

// ---------------------------------------------------------------------------------------------
// The sweep test

void vk_fastcol3d_resettest(int *lastface) {
  // -1 is outside any table, so the next sweep searches all faces for its start.
  if (lastface) *lastface = -1;
}

// Walks from face to face across open edges towards the end point, seen from above. It stops in
// the face containing that point or at a blocked edge, where the end point is moved. The end point
// is written back in both cases; 1 is returned only for a collision.
int vk_fastcol3d_test(vk_tfastcol3d *mesh, int *lastface, float startx, float starty, float startz, float *endx,
                      float *endy, float *endz) {
  if (mesh == nullptr || endx == nullptr || endy == nullptr || endz == nullptr || nbface(mesh) == 0) return 0;
  int hint = lastface ? *lastface : -1;
  // The start point is used only here. With a valid lastface the walk begins at that face without
  // checking that the start lies in it, so callers must reset it after moving something elsewhere
  // or changing mesh.
  if (hint < 0 || hint >= nbface(mesh)) hint = startface(mesh, startx, starty, startz);
  const face *table = faces(mesh);
  float ex = *endx, ey = *endy, ez = *endz;
  bool collision = false;
  float nx = 0.0f, nz = 0.0f;
  bool fallback = false;
  int moves = 0;
  for (;;) {
    const face &f = table[hint];
    const corners c = cornersof(mesh, f);
    if (contains(c, ex, ez)) break;
    // Each step aims from the centroid of the current face, not from the start point, so the exit
    // edge depends only on this face and the end point.
    const float cx = (c.p[0].x + c.p[1].x + c.p[2].x) / 3.0f, cz = (c.p[0].z + c.p[1].z + c.p[2].z) / 3.0f;
    float t[3];
    bool nan = false;
    int exit = -1;
    for (int k = 0; k < 3; k++) {
      const point &a = c.p[k], &b = c.p[(k + 1) % 3];
      // Copies, because the call takes their addresses and may write to them, while ex and ez are
      // needed for the next edge.
      float sx = ex, sy = 0.0f, sz = ez, bx = b.x, by = 0.0f, bz = b.z;
      t[k] = vk_math_projectlinetoline(cx, 0.0f, cz, &sx, &sy, &sz, a.x, 0.0f, a.z, &bx, &by, &bz);
      if (std::isnan(t[k])) nan = true;
      // The smallest positive value is the first edge met on the way: -2, 0.4 and 1.5 choose edge
      // 1. A NaN fails the comparison and is never chosen.
      if (t[k] > 0.0f && (exit < 0 || t[k] < t[exit])) exit = k;
    }
    if (exit < 0 && !nan) {
      fallback = true;
      break;
    }
    if (exit < 0) {
      // Nothing changes between these rounds, so the count alone ends them, with the face and end
      // point kept and no collision.
      if (++moves >= vk_fastcol3d_maxmoves) break;
      continue;
    }
    const int link = linkof(f, exit);
    // A locked edge blocks even when there is a face behind it.
    if (link >= 0 && !locked(f, exit)) {
      hint = link;
      // Bounds the walk, since links read from a file may lead round in a circle. At the limit the
      // last face reached is kept and no collision is reported.
      if (++moves >= vk_fastcol3d_maxmoves) break;
      continue;
    }
    // A blocked edge: onto it within its corners (a collision), else onto its line up to a
    // quarter edge past the nearer corner.
    const point &a = c.p[exit], &b = c.p[(exit + 1) % 3];
    float px = ex, py = ey, pz = ez;
    // u is the place along the edge, 0 at a and 1 at b.
    float u = vk_math_projectpointtoline(&px, &py, &pz, a.x, a.y, a.z, b.x, b.y, b.z);
    if (u >= 0.0f && u <= 1.0f) {
      ex = px;
      ey = py;
      ez = pz;
      collision = true;
      edgenormal(a, b, &nx, &nz);
    } else {
      // Past a corner the end point slides along the edge's line by at most a quarter of its
      // length. With a.x 0, b.x 4 and u 2, u becomes 1.25 and ex becomes 5. This moves the end
      // point but still returns 0.
      u = u < -0.25f ? -0.25f : u > 1.25f ? 1.25f : u;
      ex = a.x + (b.x - a.x) * u;
      ey = a.y + (b.y - a.y) * u;
      ez = a.z + (b.z - a.z) * u;
    }
    break;
  }
  if (fallback) {
    // The end point lies behind the centroid for every edge: the nearest edge decides. A locked
    // edge blocks like a border.
    const face &f = table[hint];
    const corners c = cornersof(mesh, f);
    float d[3];
    for (int k = 0; k < 3; k++) {
      const point &a = c.p[k], &b = c.p[(k + 1) % 3];
      d[k] = vk_math_getdistpointsegment(ex, 0.0f, ez, a.x, 0.0f, a.z, b.x, 0.0f, b.z);
    }
    // On a tie the later edge wins: 2, 2, 5 gives edge 1, and three equal distances give edge 2.
    const int edge = d[0] < d[1] && d[0] < d[2] ? 0 : d[1] <= d[0] && d[1] < d[2] ? 1 : 2;
    // If the nearest edge is open, the end point and the face stay as they are and no collision is
    // reported.
    if (linkof(f, edge) < 0 || locked(f, edge)) {
      const point &a = c.p[edge], &b = c.p[(edge + 1) % 3];
      vk_math_projectpointtosegment(&ex, &ey, &ez, a.x, a.y, a.z, b.x, b.y, b.z);
      collision = true;
      edgenormal(a, b, &nx, &nz);
    }
  }
  // Every way out of the walk passes here, so the end point follows the ground without a collision
  // too. On a vertical or degenerate face ey keeps its value.
  height(cornersof(mesh, table[hint]), ex, &ey, ez);
  *endx = ex;
  *endy = ey;
  *endz = ez;
  // Handing the last face back lets the next sweep start from it and skip the search over all
  // faces.
  if (lastface) *lastface = hint;
  if (!collision) return 0;
  // A record shared by the whole engine and filled only on a collision; after a return of 0 it
  // still holds an earlier result.
  vk_teng3dcol3dinfo &r = vk_eng3d_col3dinfo;
  r.type = vk_eng3dcol3dinfo_typefastcol3d;
  r.sector = table[hint].sector;
  r.face = hint;
  r.posx = ex;
  r.posy = ey;
  r.posz = ez;
  // Not of unit length: it is as long as the edge seen from above. An edge from x 0 to x 4 at
  // constant z gives (0, 0, -4).
  r.normx = nx;
  r.normy = 0.0f;
  r.normz = nz;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Locks, sectors and user fields

int vk_fastcol3d_isfacelocked(vk_tfastcol3d *mesh, int numface, int numedge) {
  // The order of the tests sets the answer: a bad face counts as locked (1), a bad edge as open
  // (0), and a border edge gives 2 unless it is also locked, which gives 1.
  const face *f = faceat(mesh, numface);
  if (f == nullptr) return 1;
  if (numedge < 0 || numedge > 2) return 0;
  if (locked(*f, numedge)) return 1;
  return linkof(*f, numedge) == -1 ? 2 : 0;
}

void vk_fastcol3d_lockface(vk_tfastcol3d *mesh, int numface, int numedge, int flag) {
  face *f = faceat(mesh, numface);
  if (f == nullptr || numedge < 0 || numedge > 2) return;
  // Changes this face's side only. The neighbour keeps its own bit for the shared edge, so
  // blocking both directions takes a call for each face.
  if (flag) f->flag |= 1 << numedge;
  else f->flag &= ~(1 << numedge);
}

int vk_fastcol3d_getfacesector(vk_tfastcol3d *mesh, int numface) {
  const face *f = faceat(mesh, numface);
  return f ? f->sector : -1;
}
void vk_fastcol3d_setfacesector(vk_tfastcol3d *mesh, int numface, int sector) {
  if (face *f = faceat(mesh, numface)) f->sector = sector;
}
// A bad index gives 0, the same as a face whose id is 0, whereas the sector getter gives -1.
int vk_fastcol3d_getfaceuserid(vk_tfastcol3d *mesh, int numface) {
  const face *f = faceat(mesh, numface);
  return f ? f->userid : 0;
}
void vk_fastcol3d_setfaceuserid(vk_tfastcol3d *mesh, int numface, int id) {
  if (face *f = faceat(mesh, numface)) f->userid = id;
}
void *vk_fastcol3d_getfaceuserpointer(vk_tfastcol3d *mesh, int numface) {
  const face *f = faceat(mesh, numface);
  return f ? f->userpointer.get() : nullptr;
}
void vk_fastcol3d_setfaceuserpointer(vk_tfastcol3d *mesh, int numface, void *pointer) {
  // Only the address is stored. Freeing the mesh frees its tables, so whatever it points to stays
  // the caller's to release.
  if (face *f = faceat(mesh, numface)) f->userpointer = pointer;
}

// ---------------------------------------------------------------------------------------------
// Writers and builders: this run-time reads meshes only.

void vk_fastcol3d_save(vk_tfastcol3d *, const char *) {}
int vk_fastcol3d_savechunck(vk_tfastcol3d *, int) { return 0; }
// Like the face version below, it adds nothing and gives -1, which is no valid index.
int vk_fastcol3d_insertpoint(vk_tfastcol3d *, float, float, float) { return -1; }
int vk_fastcol3d_insertface(vk_tfastcol3d *, int, int, int) { return -1; }
