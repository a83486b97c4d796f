// Network transfers: the command queue, the stream pool and the turn-taking message machine.
// Whatever a peer sends that cannot be right (a bad header, size, check value or payload) ends
// the transfer with a line in the error colour; the program goes on.
#include "network/vk_networktransfert.h"

#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_dsp.h"
#include "core/vk_fifo.h"
#include "core/vk_mem.h"
#include "core/vk_memarray.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "file/vk_crypt.h"
#include "file/vk_stream.h"

namespace {

// A message fills three cells of infifo or outfifo: type, id and stream, in that order. Code that
// pushes or pops must handle the three together, or each later message would be read out of step.
enum { kerrorcolour = 0x8000, kstatselement = 23, kmessagecells = 3 };

// ---- Lists of streams: fast arrays of 32-bit references ----

vk_txarray *newlist() { return vk_xarray_newfastarray(4, VK_HERE); }
// A null list counts as empty, so lists that are created on first use can be walked before they
// exist.
int count(vk_txarray *x) { return x != nullptr ? vk_xarray_getnbcell(x) : 0; }
// Cells hold 32-bit references, not pointers, hence the conversion. The index is not tested here;
// callers stay below count.
vk_tstream *at(vk_txarray *x, int i) {
  return static_cast<vk_tstream *>(vk_wordtoptr(*static_cast<uint32_t *>(vk_xarray_getcell(x, i, 0))));
}
void push(vk_txarray *x, vk_tstream *s) { *static_cast<uint32_t *>(vk_xarray_insertcellendnz(x, VK_HERE)) = vk_ptrtoword(s); }
// Linear search by identity. A null list gives -1, because count makes it empty.
int find(vk_txarray *x, vk_tstream *s) {
  for (int i = 0; i < count(x); i++)
    if (at(x, i) == s) return i;
  return -1;
}

// ---- Reports ----

void report(const char *text) { vk_winbox_printmessage(text, kerrorcolour); }

// A failure of the message machine: the message in receipt named first where it matters.
void fail(vk_tnetworktransfert *t, const char *text, bool withmessage) {
  // The type and id are those of the last header taken, so they only help once a header has been
  // decoded.
  if (withmessage) {
    vk_winbox_printint("With networkttransfert type", t->type);
    vk_winbox_printint("With networkttransfert id", t->id);
  }
  report(text);
  // The connection itself is not closed here. The state alone stops the work: queue refuses new
  // commands and the message machine returns early until vk_network_transfertsethandle sets a
  // handle again.
  t->state = vk_networktransfertstate_disconnected;
}

const char kfifofull[] = "vk_network_transfertmanagestream() error (fifo is full?)!";

// ---- Pool ----

// An emptied stream back on the free stack, unchecked.
void giveback(vk_tnetworktransfert *t, vk_tstream *s) {
  // Emptied and rewound so the next user starts from a blank stream. It stays listed in
  // t->streams, which records the allocated streams, while recycledstreams holds the idle ones.
  // Giving the same stream back twice would later hand it to two users.
  vk_stream_setsize(s, 0);
  vk_stream_start(s);
  if (t->recycledstreams.get() == nullptr) t->recycledstreams = newlist();
  push(t->recycledstreams, s);
}

// Every stream of a list back to the pool, last first; the list emptied.
void givebacklist(vk_tnetworktransfert *t, vk_txarray *list) {
  // The pool is a stack, so going backwards keeps the order of reuse: a list of A, B pushes B then
  // A, and the next allocation gets A again.
  for (int i = count(list) - 1; i >= 0; i--) giveback(t, at(list, i));
  if (list != nullptr) vk_xarray_setnbcellnz(list, 0, VK_HERE);
}

// Must agree with what sendmessage writes: tag, type, id and size make 16 bytes, mode 1 adds two
// check values for 24, and the enciphering modes append one more in
// vk_network_transfertcryptstream for 28.
int headersize(int mode) { return mode == 0 ? 16 : mode == 1 ? 24 : 28; }

uint32_t crcof(const void *p, int n) { return static_cast<uint32_t>(vk_dsp_getcrc(0, p, n)); }
// An empty stream has check value 0, the same value sendmessage writes when there is no payload.
uint32_t streamcrc(vk_tstream *s, int n) { return n > 0 ? crcof(vk_stream_getbuffer(s), n) : 0; }
// Assembles the value byte by byte, so it works on any host and at any alignment. Bytes 00 00 01
// 2C give 256 + 44 = 300.
uint32_t bigendian(const uint8_t *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Kind 0 reads and kind 1 writes. The buffer is not copied, so it must stay valid and unmoved
// until the command is finished. Leaving the ready state here is what makes the message machine
// wait for the command.
bool queue(vk_tnetworktransfert *t, int kind, const void *buffer, int size) {
  if (t == nullptr || buffer == nullptr || size <= 0) return false;
  if (t->state == vk_networktransfertstate_disconnected) return false;
  if (t->state == vk_networktransfertstate_ready) t->state = vk_networktransfertstate_transfering;
  // The ring keeps one cell free: a full ring refuses as an exhausted pool does.
  if (vk_fifo_getnbfreecell(t->commandfifo) < 1) return false;
  // Taken after the ring has been found to have room, so a refusal there cannot strand a pool
  // cell.
  auto *c = static_cast<vk_tnetworkcommand *>(vk_memarray_alloc(t->commandpool));
  if (c == nullptr) return false;
  c->kind = kind;
  // One record serves both directions; the const dropped here is put back when kind 1 is written.
  c->pointer = static_cast<uint8_t *>(const_cast<void *>(buffer));
  c->size = size;
  vk_fifo_pushvoid(t->commandfifo, c);
  return true;
}

// One message of a send turn: the payload copied into a send-list stream (crunched and
// enciphered in mode 4), its header in another, and their two writes queued.
bool sendmessage(vk_tnetworktransfert *t, int type, int id, vk_tstream *s) {
  vk_tstream *d = nullptr;
  if (s != nullptr) {
    // Streams taken this way join the send list, which keeps their buffers out of the pool until
    // the queued writes are done.
    d = vk_network_transfertinsertstream(t);
    vk_stream_appendstream(d, s);
    // Safe to recycle only after the copy, because the header stream taken below may be this very
    // one.
    giveback(t, s);
    // Other modes send the payload as it is. Crunching comes before enciphering, and the receiver
    // undoes the two in reverse. The seed is set right before each enciphering, so payload and
    // header both start from the same seed and can be deciphered separately.
    if (t->cryptmode == vk_networktransfercrypt_fullprivatekey) {
      vk_network_transfertcrunchstream(t, d);
      vk_crypt_setseed(t->writecryptseed);
      vk_network_transfertcryptstream(t, d);
    }
  }
  // Measured after crunching and enciphering, so the header announces the bytes actually sent. The
  // payload's check value below covers those same bytes.
  int size = d != nullptr ? vk_stream_getsize(d) : 0;
  vk_tstream *h = vk_network_transfertinsertstream(t);
  vk_stream_writechunck(h, "HEAD");
  vk_stream_writeint(h, type);
  vk_stream_writeint(h, id);
  vk_stream_writeint(h, size);
  if (t->cryptmode >= vk_networktransfercrypt_crc) {
    vk_stream_writeint(h, static_cast<int>(d != nullptr ? streamcrc(d, size) : 0));
    // Covers the first 20 bytes, that is everything before this field; takeheader checks the same
    // range.
    vk_stream_writeint(h, static_cast<int>(streamcrc(h, 20)));
  }
  vk_stream_start(h);
  vk_crypt_setseed(t->writecryptseed);
  vk_network_transfertcryptstream(t, h);
  // Commands run in order, so the header must be queued first. A message with payload needs two
  // commands, one without needs a single command.
  if (!queue(t, 1, vk_stream_getbuffer(h), vk_stream_getsize(h)) || (size > 0 && !queue(t, 1, vk_stream_getbuffer(d), size))) {
    fail(t, kfifofull, false);
    return false;
  }
  // Changed after the message has been enciphered with the old seed. The receiver also switches
  // only after reading it, which keeps both ends in step.
  if (s == nullptr && type == vk_networktransfert_seed) t->writecryptseed = id;
  return true;
}

// A received header, deciphered and checked; false when the transfer failed.
bool takeheader(vk_tnetworktransfert *t, vk_tstream *h) {
  vk_crypt_setseed(t->readcryptseed);
  // Also removes the appended check value, leaving the 24 bytes the offsets below refer to. A
  // failure has already been reported by the call.
  if (!vk_network_transfertdecryptstream(t, h)) return false;
  const uint8_t *b = static_cast<const uint8_t *>(vk_stream_getbuffer(h));
  if (memcmp(b, "HEAD", 4) != 0) {
    fail(t, "vk_network_transfertmanagestream() error: invalid header!", false);
    return false;
  }
  t->type = static_cast<int32_t>(bigendian(b + 4));
  t->id = static_cast<int32_t>(bigendian(b + 8));
  t->size = static_cast<int32_t>(bigendian(b + 12));
  // The unsigned comparison catches negative sizes too: -1 becomes 4294967295 and is refused,
  // before any buffer is sized from it.
  if (static_cast<uint32_t>(t->size) > vk_networktransfert_maxsize) {
    fail(t, "vk_network_transfertmanagestream() error: invalid data size!", true);
    return false;
  }
  if (t->cryptmode >= vk_networktransfercrypt_crc) {
    // Kept until the payload has arrived, when the message machine compares it.
    t->datacrc = static_cast<int32_t>(bigendian(b + 16));
    if (bigendian(b + 20) != crcof(b, 20)) {
      fail(t, "vk_network_transfertmanagestream() error: invalid header!", true);
      return false;
    }
  }
  vk_stream_start(h);
  return true;
}

void statistics() {
  vk_tnetwork *n = vk_network_get();
  if (n == nullptr) return;
  n->milliseconds += vk_sys_gettimer();
  // The totals of a finished period are copied to the last fields, so the display stays steady
  // while new ones build up. With 990 accumulated, a further 16 makes 1006 and closes the period;
  // the excess is dropped.
  if (n->milliseconds > 999) {
    n->lastsendturns = n->sendturns;
    n->lastreadblocks = n->readblocks;
    n->lastwriteblocks = n->writeblocks;
    n->lastbytesread = n->bytesread;
    n->lastbyteswritten = n->byteswritten;
    n->sendturns = n->readblocks = n->writeblocks = n->bytesread = n->byteswritten = 0;
    n->milliseconds = 0;
  }
  // Placed after the rollover, so the counters are still reset regularly while debug mode is off.
  if (!vk_sys_getdebugmode()) return;
  vk_tstring text;
  vk_str_copy(text, "Sync: ");
  vk_str_appenddec(text, n->lastsendturns);
  vk_str_append(text, " RBlock: ");
  vk_str_appenddec(text, n->lastreadblocks);
  vk_str_append(text, " WBlock: ");
  vk_str_appenddec(text, n->lastwriteblocks);
  vk_str_append(text, " RByte: ");
  vk_str_appenddec(text, n->lastbytesread);
  vk_str_append(text, " WByte: ");
  vk_str_appenddec(text, n->lastbyteswritten);
  vk_profile_setelementstring(kstatselement, text);
}

// Null when the module is absent or has no transfers; count turns both into 0.
vk_txarray *transfers() {
  vk_tnetwork *n = vk_network_get();
  return n != nullptr ? n->transfers.get() : nullptr;
}
// Neither the list nor the index is tested, so call it only with an index below
// count(transfers()).
vk_tnetworktransfert *transfertat(int i) {
  return static_cast<vk_tnetworktransfert *>(vk_wordtoptr(*static_cast<uint32_t *>(vk_xarray_getcell(transfers(), i, 0))));
}

}  // namespace

// ---- Transfers of the module ----

vk_tnetworktransfert *vk_network_inserttransfert(int nbcommand) {
  vk_tnetwork *n = vk_network_get();
  if (n == nullptr) return nullptr;
  // At least one command, so the pool and the rings are not created with a zero or negative size.
  if (nbcommand < 1) nbcommand = 1;
  if (n->transfers.get() == nullptr) n->transfers = newlist();
  auto *t = static_cast<vk_tnetworktransfert *>(vk_mem_clearalloc(sizeof(vk_tnetworktransfert), VK_HERE));
  // The pool and the three rings share one size. For messages it counts cells, not messages: 30
  // cells carry 10 of them. The streams and recycledstreams lists stay null until first needed.
  t->commandpool = vk_memarray_new(sizeof(vk_tnetworkcommand), nbcommand);
  t->commandfifo = vk_fifo_new(nbcommand, VK_HERE);
  t->receivelist = newlist();
  t->sendlist = newlist();
  t->infifo = vk_fifo_new(nbcommand, VK_HERE);
  t->outfifo = vk_fifo_new(nbcommand, VK_HERE);
  *static_cast<uint32_t *>(vk_xarray_insertcellendnz(n->transfers, VK_HERE)) = vk_ptrtoword(t);
  return t;
}

int vk_network_getnbtransfert() { return count(transfers()); }

vk_tnetworktransfert *vk_network_getindexedtransfert(int index) {
  return index >= 0 && index < count(transfers()) ? transfertat(index) : nullptr;
}

// Compares addresses without reading through t, so a null or unknown pointer simply gives -1. The
// delete below relies on this.
int vk_network_gettransfertindex(vk_tnetworktransfert *t) {
  for (int i = 0; i < count(transfers()); i++)
    if (transfertat(i) == t) return i;
  return -1;
}

void vk_network_deletetransfert(vk_tnetworktransfert *t) {
  int index = vk_network_gettransfertindex(t);
  if (t == nullptr || index < 0) return;
  // Must come first: it frees the streams and returns the commands to the pool while the lists and
  // rings still exist. The connection is let go, not disconnected.
  vk_network_transfertsethandle(t, nullptr);
  vk_xarray_free(t->recycledstreams, VK_HERE);
  vk_xarray_free(t->streams, VK_HERE);
  vk_xarray_free(t->receivelist, VK_HERE);
  vk_xarray_free(t->sendlist, VK_HERE);
  vk_memarray_free(t->commandpool);
  vk_fifo_free(t->commandfifo);
  vk_fifo_free(t->infifo);
  vk_fifo_free(t->outfifo);
  vk_mem_dealloc(t, VK_HERE);
  vk_tnetwork *n = vk_network_get();
  vk_xarray_deletecell(n->transfers, index, VK_HERE);
  // The list goes with its last transfer; vk_network_inserttransfert creates it again.
  if (count(n->transfers) == 0) {
    vk_xarray_free(n->transfers, VK_HERE);
    n->transfers = nullptr;
  }
}

// ---- Fields ----

vk_tnetworkhandle *vk_network_transfertgethandle(vk_tnetworktransfert *t) { return t != nullptr ? t->handle.get() : nullptr; }

void vk_network_transfertsethandle(vk_tnetworktransfert *t, vk_tnetworkhandle *handle) {
  if (t == nullptr) return;
  // Starts afresh even for the same handle. Streams the caller still holds from this transfer are
  // freed below and must not be used again. Passwords, seeds, cryptmode and streamsyncmode are
  // kept, so set the turn again if the new connection needs it.
  t->handle = handle;
  t->state = handle != nullptr ? vk_networktransfertstate_ready : vk_networktransfertstate_disconnected;
  // Whatever was being read or sent belongs to the former connection.
  t->managestate = 0;
  givebacklist(t, t->receivelist);
  givebacklist(t, t->sendlist);
  vk_xarray_purge(t->receivelist, VK_HERE);
  vk_xarray_purge(t->sendlist, VK_HERE);
  // The streams are freed through this list because it holds the idle ones as well. The recycled
  // list only refers to them, so its cells are just removed; freeing through both would free
  // twice.
  for (int i = count(t->streams) - 1; i >= 0; i--) vk_stream_free(at(t->streams, i));
  if (t->streams.get() != nullptr) vk_xarray_deleteall(t->streams, VK_HERE);
  if (t->recycledstreams.get() != nullptr) vk_xarray_deleteall(t->recycledstreams, VK_HERE);
  while (vk_fifo_getnbusedcell(t->infifo) > 0) vk_fifo_popint(t->infifo);
  while (vk_fifo_getnbusedcell(t->outfifo) > 0) vk_fifo_popint(t->outfifo);
  // The command in progress has left the ring but still occupies its pool cell, so it is returned
  // separately.
  if (t->command.get() != nullptr) vk_memarray_dealloc(t->commandpool, t->command);
  t->command = nullptr;
  while (vk_fifo_getnbusedcell(t->commandfifo) > 0) vk_memarray_dealloc(t->commandpool, vk_fifo_popvoid(t->commandfifo));
}

void *vk_network_transfertgetuserpointer(vk_tnetworktransfert *t) { return t != nullptr ? t->userpointer.get() : nullptr; }
void vk_network_transfertsetuserpointer(vk_tnetworktransfert *t, void *pointer) {
  if (t != nullptr) t->userpointer = pointer;
}
int vk_network_transfertgetstate(vk_tnetworktransfert *t) { return t != nullptr ? t->state : vk_networktransfertstate_disconnected; }
// Keeps bit 0: 1 means it is this side's turn to send, 0 that it receives. The two ends must start
// with opposite values, or both would wait or both would send.
void vk_network_transfertsetstreamsyncmode(vk_tnetworktransfert *t, int mode) {
  if (t != nullptr) t->streamsyncmode = mode & 1;
}
// Not carried in the messages, so both ends must agree on whether it is zero: the receiver
// decrunches according to its own setting.
void vk_network_transfertsetcrunch(vk_tnetworktransfert *t, int crunch) {
  if (t != nullptr) t->crunch = crunch;
}

void vk_network_transfertsetencryption(vk_tnetworktransfert *t, int mode, const char *readpassword, const char *writepassword) {
  if (t == nullptr) return;
  bool keyed = readpassword != nullptr && readpassword[0] != 0 && writepassword != nullptr && writepassword[0] != 0;
  // A refusal leaves the previous mode and passwords in force.
  if (mode >= vk_networktransfercrypt_publickey && !keyed) {
    report("vk_network_transfertsetencryption() error: an enciphering mode needs both passwords!");
    return;
  }
  // Header size and checks follow the mode at once, so both ends should change it while no message
  // is under way.
  t->cryptmode = mode;
  vk_str_copy(t->readpassword, readpassword);
  vk_str_copy(t->writepassword, writepassword);
}

int vk_network_transfertgetreadcryptseed(vk_tnetworktransfert *t) { return t != nullptr ? t->readcryptseed : 0; }
// Has to equal the seed the peer writes with. Setting it here tells the peer nothing;
// vk_network_transfertchangecryptseed does it through a message.
void vk_network_transfertsetreadcryptseed(vk_tnetworktransfert *t, int seed) {
  if (t != nullptr) t->readcryptseed = seed;
}
int vk_network_transfertgetwritecryptseed(vk_tnetworktransfert *t) { return t != nullptr ? t->writecryptseed : 0; }
void vk_network_transfertsetwritecryptseed(vk_tnetworktransfert *t, int seed) {
  if (t != nullptr) t->writecryptseed = seed;
}

// ---- Streams ----

vk_tstream *vk_network_transfertallocstream(vk_tnetworktransfert *t) {
  if (t == nullptr) return nullptr;
  if (t->recycledstreams.get() == nullptr) t->recycledstreams = newlist();
  int n = count(t->recycledstreams);
  if (n > 0) {
    // Takes the most recently returned stream, which giveback has already emptied and rewound.
    vk_tstream *s = at(t->recycledstreams, n - 1);
    vk_xarray_deletecellend(t->recycledstreams, VK_HERE);
    return s;
  }
  vk_tstream *s = vk_stream_new();
  if (t->streams.get() == nullptr) t->streams = newlist();
  // Recorded for as long as it exists, so that owned can recognise it and
  // vk_network_transfertsethandle can free it.
  push(t->streams, s);
  return s;
}

namespace {
// The two checks of a stream handed back by the caller; the operation's name heads the line.
bool owned(vk_tnetworktransfert *t, vk_tstream *s, const char *operation) {
  vk_tstring text;
  vk_str_copy(text, operation);
  // The idle list is searched first because an idle stream is also in t->streams. This catches a
  // stream handed back twice.
  if (find(t->recycledstreams, s) >= 0) {
    vk_str_append(text, " error: Stream was not allocated using vk_network_transfertallocstream()!");
  } else if (find(t->streams, s) < 0) {
    vk_str_append(text, " error: Stream does not belong to the vk_tnetworktransfert!");
  } else {
    return true;
  }
  vk_sys_interrupt(text, VK_HERE);
  return false;
}
}  // namespace

void vk_network_transfertdeallocstream(vk_tnetworktransfert *t, vk_tstream *stream) {
  if (t == nullptr || stream == nullptr || !owned(t, stream, "vk_network_transfertdeallocstream()")) return;
  giveback(t, stream);
}

// The stream returns to the pool by itself when the send turn ends, so the caller must not hand it
// back as well.
vk_tstream *vk_network_transfertinsertstream(vk_tnetworktransfert *t) {
  vk_tstream *s = vk_network_transfertallocstream(t);
  if (s != nullptr) push(t->sendlist, s);
  return s;
}

// A result of 1 means the message is queued and the stream now belongs to the transfer, which
// recycles it when sending. On 0 the caller keeps it and may try again.
int vk_network_transfertwritestream(vk_tnetworktransfert *t, int type, int id, vk_tstream *stream) {
  if (t == nullptr || t->state == vk_networktransfertstate_disconnected) return 0;
  // Room for the whole message is checked beforehand, so it is queued entirely or not at all.
  if (vk_fifo_getnbfreecell(t->outfifo) < kmessagecells) return 0;
  // The check searches two lists, so it is made in debug mode only.
  if (stream != nullptr && vk_network_getdebugmode() && !owned(t, stream, "vk_network_transfertwritestream()")) return 0;
  vk_fifo_pushint(t->outfifo, type);
  vk_fifo_pushint(t->outfifo, id);
  vk_fifo_pushvoid(t->outfifo, stream);
  return 1;
}

vk_tstream *vk_network_transfertreadstream(vk_tnetworktransfert *t, int *type, int *id) {
  *type = *id = 0;
  if (t == nullptr || vk_fifo_getnbusedcell(t->infifo) < kmessagecells) return nullptr;
  *type = vk_fifo_popint(t->infifo);
  *id = vk_fifo_popint(t->infifo);
  // The stream is still in the receive list and the machine takes it back later. The caller must
  // not deallocate it, or it would enter the pool twice.
  return static_cast<vk_tstream *>(vk_fifo_popvoid(t->infifo));
}

void vk_network_transfertchangecryptseed(vk_tnetworktransfert *t, int seed) {
  // Queued like any message, so those written before it still use the old seed and those after it
  // the new one.
  vk_network_transfertwritestream(t, vk_networktransfert_seed, seed, nullptr);
}

void vk_network_transfertcrunchstream(vk_tnetworktransfert *t, vk_tstream *stream) {
  if (t != nullptr && stream != nullptr && t->crunch != 0) vk_stream_crunch(stream, t->crunch);
}
void vk_network_transfertdecrunchstream(vk_tnetworktransfert *t, vk_tstream *stream) {
  if (t != nullptr && stream != nullptr && t->crunch != 0) vk_stream_decrunch(stream);
}

// Appends the check value of the plain data and enciphers both together, so 24 bytes become 28.
// The caller must have set the seed just before.
void vk_network_transfertcryptstream(vk_tnetworktransfert *t, vk_tstream *stream) {
  if (t == nullptr || stream == nullptr || t->cryptmode < vk_networktransfercrypt_publickey) return;
  vk_stream_start(stream);
  uint32_t crc = streamcrc(stream, vk_stream_getsize(stream));
  vk_stream_writeint(stream, static_cast<int>(crc));
  vk_stream_start(stream);
  vk_stream_crypt(stream, t->cryptmode == vk_networktransfercrypt_publickey ? vk_crypt_typepublickey : vk_crypt_typeprivatekey,
                  t->writepassword);
}

// Returns 1 and leaves the stream alone in modes without enciphering. Otherwise the caller sets
// the reading seed first.
int vk_network_transfertdecryptstream(vk_tnetworktransfert *t, vk_tstream *stream) {
  if (t == nullptr || stream == nullptr || t->cryptmode < vk_networktransfercrypt_publickey) return 1;
  vk_stream_decrypt(stream, t->cryptmode == vk_networktransfercrypt_publickey ? vk_crypt_typepublickey : vk_crypt_typeprivatekey,
                    t->readpassword);
  int n = vk_stream_getsize(stream);
  vk_stream_start(stream);
  const uint8_t *b = static_cast<const uint8_t *>(vk_stream_getbuffer(stream));
  // The length is tested first so the last four bytes are inside the buffer; anything shorter
  // counts as corrupt. For 28 bytes, the check value of the first 24 is compared with bytes 24 to
  // 27.
  bool ok = n >= 4 && streamcrc(stream, n - 4) == bigendian(b + n - 4);
  if (n >= 4) vk_stream_setsize(stream, n - 4);
  if (!ok) fail(t, "vk_network::transfertdecryptstream() error: corrupted encrypted data found.", true);
  return ok ? 1 : 0;
}

// ---- Raw commands ----

int vk_network_transfertread(vk_tnetworktransfert *t, void *buffer, int size) { return queue(t, 0, buffer, size) ? 1 : 0; }
int vk_network_transfertwrite(vk_tnetworktransfert *t, const void *buffer, int size) { return queue(t, 1, buffer, size) ? 1 : 0; }

// Runs the queued commands in order until one cannot finish, without waiting for it. Raw reads and
// writes make no progress unless this is called regularly.
void vk_network_transfertmanage(vk_tnetworktransfert *t) {
  if (t == nullptr) return;
  if (!vk_network_getstatus(t->handle)) {
    t->state = vk_networktransfertstate_disconnected;
    return;
  }
  for (;;) {
    // A command left unfinished by an earlier call is still here and goes on before the next is
    // popped.
    if (t->command.get() == nullptr) {
      if (vk_fifo_getnbusedcell(t->commandfifo) == 0) break;
      t->command = static_cast<vk_tnetworkcommand *>(vk_fifo_popvoid(t->commandfifo));
    }
    if (t->state == vk_networktransfertstate_disconnected) return;
    if (t->state == vk_networktransfertstate_ready) t->state = vk_networktransfertstate_transfering;
    vk_tnetworkcommand *c = t->command;
    void *p = c->pointer.get();
    int size = c->size;
    if (c->kind == 0) vk_network_asyncread(t->handle, &p, &size);
    else if (c->kind == 1) vk_network_asyncwrite(t->handle, const_cast<const void **>(&p), &size);
    else size = 0;
    // Saves what is left so the next call resumes there: a read of 1000 bytes that got 400 is kept
    // with 600 to go.
    c->pointer = static_cast<uint8_t *>(p);
    c->size = size;
    if (!vk_network_getstatus(t->handle)) {
      t->state = vk_networktransfertstate_disconnected;
      return;
    }
    // Not finished yet: the command stays current and the state stays transfering.
    if (size > 0) return;
    vk_tnetwork *n = vk_network_get();
    if (n != nullptr) (c->kind == 0 ? n->readblocks : n->writeblocks)++;
    vk_memarray_dealloc(t->commandpool, c);
    t->command = nullptr;
  }
  // Reached with the queue empty. This return to ready tells the message machine that its reads or
  // writes are complete.
  if (t->state == vk_networktransfertstate_transfering) t->state = vk_networktransfertstate_ready;
}

// ---- The message machine ----

void vk_network_transfertmanagestream(vk_tnetworktransfert *t) {
  if (t == nullptr) return;
  // managestate is 0 between messages, 1 while a header is awaited, 2 for a payload and 3 while a
  // turn is being sent. At 0 the streams received earlier go back to the pool, so the caller
  // should read its messages before calling again. In states 1 and 2 the list also holds the
  // stream being filled and is left alone.
  if (t->managestate == 0 || t->state == vk_networktransfertstate_disconnected) {
    givebacklist(t, t->receivelist);
    if (t->state == vk_networktransfertstate_disconnected) return;
  }
  for (;;) {
    vk_network_transfertmanage(t);
    // Goes on only when the queued commands are done, because the steps below use the bytes they
    // delivered.
    if (t->state != vk_networktransfertstate_ready) break;
    if (t->managestate == 0 && t->streamsyncmode == 1) {
      vk_tnetwork *n = vk_network_get();
      if (n != nullptr) n->sendturns++;
      // Nothing is sent inside this loop, so the command ring must hold the whole turn: three
      // messages with payloads and the closing turn message take 7 commands.
      while (vk_fifo_getnbusedcell(t->outfifo) >= kmessagecells) {
        int type = vk_fifo_popint(t->outfifo);
        int id = vk_fifo_popint(t->outfifo);
        auto *s = static_cast<vk_tstream *>(vk_fifo_popvoid(t->outfifo));
        if (!sendmessage(t, type, id, s)) return;
        t->managestate = 3;
      }
      // Sent even when there was nothing to say; without it the peer would go on waiting for its
      // turn.
      if (!sendmessage(t, vk_networktransfert_turn, 0, nullptr)) return;
      t->managestate = 3;
      t->streamsyncmode = 0;
    } else if (t->managestate == 0) {
      vk_tstream *h = vk_network_transfertallocstream(t);
      push(t->receivelist, h);
      vk_stream_setsize(h, headersize(t->cryptmode));
      if (!queue(t, 0, vk_stream_getbuffer(h), vk_stream_getsize(h))) {
        fail(t, kfifofull, false);
        return;
      }
      t->managestate = 1;
    } else if (t->managestate == 1 || t->managestate == 2) {
      // Messages wait for the caller when the received ones fill the ring.
      if (vk_fifo_getnbfreecell(t->infifo) < kmessagecells) break;
      // The message being received is the last in the list; those before it are finished.
      vk_tstream *s = at(t->receivelist, count(t->receivelist) - 1);
      if (t->managestate == 1) {
        if (!takeheader(t, s)) return;
        if (t->size > 0) {
          // The header's stream is reused for the payload, as its fields are now in t.
          vk_stream_setsize(s, 0);
          vk_stream_setsize(s, t->size);
          if (!queue(t, 0, vk_stream_getbuffer(s), t->size)) {
            fail(t, kfifofull, false);
            return;
          }
          t->managestate = 2;
          continue;
        }
        t->managestate = 0;
        if (t->type == vk_networktransfert_turn) {
          // The peer has given up its turn, so this side sends within the same call.
          t->streamsyncmode ^= 1;
          continue;
        }
        if (t->type == vk_networktransfert_seed) {
          t->readcryptseed = t->id;
          continue;
        }
      } else {
        // Checked on the bytes as received, before deciphering, because the sender computed it
        // after enciphering.
        if (t->cryptmode >= vk_networktransfercrypt_crc && streamcrc(s, vk_stream_getsize(s)) != static_cast<uint32_t>(t->datacrc)) {
          fail(t, "vk_network_transfertmanagestream() error: invalid data!", true);
          return;
        }
        if (t->cryptmode == vk_networktransfercrypt_fullprivatekey) {
          vk_crypt_setseed(t->readcryptseed);
          if (!vk_network_transfertdecryptstream(t, s)) return;
          vk_network_transfertdecrunchstream(t, s);
        }
        vk_stream_start(s);
        t->managestate = 0;
      }
      vk_fifo_pushint(t->infifo, t->type);
      vk_fifo_pushint(t->infifo, t->id);
      vk_fifo_pushvoid(t->infifo, s);
    } else {
      // In state 3, being ready means that the writes are complete, so the buffers they pointed to
      // can now be recycled.
      givebacklist(t, t->sendlist);
      t->managestate = 0;
      // Ends the call after one send turn; receiving starts with the next call.
      break;
    }
  }
  statistics();
}

// ---- Purge ----

void vk_network_transfertpurge(vk_tnetworktransfert *t) {
  if (t == nullptr) return;
  for (int i = count(t->recycledstreams) - 1; i >= 0; i--) {
    vk_tstream *s = at(t->recycledstreams, i);
    int j = find(t->streams, s);
    // Removed from the list of allocated streams before it is freed, or that list would keep a
    // dangling reference.
    if (j >= 0) vk_xarray_deletecell(t->streams, j, VK_HERE);
    vk_stream_free(s);
  }
  vk_xarray_free(t->recycledstreams, VK_HERE);
  // Null makes the next giveback or allocation create a new list.
  t->recycledstreams = nullptr;
  // Streams still in use survive; only their arrays are purged.
  for (int i = 0; i < count(t->streams); i++) vk_xarray_purge(vk_stream_getxarray(at(t->streams, i)), VK_HERE);
  if (t->streams.get() != nullptr) vk_xarray_purge(t->streams, VK_HERE);
  if (t->streams.get() != nullptr && count(t->streams) == 0) {
    vk_xarray_free(t->streams, VK_HERE);
    t->streams = nullptr;
  }
}

void vk_network_transfertpurgeall() {
  // Purging deletes no transfer, so the indices stay valid during the loop.
  for (int i = 0; i < vk_network_getnbtransfert(); i++) vk_network_transfertpurge(vk_network_getindexedtransfert(i));
}
