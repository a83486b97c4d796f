// Frame profiler: a fixed list of named elements (counters, timers and texts) that the engine's
// modules feed every frame. Once per frame the profiler closes the frame; about four times a
// second (every 256 ms of frame time) it latches the values so that they stay readable, and the
// displays show the latched values one line per element.
#pragma once

#include "core/vk_types.h"

enum {
  vk_profileelementtype_value = 0,  // a counter
  vk_profileelementtype_time = 1,   // a timer, in fast-timer ticks
  vk_profileelementtype_string = 2, // a text
};

// The built-in elements, each constant equal to the element's index in the table.
enum {
  vk_profileelementid_fasttimer = 0,
  vk_profileelementid_timer = 1,
  vk_profileelementid_timercount = 2,
  vk_profileelementid_fps = 3,
  vk_profileelementid_nbfacefan = 4,
  vk_profileelementid_nbtriangle = 5,
  vk_profileelementid_light = 6,
  vk_profileelementid_render = 7,
  vk_profileelementid_base = 8,
  vk_profileelementid_flush = 9,
  vk_profileelementid_profile = 10,
  vk_profileelementid_nbcollision = 11,
  vk_profileelementid_nbcolprimitive = 12,
  vk_profileelementid_collision = 13,
  vk_profileelementid_shadow = 14,
  vk_profileelementid_shadowprimitive = 15,
  vk_profileelementid_other = 16,
  vk_profileelementid_sector = 17,
  vk_profileelementid_piminstructions = 18,
  vk_profileelementid_soundvoices = 19,
  vk_profileelementid_memory = 20,
  vk_profileelementid_vram = 21,
  vk_profileelementid_campos = 22,
  vk_profileelementid_network = 23,
  vk_profileelementid_nbbuiltin = 24,
};

enum { vk_profile_namesize = 64 };

// One element of the table.
struct vk_tprofileelement {
  int32_t type;                        // vk_profileelementtype_*
  char name[vk_profile_namesize];      // at most 63 characters
  int32_t nesting;                     // open begins of a timer
  int32_t current;                     // this frame's value (a timer's ticks)
  int32_t start;                       // low 32 bits of the fast timer at the outermost begin
  int32_t latched;                     // the value shown
  char text[vk_profile_namesize];      // a text element's current text
  char latchedtext[vk_profile_namesize];  // the text shown
};
static_assert(sizeof(vk_tprofileelement) == 4 + 64 + 16 + 64 + 64, "an element is 212 bytes");

// Install zeroes the state (disabled, unlocked) and builds the 24 built-in elements.
void vk_profile_install();
void vk_profile_uninstall();
void vk_profile_enable();
void vk_profile_disable();
int vk_profile_isenabled();
// While the lock counter is above 0 every update is ignored (begins still count their nesting).
void vk_profile_lock();
void vk_profile_unlock();

int vk_profile_getnbelement();
void vk_profile_insertelement(const char *name, int type);
// The element's name (its own field), or null for a missing element.
char *vk_profile_getelementname(int index);
// The first element whose name equals name, ASCII case folded; -1 when none.
int vk_profile_getnamedelement(const char *name);
int vk_profile_getelementtype(int index);
// The latched value.
int vk_profile_getelementvalue(int index);

// Timing: nested begins count; the outermost pair adds the ticks between them, and time spent in
// an inner timer is taken out of the timers open around it.
// Without a table (before install, after uninstall) they do nothing: that is tested where they
// are called, so that an engine running without the profiler pays a load and a branch for each.
namespace vk_profileintern {
extern bool tabled;  // the table exists
void beginelementtime(int index);
void endelementtime(int index);
void addelementcount(int index, int value);
}  // namespace vk_profileintern
inline void vk_profile_beginelementtime(int index) {
  if (vk_profileintern::tabled) vk_profileintern::beginelementtime(index);
}
inline void vk_profile_endelementtime(int index) {
  if (vk_profileintern::tabled) vk_profileintern::endelementtime(index);
}
inline void vk_profile_addelementcount(int index, int value) {
  if (vk_profileintern::tabled) vk_profileintern::addelementcount(index, value);
}
void vk_profile_setelementcount(int index, int value);
void vk_profile_setelementstring(int index, const char *text);

// The frame close, once per frame.
void vk_profile_clear();
// The counter of the machine's executed instructions the frame close reads into
// "Pim instructions": it gives the count since its last call and starts the next one. The virtual
// machine registers it at its install; without one the element stays 0.
typedef uint32_t (*vk_tprofileinstructioncounter)();
void vk_profile_setinstructioncounter(vk_tprofileinstructioncounter counter);
// Writes the element's display line into text (512 bytes): "name: value", a timer's share of the
// frame in percent after it; an empty text while disabled or for a missing element.
void vk_profile_generatedisplaystring(int index, char *text);

// The displays: the console every 1024th call; over the 2D screen; over the 3D view with the
// renderer's print and with a font. Only elements 0 to 3 are shown at debug level 0.
void vk_profile_displayconsole();
void vk_profile_display2d();
void vk_profile_fastdisplay3d();
void vk_profile_display3d();

// The screen flush's profiler steps around the presentation:
//   vk_profile_flushbegin(); <present the frame>; vk_profile_flushend();
// flushbegin draws the display over the frame (timed as "Profile", while the keyboard module is
// installed), closes the frame and begins the "Flush" timer under the lock; flushend ends it.
void vk_profile_flushbegin();
void vk_profile_flushend();

// Scripts: the module's import callback (registered under "vk_pim_importcb") and its twin.
int vk_profile_importcb();
int vk_profile_ginstall();
