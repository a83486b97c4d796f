// Network module: the module state, connections and the raw transfers over them.
#include "network/vk_network.h"

#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_crunch.h"

namespace {

// Moves bytes over the driver's connections and keeps running totals of them in one state record.
// Blocking reads and writes share a loop that repeats a driver attempt until the size is reached
// or a stop rule applies, while the async pair makes a single attempt and leaves repeating to the
// caller. Typed values, strings and packed blocks are built on the blocking pair, so a lost
// connection reaches them as a short count. An invalid received length or corrupt packed block
// marks the handle broken. The record lives from install to uninstall; without it, transfers go
// uncounted and its setters do nothing.
enum { kerrorcolour = 0x8000, kmaxpack = 6 };

vk_tnetwork *g_network;
// Held outside the state record, so it can be set before install and keeps its value across an
// uninstall.
int g_stalllimit = vk_network_stalllimit;

void report(const char *text) { vk_winbox_printmessage(text, kerrorcolour); }

void countread(int n) {
  if (g_network != nullptr) g_network->bytesread += n;
}
void countwritten(int n) {
  if (g_network != nullptr) g_network->byteswritten += n;
}

// One attempt of the driver in either direction.
typedef int (*tattempt)(vk_tdriverconnection *, void *, int);
int readattempt(vk_tdriverconnection *c, void *buffer, int size) { return vk_driver_networkread(c, buffer, size); }
int writeattempt(vk_tdriverconnection *c, void *buffer, int size) { return vk_driver_networkwrite(c, buffer, size); }

// Moves size bytes with attempts until all have moved, the connection is closed or broken, the
// empty attempts reach nberrorretry, or (whatever nberrorretry says) no byte has moved for the
// stall limit.
int blocking(vk_tnetworkhandle *handle, uint8_t *buffer, int size, tattempt attempt) {
  if (size <= 0 || buffer == nullptr) return 0;
  // Without a state record the retry count is 0, which leaves the stall limit as the rule that
  // ends an idle transfer.
  int retry = g_network != nullptr ? g_network->nberrorretry : 0;
  int moved = 0, empty = 0, since = 0;
  // The status is tested before each attempt, so a handle that is already down moves nothing and
  // the result is 0.
  while (moved < size && vk_driver_networkgetstatus(handle)) {
    int n = attempt(handle, buffer + moved, size - moved);
    if (n > 0) {
      moved += n;
      // Progress restarts both stop rules: the count of empty attempts here, and the stall clock
      // at the next empty attempt.
      empty = 0;
      continue;
    }
    empty++;
    // With retry 3, two empty attempts in a row each sleep and try again, and the third ends the
    // transfer. A negative result from the attempt counts as empty too.
    if (retry != 0 && empty >= retry) break;
    int now = vk_driver_gettimercount();
    // The clock starts at the first empty attempt of a run, not at the start of the call, so a
    // long transfer that keeps moving is not cut off.
    if (empty == 1) since = now;
    else if (now - since >= g_stalllimit) break;
    vk_driver_sleep(1);
  }
  return moved;
}

// A fixed-size value: written after the byte-order hook, read then given to it. The value is
// cleared when nothing arrived.
int writevalue(vk_tnetworkhandle *handle, const void *value, int size) {
  // Four bytes is the widest value handled here, so size must not exceed 4. The copy also keeps
  // the byte-order hook from changing the caller's value.
  uint8_t bytes[4];
  memcpy(bytes, value, static_cast<size_t>(size));
  vk_sys_invertdata(bytes, size);
  return vk_network_write(handle, bytes, size);
}
int readvalue(vk_tnetworkhandle *handle, void *value, int size) {
  // Zeros stand in for bytes that did not arrive: if 2 of 4 come in, the other two are 0 when the
  // hook runs. The value is therefore set even on a short read, and callers must compare the
  // result with size to know it is complete.
  uint8_t bytes[4] = {0, 0, 0, 0};
  int n = vk_network_read(handle, bytes, size);
  if (n == 0) memset(bytes, 0, sizeof bytes);
  vk_sys_invertdata(bytes, size);
  memcpy(value, bytes, static_cast<size_t>(size));
  return n;
}

// A 1- or 2-byte value, sign- or zero-extended by its type.
template <typename T>
int readwidened(vk_tnetworkhandle *handle, int *value) {
  T v;
  // The width comes from T: a received byte 0xFF becomes -1 through int8_t and 255 through
  // uint8_t.
  int n = readvalue(handle, &v, static_cast<int>(sizeof v));
  *value = v;
  return n;
}

}  // namespace

void vk_network_install() {
  // A second install keeps the existing record with its counters and settings.
  if (g_network == nullptr) g_network = static_cast<vk_tnetwork *>(vk_mem_clearalloc(sizeof(vk_tnetwork), VK_HERE));
  if (!vk_driver_networkisenabled()) vk_driver_networkinstall();
}

void vk_network_uninstall() {
  vk_driver_networkuninstall();
  vk_mem_dealloc(g_network, VK_HERE);
  // Cleared so that later getters, setters and counters see no record instead of freed memory, and
  // so that a new install allocates again.
  g_network = nullptr;
}

vk_tnetwork *vk_network_get() { return g_network; }

int vk_network_isenabled() { return vk_driver_networkisenabled(); }

int vk_network_getnberrorretry() { return g_network != nullptr ? g_network->nberrorretry : 0; }

void vk_network_setnberrorretry(int nbretry) {
  if (g_network == nullptr) return;
  // Clamped to 0..65535: -5 becomes 0, which turns the retry rule off, and 70000 becomes 65535.
  g_network->nberrorretry = nbretry < 0 ? 0 : nbretry > vk_network_maxretry ? vk_network_maxretry : nbretry;
}

int vk_network_getdebugmode() { return g_network != nullptr ? g_network->flags & 1 : 0; }

void vk_network_setdebugmode(int flag) {
  if (g_network == nullptr) return;
  // Changes bit 0 alone; the other flag bits are kept.
  g_network->flags = flag ? g_network->flags | 1 : g_network->flags & ~1;
}

void vk_network_setstalllimit(int milliseconds) {
  g_stalllimit = milliseconds > 0 ? milliseconds : static_cast<int>(vk_network_stalllimit);
}

vk_tnetworkhandle *vk_network_clientconnect(const char *address) { return vk_driver_networkclientconnect(address); }
vk_tnetworkhandle *vk_network_serverconnect(const char *address) { return vk_driver_networkserverconnect(address); }
void vk_network_disconnect(vk_tnetworkhandle *handle) { vk_driver_networkdisconnect(handle); }
int vk_network_getstatus(vk_tnetworkhandle *handle) { return vk_driver_networkgetstatus(handle); }
void vk_network_getaddress(vk_tnetworkhandle *handle, char *address) { vk_driver_networkgetaddress(handle, address); }

void vk_network_getaddressbyname(const char *name, char *address) {
  if (address == nullptr) return;
  // Emptied before the lookup, so the caller finds an empty string when the driver is not enabled.
  address[0] = 0;
  if (vk_driver_networkisenabled()) vk_driver_networkgetaddressbyname(name, address);
}

void vk_network_breakhandle(vk_tnetworkhandle *handle) {
  // Frees nothing: the handle must still be passed to vk_network_disconnect.
  if (handle != nullptr) handle->port = -1;
}

int vk_network_read(vk_tnetworkhandle *handle, void *buffer, int size) {
  int n = blocking(handle, static_cast<uint8_t *>(buffer), size, readattempt);
  countread(n);
  return n;
}

int vk_network_write(vk_tnetworkhandle *handle, const void *buffer, int size) {
  // The attempt only reads the buffer.
  int n = blocking(handle, static_cast<uint8_t *>(const_cast<void *>(buffer)), size, writeattempt);
  countwritten(n);
  return n;
}

int vk_network_asyncread(vk_tnetworkhandle *handle, void **buffer, int *size) {
  // Nothing left to move counts as finished, and the driver is not called.
  if (*size <= 0) return 1;
  int n = vk_driver_networkread(handle, *buffer, *size);
  countread(n);
  *buffer = static_cast<uint8_t *>(*buffer) + n;
  *size -= n;
  // With *size 10 and 4 bytes moved, the pointer advances by 4, *size becomes 6 and the result is
  // 0. A 0 does not tell a slow connection from a closed one; vk_network_getstatus does.
  return *size == 0 ? 1 : 0;
}

int vk_network_asyncwrite(vk_tnetworkhandle *handle, const void **buffer, int *size) {
  if (*size <= 0) return 1;
  int n = vk_driver_networkwrite(handle, *buffer, *size);
  countwritten(n);
  *buffer = static_cast<const uint8_t *>(*buffer) + n;
  *size -= n;
  return *size == 0 ? 1 : 0;
}

int vk_network_readint8(vk_tnetworkhandle *handle, int *value) { return readwidened<int8_t>(handle, value); }
int vk_network_readuint8(vk_tnetworkhandle *handle, int *value) { return readwidened<uint8_t>(handle, value); }
int vk_network_readint16(vk_tnetworkhandle *handle, int *value) { return readwidened<int16_t>(handle, value); }
int vk_network_readuint16(vk_tnetworkhandle *handle, int *value) { return readwidened<uint16_t>(handle, value); }
int vk_network_readint(vk_tnetworkhandle *handle, int *value) { return readvalue(handle, value, 4); }
int vk_network_readfloat(vk_tnetworkhandle *handle, float *value) { return readvalue(handle, value, 4); }
int vk_network_readlong(vk_tnetworkhandle *handle, vk_long *value) { return readvalue(handle, value, 4); }
int vk_network_readvoid(vk_tnetworkhandle *handle, void **value) {
  uint32_t word;
  int n = readvalue(handle, &word, 4);
  *value = vk_wordtoptr(word);
  return n;
}

int vk_network_writeint8(vk_tnetworkhandle *handle, int value) {
  // Keeps the low 8 bits, so 200 goes out as the byte 0xC8 and vk_network_readuint8 gives 200
  // back. This is why no unsigned writer is needed.
  int8_t v = static_cast<int8_t>(value);
  return writevalue(handle, &v, 1);
}
int vk_network_writeint16(vk_tnetworkhandle *handle, int value) {
  int16_t v = static_cast<int16_t>(value);
  return writevalue(handle, &v, 2);
}
int vk_network_writeint(vk_tnetworkhandle *handle, int value) { return writevalue(handle, &value, 4); }
int vk_network_writefloat(vk_tnetworkhandle *handle, float value) { return writevalue(handle, &value, 4); }
int vk_network_writelong(vk_tnetworkhandle *handle, vk_long value) { return writevalue(handle, &value, 4); }
int vk_network_writevoid(vk_tnetworkhandle *handle, void *value) {
  uint32_t word = vk_ptrtoword(value);
  return writevalue(handle, &word, 4);
}

int vk_network_writestring(vk_tnetworkhandle *handle, const char *string) {
  if (string == nullptr) string = "";
  // The count includes the terminator: "hello" gives 6, and a full send returns 4 + 6 = 10. A null
  // string is sent as an empty one, with count 1.
  int n = static_cast<int>(strnlen(string, vk_network_stringsize - 1)) + 1;
  if (vk_network_writeint(handle, n) != 4) return 0;
  // The text is cut at 511 characters: its terminator goes out from here.
  char text[vk_network_stringsize];
  memcpy(text, string, static_cast<size_t>(n - 1));
  text[n - 1] = 0;
  int sent = vk_network_write(handle, text, n);
  return sent == 0 ? 0 : 4 + sent;
}

// The caller's buffer must hold vk_network_stringsize bytes, since no size is passed and a count
// of 512 is accepted.
int vk_network_readstring(vk_tnetworkhandle *handle, char *string) {
  if (string == nullptr) return 0;
  string[0] = 0;
  int n;
  if (vk_network_readint(handle, &n) != 4) return 0;
  if (n < 1 || n > vk_network_stringsize) {
    report("vk_network_readstring() error: invalid string size!");
    // After a bad count there is no telling where the next value starts in the stream, so the
    // connection cannot be read further.
    vk_network_breakhandle(handle);
    return 0;
  }
  int got = vk_network_read(handle, string, n);
  // A full read overwrites the last byte with 0, whatever the peer sent there. A short one ends
  // after what arrived: 3 of 6 bytes puts the 0 at index 3.
  string[got == n ? n - 1 : got] = 0;
  return got == 0 ? 0 : 4 + got;
}

int vk_network_writedata(vk_tnetworkhandle *handle, int size, const void *pointer, int pack) {
  // Unpacked data carries no size on the wire, so the reader must ask for the same size.
  if (pack == 0) return vk_network_write(handle, pointer, size);
  // The upper bound keeps size * 2 + 65536 within an int.
  if (size <= 0 || pointer == nullptr || pack < 0 || pack > kmaxpack || size > (0x7FFFFFFF - 65536) / 2) return 0;
  uint8_t *packed = static_cast<uint8_t *>(vk_scratchbuffer_lock(vk_crunch_getsize(size)));
  // Goes in as the plain size and is sent as the packed size after packing.
  int p = size;
  int result = 0;
  if (vk_crunch_pack(static_cast<const uint8_t *>(pointer), packed, 0, &p, pack) && vk_network_writeint(handle, p) == 4)
    result = 4 + vk_network_write(handle, packed, p);
  vk_scratchbuffer_unlock(1);
  return result;
}

int vk_network_readdata(vk_tnetworkhandle *handle, int size, void *pointer, int pack) {
  if (pack == 0) {
    int n = vk_network_read(handle, pointer, size);
    // If the connection is down after the read the result is 0, even though bytes may already be
    // in the caller's memory.
    return vk_network_getstatus(handle) ? n : 0;
  }
  if (size <= 0 || pointer == nullptr || pack < 0 || pack > kmaxpack || size > (0x7FFFFFFF - 65536) / 2) return 0;
  int p;
  if (vk_network_readint(handle, &p) != 4) return 0;
  // Checked before the scratch buffer is locked, so a received number cannot request more than the
  // packer's room for size bytes.
  if (p < 0 || p > vk_crunch_getsize(size)) {
    report("vk_network_readdata() error: invalid packed size!");
    vk_network_breakhandle(handle);
    return 4;
  }
  if (p == 0) return 4;
  uint8_t *packed = static_cast<uint8_t *>(vk_scratchbuffer_lock(p));
  // 4 means that just the packed size was consumed successfully; 4 + p is returned once the block
  // has also been unpacked.
  int result = 4;
  if (vk_network_read(handle, packed, p) == p && vk_network_getstatus(handle)) {
    const uint8_t *src = packed;
    uint8_t *dst = static_cast<uint8_t *>(pointer);
    if (vk_crunch_unpackchecked(&src, p, &dst, size, 0, pack)) {
      result = 4 + p;
    } else {
      report("vk_network_readdata() error: corrupt packed data!");
      vk_network_breakhandle(handle);
    }
  }
  // Reached on success and failure alike, which keeps the lock above paired.
  vk_scratchbuffer_unlock(1);
  return result;
}

