// Frame profiler.
#include "core/vk_profile.h"

#include <climits>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_lowmem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"

namespace {

enum {
  kenabled = 1,
  klatchperiod = 255,   // ms of frame time after which the values latch
  kmemoryperiod = 15,   // "Memory" is sampled at every sixteenth latch
  kconsoleperiod = 1023,  // the console display prints every 1024th call
  kshownquiet = 4,      // elements shown at debug level 0
  // The fast timer's ticks are counted in 32 bits: a frame that lasts longer than this many ms
  // could have wrapped them, and is held at the largest count (frames are clamped to 2000 ms).
  klongestframems = 2000,
};

struct profilestate {
  int32_t flags;
  int32_t lock;
  int32_t latch;          // ms of frame time since the last latch
  int32_t memorycounter;  // latches, 0 to 15
  int32_t consolecounter; // console display calls, 0 to 1023
  int32_t framestartms;   // the millisecond timer at the frame's start
  vk_txarray *elements;
};

profilestate g;
// Kept apart from the state: the install clears that, the counter stays registered.
vk_tprofileinstructioncounter g_instructioncounter = nullptr;

struct builtin {
  const char *name;
  int type;
};

const builtin kbuiltins[vk_profileelementid_nbbuiltin] = {
    {"Fasttimer", vk_profileelementtype_value},
    {"Timer", vk_profileelementtype_value},
    {"Timercount", vk_profileelementtype_value},
    {"Fps", vk_profileelementtype_value},
    {"Nb facefan", vk_profileelementtype_value},
    {"Nb triangle", vk_profileelementtype_value},
    {"Light", vk_profileelementtype_time},
    {"Render", vk_profileelementtype_time},
    {"Base", vk_profileelementtype_time},
    {"Flush", vk_profileelementtype_time},
    {"Profile", vk_profileelementtype_time},
    {"Nb collision", vk_profileelementtype_value},
    {"Nb colprimitive", vk_profileelementtype_value},
    {"Collision", vk_profileelementtype_time},
    {"Shadow", vk_profileelementtype_time},
    {"Shadow primitive", vk_profileelementtype_value},
    {"Other", vk_profileelementtype_time},
    {"Sector", vk_profileelementtype_value},
    {"Pim instructions", vk_profileelementtype_value},
    {"Sound voices", vk_profileelementtype_value},
    {"Memory", vk_profileelementtype_value},
    {"Vram", vk_profileelementtype_value},
    {"Campos", vk_profileelementtype_string},
    {"Network", vk_profileelementtype_string},
};

int count() { return g.elements ? vk_xarray_getnbcell(g.elements) : 0; }

// The table's cells, one contiguous block (an array-kind xarray).
vk_tprofileelement *cells() { return static_cast<vk_tprofileelement *>(vk_xarray_getptrcell(g.elements)); }

// The element, or null for a missing one.
vk_tprofileelement *element(int index) {
  if (index < 0 || index >= count()) return nullptr;
  // The table is always of the array kind: its cell is read in place, without the general call.
  return reinterpret_cast<vk_tprofileelement *>(vk_xarray_arrayat(g.elements, index, 0));
}

bool active() { return (g.flags & kenabled) && g.lock == 0; }

// Copies a text into a 64-byte field, cut to 63 characters.
void copyfield(char *field, const char *text) {
  size_t n = text ? strnlen(text, vk_profile_namesize - 1) : 0;
  if (n) memcpy(field, text, n);
  field[n] = 0;
}

int clampint(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

// Fast-timer ticks since a start word; a span past the int range is held at its top.
int ticksince(int32_t start) {
  uint32_t d = static_cast<uint32_t>(vk_driver_getfasttimer()) - static_cast<uint32_t>(start);
  return d > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(d);
}

// The frame's fast-timer ticks so far.
int frameticks() {
  const vk_tprofileelement *e = element(vk_profileelementid_fasttimer);
  if (e == nullptr) return 0;
  if (vk_driver_gettimercount() - g.framestartms > klongestframems) return INT32_MAX;
  return ticksince(e->start);
}

void startframe() {
  if (vk_tprofileelement *e = element(vk_profileelementid_fasttimer)) e->start = vk_driver_getfasttimer();
  g.framestartms = vk_driver_gettimercount();
}

void setcurrent(int index, int value) {
  if (vk_tprofileelement *e = element(index)) e->current = value;
}

int latchedvalue(int index) {
  const vk_tprofileelement *e = element(index);
  return e ? e->latched : 0;
}

// Sound voices that are playing. This platform's driver has no voices yet: none plays.
int busyvoices() { return 0; }

// The number of elements a display shows.
int shown() {
  int n = count();
  return vk_sys_getdebugmode() != 0 || n < kshownquiet ? n : kshownquiet;
}

}  // namespace

bool vk_profileintern::tabled = false;

void vk_profile_install() {
  memset(&g, 0, sizeof g);
  g.elements = vk_xarray_newarray(sizeof(vk_tprofileelement), VK_HERE);
  vk_profileintern::tabled = g.elements != nullptr;
  for (const builtin &b : kbuiltins) vk_profile_insertelement(b.name, b.type);
  // The frame close does nothing while disabled; the first frame is measured from here.
  vk_profile_clear();
  startframe();
}

void vk_profile_uninstall() {
  if (g.elements) vk_xarray_free(g.elements, VK_HERE);
  g.elements = nullptr;
  vk_profileintern::tabled = false;
}

void vk_profile_enable() {
  // A frame begun while disabled is measured from now on.
  if (!(g.flags & kenabled)) startframe();
  g.flags |= kenabled;
}

void vk_profile_disable() { g.flags &= ~kenabled; }
int vk_profile_isenabled() { return g.flags & kenabled; }

void vk_profile_lock() { g.lock++; }

void vk_profile_unlock() {
  if (--g.lock >= 0) return;
  g.lock = 0;
  if (vk_sys_getdebugmode() != 0) vk_sys_interrupt("vk_profile_unlock(): Error, profile not locked!", VK_HERE);
}

int vk_profile_getnbelement() { return count(); }

void vk_profile_insertelement(const char *name, int type) {
  if (g.elements == nullptr) return;
  auto *e = static_cast<vk_tprofileelement *>(vk_xarray_insertcellend(g.elements, VK_HERE));
  e->type = type;
  copyfield(e->name, name);
}

char *vk_profile_getelementname(int index) {
  vk_tprofileelement *e = element(index);
  return e ? e->name : nullptr;
}

int vk_profile_getnamedelement(const char *name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < count(); i++)
    if (vk_str_cmpcase(element(i)->name, name) == 0) return i;
  return -1;
}

int vk_profile_getelementtype(int index) {
  const vk_tprofileelement *e = element(index);
  return e ? e->type : 0;
}

int vk_profile_getelementvalue(int index) { return latchedvalue(index); }

void vk_profileintern::beginelementtime(int index) {
  vk_tprofileelement *e = element(index);
  if (e == nullptr) return;
  if (++e->nesting == 1 && active()) e->start = vk_driver_getfasttimer();
}

void vk_profileintern::endelementtime(int index) {
  vk_tprofileelement *e = element(index);
  if (e == nullptr) return;
  if (--e->nesting < 0) {
    e->nesting = 0;
    if (vk_sys_getdebugmode() != 0) {
      vk_tstring message;
      vk_str_copy(message, "vk_profile_endelementtime() error, element not started: ");
      vk_str_appenddec(message, index);
      vk_sys_interrupt(message, VK_HERE);
    }
  }
  if (e->nesting > 0 || !active()) return;
  int d = ticksince(e->start);
  e->current = clampint(static_cast<int64_t>(e->current) + d);
  // The timers open around this one must not count its time again.
  vk_tprofileelement *o = cells();
  for (int i = count(); i > 0; i--, o++)
    if (o != e && o->nesting != 0) o->start = static_cast<int32_t>(static_cast<uint32_t>(o->start) + static_cast<uint32_t>(d));
}

void vk_profileintern::addelementcount(int index, int value) {
  vk_tprofileelement *e = element(index);
  if (e && g.lock == 0 && value >= 0) e->current = clampint(static_cast<int64_t>(e->current) + value);
}

void vk_profile_setelementcount(int index, int value) {
  vk_tprofileelement *e = element(index);
  if (e && g.lock == 0) e->current = value;
}

void vk_profile_setelementstring(int index, const char *text) {
  vk_tprofileelement *e = element(index);
  if (e && g.lock == 0) copyfield(e->text, text);
}

void vk_profile_setinstructioncounter(vk_tprofileinstructioncounter counter) { g_instructioncounter = counter; }

void vk_profile_clear() {
  if (!active() || count() < vk_profileelementid_nbbuiltin) return;
  uint32_t instructions = g_instructioncounter ? g_instructioncounter() : 0;
  setcurrent(vk_profileelementid_piminstructions,
             instructions > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(instructions));
  int frame = frameticks();
  int timer = vk_driver_gettimer();
  setcurrent(vk_profileelementid_fasttimer, frame);
  setcurrent(vk_profileelementid_timer, timer);
  setcurrent(vk_profileelementid_timercount, vk_driver_gettimercount());
  // A frame time of 0 has no rate.
  setcurrent(vk_profileelementid_fps, timer > 0 ? static_cast<int>(1000.0f / static_cast<float>(timer)) : 0);

  int64_t timed = 0;
  setcurrent(vk_profileelementid_other, 0);
  for (int i = 0; i < count(); i++)
    if (element(i)->type == vk_profileelementtype_time) timed += element(i)->current;
  setcurrent(vk_profileelementid_other, clampint(frame - timed));

  g.latch += vk_sys_gettimer();
  bool latch = g.latch > klatchperiod;
  if (latch) {
    g.latch = 0;
    setcurrent(vk_profileelementid_soundvoices, busyvoices());
    g.memorycounter = (g.memorycounter + 1) & kmemoryperiod;
    if (g.memorycounter == 0) setcurrent(vk_profileelementid_memory, vk_lowmem_getused());
  }
  for (int i = 0; i < count(); i++) {
    vk_tprofileelement *e = element(i);
    if (latch) {
      if (e->type == vk_profileelementtype_string)
        memcpy(e->latchedtext, e->text, sizeof e->text);
      else
        e->latched = e->current;
    }
    if (i != vk_profileelementid_memory) e->current = 0;
  }
  startframe();
}

void vk_profile_generatedisplaystring(int index, char *text) {
  if (text == nullptr) return;
  text[0] = 0;
  const vk_tprofileelement *e = element(index);
  if (!(g.flags & kenabled) || e == nullptr) return;
  setcurrent(vk_profileelementid_fasttimer, frameticks());
  vk_str_copy(text, e->name);
  vk_str_append(text, ": ");
  if (e->type == vk_profileelementtype_string) {
    vk_str_append(text, e->latchedtext);
    return;
  }
  vk_str_appenddec(text, e->latched);
  if (e->type != vk_profileelementtype_time) return;
  int frame = latchedvalue(vk_profileelementid_fasttimer);
  vk_str_append(text, " (");
  if (frame != 0)
    vk_str_appendfloat(text, static_cast<float>(e->latched) * 100.0f / static_cast<float>(frame));
  else
    vk_str_append(text, "0");
  vk_str_append(text, "%)");
}

void vk_profile_displayconsole() {
  if (!(g.flags & kenabled)) return;
  g.consolecounter = (g.consolecounter + 1) & kconsoleperiod;
  if (g.consolecounter != 0) return;
  vk_consolsink_print("", 0);
  vk_tstring line;
  for (int i = 0; i < shown(); i++) {
    vk_profile_generatedisplaystring(i, line);
    vk_consolsink_print(line, 0);
  }
}

// The drawn displays need the toolkit's font print, the 2D box and the renderer's print and
// sprites; until those exist they show nothing.
void vk_profile_display2d() {}
void vk_profile_fastdisplay3d() {}
void vk_profile_display3d() {}

void vk_profile_flushbegin() {
  if (vk_driver_iskeyboardinstalled()) {
    vk_profile_beginelementtime(vk_profileelementid_profile);
    vk_profile_lock();
    vk_profile_display2d();
    vk_profile_unlock();
    vk_profile_endelementtime(vk_profileelementid_profile);
  }
  vk_profile_clear();
  vk_profile_beginelementtime(vk_profileelementid_flush);
  vk_profile_lock();
}

void vk_profile_flushend() {
  vk_profile_unlock();
  vk_profile_endelementtime(vk_profileelementid_flush);
}
