// System module: command line, debug level, log switch, fatal report; random numbers, checksums,
// digests, base16 and base64 texts and the bit stream.
#pragma once

#include "core/vk_types.h"

void vk_sys_install();
void vk_sys_uninstall();

const char *vk_sys_getcommandline();
void vk_sys_setcommandline(const char *command);

// The debug level, read on hot paths (every small-block free, every run): kept in one word.
extern int32_t vk_sys_debugmodevalue;
inline int vk_sys_getdebugmode() { return vk_sys_debugmodevalue; }
void vk_sys_setdebugmode(int mode);

const char *vk_sys_getlogfilename();
void vk_sys_setlogfilename(const char *filename);
int vk_sys_islogenabled();
// Deletes the log file.
void vk_sys_clearlog();

// The fatal report: prints, and unless the debug level is 0 shows a box and may end the process.
void vk_sys_interrupt(const char *message, const char *file, int line);

// The refusal of an address that does not fit a script word (vk_sys_refuseword) asks this hook
// first: it is given the report line and returns non-zero when it took the refusal (a script is
// running: the line is printed and the run gets an execution error), 0 to fall back on the fatal
// report. The virtual machine sets it at its install; null clears it.
typedef int (*vk_tsysrefusehook)(const char *text);
void vk_sys_setrefusehook(vk_tsysrefusehook hook);

// ---------------------------------------------------------------------------------------------
// Global field store and the options kept in it

struct vk_tfield;
struct vk_tpim;

// The store is not owned: set replaces the pointer without taking a reference or freeing the old one.
vk_tfield *vk_sys_getfield();
void vk_sys_setfield(vk_tfield *field);
// The crunch method savers write (option "morvelan_pack"); 0 when the store or the key is absent.
int vk_sys_getpack();
void vk_sys_setpack(int pack);
// Log switch; the store's "morvelan_logfile" key follows it when present.
void vk_sys_enablelog();
void vk_sys_disablelog();
// A function called after the log switch or the log file's name is set: the console closes the
// log file it keeps open between lines there.
void vk_sys_setloghook(void (*hook)());

// Replaces in text (a 512-byte string) every "$" name "$" of a key of field, ASCII case ignored,
// by the key's value, keys in key order. Each key's pass runs once over the text as it stands:
// text brought in by a value is not searched again for that key's pattern.
void vk_sys_replaceenvironmentvariable(vk_tfield *field, char *text);

// ---------------------------------------------------------------------------------------------
// Timer, temporary names, cache purge, progress report

// gettimer gives the forced value while it is non-zero, else the platform's frame timer.
void vk_sys_forcetimer(int timer);
int vk_sys_gettimer();

// "tmp_", four random lower-case letters, a process-wide counter and ".tmp" (getnametmp: without
// ".tmp"); the counter then goes up by one. name receives at most 511 characters.
void vk_sys_getfiletmp(char *filename);
void vk_sys_getnametmp(char *name);

// Releases cached objects: network transfers, streams, scratch buffers and sounds.
void vk_sys_purgeall();

typedef int (*vk_tsysprogresscallback)(const char *text);
int vk_sys_getprogressbarsequence();
void vk_sys_setprogressbarsequence(int sequence);
void vk_sys_setprogressbar(vk_tpim *progressclass, int address, vk_tsysprogresscallback callback);
// Reports a step: the native callback's result, or 0 when none is set.
int vk_sys_launchprogressbar(const char *text);

// ---------------------------------------------------------------------------------------------
// Sixteen variable slots shared with native code (index 0..15; outside, get gives 0 and set does
// nothing). Each slot is 32 bits read or stored as an int, a float, a long or a pointer.

enum { vk_sys_nbextvar = 16 };
int vk_sys_extgetvarint(int index);
void vk_sys_extsetvarint(int index, int value);
float vk_sys_extgetvarfloat(int index);
void vk_sys_extsetvarfloat(int index, float value);
vk_long vk_sys_extgetvarlong(int index);
void vk_sys_extsetvarlong(int index, vk_long value);
void *vk_sys_extgetvarvoid(int index);
void vk_sys_extsetvarvoid(int index, void *value);

// ---------------------------------------------------------------------------------------------
// Memory: byte copies, byte order, peeks and pokes at pointer + offset (little-endian, unaligned;
// a null pointer reads 0 and writes nothing).

void vk_sys_swapdata(void *pointer1, void *pointer2, void *pointertmp, int size);
void vk_sys_invertdata(void *pointer, int size);
void vk_sys_forceinvertdata(void *pointer, int size);
void *vk_sys_getaddress(void *pointer, int offset);
void vk_sys_convertbintoc(const char *source, const char *target, const char *name);
void vk_sys_convertbintopim(const char *source, const char *target, const char *name);

int vk_sys_getint8(const void *pointer, int offset);
void vk_sys_setint8(void *pointer, int offset, int value);
int vk_sys_getuint8(const void *pointer, int offset);
int vk_sys_getint16(const void *pointer, int offset);
int vk_sys_getint16cpu(const void *pointer, int offset);
void vk_sys_setint16(void *pointer, int offset, int value);
void vk_sys_setint16cpu(void *pointer, int offset, int value);
int vk_sys_getuint16(const void *pointer, int offset);
int vk_sys_getuint16cpu(const void *pointer, int offset);
int vk_sys_getint(const void *pointer, int offset);
int vk_sys_getintcpu(const void *pointer, int offset);
void vk_sys_setint(void *pointer, int offset, int value);
void vk_sys_setintcpu(void *pointer, int offset, int value);
vk_long vk_sys_getlong(const void *pointer, int offset);
vk_long vk_sys_getlongcpu(const void *pointer, int offset);
void vk_sys_setlong(void *pointer, int offset, vk_long value);
void vk_sys_setlongcpu(void *pointer, int offset, vk_long value);
float vk_sys_getfloat(const void *pointer, int offset);
float vk_sys_getfloatcpu(const void *pointer, int offset);
void vk_sys_setfloat(void *pointer, int offset, float value);
void vk_sys_setfloatcpu(void *pointer, int offset, float value);
// 64-bit floats, read narrowed to a float and written from a float widened.
float vk_sys_getfloat64(const void *pointer, int offset);
float vk_sys_getfloat64cpu(const void *pointer, int offset);
void vk_sys_setfloat64(void *pointer, int offset, float value);
void vk_sys_setfloat64cpu(void *pointer, int offset, float value);
void *vk_sys_getvoid(const void *pointer, int offset);
void *vk_sys_getvoidcpu(const void *pointer, int offset);
void vk_sys_setvoid(void *pointer, int offset, void *value);
void vk_sys_setvoidcpu(void *pointer, int offset, void *value);

// ---------------------------------------------------------------------------------------------
// Random numbers

// The four byte permutation tables (each a permutation of 0..255) behind the random generator,
// the digests and the stream ciphers. Their contents are part of every stored digest: never change them.
extern const uint32_t vk_sys_randomtable1[256];
extern const uint32_t vk_sys_randomtable2[256];
extern const uint32_t vk_sys_randomtable3[256];
extern const uint32_t vk_sys_randomtable4[256];

// The table part of the generator's step:
// (T1[bits 16-23] << 24) + (T2[bits 8-15] << 16) + (T3[bits 0-7] << 8) + T4[bits 24-31].
uint32_t vk_sys_getrandommix(uint32_t x);

int vk_sys_getrandomseed();
void vk_sys_setrandomseed(int value);
// Steps the shared seed (seed + mix(seed) + 1) and returns it.
int vk_sys_getrandom();
// A number from min to max inclusive (the bounds are exchanged when given reversed); one step.
int vk_sys_getsegmentrandom(int min, int max);

// ---------------------------------------------------------------------------------------------
// Checksums and digests

// One step of the reflected CRC-32 (polynomial 0xEDB88320), no inversion. Inline: the buffer
// checksums and the digests run it on every byte.
extern const uint32_t vk_sys_crctable[256];
inline uint32_t vk_sys_getcrc(uint32_t crc, uint8_t byte) { return vk_sys_crctable[(crc ^ byte) & 0xff] ^ (crc >> 8); }

// One byte step of the engine's 64-, 128- and 256-bit digests; the words are updated in place.
// Only the low 8 bits of value are used.
void vk_sys_getcrc64(int *lastcrc0, int *lastcrc1, int value);
void vk_sys_getcrc128(int *lastcrc0, int *lastcrc1, int *lastcrc2, int *lastcrc3, int value);
void vk_sys_getcrc256(int *lastcrc0, int *lastcrc1, int *lastcrc2, int *lastcrc3, int *lastcrc4, int *lastcrc5,
                      int *lastcrc6, int *lastcrc7, int value);
// The digest step run over size bytes of a buffer on nbword words (2, 4 or 8; any other count does
// nothing). Equal to calling the byte step for every byte in order.
void vk_sys_getcrcbuffer(uint32_t *words, int nbword, const void *buffer, int size);
// How this processor runs the buffer form on 8 words: 1 with byte permutes over 64-byte registers,
// 0 by the portable step (2 and 4 words always take it). Both give the same words; the portable
// one alone is here for comparison.
int vk_sys_getcrcbufferkind();
void vk_sys_getcrcbufferportable(uint32_t *words, int nbword, const void *buffer, int size);

// ---------------------------------------------------------------------------------------------
// Base16 and base64 texts

// Decoders read the text up to its terminating zero and write at most size bytes. Result: the number
// of bytes written (fewer than size when the text ends first), or -1 when the text holds a character
// outside the alphabet, ends inside a byte or group, or a null pointer was given. Base16 digits are
// "0"-"9" with "A"-"F" or "a"-"f"; base64 is the standard alphabet, "=" padding ends the data.
int vk_sys_convertbufferfrombase16(const void *base16buffer, void *buffer, int size);
int vk_sys_convertbufferfrombase64(const void *src, void *dst, int size);
// Encoders write exactly 2 x size (base16, upper-case digits) or vk_sys_getbase64size(size) characters
// (base64 with "=" padding), without a terminating zero. Result: the number of characters written,
// or -1 for a null pointer, a negative size or a text too long for an int.
int vk_sys_convertbuffertobase16(const void *buffer, int size, void *base16buffer);
int vk_sys_convertbuffertobase64(const void *src, int size, void *dst);
// Characters of the base64 text of size bytes: (size + 2) / 3 x 4; 0 for size 0 or less,
// -1 when the figure does not fit an int.
int vk_sys_getbase64size(int size);

// ---------------------------------------------------------------------------------------------
// Bit stream: one cursor shared by the process; a stream is either read or written between
// a start and a stop. Bytes fill from their most significant bit.

// Starts the cursor on size bytes at buffer. Reads past the end give 0 bits and writes past it
// are dropped; either makes the stop report -1.
void vk_sys_bitstreamstart(void *buffer, int size);
// Reads nbbit bits (1..32; 0 or less reads nothing and gives 0), the first bit read being the
// highest of the result. The inverted read takes the bits of each byte from its lowest up.
int vk_sys_bitstreamread(int nbbit);
int vk_sys_bitstreamreadinvert(int nbbit);
// Writes the nbbit (1..32) low bits of value from bit nbbit-1 down (inverted: from bit 0 up).
void vk_sys_bitstreamwrite(int nbbit, int value);
void vk_sys_bitstreamwriteinvert(int nbbit, int value);
// 1 when a read or write of the current stream went past its end.
int vk_sys_bitstreamisoverflow();
// Ends the stream (a partly written byte is stored, its free low bits 0): the number of bytes used,
// a partly read byte counted as whole; -1 when the stream went past its end.
int vk_sys_bitstreamstop();
