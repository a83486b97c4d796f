// 3D materials: the readers of texture-cache files, the picture information (alpha flag and size)
// and the prepared texture of a type and size.
#include "eng3d/vk_material3dtxc.h"

#include <climits>

#include "bitmap/vk_bitmap.h"
#include "core/vk_mem.h"
#include "eng3d/vk_chunk3d.h"
#include "eng3d/vk_material3d.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "core/vk_consolsink.h"

namespace {

using vk_chunk3d::say;

bool readint(int file, const char *tag, int *value) { return vk_chunk3d::readints(file, tag, value); }

// The messages of one reader.
struct messages {
  // The texts for a missing TXCH and VERS, then for a version too new or too old. newer is printed
  // alone, the others with the file name; obsolete may be null, and the file is then refused
  // silently.
  const char *txch, *vers, *newer, *obsolete;
};
const messages kinfo = {"vk_material3d_isalphatxc() error: [TXCH] not found:",
                        "vk_material3d_isalphatxc() error: [VERS] not found in [TXCH]:",
                        "vk_material3d_isalphatxc() warning: newer version found.",
                        "vk_material3d_getinfotxc() error: obsolete version found:"};
const messages kquality = {"vk_material3d_openqualitytxc() error: [TXCH] not found:",
                           "vk_material3d_openqualitytxc() error: [VERS] not found in [TXCH]:",
                           "vk_material3d_openqualitytxc() warning: newer version found.", nullptr};
const messages kload = {
    "vk_material3d_loadtxc() error: [TXCH] not found:", "vk_material3d_loadtxc() error: [VERS] not found in [TXCH]:",
    "vk_material3d_loadtxc() error: newer version found.", "vk_material3d_loadtxc() error: obsolete version found:"};

// An open texture-cache file: its handle with TXCH open and its version checked.
struct txcfile {
  // These two start in the "nothing open" state, so the destructor undoes exactly as much as
  // open() achieved, wherever it stopped.
  int file = -1;
  bool txch = false;
  int version = 0;

  // Opens the file and its TXCH chunk and checks the version; false (reported) when one fails.
  bool open(const char *filename, const messages &m) {
    // A missing or empty file is refused without a message. The length also bounds the search for
    // TXCH.
    int length = vk_file_getsize(filename);
    if (length <= 0) return false;
    vk_file_open(filename, &file, 1);
    if (file < 0) return false;
    if (vk_filechunck_openread(file, length, "TXCH", 0) < 0) {
      say(m.txch, filename);
      return false;
    }
    // Set as soon as the chunk is open, so that each failure below still gets it closed.
    txch = true;
    if (!readint(file, "VERS", &version)) {
      say(m.vers, filename);
      return false;
    }
    if (version > vk_material3d_txclastversion) {
      say(m.newer);
      return false;
    }
    if (version < vk_material3d_txcfirstversion) {
      if (m.obsolete) say(m.obsolete, filename);
      return false;
    }
    return true;
  }
  // The chunk is closed before the file because closing it needs the handle.
  ~txcfile() {
    if (txch) vk_filechunck_close(file);
    if (file >= 0) vk_file_close(file);
  }
};

}  // namespace

int vk_material3d_getinfotxc(const char *filename, int *alpha, int *size) {
  int a = 0, s = 0, result = 0;
  {
    txcfile f;
    if (filename && f.open(filename, kinfo) && readint(f.file, "ALPH", &a)) {
      // Only the first BTCH block is looked at, so the size reported is that of the first texture
      // stored.
      int start = vk_filechunck_openread(f.file, INT_MAX, "BTCH", 0);
      if (start >= 0) {
        if (readint(f.file, "SIZE", &s))
          result = 1;
        else
          say("vk_material3d_getsizetxc() error: [SIZE] not found in [BTCH]:", filename);
        vk_filechunck_close(f.file);
      }
    }
  }
  // ALPH may have been read before SIZE failed, so both are cleared: on failure the caller gets 0
  // and 0, not half an answer.
  if (!result) a = s = 0;
  if (alpha) *alpha = a;
  if (size) *size = s;
  return result;
}

// The record returned is allocated here and belongs to the caller, who releases it with
// vk_material3d_closetexturequality().
void *vk_material3d_openqualitytxc(const char *filename) {
  txcfile f;
  if (filename == nullptr || !f.open(filename, kquality)) return nullptr;
  // Types 0 to 6, then 7 and 8, 9 and 10 as later versions added them.
  int stored = 7;
  // The tests run upwards and the last one that holds wins: version 9000 gives 9 figures, 13000
  // gives 10 and 13136 still gives 10. Asking for more than the file stores would not match its
  // QUAL chunk.
  if (f.version > 8279) stored = 9;
  if (f.version > 12881) stored = 10;
  if (f.version > 13136) stored = 11;
  int *figures = static_cast<int *>(vk_mem_alloc(vk_material3d_nbqualitytype * 4, VK_HERE));
  for (int i = 0; i < vk_material3d_nbqualitytype; i++) figures[i] = vk_bitmap_qualitylimit;
  if (!vk_chunk3d::readints(f.file, "QUAL", figures, stored)) {
    say("vk_material3d_openqualitytxc() error: [QUAL] not found in [TXCH]:", filename);
    vk_mem_dealloc(figures, VK_HERE);
    return nullptr;
  }
  // Types the file's version does not know stay at the limit, so a reader sees them as having no
  // stored quality.
  for (int i = stored; i < vk_material3d_nbqualitytype; i++) figures[i] = vk_bitmap_qualitylimit;
  return figures;
}

vk_tbitmap *vk_material3d_loadtxc(const char *filename, int type, int size) {
  if (filename == nullptr) return nullptr;
  // txcfile::open() refuses such a file silently, so the test is made here first to report it.
  if (vk_file_getsize(filename) <= 0) {
    say("vk_material3d_loadtxc() error: file not found:", filename);
    return nullptr;
  }
  txcfile f;
  if (!f.open(filename, kload)) return nullptr;
  int alpha;
  // The value is not used; the chunk only has to be there and be read before the blocks.
  if (!readint(f.file, "ALPH", &alpha)) {
    say("vk_material3d_loadtxc() error: [ALPH] not found in [TXCH]:", filename);
    return nullptr;
  }
  // The BTCH blocks in file order, each search starting where the previous block ended.
  for (int offset = 0;;) {
    if (vk_filechunck_openread(f.file, INT_MAX, "BTCH", offset) < 0) return nullptr;
    int t, s;
    const char *fault = nullptr;
    vk_tbitmap *b = nullptr;
    bool match = false;
    if (!readint(f.file, "TYPE", &t)) {
      fault = "vk_material3d_loadtxc() error: [TYPE] not found in [BTCH]:";
    } else if (!readint(f.file, "SIZE", &s)) {
      fault = "vk_material3d_loadtxc() error: [SIZE] not found in [BTCH]:";
    } else if (t == type && s == size) {
      // Set before the picture is read, because type and size already settle that this is the
      // block: a failure from here on ends the search.
      match = true;
      // Opened only to tell a missing picture from one that fails to load. It is closed at once,
      // since vk_bitmap_loadchunck() searches for the chunk itself from the start of the block.
      int start = vk_filechunck_openread(f.file, INT_MAX, "MTRD", 0);
      if (start < 0) {
        fault = "vk_material3d_loadtxc() error: [MTRD] not found in [BTCH]!";
      } else {
        vk_filechunck_close(f.file);
        b = vk_bitmap_loadchunck(f.file, INT_MAX, 0);
        if (b && !vk_bitmap_uncrunch(b)) {
          vk_bitmap_free(b);
          b = nullptr;
        }
        if (b == nullptr) fault = "vk_material3d_loadtxc() error: [MTRD] not loaded in [BTCH]!";
      }
    }
    // Closed before any of the returns below, so that TXCH is again the innermost open chunk when
    // the destructor closes it. The value returned is where the next search begins.
    int next = vk_filechunck_close(f.file);
    // A fault ends the search even in a block that was not the one wanted, such as one without
    // TYPE.
    if (fault) {
      say(fault, filename);
      return nullptr;
    }
    if (match) {
      // The pixels of type 5 are 12-bit ones, whatever depth the chunk gives them.
      if (type == vk_material3d_texturetype12bit && b->bitpixel == 16) b->bitpixel = 12;
      return b;
    }
    // Each block must end beyond the previous one. If a block from offset 0 ends at 500, the next
    // search starts at 500; an end that does not advance would repeat the same block for ever.
    if (next <= offset) return nullptr;
    offset = next;
  }
}
