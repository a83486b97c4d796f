// The localizer: the id table, its text files, the subtitle ring and its display step.
#include "sound/vk_localizer.h"

#include <cstring>

#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_unicode.h"
#include "file/vk_file.h"
#include "file/vk_filememory.h"
#include "file/vk_packfile.h"
#include "script/vk_pim.h"
#include "sound/vk_sound.h"

namespace {

// State shared by all the functions here. A null ids or ring means that the module is not
// installed.
vk_tlocalizermodule g_localizer;

// The functions that take an id from outside test this result for null before using it.
vk_tlocalizerentry *entry(int id) {
  return static_cast<vk_tlocalizerentry *>(vk_xarray_getcell(g_localizer.ids.get(), id, 0));
}
vk_tsubtitleslot *slot(int index) {
  return static_cast<vk_tsubtitleslot *>(vk_xarray_getcell(g_localizer.ring.get(), index, 0));
}
// Wraps round the ring: slot 15 is followed by slot 0.
int nextslot(int index) { return (index + 1) % vk_localizer_nbslot; }
// Equal indexes mean empty, so queue() must keep one slot free to tell a full ring from an empty
// one: at most 15 of the 16 slots are in use.
bool ringempty() { return g_localizer.head == g_localizer.tail; }

// Gives a new buffer that the caller must free. A null text becomes an empty string, not a null
// pointer; the cleared allocation of n + 1 units supplies the final zero.
uint16_t *copytext(const uint16_t *text) {
  int n = text ? vk_unicode_getsize(text) : 0;
  uint16_t *copy = static_cast<uint16_t *>(vk_mem_clearalloc((n + 1) * 2, VK_HERE));
  if (n) memcpy(copy, text, static_cast<size_t>(n) * 2);
  return copy;
}

// Copies at most max characters of a text into a name field of max + 1 bytes.
void setname(char *dst, const char *src, int max) {
  // Clearing all max + 1 bytes leaves a final zero even when the name is cut.
  memset(dst, 0, static_cast<size_t>(max) + 1);
  if (src) memcpy(dst, src, strnlen(src, static_cast<size_t>(max)));
}

// The sound of a subtitle comes up. Actor sounds need the game base, which the engine does not
// have yet: they are played in 2D meanwhile.
void playsound(const vk_tsubtitleslot *s) { vk_sound_play2d(s->sound, 255, 256, 0, 0); }

void draw(const vk_tsubtitleslot *s) {
  // Position, colour and alignment are read at each draw, not stored in the slot, so a change also
  // affects subtitles already queued.
  const vk_tlocalizermodule &m = g_localizer;
  vk_font_unicodeprintwrap(m.font.get(), s->text.get(), m.posx, m.posy, m.alpha, m.red, m.green, m.blue, m.maxsize,
                           m.align);
}

// Takes the tail slot; null when the ring is full.
vk_tsubtitleslot *queue(const uint16_t *text, int id, int time, void *actor, const char *sound) {
  if (!g_localizer.ring || nextslot(g_localizer.tail) == g_localizer.head) return nullptr;
  vk_tsubtitleslot *s = slot(g_localizer.tail);
  // The slot keeps its own copy, so a queued subtitle outlives a change or release of the table
  // entry it came from.
  vk_unicode_copy(s->text.get(), text);
  setname(s->sound, sound, 31);
  s->id = id;
  s->time = time;
  s->actor = actor;
  g_localizer.tail = nextslot(g_localizer.tail);
  return s;
}

// Field n of a text line: fields are separated by blanks or a comma outside quotes; a field in
// double or single quotes keeps its blanks, commas and semicolons, a doubled quote standing for
// one; ";", "//" and "/*" outside quotes end the line. False, with dst empty, when there is no
// field n. (The script module's splitter reads operands in the way of its programs, where blanks
// inside an operand vanish, which does not suit these files.)
bool textfield(uint16_t *dst, const uint16_t *src, int numfield) {
  // For the line hello, "a, ""b""" ; note the field 0 is hello, field 1 is a, "b" and field 2 does
  // not exist. Earlier fields are written to dst too and overwritten by the next one.
  dst[0] = 0;
  const uint16_t *p = src;
  auto blank = [](uint16_t c) { return c == ' ' || c == '\t'; };
  auto atend = [](const uint16_t *q) { return *q == 0 || *q == ';' || (*q == '/' && (q[1] == '/' || q[1] == '*')); };
  while (blank(*p)) p++;
  for (int f = 0;; f++) {
    if (atend(p)) {
      dst[0] = 0;
      return false;
    }
    int n = 0;
    // Quoted and plain pieces that touch are joined: "a"b reads as ab. Between two commas the loop
    // does not run, which gives an empty field that still counts.
    while (!atend(p) && !blank(*p) && *p != ',') {
      if (*p == '"' || *p == '\'') {
        uint16_t quote = *p++;
        while (*p) {
          // Steps over the first quote of a pair, so that the second is copied as text.
          if (*p == quote && p[1] == quote) p++;
          else if (*p == quote) break;
          // Characters beyond the limit are dropped but still consumed, so the next field starts
          // at the right place.
          if (n < vk_stringmax) dst[n++] = *p;
          p++;
        }
        // An unclosed quote runs to the end of the line; p then stays on the final zero.
        if (*p) p++;
        continue;
      }
      if (n < vk_stringmax) dst[n++] = *p;
      p++;
    }
    dst[n] = 0;
    if (f == numfield) return true;
    while (blank(*p)) p++;
    // One comma at most is skipped, with the blanks around it, so that a second comma marks an
    // empty field.
    if (*p == ',') p++;
    while (blank(*p)) p++;
  }
}

}  // namespace

void vk_localizer_install() {
  vk_tlocalizermodule &m = g_localizer;
  // Zeroing makes the ring empty (head equals tail) and leaves the font null: nothing is displayed
  // until a font is set.
  memset(&m, 0, sizeof m);
  m.flag = vk_localizer_flagdrawtext | vk_localizer_flagplaysound;
  m.posx = 128.0f;
  m.posy = 221.0f;
  m.alpha = m.red = m.green = m.blue = 255;
  m.align = 1;
  m.maxsize = -1;
  m.ids = vk_xarray_newarray(sizeof(vk_tlocalizerentry), VK_HERE);
  m.ring = vk_xarray_newarray(sizeof(vk_tsubtitleslot), VK_HERE);
  // The slots and their text buffers are made once and reused; queueing just moves the indexes.
  for (int i = 0; i < vk_localizer_nbslot; i++) {
    vk_tsubtitleslot *s = static_cast<vk_tsubtitleslot *>(vk_xarray_insertcellend(m.ring.get(), VK_HERE));
    s->text = static_cast<uint16_t *>(vk_mem_clearalloc(vk_stringsize * 2, VK_HERE));
  }
}

// The texts are freed before the arrays that hold their pointers. The null pointers left at the
// end make a second call do nothing and make loading, queueing and display return early.
void vk_localizer_uninstall() {
  if (!g_localizer.ids) return;
  vk_localizer_free();
  vk_xarray_free(g_localizer.ids.get(), VK_HERE);
  for (int i = 0; i < vk_xarray_getnbcell(g_localizer.ring.get()); i++) vk_mem_dealloc(slot(i)->text.get(), VK_HERE);
  vk_xarray_free(g_localizer.ring.get(), VK_HERE);
  g_localizer.ids = nullptr;
  g_localizer.ring = nullptr;
}

void vk_localizer_load(const char *filename) {
  if (!g_localizer.ids) return;
  uint8_t *unpacked = nullptr;
  int size = 0;
  vk_packfile_load(filename, nullptr, &unpacked, &size, "");
  // Unpacked data is installed under the file's own name, so the reading below is the same for
  // packed and plain files.
  if (unpacked) vk_filememory_directinstall(filename, unpacked, size, vk_filememory_typeconstant);
  int filesize = vk_file_getsize(filename);
  int file = -1;
  if (filesize > 0) vk_file_open(filename, &file, 1);
  if (file != -1) {
    // These static buffers are shared by all calls, so two loads must not overlap.
    static vk_tunicodestring line, field;
    char narrow[vk_stringsize];
    int position = 2;  // past the byte-order mark
    while (vk_pim_unicodereadline(file, filesize, line, &position) == 0) {
      // A blank or comment line has no field 0 and makes no entry.
      if (!textfield(field, line, 0)) continue;
      vk_tlocalizerentry *e = static_cast<vk_tlocalizerentry *>(vk_xarray_insertcellend(g_localizer.ids.get(), VK_HERE));
      // The id is the index of the cell just appended, so a second file continues the numbering of
      // the first.
      e->id = vk_xarray_getnbcell(g_localizer.ids.get()) - 1;
      vk_unicode_convertstr(narrow, field);
      setname(e->name, narrow, 15);
      textfield(field, line, 1);
      vk_unicode_convertstr(narrow, field);
      setname(e->sound, narrow, 31);
      // A missing field leaves the buffer empty, so a line with just a name gets no sound, an
      // empty text and time 0. The text must be copied before the buffer is reused for the time.
      textfield(field, line, 2);
      e->text = copytext(field);
      e->time = textfield(field, line, 3) ? vk_unicode_dectoint(field) : 0;
    }
    vk_file_close(file);
  }
  if (unpacked) {
    // The memory file is removed before the buffer it was installed with is freed.
    vk_filememory_uninstall(filename);
    vk_mem_dealloc(unpacked, VK_HERE);
  }
}

// Frees each text, then the cells. The array itself stays, ready for another load, and the
// subtitle ring is not touched.
void vk_localizer_free() {
  for (int i = 0; i < vk_localizer_getnbid(); i++) vk_mem_dealloc(entry(i)->text.get(), VK_HERE);
  if (g_localizer.ids) vk_xarray_deleteall(g_localizer.ids.get(), VK_HERE);
}

int vk_localizer_getnbid() { return vk_xarray_getnbcell(g_localizer.ids.get()); }
char *vk_localizer_getidname(int id) { return entry(id) ? entry(id)->name : nullptr; }
void vk_localizer_setidname(int id, const char *name) {
  if (entry(id)) setname(entry(id)->name, name, 15);
}
// The name is cut to 15 characters as the stored ones are, so a longer name still finds its entry.
// Among equal names the lowest id is returned; -1 means none.
int vk_localizer_getnamedid(const char *name) {
  char cut[16];
  setname(cut, name, 15);
  for (int i = 0; i < vk_localizer_getnbid(); i++)
    if (vk_str_cmpcase(entry(i)->name, cut) == 0) return i;
  return -1;
}
char *vk_localizer_getsound(int id) { return entry(id) ? entry(id)->sound : nullptr; }
void vk_localizer_setsound(int id, const char *name) {
  if (entry(id)) setname(entry(id)->sound, name, 31);
}
uint16_t *vk_localizer_getunicode(int id) { return entry(id) ? entry(id)->text.get() : nullptr; }
// The old text is freed, so pointers obtained earlier from vk_localizer_getunicode() for this id
// are no longer valid.
void vk_localizer_setunicode(int id, const uint16_t *text) {
  vk_tlocalizerentry *e = entry(id);
  if (e == nullptr) return;
  vk_mem_dealloc(e->text.get(), VK_HERE);
  e->text = copytext(text);
}
int vk_localizer_gettime(int id) { return entry(id) ? entry(id)->time : 0; }
void vk_localizer_settime(int id, int time) {
  if (entry(id)) entry(id)->time = time;
}

// A time of 0 takes the entry's own time. An unknown id or a full ring queues nothing.
void vk_localizer_newsubtitle(void *actor, int id, int time) {
  vk_tlocalizerentry *e = entry(id);
  if (e == nullptr) return;
  // Read before queue() moves the tail. If the ring was empty, this subtitle is current at once
  // and its sound starts here; otherwise the display step starts it when its turn comes.
  bool wasempty = ringempty();
  vk_tsubtitleslot *s = queue(e->text.get(), id, time ? time : e->time, actor, e->sound);
  if (s && wasempty && s->sound[0]) {
    playsound(s);
    vk_sound_uncache(s->sound);
  }
}

// Queued with id -1 and no sound; the text is dropped when the ring is full.
void vk_localizer_newunicodesubtitle(const uint16_t *text, int time) { queue(text, -1, time, nullptr, ""); }

// Meant to run once per frame, as each call adds one frame time. Without a font it returns before
// that, so the queue stands still.
void vk_localizer_displaysubtitle() {
  vk_tlocalizermodule &m = g_localizer;
  if (!m.font || !m.ring || ringempty()) return;
  vk_tsubtitleslot *s = slot(m.head);
  // With a time of 100 and 40 ms frames, the calls see 0, 40, 80 and 120: three draws, then the
  // next subtitle. Even a time of 0 gets one draw.
  if (s->time < m.elapsed) {
    m.head = nextslot(m.head);
    m.elapsed = 0;
    // Returns with the elapsed time at 0, so the next subtitle queued starts its full time.
    if (ringempty()) return;
    s = slot(m.head);
    if (m.flag & vk_localizer_flagdrawtext) draw(s);
    if (s->sound[0] && (m.flag & vk_localizer_flagplaysound)) playsound(s);
  } else if (m.flag & vk_localizer_flagdrawtext) {
    draw(s);
  }
  m.elapsed += vk_sys_gettimer();
}

// -1 stands both for an empty ring and for a current text that was queued directly.
int vk_localizer_getcurrentsubtitle() { return g_localizer.ring && !ringempty() ? slot(g_localizer.head)->id : -1; }
// Gives the slot's own buffer, which is overwritten when the slot is reused.
uint16_t *vk_localizer_getcurrentunicodesubtitle() {
  return g_localizer.ring && !ringempty() ? slot(g_localizer.head)->text.get() : nullptr;
}
void vk_localizer_deletecurrentsubtitle() {
  g_localizer.head = nextslot(g_localizer.head);
  // Without this reset the next subtitle would lose the time already spent on this one.
  g_localizer.elapsed = 0;
}
// Actor sounds are stopped through the game base, which the engine does not have yet.
void vk_localizer_deleteallactivesubtitle() { g_localizer.head = g_localizer.tail; }

char *vk_localizer_getprefix() { return g_localizer.prefix; }
void vk_localizer_setprefix(const char *name) { vk_str_copy(g_localizer.prefix, name); }
int vk_localizer_getflag() { return g_localizer.flag; }
// Replaces the whole set of flags, so a caller changing one must pass the others along.
void vk_localizer_setflag(int flag) { g_localizer.flag = flag; }
vk_tfont *vk_localizer_getsubtitlefont() { return g_localizer.font.get(); }
// Just the pointer is kept: uninstalling does not free the font, which must stay valid while
// subtitles are drawn.
void vk_localizer_setsubtitlefont(vk_tfont *font) { g_localizer.font = font; }
void vk_localizer_getsubtitlecolor(int *alpha, int *red, int *green, int *blue) {
  *alpha = g_localizer.alpha;
  *red = g_localizer.red;
  *green = g_localizer.green;
  *blue = g_localizer.blue;
}
void vk_localizer_setsubtitlecolor(int alpha, int red, int green, int blue) {
  g_localizer.alpha = alpha;
  g_localizer.red = red;
  g_localizer.green = green;
  g_localizer.blue = blue;
}
void vk_localizer_getsubtitlepos(float *posx, float *posy) {
  *posx = g_localizer.posx;
  *posy = g_localizer.posy;
}
void vk_localizer_setsubtitlepos(float posx, float posy) {
  g_localizer.posx = posx;
  g_localizer.posy = posy;
}
int vk_localizer_getsubtitlealign() { return g_localizer.align; }
void vk_localizer_setsubtitlealign(int align) { g_localizer.align = align; }
int vk_localizer_getsubtitlemaxsize() { return g_localizer.maxsize; }
void vk_localizer_setsubtitlemaxsize(int maxsize) { g_localizer.maxsize = maxsize; }
