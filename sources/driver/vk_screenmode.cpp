// Screen module: display modes, the current mode and the 16-bit draw buffer.
#include "driver/vk_screenmode.h"

#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"

namespace {

// Keeps the table of display modes, a copy of the mode in use and the pointer to the draw buffer,
// all in one file-wide record. The table grows through vk_screen_insertmode; vk_screen_setmode
// picks an entry, copies it into current and passes its index to the driver. The getters of the
// current mode read that copy, so they still answer after vk_screen_freemode has dropped the
// table. The draw buffer takes its size from the current mode, so a mode has to be set before the
// buffer is allocated or cleared.
struct screenstate {
  int nbmode;
  vk_tscreenmode *modes;
  int currentindex;
  vk_tscreenmode current;
  uint16_t *buffer;
  int olddriverid;
};

screenstate g_screen;

// Gives null for an index outside the table, which is how the per-mode getters come to return 0 or
// null. The pointer holds only until the next insertion, which may move the table.
vk_tscreenmode *mode(int n) { return (n >= 0 && n < g_screen.nbmode) ? &g_screen.modes[n] : nullptr; }

// Whether a listed mode has this size, depth and driver name (case ignored).
bool sameshape(const vk_tscreenmode &m, int sizex, int sizey, int bitpixel, const char *name) {
  return m.sizex == sizex && m.sizey == sizey && m.bitpixel == bitpixel && vk_str_cmpcase(m.drivername, name) == 0;
}

// Tie-break between two entries at the same distance: 16 bits first, then 15, then 32, then 24.
bool laterwins(int best, int later) {
  // Equal depths give false, so the earlier entry stays; a best of 16 is never replaced, while a
  // best of 32 yields to a later 15 or 16.
  if (best == 15) return later == 16;
  if (best == 32) return later == 15 || later == 16;
  if (best == 24) return later == 15 || later == 16 || later == 32;
  return false;
}

// Returns -1 when no entry of this driver qualifies. For 1000x700 with modes 800x600 and 1024x768,
// the limit leaves only 800x600; without it 1024x768 wins, at 24*24 + 68*68 = 5200 against 50000.
int nearest(int sizex, int sizey, const char *name, bool limit) {
  int chosen = -1;
  long long bestdistance = 0;
  for (int i = 0; i < g_screen.nbmode; i++) {
    const vk_tscreenmode &m = g_screen.modes[i];
    if (vk_str_cmpcase(m.drivername, name) != 0) continue;
    if (limit && (m.sizex > sizex || m.sizey > sizey)) continue;
    // Widened before squaring: a difference of 50000 squares to 2500000000, more than an int
    // holds.
    long long dx = static_cast<long long>(sizex) - m.sizex;
    long long dy = static_cast<long long>(sizey) - m.sizey;
    long long d = dx * dx + dy * dy;
    if (chosen < 0 || d < bestdistance ||
        (d == bestdistance && laterwins(g_screen.modes[chosen].bitpixel, m.bitpixel))) {
      chosen = i;
      bestdistance = d;
    }
  }
  return chosen;
}

}  // namespace

void vk_screen_setmode(int sizex, int sizey, int bitpixel, int nummode, const char *drivername) {
  if (g_screen.nbmode == 0) return;
  // A valid index overrides size, depth and name; anything else becomes -1 and starts the search
  // by shape.
  if (nummode < 0 || nummode >= g_screen.nbmode) nummode = -1;
  vk_tstring name;
  if (drivername == nullptr || drivername[0] == 0)
    vk_str_copy(name, g_screen.modes[0].drivername);
  else
    vk_str_copy(name, drivername);
  int chosen = nummode;
  if (chosen < 0) {
    for (int i = 0; i < g_screen.nbmode && chosen < 0; i++)
      if (sameshape(g_screen.modes[i], sizex, sizey, bitpixel, name)) chosen = i;
    // Without an exact match, a mode that fits inside the requested size is preferred to a nearer
    // one that exceeds it. Depth now only settles ties.
    if (chosen < 0) chosen = nearest(sizex, sizey, name, true);
    if (chosen < 0) chosen = nearest(sizex, sizey, name, false);
    // Reached when no entry carries the driver name.
    if (chosen < 0) chosen = 0;
  }
  // Must come before the copy, which overwrites the previous driver id.
  g_screen.olddriverid = g_screen.current.driverid;
  vk_dsp_move(&g_screen.modes[chosen], &g_screen.current, sizeof(vk_tscreenmode));
  vk_driver_screensetmode(chosen);
  g_screen.currentindex = chosen;
  vk_mouse_resetclipping();
}

int vk_screen_getcurrentmode() { return g_screen.currentindex; }

// The frame goes to the platform between the profiler's two flush steps: the display of the
// last frame's figures and the close of its frame, then the time the presentation takes.
namespace {
void (*g_flushobserver)() = nullptr;
}  // namespace

void vk_screen_setflushobserver(void (*observer)()) { g_flushobserver = observer; }

void vk_screen_flush() {
  if (g_flushobserver) g_flushobserver();
  vk_profile_flushbegin();
  vk_driver_screenflush2d();
  vk_profile_flushend();
}

void vk_screen_clear() {
  if (g_screen.buffer) vk_dsp_fill(g_screen.buffer, 0, vk_screen_getsize());
}

int vk_screen_insertmode(int sizex, int sizey, int bitpixel, int driverid, void *buffer1, void *buffer2,
                         const char *drivername) {
  const char *name = drivername ? drivername : "";
  for (int i = 0; i < g_screen.nbmode; i++) {
    const vk_tscreenmode &m = g_screen.modes[i];
    if (sameshape(m, sizex, sizey, bitpixel, name) && m.driverid == driverid && m.buffer1 == buffer1 &&
        m.buffer2 == buffer2)
      return 0;
  }
  // The table grows by one record per new mode, and pointers taken into it earlier are no longer
  // valid.
  g_screen.modes = static_cast<vk_tscreenmode *>(
      vk_mem_realloc(g_screen.modes, (g_screen.nbmode + 1) * static_cast<int>(sizeof(vk_tscreenmode)), VK_HERE));
  vk_tscreenmode &m = g_screen.modes[g_screen.nbmode++];
  memset(&m, 0, sizeof m);
  vk_str_copy(m.drivername, name);
  m.sizex = sizex;
  m.sizey = sizey;
  m.bitpixel = bitpixel;
  m.driverid = driverid;
  m.buffer1 = buffer1;
  m.buffer2 = buffer2;
  return 1;
}

void vk_screen_freemode() {
  vk_mem_dealloc(g_screen.modes, VK_HERE);
  g_screen.modes = nullptr;
  g_screen.nbmode = 0;
}

int vk_screen_getnbmode() { return g_screen.nbmode; }
int vk_screen_getmodesizex(int n) { return mode(n) ? mode(n)->sizex : 0; }
int vk_screen_getmodesizey(int n) { return mode(n) ? mode(n)->sizey : 0; }
// Bytes at two per pixel whatever the mode's depth, because the draw buffer is 16-bit: 640x480
// gives 614400 even for a 32-bit mode.
int vk_screen_getmodesize(int n) { return mode(n) ? mode(n)->sizex * mode(n)->sizey * 2 : 0; }
int vk_screen_getmodebitpixel(int n) { return mode(n) ? mode(n)->bitpixel : 0; }
int vk_screen_getmodedriverid(int n) { return mode(n) ? mode(n)->driverid : 0; }
void *vk_screen_getmodebuffer1(int n) { return mode(n) ? mode(n)->buffer1 : nullptr; }
void *vk_screen_getmodebuffer2(int n) { return mode(n) ? mode(n)->buffer2 : nullptr; }
char *vk_screen_getmodedrivername(int n) { return mode(n) ? mode(n)->drivername : nullptr; }

void *vk_screen_getbuffer1() { return g_screen.current.buffer1; }
// Changes the copy only; the table entry keeps its value and the next set-mode brings it back.
void vk_screen_setbuffer1(void *buffer) { g_screen.current.buffer1 = buffer; }
void *vk_screen_getbuffer2() { return g_screen.current.buffer2; }
void vk_screen_setbuffer2(void *buffer) { g_screen.current.buffer2 = buffer; }
void *vk_screen_getbuffer() { return g_screen.buffer; }
// The previous pointer is not released here, and a later allocation or release frees whatever
// pointer is stored.
void vk_screen_setbuffer(void *buffer) { g_screen.buffer = static_cast<uint16_t *>(buffer); }

void vk_screen_allocbuffer() {
  vk_mem_dealloc(g_screen.buffer, VK_HERE);
  g_screen.buffer = static_cast<uint16_t *>(vk_mem_clearalloc(vk_screen_getsize(), VK_HERE));
}

void vk_screen_deallocbuffer() {
  vk_mem_dealloc(g_screen.buffer, VK_HERE);
  // Null turns vk_screen_clear into a no-op until a buffer is set again.
  g_screen.buffer = nullptr;
}

int vk_screen_getsizex() { return g_screen.current.sizex; }
int vk_screen_getsizey() { return g_screen.current.sizey; }
int vk_screen_getsize() { return g_screen.current.sizex * g_screen.current.sizey * 2; }
int vk_screen_getbitpixel() { return g_screen.current.bitpixel; }
void vk_screen_setbitpixel(int bitpixel) { g_screen.current.bitpixel = bitpixel; }
int vk_screen_getdriverid() { return g_screen.current.driverid; }
int vk_screen_getolddriverid() { return g_screen.olddriverid; }
void vk_screen_setolddriverid(int id) { g_screen.olddriverid = id; }
char *vk_screen_getdrivername() { return g_screen.current.drivername; }
