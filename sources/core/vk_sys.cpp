// System module.
#include "core/vk_sys.h"

#include <cstdio>
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "driver/vk_driver.h"
#include "driver/vk_mouse.h"
#include "file/vk_field.h"
#include "file/vk_file.h"
#include "file/vk_stream.h"
#include "network/vk_network.h"
#include "sound/vk_sound.h"

namespace {

// Lookup table for the reflected CRC-32, worked out by a constexpr constructor so that no code has
// to fill it at startup. Entry i is the result of pushing the byte i through eight single-bit
// steps.
struct crctable {
  uint32_t v[256];
  // The v() initializer zeroes the array first; before C++20 a constexpr constructor must
  // initialize every member.
  constexpr crctable() : v() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      // A set low bit is shifted out and folds the polynomial in; a clear one is only shifted out.
      // For i = 128, seven shifts bring c down to 1, and the eighth step gives 0 ^ 0xEDB88320, so
      // entry 128 is the polynomial itself.
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      v[i] = c;
    }
  }
};
constexpr crctable kcrc;

// State of the module in one block. vk_sys_install clears it with memset, so members must stay
// plain data for which all-zero bytes are a valid start.
struct sysstate {
  int32_t flags;  // bit 1: logging on
  vk_tstring logfilename;
  vk_tstring commandline;
  // 0 means not forced, so a timer value of 0 cannot be forced.
  int32_t forcedtimer;
  vk_tfield *field;
  int32_t progressbarsequence;
  vk_tpim *progressclass;
  int32_t progressaddress;
  vk_tsysprogresscallback progresscallback;
  // Raw 32-bit patterns: a slot does not record which type was stored, so the reader must use the
  // accessor matching the last write.
  uint32_t extvar[vk_sys_nbextvar];
};

// A mask, not a bit number: 2 is bit 1 of sysstate::flags.
enum { klogflag = 2 };

// These values hold until vk_sys_install runs; the log already has a file name by then, but
// logging is off.
sysstate g_sys = {0, "morvelanvk.log", "", 0, nullptr, 0, nullptr, 0, nullptr, {}};
// Kept outside g_sys, so a second install does not restart the numbering of temporary names.
int32_t g_tmpcounter = 0;

// Guards each access to extvar; a negative index is refused as well as one past the end.
bool slot(int index) { return index >= 0 && index < vk_sys_nbextvar; }

// Address of pointer + offset; null for a null pointer.
inline uint8_t *at(const void *pointer, int offset) {
  // Null is tested before the offset is added; otherwise null plus 8 would pass the callers' null
  // test as address 8.
  if (pointer == nullptr) return nullptr;
  // The sum is done on unsigned integers: a negative offset wraps around and still lands below the
  // pointer, so -4 gives the address four bytes lower.
  return reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(pointer) + static_cast<uintptr_t>(offset));
}

// Reads a T through memcpy, because the address may be unaligned and the memory may hold objects
// of another type. T sets both the number of bytes read and whether the result is sign-extended
// when a getter returns it as int.
template <typename T>
T peek(const void *pointer, int offset) {
  // The zero initialization is what a null pointer returns.
  T v{};
  if (uint8_t *p = at(pointer, offset)) memcpy(&v, p, sizeof v);
  return v;
}

// Writes exactly sizeof(T) bytes, so callers choose the width by casting the value or by naming T.
template <typename T>
void poke(void *pointer, int offset, T value) {
  if (uint8_t *p = at(pointer, offset)) memcpy(p, &value, sizeof value);
}

// Replaces every "$name$" in text (ASCII case ignored) by value.
void replacekey(char *text, const char *name, const char *value) {
  // The key name is wrapped in dollar signs; a null name leaves the pattern "$$".
  vk_tstring pattern = "$";
  vk_str_append(pattern, name ? name : "");
  vk_str_append(pattern, "$");
  // The search runs on a terminated copy, so that a text of 511 characters without its zero is
  // not read past its end.
  vk_tstring in;
  vk_str_copy(in, text);
  int length = vk_str_getsize(in), patternlength = vk_str_getsize(pattern);
  // This local hides the helper at() for the rest of the function. A negative result means the
  // pattern is absent, and text is then left untouched.
  int at = vk_str_findcase(in, pattern);
  if (at < 0) return;
  // A null value counts as empty, so the pattern is removed from the text.
  if (value == nullptr) value = "";
  vk_tstring out;
  int n = 0, from = 0;
  // Appends to out and drops whatever exceeds vk_stringmax characters, which leaves room for the
  // closing zero even when values are longer than the patterns they replace.
  auto put = [&](const char *src, int count) {
    for (int i = 0; i < count && n < vk_stringmax; i++) out[n++] = src[i];
  };
  // Copies the stretch before each match, then the value, then resumes after the pattern. With
  // "a$x$b" and x = "12": at is 1 and the pattern length 3, so "a" and "12" are put, from becomes
  // 4, and the tail put adds "b", giving "a12b".
  while (at >= 0) {
    put(in + from, at - from);
    put(value, vk_str_getsize(value));
    from = at + patternlength;
    int next = vk_str_findcase(in + from, pattern);
    // The search started at in + from, so its result is relative and from must be added back.
    at = next < 0 ? -1 : from + next;
  }
  put(in + from, length - from);
  out[n] = 0;
  vk_str_copy(text, out);
}

// Only builds a text: no file is created and none is looked for. name must have room for
// vk_stringsize bytes.
void maketmpname(char *name, const char *extension) {
  if (name == nullptr) return;
  char letters[5];
  // Each letter draws from the shared random generator, so making a name moves the seed four steps
  // and changes the numbers later callers get.
  for (int i = 0; i < 4; i++) letters[i] = static_cast<char>(vk_sys_getsegmentrandom('a', 'z'));
  letters[4] = 0;
  // With letters "qzab", counter 7 and ".tmp" the name is "tmp_qzab7.tmp".
  snprintf(name, vk_stringsize, "tmp_%s%d%s", letters, g_tmpcounter, extension);
  g_tmpcounter++;
}

}  // namespace

// Plain array that the inline vk_sys_getcrc indexes. Each row macro expands to four entries, so
// the arguments must go up by 4 from 0 to 252 to fill all 256 in order.
const uint32_t vk_sys_crctable[256] = {
#define VK_CRC_ROW(i) kcrc.v[i], kcrc.v[i + 1], kcrc.v[i + 2], kcrc.v[i + 3]
    VK_CRC_ROW(0),   VK_CRC_ROW(4),   VK_CRC_ROW(8),   VK_CRC_ROW(12),  VK_CRC_ROW(16),  VK_CRC_ROW(20),  VK_CRC_ROW(24),
    VK_CRC_ROW(28),  VK_CRC_ROW(32),  VK_CRC_ROW(36),  VK_CRC_ROW(40),  VK_CRC_ROW(44),  VK_CRC_ROW(48),  VK_CRC_ROW(52),
    VK_CRC_ROW(56),  VK_CRC_ROW(60),  VK_CRC_ROW(64),  VK_CRC_ROW(68),  VK_CRC_ROW(72),  VK_CRC_ROW(76),  VK_CRC_ROW(80),
    VK_CRC_ROW(84),  VK_CRC_ROW(88),  VK_CRC_ROW(92),  VK_CRC_ROW(96),  VK_CRC_ROW(100), VK_CRC_ROW(104), VK_CRC_ROW(108),
    VK_CRC_ROW(112), VK_CRC_ROW(116), VK_CRC_ROW(120), VK_CRC_ROW(124), VK_CRC_ROW(128), VK_CRC_ROW(132), VK_CRC_ROW(136),
    VK_CRC_ROW(140), VK_CRC_ROW(144), VK_CRC_ROW(148), VK_CRC_ROW(152), VK_CRC_ROW(156), VK_CRC_ROW(160), VK_CRC_ROW(164),
    VK_CRC_ROW(168), VK_CRC_ROW(172), VK_CRC_ROW(176), VK_CRC_ROW(180), VK_CRC_ROW(184), VK_CRC_ROW(188), VK_CRC_ROW(192),
    VK_CRC_ROW(196), VK_CRC_ROW(200), VK_CRC_ROW(204), VK_CRC_ROW(208), VK_CRC_ROW(212), VK_CRC_ROW(216), VK_CRC_ROW(220),
    VK_CRC_ROW(224), VK_CRC_ROW(228), VK_CRC_ROW(232), VK_CRC_ROW(236), VK_CRC_ROW(240), VK_CRC_ROW(244), VK_CRC_ROW(248),
    VK_CRC_ROW(252),
#undef VK_CRC_ROW
};

// Resets the module: logging off, timer not forced, no field store, no progress callback, slots
// zero. The command line is carried across the memset, so it may be set before the install. The
// log and refuse hooks live outside g_sys and are kept too.
void vk_sys_install() {
  vk_tstring commandline;
  memcpy(commandline, g_sys.commandline, sizeof commandline);
  memset(&g_sys, 0, sizeof g_sys);
  memcpy(g_sys.commandline, commandline, sizeof commandline);
  vk_str_copy(g_sys.logfilename, "morvelanvk.log");
  vk_sys_debugmodevalue = 1;
  // Puts the process-wide bit cursor on an empty stream.
  vk_sys_bitstreamstart(nullptr, 0);
}

void vk_sys_uninstall() {}

const char *vk_sys_getcommandline() { return g_sys.commandline; }
void vk_sys_setcommandline(const char *command) { vk_str_copy(g_sys.commandline, command ? command : ""); }

// 0 until vk_sys_install sets 1, so an interrupt raised earlier prints its report and returns
// without a box.
int32_t vk_sys_debugmodevalue = 0;
void vk_sys_setdebugmode(int mode) { vk_sys_debugmodevalue = mode; }

const char *vk_sys_getlogfilename() { return g_sys.logfilename; }
namespace {
// Null until a hook is set; logchanged then does nothing.
void (*g_loghook)() = nullptr;
void logchanged() {
  if (g_loghook) g_loghook();
}
}  // namespace

void vk_sys_setloghook(void (*hook)()) { g_loghook = hook; }

// The name is stored before the hook is called, so a hook that reads it gets the new one. Null
// becomes an empty name.
void vk_sys_setlogfilename(const char *filename) {
  vk_str_copy(g_sys.logfilename, filename ? filename : "");
  logchanged();
}
// Turns the mask result, 0 or 2, into 0 or 1.
int vk_sys_islogenabled() { return (g_sys.flags & klogflag) ? 1 : 0; }
void vk_sys_clearlog() { vk_file_kill(g_sys.logfilename); }

// Can return to its caller: at debug level 0, or when the right button is pressed outside console
// mode. Callers that cannot go on must end the process themselves, as vk_sys_refuseword does.
void vk_sys_interrupt(const char *message, const char *file, int line) {
  // Null texts are replaced because "%s" with a null pointer is undefined.
  if (message == nullptr) message = "";
  if (file == nullptr) file = "";
  char text[1400];
  vk_consolsink_print("Interrupted process", 0);
  vk_consolsink_print("-------------------", 0);
  snprintf(text, sizeof text, "Message: %s", message);
  vk_consolsink_print(text, 0);
  snprintf(text, sizeof text, "File: %s, line %d", file, line);
  vk_consolsink_print(text, 0);
  // The printed report comes before this test, so it appears at every debug level.
  if (vk_sys_debugmodevalue == 0) return;
  snprintf(text, sizeof text, "Interrupted process: Message: %s File: %s, line %d", message, file, line);
  vk_driver_messagebox(text);
  if (vk_driver_isconsolemode()) vk_driver_exitfatal();
  vk_consolsink_print("Right click to continue or left click to exit program...", 0);
  vk_consolsink_direct();
  if (vk_mouse_getrightbutton(0)) return;
  vk_driver_exitfatal();
}

// ---------------------------------------------------------------------------------------------
// Addresses that do not fit a script word

namespace {
vk_tsysrefusehook g_refusehook = nullptr;
}  // namespace

void vk_sys_setrefusehook(vk_tsysrefusehook hook) { g_refusehook = hook; }

// Gives 0, the null word, when the hook takes the refusal. Otherwise it must not come back, as
// there is no valid word to return.
uint32_t vk_sys_refuseword(const void *pointer) {
  char text[128];
  snprintf(text, sizeof text, "vk_sys_refuseword() error: address above 4 GiB refused: 0x%llx",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  // A script run: the operation's result is null and the script goes on.
  if (g_refusehook && g_refusehook(text)) return 0;
  vk_sys_interrupt(text, VK_HERE);
  // vk_sys_interrupt may have returned, so the exit is repeated here; no return statement follows,
  // which relies on vk_driver_exitfatal never returning.
  vk_driver_exitfatal();
}

uint32_t vk_sys_functionword(vk_tanyfunction function) {
  uint32_t word = vk_driver_lowfunction(function);
  // A word of 0 is an error only for a non-null function; a null function simply maps to 0 without
  // a report.
  if (word == 0 && function != nullptr) return vk_sys_refuseword(reinterpret_cast<const void *>(function));
  return word;
}

// ---------------------------------------------------------------------------------------------
// Global field store and options

vk_tfield *vk_sys_getfield() { return g_sys.field; }
void vk_sys_setfield(vk_tfield *field) { g_sys.field = field; }

int vk_sys_getpack() { return vk_field_getnamedkeyint(g_sys.field, "morvelan_pack", -1); }

void vk_sys_setpack(int pack) {
  // Sixteen bytes hold any 32-bit int: at most 11 characters, as in "-2147483648", and the zero.
  char text[16];
  snprintf(text, sizeof text, "%d", pack);
  vk_field_setnamedkeyvalue(g_sys.field, "morvelan_pack", text);
}

// Key order matters, since each key's pass works on the result of the one before. With a = "$b$"
// followed by b = "1", "$a$" ends as "1"; with b ahead of a it stays "$b$".
void vk_sys_replaceenvironmentvariable(vk_tfield *field, char *text) {
  if (field == nullptr || text == nullptr || text[0] == 0) return;
  int count = vk_field_getnbkey(field);
  for (int i = 0; i < count; i++)
    replacekey(text, vk_field_getindexedkeyname(field, i), vk_field_getindexedkeyvalue(field, i));
}

// The flag and the store's key are both updated before the hook runs, so the hook finds the new
// state in either place.
void vk_sys_enablelog() {
  g_sys.flags |= klogflag;
  vk_field_setnamedkeyvalue(g_sys.field, "morvelan_logfile", "1");
  logchanged();
}

void vk_sys_disablelog() {
  g_sys.flags &= ~klogflag;
  vk_field_setnamedkeyvalue(g_sys.field, "morvelan_logfile", "0");
  logchanged();
}

// ---------------------------------------------------------------------------------------------
// Timer, temporary names, purge, progress

void vk_sys_forcetimer(int timer) { g_sys.forcedtimer = timer; }
int vk_sys_gettimer() { return g_sys.forcedtimer ? g_sys.forcedtimer : vk_driver_gettimer(); }

void vk_sys_getfiletmp(char *filename) { maketmpname(filename, ".tmp"); }
void vk_sys_getnametmp(char *name) { maketmpname(name, ""); }

void vk_sys_purgeall() {
  vk_network_transfertpurgeall();
  vk_stream_purgeall();
  vk_scratchbuffer_purge();
  vk_sound_uncacheall();
}

int vk_sys_getprogressbarsequence() { return g_sys.progressbarsequence; }
void vk_sys_setprogressbarsequence(int sequence) { g_sys.progressbarsequence = sequence; }

void vk_sys_setprogressbar(vk_tpim *progressclass, int address, vk_tsysprogresscallback callback) {
  g_sys.progressclass = progressclass;
  g_sys.progressaddress = address;
  g_sys.progresscallback = callback;
}

int vk_sys_launchprogressbar(const char *text) {
  // The callback gets an empty text in place of null.
  if (g_sys.progresscallback) return g_sys.progresscallback(text ? text : "");
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Variable slots

int vk_sys_extgetvarint(int index) { return slot(index) ? static_cast<int>(g_sys.extvar[index]) : 0; }
void vk_sys_extsetvarint(int index, int value) {
  if (slot(index)) g_sys.extvar[index] = static_cast<uint32_t>(value);
}

float vk_sys_extgetvarfloat(int index) {
  float f = 0;
  // Copies the bits without converting the number: a slot set as int 0x3F800000 reads here as 1.0.
  if (slot(index)) memcpy(&f, &g_sys.extvar[index], 4);
  return f;
}
void vk_sys_extsetvarfloat(int index, float value) {
  if (slot(index)) memcpy(&g_sys.extvar[index], &value, 4);
}

vk_long vk_sys_extgetvarlong(int index) { return slot(index) ? static_cast<vk_long>(g_sys.extvar[index]) : vk_long(0); }
void vk_sys_extsetvarlong(int index, vk_long value) {
  // Only the low 32 bits of value fit the slot; higher ones are dropped.
  if (slot(index)) g_sys.extvar[index] = static_cast<uint32_t>(value);
}

void *vk_sys_extgetvarvoid(int index) {
  return slot(index) ? vk_wordtoptr(static_cast<uint32_t>(g_sys.extvar[index])) : nullptr;
}
void vk_sys_extsetvarvoid(int index, void *value) {
  // A slot holds a 32-bit word, not a native pointer, so the address is converted here and turned
  // back by vk_wordtoptr on reading.
  if (slot(index)) g_sys.extvar[index] = vk_ptrtoword(value);
}

// ---------------------------------------------------------------------------------------------
// Memory

void vk_sys_swapdata(void *pointer1, void *pointer2, void *pointertmp, int size) {
  // pointertmp must offer size bytes and overlap neither block, as it holds the only copy of the
  // first block while that one is overwritten.
  if (pointer1 == nullptr || pointer2 == nullptr || pointertmp == nullptr || size <= 0) return;
  memmove(pointertmp, pointer1, size);
  memmove(pointer1, pointer2, size);
  memmove(pointer2, pointertmp, size);
}

// The engine's byte order is the platform's: nothing to do.
void vk_sys_invertdata(void *pointer, int size) {
  (void)pointer;
  (void)size;
}

// Reverses the whole range as one unit: 01 02 03 04 becomes 04 03 02 01. An array of numbers
// therefore needs one call per element. With an odd size the middle byte stays, and a size of 1 or
// less changes nothing.
void vk_sys_forceinvertdata(void *pointer, int size) {
  if (pointer == nullptr) return;
  uint8_t *p = static_cast<uint8_t *>(pointer);
  for (int i = 0, j = size - 1; i < j; i++, j--) {
    uint8_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

// Plain arithmetic without the null test of at(): null plus 16 gives address 16, not null.
void *vk_sys_getaddress(void *pointer, int offset) {
  return reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(pointer) + static_cast<uintptr_t>(offset));
}

// Conversions of binary files into source texts are done by the build tools, not at run time.
void vk_sys_convertbintoc(const char *source, const char *target, const char *name) {
  (void)source;
  (void)target;
  (void)name;
}
void vk_sys_convertbintopim(const char *source, const char *target, const char *name) {
  (void)source;
  (void)target;
  (void)name;
}

// Sign-extended: the byte 0xFF reads as -1 here and as 255 through vk_sys_getuint8.
int vk_sys_getint8(const void *pointer, int offset) { return peek<int8_t>(pointer, offset); }
// The cast keeps the low 8 bits, so 300 is stored as 44; signed and unsigned values share this one
// setter.
void vk_sys_setint8(void *pointer, int offset, int value) { poke(pointer, offset, static_cast<uint8_t>(value)); }
int vk_sys_getuint8(const void *pointer, int offset) { return peek<uint8_t>(pointer, offset); }

int vk_sys_getint16(const void *pointer, int offset) { return peek<int16_t>(pointer, offset); }
// The "cpu" forms do the same as the plain ones throughout, in the platform's byte order.
int vk_sys_getint16cpu(const void *pointer, int offset) { return peek<int16_t>(pointer, offset); }
void vk_sys_setint16(void *pointer, int offset, int value) { poke(pointer, offset, static_cast<uint16_t>(value)); }
void vk_sys_setint16cpu(void *pointer, int offset, int value) { poke(pointer, offset, static_cast<uint16_t>(value)); }
int vk_sys_getuint16(const void *pointer, int offset) { return peek<uint16_t>(pointer, offset); }
int vk_sys_getuint16cpu(const void *pointer, int offset) { return peek<uint16_t>(pointer, offset); }

int vk_sys_getint(const void *pointer, int offset) { return peek<int32_t>(pointer, offset); }
int vk_sys_getintcpu(const void *pointer, int offset) { return peek<int32_t>(pointer, offset); }
void vk_sys_setint(void *pointer, int offset, int value) { poke<int32_t>(pointer, offset, value); }
void vk_sys_setintcpu(void *pointer, int offset, int value) { poke<int32_t>(pointer, offset, value); }

vk_long vk_sys_getlong(const void *pointer, int offset) { return peek<vk_long>(pointer, offset); }
vk_long vk_sys_getlongcpu(const void *pointer, int offset) { return peek<vk_long>(pointer, offset); }
void vk_sys_setlong(void *pointer, int offset, vk_long value) { poke<vk_long>(pointer, offset, value); }
void vk_sys_setlongcpu(void *pointer, int offset, vk_long value) { poke<vk_long>(pointer, offset, value); }

float vk_sys_getfloat(const void *pointer, int offset) { return peek<float>(pointer, offset); }
float vk_sys_getfloatcpu(const void *pointer, int offset) { return peek<float>(pointer, offset); }
void vk_sys_setfloat(void *pointer, int offset, float value) { poke<float>(pointer, offset, value); }
void vk_sys_setfloatcpu(void *pointer, int offset, float value) { poke<float>(pointer, offset, value); }

// Eight bytes are read, then rounded to a float, so digits beyond float precision are lost.
float vk_sys_getfloat64(const void *pointer, int offset) { return static_cast<float>(peek<double>(pointer, offset)); }
float vk_sys_getfloat64cpu(const void *pointer, int offset) {
  return static_cast<float>(peek<double>(pointer, offset));
}
// The explicit double is needed: deduced from value, T would be float and only four bytes would be
// written.
void vk_sys_setfloat64(void *pointer, int offset, float value) { poke<double>(pointer, offset, value); }
void vk_sys_setfloat64cpu(void *pointer, int offset, float value) { poke<double>(pointer, offset, value); }

void *vk_sys_getvoid(const void *pointer, int offset) { return peek<vk_ref<void>>(pointer, offset); }
void *vk_sys_getvoidcpu(const void *pointer, int offset) { return peek<vk_ref<void>>(pointer, offset); }
// Stores a vk_ref<void>, the same form vk_sys_getvoid reads. Without the explicit type a native
// pointer would be written, whose size and layout need not match.
void vk_sys_setvoid(void *pointer, int offset, void *value) { poke<vk_ref<void>>(pointer, offset, value); }
void vk_sys_setvoidcpu(void *pointer, int offset, void *value) { poke<vk_ref<void>>(pointer, offset, value); }
