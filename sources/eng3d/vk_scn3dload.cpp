// The SCEN reader: every format version from 4096 to the engine's, the older record layouts
// converted to the current records while reading, and every index checked before the scene is
// handed out (a file whose hierarchy, face points or point indices run outside their arrays is
// refused; material indices and render types out of range are repaired).
#include <climits>
#include <cstdio>
#include <cstring>

#include "bitmap/vk_bitmap.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_geom.h"
#include "eng3d/vk_material3d.h"
#include "eng3d/vk_octreerecord.h"
#include "eng3d/vk_scn3dintern.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"

using namespace vk_scn3dintern;

namespace {

// The largest array a chunk may unpack to.
constexpr int64_t kmaxarray = 32 << 20;

// Puts the loader's name before each message; callers pass the text without it.
void say(const char *text) {
  vk_tstring line;
  vk_str_copy(line, "vk_scn3d_loadchunck() ");
  vk_str_append(line, text);
  vk_chunk3d::say(line);
}

// Copied byte by byte because record fields can sit at unaligned offsets, such as the face colours
// at byte 14.
int32_t word(const uint8_t *p, int at) {
  int32_t v;
  memcpy(&v, p + at, 4);
  return v;
}
uint16_t half(const uint8_t *p, int at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
int16_t shalf(const uint8_t *p, int at) { return static_cast<int16_t>(half(p, at)); }
float real(const uint8_t *p, int at) {
  float v;
  memcpy(&v, p + at, 4);
  return v;
}

// Progress reports: at most eight per list.
struct progress {
  // Reports made so far, which is also the next eighth to wait for.
  int reported = 0;
  void step(const char *text, int i, int n) {
    // With 16 entries the reports fall at i = 0, 2, 4 and so on up to 14; the 64-bit product keeps
    // a large index from overflowing. n must not be zero, which holds as callers step from inside
    // a loop below n.
    if (reported <= 7 && static_cast<int64_t>(i) * 8 / n >= reported) {
      vk_sys_launchprogressbar(text);
      reported++;
    }
  }
};

// Carries what the nested reads share: the open file, the format version and packing that decide
// the record layouts, and the reason for a refusal. version and pack must be set before the first
// array is read.
struct reader {
  int file;
  int version = 0;
  int pack = 2;
  // A read that returns false with this still null met an absent chunk or has already printed its
  // own message.
  const char *fault = nullptr;  // why the file is refused

  // Opens the sub-chunk tag searched from the start of the open chunk (at its data).
  bool open(const char *tag, int from = 0) { return vk_chunk3d::open(file, INT_MAX, tag, from); }
  // Size of the data of the innermost open chunk, from the current position to its end.
  int64_t left() {
    int here = vk_file_getpos(file);
    return static_cast<int64_t>(vk_filechunck_getcurrentend(file)) - here;
  }
  // A zero length succeeds without touching the file or the pointer.
  bool readbytes(void *p, int n) { return n == 0 || vk_filechunck_read(file, p, n) == n; }
  int readint() {
    int v = 0;
    vk_filechunck_readint(file, &v);
    return v;
  }

  // An array chunk of records stored in `stored` bytes each: the count word, then a block of the
  // chunk's size less 12 that unpacks to count x per records. With a given count the chunk has no
  // count word and its block is the size less 8. Absent: false with no fault. A block that does
  // not unpack to the count's size sets the fault.
  int countword = 0;
  bool readarray(const char *tag, int stored, int *count, uint8_t **data, int64_t per = 1, int64_t given = -1) {
    *count = 0;
    *data = nullptr;
    // Absence is not a fault here; the caller decides whether the chunk is required.
    if (!open(tag)) return false;
    int start = vk_filechunck_getcurrentstart(file);
    // Steps back to the size word, 4 bytes past the chunk's start. That size includes the tag,
    // size and count words, hence the 12 taken off below: 20 points of 12 bytes stored unpacked
    // have a size of 252.
    vk_filechunck_seek(file, start + 4, 0);
    int size = readint();
    // Kept in the reader after the call, because the morph frames need the raw count and not the
    // number of records.
    countword = given >= 0 ? 0 : readint();
    int64_t n = given >= 0 ? given : countword * per;
    int64_t packed = static_cast<int64_t>(size) - (given >= 0 ? 8 : 12);
    int64_t bytes = n * stored;
    // Checked before allocating, so a bad count costs no memory, and the size limit keeps the
    // later casts to int in range. With pack 0 the block is stored as is and must match exactly.
    bool ok = countword >= 0 && n >= 0 && packed >= 0 && packed <= left() && bytes <= kmaxarray &&
              (pack != 0 || packed == bytes);
    if (ok && n > 0) {
      *data = static_cast<uint8_t *>(vk_mem_alloc(static_cast<int>(bytes), VK_HERE));
      ok = vk_filechunck_readdata(file, static_cast<int>(packed), static_cast<int>(bytes), *data, pack) == bytes;
    }
    // Closed before the result is examined, so success and failure leave the file at the same
    // chunk depth.
    vk_filechunck_close(file);
    if (!ok) {
      if (*data) vk_mem_dealloc(*data, VK_HERE);
      *data = nullptr;
      snprintf(faulttext, sizeof faulttext, "[%s] count disagrees with its data", tag);
      fault = faulttext;
      return false;
    }
    *count = static_cast<int>(n);
    // An empty array also returns true, with data null; callers then return early and have nothing
    // to free.
    return true;
  }
  // Storage for the reason readarray composes: fault points into it, so it must be printed while
  // the reader still exists.
  char faulttext[64] = {};

  // Points (12 bytes; 16 with a dropped word before 4945) into a new array.
  bool readpoints(const char *tag, int32_t *count, vk_ref<vk_tvector3> *array, int64_t per = 1, int64_t given = -1) {
    // The extra word sits at the end of the older record, so x, y and z have the same offsets in
    // both.
    int stored = version < 4945 ? 16 : 12;
    int n;
    uint8_t *data;
    if (!readarray(tag, stored, &n, &data, per, given)) return false;
    *count = n;
    if (n == 0) return true;
    auto *points = static_cast<vk_tvector3 *>(vk_mem_alloc(n * 12, VK_HERE));
    for (int i = 0; i < n; i++)
      points[i] = {real(data, i * stored), real(data, i * stored + 4), real(data, i * stored + 8)};
    vk_mem_dealloc(data, VK_HERE);
    *array = points;
    return true;
  }

  // Quaternion and camera keys: 28 bytes; 32 before 6246, word 3 dropped.
  bool readkeys(const char *tag, int32_t *count, vk_ref<vk_tquatern> *array) {
    int stored = version < 6246 ? 32 : 28;
    int n;
    uint8_t *data;
    // Keys are optional: an absent chunk counts as success and leaves the count alone, and false
    // means a fault.
    if (!readarray(tag, stored, &n, &data)) return fault == nullptr;
    *count = n;
    if (n == 0) return true;
    auto *keys = static_cast<vk_tquatern *>(vk_mem_alloc(n * 28, VK_HERE));
    static const int words32[7] = {0, 1, 2, 4, 5, 6, 7};
    for (int i = 0; i < n; i++) {
      float w[7];
      // Value 3 comes from byte 12 of a 28-byte record but from byte 16 of a 32-byte one.
      for (int k = 0; k < 7; k++) w[k] = real(data, i * stored + 4 * (stored == 28 ? k : words32[k]));
      keys[i] = {w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
    }
    vk_mem_dealloc(data, VK_HERE);
    *array = keys;
    return true;
  }

  // Picks the string encoding by version, from the open chunk. The callers pass 512-byte buffers
  // and set the last byte to zero themselves.
  void readname(char *name) {
    if (version < 6227)
      vk_filechunck_readstring(file, name);
    else if (version < 8530)
      vk_filechunck_readpackedstringold(file, name);
    else
      vk_filechunck_readpackedstring(file, name);
  }

  // The int of a small sub-chunk, or the default with a warning when absent.
  int readsetting(const char *tag, int fallback, const char *warning) {
    int v = fallback;
    if (!vk_chunk3d::readints(file, tag, &v)) {
      // Set again in case the failed read changed v; a null warning makes the setting silently
      // optional.
      v = fallback;
      if (warning) say(warning);
    }
    return v;
  }

  bool readfaces(vk_tobj3d *cell);
  bool readpointfaces(vk_tobj3d *cell);
  bool readobject(vk_tscn3d *scene, vk_tobj3d *cell);
  bool readmaterials(vk_tscn3d *scene);
  bool readobjects(vk_tscn3d *scene);
};

// Decodes one of four record layouts into a cleared array. False without a fault means the chunk
// is absent, which readobject reports.
bool reader::readfaces(vk_tobj3d *cell) {
  // Version 4096 gives 44 bytes, 4500 gives 68, 5000 gives 48 and 6146 or later 52, so the size
  // alone identifies the layout below.
  int stored = version >= 6146 ? 52 : version >= 4948 ? 48 : version >= 4097 ? 68 : 44;
  int n;
  uint8_t *data;
  if (!readarray("FACE", stored, &n, &data)) return false;
  cell->nbface = n;
  if (n == 0) return true;
  auto *faces = static_cast<vk_tobj3dface *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(vk_tobj3dface)), VK_HERE));
  for (int i = 0; i < n; i++) {
    const uint8_t *p = data + static_cast<size_t>(i) * stored;
    vk_tobj3dface &f = faces[i];
    f.flag = static_cast<uint32_t>(word(p, 0));
    // Defaults for the three older layouts, which do not store these two fields.
    f.effectchannel = 4;
    f.smoothinggroup = 1;
    if (stored == 52) {
      f.nbpoint = half(p, 4);
      f.nbchannel = p[6];
      f.effectchannel = p[7];
      f.smoothinggroup = half(p, 8);
      memcpy(f.render, p + 10, 4);
      memcpy(f.color, p + 14, 16);
      f.firstpointface = word(p, 32);
      for (int c = 0; c < 4; c++) f.material[c] = word(p, 36 + 4 * c);
    } else if (stored == 48) {
      // The channel count comes before the point count here, the reverse of the 52-byte record.
      f.nbpoint = half(p, 6);
      f.nbchannel = p[4];
      memcpy(f.render, p + 8, 4);
      memcpy(f.color, p + 12, 16);
      f.firstpointface = word(p, 28);
      for (int c = 0; c < 4; c++) f.material[c] = word(p, 32 + 4 * c);
    } else if (stored == 68) {
      // Counts and render types are whole words in this layout and are narrowed to the current
      // field sizes.
      f.nbpoint = static_cast<uint16_t>(word(p, 44));
      f.nbchannel = static_cast<uint8_t>(word(p, 8));
      for (int c = 0; c < 4; c++) f.render[c] = p[12 + 4 * c];
      memcpy(f.color, p + 28, 16);
      f.firstpointface = word(p, 48);
      for (int c = 0; c < 4; c++) f.material[c] = word(p, 52 + 4 * c);
    } else {
      // Two channels were stored; channels 2 and 3 keep the zeros of the cleared block.
      f.nbpoint = static_cast<uint16_t>(word(p, 28));
      f.nbchannel = static_cast<uint8_t>(word(p, 8));
      f.render[0] = p[12];
      f.render[1] = p[16];
      memcpy(f.color, p + 20, 8);
      f.firstpointface = word(p, 32);
      f.material[0] = word(p, 36);
      f.material[1] = word(p, 40);
    }
  }
  vk_mem_dealloc(data, VK_HERE);
  cell->face = faces;
  return true;
}

// Reads the per-corner records: point index, colours and texture coordinates.
bool reader::readpointfaces(vk_tobj3d *cell) {
  // Both 44 and 28 stand for two different layouts, so the decoding below must branch on the
  // version and not on the size.
  int stored = version >= 5977 ? 44 : version >= 4948 ? 28 : version >= 4097 ? 44 : 28;
  int n;
  uint8_t *data;
  if (!readarray("PFCS", stored, &n, &data)) return false;
  cell->nbpointface = n;
  if (n == 0) return true;
  auto *points =
      static_cast<vk_tobj3dpointface *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(vk_tobj3dpointface)), VK_HERE));
  // Coordinates before 4948 are 16.16 fixed point: a stored 98304 becomes 1.5.
  const float fixed = 1.0f / 65536.0f;
  for (int i = 0; i < n; i++) {
    const uint8_t *p = data + static_cast<size_t>(i) * stored;
    vk_tobj3dpointface &f = points[i];
    f.pointindex = word(p, 0);
    memcpy(f.colorsrc, p + 4, 4);
    if (version >= 5977) {
      memcpy(f.colordst, p + 8, 4);
      for (int c = 0; c < 4; c++) {
        f.coordx[c] = real(p, 12 + 4 * c);
        f.coordy[c] = real(p, 28 + 4 * c);
      }
    } else if (version >= 4948) {
      // Signed 16-bit coordinates, taken over without scaling.
      f.coordx[0] = shalf(p, 12);
      f.coordx[1] = shalf(p, 14);
      f.coordy[0] = shalf(p, 20);
      f.coordy[1] = shalf(p, 22);
    } else if (version >= 4097) {
      // Room for four channels is stored but two are read, so the y values start at byte 28
      // instead of the 20 of the oldest layout.
      f.coordx[0] = word(p, 12) * fixed;
      f.coordx[1] = word(p, 16) * fixed;
      f.coordy[0] = word(p, 28) * fixed;
      f.coordy[1] = word(p, 32) * fixed;
    } else {
      f.coordx[0] = word(p, 12) * fixed;
      f.coordx[1] = word(p, 16) * fixed;
      f.coordy[0] = word(p, 20) * fixed;
      f.coordy[1] = word(p, 24) * fixed;
    }
  }
  vk_mem_dealloc(data, VK_HERE);
  cell->pointface = points;
  return true;
}

uint32_t convertflag(uint32_t flag, int version) {
  // Has to run before the next line: at version 4100 a flag of 0xC4 first loses bits 2 and 7,
  // leaving 0x40, and bit 6 then moves to bit 7, giving 0x80. In the other order the moved bit
  // would be cleared.
  if (version <= 4175) flag &= ~((1u << 2) | (1u << 7));
  if (version <= 5200 && (flag & (1u << 6))) flag = (flag & ~(1u << 6)) | (1u << 7);
  // From here on, high bits are cleared for the versions listed; a flag from 6483 or later passes
  // through unchanged.
  if (version <= 6232) flag &= ~((1u << 9) | (1u << 10) | (1u << 11));
  if (version >= 6233 && version <= 6481) flag &= ~((1u << 10) | (1u << 11));
  if (version == 6482) flag &= ~(1u << 10);
  return flag;
}

// The cell's octree, kept when every element names one of its faces (else the cell has none and
// its faces are walked one by one).
void readoctree(int file, vk_tobj3d *cell) {
  // A probe: an absent octree is normal and ends here. The chunk is closed again because
  // loadchunck searches for it itself.
  if (vk_filechunck_openread(file, INT_MAX, "OTRE", 0) < 0) return;
  vk_filechunck_close(file);
  vk_toctree *octree = vk_eng3d_octree().loadchunck(file, INT_MAX, 0);
  if (octree == nullptr) return;
  cell->octree = *octree;
  // The arrays now belong to the cell: the emptied record goes back to the octree module.
  memset(octree, 0, sizeof *octree);
  vk_eng3d_octree().free(octree);
  vk_toctree &o = cell->octree;
  bool ok = true;
  // Checks links against nbface, so the faces must have been read before the octree.
  auto inside = [&](const vk_toctreelink *links, int n) {
    for (int k = 0; links && k < n; k++)
      if (links[k].index < 0 || links[k].index >= cell->nbface) ok = false;
  };
  for (int i = 0; o.node && i < o.nbnode; i++) inside(o.node[i].include, o.node[i].nbinclude);
  inside(o.exclude, o.nbexclude);
  // A bad link costs the cell its octree but does not refuse the file.
  if (!ok) vk_eng3d_octree().deleteall(&o);
}

// Reads one cell from the open MODL chunk. On false, what was already attached stays on the cell,
// and refuse releases it with the rest of the scene.
bool reader::readobject(vk_tscn3d *scene, vk_tobj3d *cell) {
  if (!open("NAME")) {
    say("error: [NAME] not found!");
    return false;
  }
  vk_tstring name = {};
  readname(name);
  name[511] = 0;
  vk_filechunck_close(file);
  // Longer names are cut to the field's size; the line below writes the terminator.
  memcpy(cell->name, name, vk_obj3d_namesize - 1);
  cell->name[vk_obj3d_namesize - 1] = 0;

  int flag;
  if (!vk_chunk3d::readints(file, "FLAG", &flag)) {
    say("error: [FLAG] not found!");
    return false;
  }
  cell->flag = convertflag(static_cast<uint32_t>(flag), version);

  cell->parent = -1;
  if (!open("HIER")) {
    say("warning: [HIER] not found!");
  } else {
    cell->parent = readint();
    int n = readint();
    // Bounds the count by the bytes left before it sizes an allocation. The child indices
    // themselves are checked later by checkhierarchy.
    if (n < 0 || static_cast<int64_t>(n) * 4 > left()) {
      vk_filechunck_close(file);
      fault = "child list beyond its chunk";
      return false;
    }
    if (n > 0) {
      cell->child = static_cast<int32_t *>(vk_mem_alloc(n * 4, VK_HERE));
      cell->nbchild = n;
      readbytes(cell->child.get(), n * 4);
    }
    vk_filechunck_close(file);
  }
  if (!vk_chunk3d::readints(file, "COLL", &cell->collisionid)) say("warning: [COLL] not found!");
  // Before 8275 the chunk holds one value, the maximum, and the minimum stays 0.
  int zlim[2] = {0, 0};
  if (version >= 8275) {
    vk_chunk3d::readints(file, "ZLIM", zlim, 2);
  } else {
    vk_chunk3d::readints(file, "ZLIM", zlim + 1, 1);
  }
  cell->zlimitmin = zlim[0];
  cell->zlimitmax = zlim[1];
  // Fills three consecutive floats starting at pos.x, so x, y and z must stay adjacent in the
  // vector; CENT relies on the same.
  if (!vk_chunk3d::readfloats(file, "BARI", &cell->pos.x, 3)) {
    say("error: [BARI] not found!");
    return false;
  }
  if (!vk_chunk3d::readfloats(file, "CENT", &cell->spherepos.x, 3)) {
    say("error: [CENT] not found!");
    return false;
  }
  float sphere[4] = {0, 0, 0, 0};
  bool hassphere = version >= 6231 ? vk_chunk3d::readfloats(file, "SPHE", sphere, 4)
                                   : vk_chunk3d::readfloats(file, "SPHE", sphere, 1);
  if (!hassphere) {
    say("error: [SPHE] not found!");
    return false;
  }
  cell->sphere = sphere[0];
  // Older files store just the radius, which then serves as the size on each axis: 5 gives a size
  // of 5, 5, 5.
  cell->size = version >= 6231 ? vk_tvector3{sphere[1], sphere[2], sphere[3]} : vk_tvector3{sphere[0], sphere[0], sphere[0]};

  // A missing VERT is tolerated here and leaves no points; checkcell then refuses the cell if it
  // has face points.
  readpoints("VERT", &cell->nbpoint, &cell->pointsrc3d);
  if (fault) return false;
  readpoints("NPTS", &cell->nbnormal, &cell->normalsrc);
  if (fault) return false;
  // Normals are looked up by point index, so there must be none or exactly one per point.
  if (cell->nbnormal != 0 && cell->nbnormal != cell->nbpoint) {
    fault = "normals and points disagree";
    return false;
  }
  if (!readfaces(cell)) {
    if (fault == nullptr) say("error: [FACE] not found!");
    return false;
  }
  if (!readpointfaces(cell)) {
    if (fault == nullptr) say("error: [PFCS] not found!");
    return false;
  }
  if (!readkeys("QUAT", &cell->nbquaternanim, &cell->quaternanim)) return false;

  // Morph frames: the count word is the number of frames, the block holds that many sets of points.
  if (readpoints("MRPH", &cell->nbmorphpoint, &cell->morphpoint, cell->nbpoint)) {
    // Read before the MPHN call below, which resets countword. Three frames of 100 points give
    // nbmorphpoint 300 and nbmorphanim 3; a cell without points has no frames, whatever its count
    // word says.
    cell->nbmorphanim = cell->nbmorphpoint > 0 ? countword : 0;
    if (cell->nbnormal > 0 && cell->nbmorphanim > 0 &&
        !readpoints("MPHN", &cell->nbmorphnormal, &cell->morphnormal, 1,
                    static_cast<int64_t>(cell->nbmorphanim) * cell->nbnormal) &&
        fault)
      return false;
  } else if (fault) {
    return false;
  }
  (void)scene;
  readoctree(file, cell);
  return true;
}

// Checks a loaded cell's indices: face-point runs inside PFCS, points inside VERT; repairs
// material indices beyond MATE (no material), channel counts above 4 and render types above 25.
bool checkcell(vk_tscn3d *scene, vk_tobj3d *cell, const char **fault) {
  for (int f = 0; f < cell->nbface; f++) {
    vk_tobj3dface &face = cell->face[f];
    // Added in 64 bits, so a huge first index cannot wrap around and pass the test.
    if (face.firstpointface < 0 || static_cast<int64_t>(face.firstpointface) + face.nbpoint > cell->nbpointface) {
      *fault = "face points beyond [PFCS]";
      return false;
    }
    if (face.nbchannel > vk_obj3d_nbchannel) face.nbchannel = vk_obj3d_nbchannel;
    for (int c = 0; c < vk_obj3d_nbchannel; c++) {
      if (face.render[c] > 25) face.render[c] = 12;
      if (face.material[c] < -1 || face.material[c] >= scene->nbmaterial3d) face.material[c] = -1;
    }
  }
  // Covers the whole face-point array, including entries no face refers to, since the lighting
  // loops walk the array directly.
  for (int i = 0; i < cell->nbpointface; i++) {
    int p = cell->pointface[i].pointindex;
    if (p < 0 || p >= cell->nbpoint) {
      *fault = "point index beyond [VERT]";
      return false;
    }
  }
  return true;
}

// A file without MATE is accepted with no materials; checkcell then turns the faces' material
// indices into -1.
bool reader::readmaterials(vk_tscn3d *scene) {
  if (!open("MATE")) return true;
  int n = readint();
  // A rough plausibility bound with some slack, there to stop an absurd count before the
  // allocation.
  if (n < 0 || static_cast<int64_t>(n) * 16 > left() + 4096) {
    vk_filechunck_close(file);
    fault = "[MATE] count beyond its chunk";
    return false;
  }
  if (n > 0) {
    scene->material3d = static_cast<vk_tmaterial3d *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(vk_tmaterial3d)), VK_HERE));
    scene->nbmaterial3d = n;
    vk_material3d_arrayclaim(n, scene->material3d.get());
  }
  progress report;
  // The search offset starts behind the count word and moves past each chunk read, so each search
  // finds the next material rather than the first one again.
  int p = 4;
  for (int i = 0; i < n; i++) {
    report.step("Loading material3d...", i, n);
    vk_tmaterial3d &m = scene->material3d[i];
    // No successor yet; chains links the animated materials when the scene is installed.
    m.animationnext = -1;
    // Opened just to confirm it exists and learn where it ends; the bitmap loader then reads the
    // chunk from the same offset.
    if (vk_filechunck_openread(file, INT_MAX, "MTRD", p) < 0) {
      say("error: [MTRD] not found in [MATE]!");
      vk_filechunck_close(file);
      return false;
    }
    int mtrdend = vk_filechunck_close(file);
    m.bitmap = vk_bitmap_loadchunck(file, INT_MAX, p);
    if (m.bitmap.get() == nullptr) {
      say("error: [MTRD] not found in [MATE]!");
      vk_filechunck_close(file);
      return false;
    }
    p = mtrdend;
    // Optional: without it the material keeps its cleared settings, and the next search goes on
    // from the end of MTRD.
    if (!open("PMAT", mtrdend)) {
      say("warning: [PMAT] not found in [MATE]!");
      continue;
    }
    int v[6] = {};
    vk_filechunck_read(file, v, version < 4870 ? 24 : 20);
    p = vk_filechunck_close(file);
    // Before 4870 the record has one more word at the front, so the same five fields start one int
    // later.
    const int *w = version < 4870 ? v + 1 : v;
    m.animationtype = w[0];
    if (version > 5637) {
      m.flags = w[1];
      // Through the setters' limits: the face submission shifts by the sizes.
      vk_material3d_setanimationspeed(&m, w[2]);
      vk_material3d_setanimationsize(&m, w[3], w[4]);
    }
  }
  vk_filechunck_close(file);
  return true;
}

// Loads the cells in file order, which is also their index in parent, child and root lists.
bool reader::readobjects(vk_tscn3d *scene) {
  if (!open("OBJE")) {
    say("warning: [OBJE] not found!");
    return true;
  }
  int n = readint();
  if (n < 0 || static_cast<int64_t>(n) * 8 > left() + 4096) {
    vk_filechunck_close(file);
    fault = "[OBJE] count beyond its chunk";
    return false;
  }
  if (n > 0) {
    scene->obj3d = static_cast<vk_tobj3d *>(vk_mem_clearalloc(n * static_cast<int>(sizeof(vk_tobj3d)), VK_HERE));
    scene->nbobj3d = n;
    // Set for the whole array at once, because the cleared value 0 would name the first cell as
    // parent if loading stops partway.
    for (int i = 0; i < n; i++) scene->obj3d[i].parent = -1;
  }
  progress report;
  int p = 4;
  for (int i = 0; i < n; i++) {
    report.step("Loading obj3d...", i, n);
    vk_tobj3d *cell = scene->obj3d.get() + i;
    if (!open("MODL", p)) {
      say("error: [MODL] not found in [OBJE]!");
      vk_filechunck_close(file);
      return false;
    }
    bool ok = readobject(scene, cell);
    // Runs for a failed cell too: readobject closes its own sub-chunks, and MODL is closed here.
    p = vk_filechunck_close(file);
    if (!ok) {
      vk_filechunck_close(file);
      return false;
    }
    // Needs the complete cell, as the buffers and the octree's link to the faces depend on what
    // was read.
    bindcell(cell, scene);
  }
  vk_filechunck_close(file);
  return true;
}

// The render types stored before 5976, renumbered; 0 where a value is past a column's end (12).
const uint8_t krender4614[18] = {2, 3, 4, 7, 8, 9, 12, 13, 14, 18, 18, 19, 20, 21, 25, 25, 23, 19};
const uint8_t krender5455[28] = {2, 3, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 25, 19, 19, 21, 22, 23, 20};
const uint8_t krender5975[35] = {0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 18, 19,
                                 20, 21, 22, 23, 25, 19, 20, 21, 22, 23, 20, 19, 20, 21, 22, 23, 20};

int renumber(int stored, int version) {
  // The last table takes whatever is above 5455, so callers must pass versions up to 5975 only, as
  // repair does.
  const uint8_t *table = version <= 4614 ? krender4614 : version <= 5455 ? krender5455 : krender5975;
  int n = version <= 4614 ? 18 : version <= 5455 ? 28 : 35;
  return stored < n ? table[stored] : 12;
}

// Brings older content up to current conventions, before the index checks run on it.
void repair(vk_tscn3d *scene, int version) {
  for (int i = 0; version <= 4176 && i < scene->nbobj3d; i++) {
    vk_tobj3d &cell = scene->obj3d[i];
    if (cell.parent < 0 || cell.parent >= scene->nbobj3d || cell.parent == i) continue;
    vk_tobj3d &parent = scene->obj3d[cell.parent];
    // The lookup first keeps a child from being listed twice under its parent.
    if (!hasindex(parent.nbchild, parent.child.get(), i)) appendindex(&parent.nbchild, &parent.child, i);
  }
  for (int i = 0; i < scene->nbobj3d; i++) {
    vk_tobj3d &cell = scene->obj3d[i];
    for (int f = 0; f < cell.nbface; f++) {
      vk_tobj3dface &face = cell.face[f];
      if (version <= 5975)
        for (int c = 0; c < vk_obj3d_nbchannel; c++) face.render[c] = static_cast<uint8_t>(renumber(face.render[c], version));
      // These versions get white face colours in place of the stored ones.
      if (version <= 4687) memset(face.color, 255, sizeof face.color);
    }
    // For versions 4688 to 8272 the first byte of each source colour is forced to 255.
    for (int k = 0; version > 4687 && version <= 8272 && k < cell.nbpointface; k++) cell.pointface[k].colorsrc[0] = 255;
  }
}

// Prints the reason, releases the half-built scene and returns null for the caller to pass on. A
// null fault means the message has already been printed; closing chunks remains the caller's task.
vk_tscn3d *refuse(vk_tscn3d *scene, const char *fault) {
  if (fault) {
    vk_tstring line;
    vk_str_copy(line, "error: ");
    vk_str_append(line, fault);
    vk_str_append(line, "!");
    say(line);
  }
  if (scene) {
    freecontent(scene);
    vk_mem_dealloc(scene, VK_HERE);
  }
  return nullptr;
}

}  // namespace

// Reads the header first, then materials, cells, root list, camera keys and geometry, and hands
// the scene out only after the repairs and checks. The exits before the scene is created have just
// the SCEN chunk to close.
vk_tscn3d *vk_scn3d_loadchunck(int filenum, int filelen, int offset) {
  if (!vk_chunk3d::open(filenum, filelen, "SCEN", offset)) {
    say("error: [SCEN] not found!");
    return nullptr;
  }
  reader r{filenum};
  if (!vk_chunk3d::readints(filenum, "VERS", &r.version)) {
    vk_filechunck_close(filenum);
    return nullptr;
  }
  if (r.version < vk_scn3d_firstversion) {
    say("error: obsolete version found!");
    vk_filechunck_close(filenum);
    return nullptr;
  }
  if (r.version > vk_scn3d_lastversion) {
    vk_filechunck_close(filenum);
    say("warning: newer version found.");
    return nullptr;
  }
  if (!r.open("NAME")) {
    say("error: obsolete version found!");
    vk_filechunck_close(filenum);
    return nullptr;
  }
  vk_tscn3d *scene = vk_scn3d_new();
  r.readname(scene->name);
  scene->name[511] = 0;
  vk_filechunck_close(filenum);

  // Must precede the first array read, since readarray unpacks by this value.
  r.pack = r.readsetting("PACK", 2, "warning: [PACK] not found!");
  scene->flag = static_cast<uint32_t>(r.readsetting("FLAG", 0, nullptr));
  scene->nbmaxanim = r.readsetting("NANI", 0, "warning: [NANI] not found!");
  scene->cameraspeed = static_cast<uint32_t>(r.readsetting("CAMS", 0, "warning: [CAMS] not found!"));
  scene->quaternspeed = static_cast<uint32_t>(r.readsetting("QUTS", 0, "warning: [QUTS] not found!"));
  scene->morphspeed = static_cast<uint32_t>(r.readsetting("MPHS", 0, "warning: [MPHS] not found!"));

  if (!r.readmaterials(scene) || !r.readobjects(scene)) {
    vk_filechunck_close(filenum);
    return refuse(scene, r.fault);
  }

  // The root list.
  if (!r.open("HIER")) {
    say("warning: [HIER] not found!");
    // Without a root list the stored parents are dropped and each cell becomes a root.
    for (int i = 0; i < scene->nbobj3d; i++) {
      scene->obj3d[i].parent = -1;
      appendindex(&scene->nbparentobj3d, &scene->parentobj3d, i);
    }
  } else {
    int n = r.readint();
    if (n < 0 || static_cast<int64_t>(n) * 4 > r.left()) {
      // Two chunks are open at this point, HIER and the enclosing SCEN, so both are closed.
      vk_filechunck_close(filenum);
      vk_filechunck_close(filenum);
      return refuse(scene, "root list beyond its chunk");
    }
    if (n > 0) {
      scene->parentobj3d = static_cast<int32_t *>(vk_mem_alloc(n * 4, VK_HERE));
      scene->nbparentobj3d = n;
      r.readbytes(scene->parentobj3d.get(), n * 4);
    }
    vk_filechunck_close(filenum);
  }

  if (!r.readkeys("CANI", &scene->nbcameraanim, &scene->cameraanim)) {
    vk_filechunck_close(filenum);
    return refuse(scene, r.fault);
  }

  vk_sys_launchprogressbar("Loading geom...");
  // Geometry is optional: the probe avoids calling the loader without a chunk, and geom then stays
  // unset.
  if (vk_filechunck_openread(filenum, INT_MAX, "GEOM", 0) >= 0) {
    vk_filechunck_close(filenum);
    scene->geom = vk_geom_loadchunck(filenum, INT_MAX, 0);
  }
  vk_filechunck_close(filenum);

  // Comes before the checks because checkcell replaces render types above 25: a stored 30 from
  // version 5975 is still a valid table index and would be lost if it were checked first.
  repair(scene, r.version);
  const char *fault = nullptr;
  // The loop ends at the first fault, and the hierarchy is examined only when the cells passed.
  for (int i = 0; fault == nullptr && i < scene->nbobj3d; i++) checkcell(scene, scene->obj3d.get() + i, &fault);
  if (fault == nullptr) checkhierarchy(scene, &fault);
  if (fault) return refuse(scene, fault);
  return scene;
}

vk_tscn3d *vk_scn3d_load(const char *filename) {
  // A null name counts as size 0, so it fails in the same way as an empty file.
  int size = filename ? vk_file_getsize(filename) : 0;
  if (size <= 0) return nullptr;
  // Starts at -1 so that an open which sets no handle is recognised as failed.
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  vk_tscn3d *scene = vk_scn3d_loadchunck(file, size, 0);
  // A scene stored without a name takes one from the file name.
  if (scene && scene->name[0] == 0) vk_str_getfilename(scene->name, filename);
  vk_file_close(file);
  return scene;
}
