// Sound module: the sound object, its SOUN chunk, loading by extension and the WAVE header.
#include "sound/vk_sound.h"
#include "sound/vk_soundprivate.h"

#include <climits>
#include <cstring>

#include "core/vk_array.h"
#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_version.h"
#include "file/vk_file.h"
#include "file/vk_filechunck.h"
#include "script/vk_plugin.h"

// Creates, shares and releases reference-counted sound objects, and fills them from SOUN chunks,
// from files or from registered plugin entries. vk_sound_loadall picks a route by extension and
// ends in vk_sound_load, which opens the file and leaves parsing to vk_sound_loadchunck.
// Throughout, size counts decoded bytes while crunchsize counts the bytes held in buffer, and the
// two agree for plain samples. A chunk is checked in full before its samples are allocated, and a
// refused one gives null. The WAVE reader stands apart: it returns a header and reads no samples.
vk_tsound *vk_sound_create(const char *name, int freq, int stereo, int nbsample) {
  stereo = stereo > 0 ? 1 : 0;
  // The product is formed in 64 bits so that the limit can be tested before narrowing to int. For
  // example, 22050 stereo samples give (22050 * 2) << 1 = 88200 bytes, while 1073741824 mono
  // samples give 2147483648, one past INT_MAX, and are refused.
  int64_t bytes = nbsample > 0 ? (static_cast<int64_t>(nbsample) * 2) << stereo : 0;
  if (bytes > INT_MAX) {
    vk_winbox_printconsol("vk_sound_create() error: too many samples.");
    return nullptr;
  }
  vk_tsound *sound = static_cast<vk_tsound *>(vk_mem_clearalloc(sizeof(vk_tsound), VK_HERE));
  vk_str_copy(sound->name, name);
  sound->freq = freq > 0 ? freq : 1;
  sound->stereo = stereo;
  if (bytes > 0) vk_array_create(&sound->size, &sound->buffer, 1, static_cast<int>(bytes), VK_HERE);
  // Taken after the array is created, because plain samples need both sizes equal. With no samples
  // both stay 0 from the cleared allocation.
  sound->crunchsize = sound->size;
  return sound;
}

void vk_sound_free(vk_tsound *sound) {
  // The count holds the extra holders, so a new object has 0. After one addref it is 1: the first
  // free brings it to 0 and returns, the second brings it to -1 and releases the object.
  if (sound == nullptr || --sound->header.ref >= 0) return;
  vk_sound_releasebuffer(sound);
  // The callback runs while the object still exists but after its samples are gone, and needs both
  // a parent value and a callback to be set.
  if (sound->header.parentclass && sound->header.deleteparentclass)
    sound->header.deleteparentclass(sound->header.parentclass);
  vk_mem_dealloc(sound, VK_HERE);
}

// Leaves size, crunch and crunchsize as they were, so a caller that keeps the object must bring
// them in line with the new buffer.
void vk_sound_releasebuffer(vk_tsound *sound) {
  if (sound->buffer) vk_mem_dealloc(sound->buffer.get(), VK_HERE);
  sound->buffer = nullptr;
}

void vk_sound_addref(vk_tsound *sound) {
  if (sound) sound->header.ref++;
}
int vk_sound_getref(vk_tsound *sound) { return sound ? sound->header.ref : 0; }

vk_tsound *vk_sound_copy(vk_tsound *sound) {
  if (sound == nullptr) return nullptr;
  vk_tsound *copy = static_cast<vk_tsound *>(vk_mem_alloc(sizeof(vk_tsound), VK_HERE));
  *copy = *sound;
  // A fresh header gives the copy a single holder and no parent, so freeing it does not run the
  // original's release callback.
  copy->header = vk_tobjectheader{};
  // Cleared before the allocation below, which may be skipped; otherwise both objects would hold,
  // and later release, the same buffer.
  copy->buffer = nullptr;
  int bytes = sound->crunch != 0 ? sound->crunchsize : sound->size;
  if (bytes > 0 && sound->buffer) copy->buffer = vk_mem_copyalloc(sound->buffer.get(), bytes, VK_HERE);
  return copy;
}

void *vk_sound_getparentclass(vk_tsound *sound) { return sound ? sound->header.parentclass.get() : nullptr; }
// Replaces the pair without calling a callback set earlier; the previous parent value stays the
// caller's concern.
void vk_sound_setparentclass(vk_tsound *sound, void *parentclass, vk_tdeleteparentclass deleteparentclass) {
  if (sound == nullptr) return;
  sound->header.parentclass = parentclass;
  sound->header.deleteparentclass = deleteparentclass;
}
char *vk_sound_getname(vk_tsound *sound) { return sound ? sound->name : nullptr; }
void vk_sound_setname(vk_tsound *sound, const char *name) {
  if (sound) vk_str_copy(sound->name, name);
}
int vk_sound_getfreq(vk_tsound *sound) { return sound ? sound->freq : 0; }
int vk_sound_getstereo(vk_tsound *sound) { return sound ? sound->stereo : 0; }
int vk_sound_getsize(vk_tsound *sound) { return sound ? sound->size : 0; }
void *vk_sound_getbuffer(vk_tsound *sound) { return sound ? sound->buffer.get() : nullptr; }
int vk_sound_getcrunch(vk_tsound *sound) { return sound ? sound->crunch : 0; }
int vk_sound_getcrunchsize(vk_tsound *sound) { return sound ? sound->crunchsize : 0; }
// Works from the decoded size, so the answer also holds while the sound is crunched: 88200 stereo
// bytes give 88200 >> 2 = 22050.
int vk_sound_getnbsample(vk_tsound *sound) { return sound ? sound->size >> (sound->stereo + 1) : 0; }
void vk_sound_setfreq(vk_tsound *sound, int freq) {
  if (sound) sound->freq = freq > 0 ? freq : 1;
}
vk_tsound *vk_sound_passthrough(vk_tsound *sound) { return sound; }

namespace {

enum {
  kheader = 8,
  kfixednameversion = 6224,  // up to here NAME is a 512-byte field
  kcountednameversion = 6226,
  koldpackedversion = 8529,
  kobsoleteversion = 6484,  // crunched samples of this version or older are refused
  kmaxexpansion = 512,
};

// Opens the sub-chunk tag of the open SOUN with the file at its data: its data length, or -1.
int opensub(int file, const char *tag) {
  int start = vk_filechunck_openread(file, INT_MAX, tag, 0);
  if (start < 0) return -1;
  vk_filechunck_seek(file, start + kheader, 0);
  return vk_filechunck_getcurrentend(file) - start - kheader;
}

// The int32 of a sub-chunk; the given default when absent or short.
int readintsub(int file, const char *tag, int absent) {
  int length = opensub(file, tag);
  if (length < 0) return absent;
  int value = 0;
  if (length < 4 || vk_filechunck_readint(file, &value) != 4) value = absent;
  vk_filechunck_close(file);
  return value;
}

// Four name encodings exist, chosen by the chunk's version. An absent NAME leaves an empty string,
// which vk_sound_load later replaces with the file's name.
void readname(int file, int version, char *name) {
  name[0] = 0;
  int length = opensub(file, "NAME");
  if (length < 0) return;
  if (version <= kfixednameversion) {
    vk_filechunck_readstring(file, name);
  } else if (version <= kcountednameversion) {
    int count = 0;
    if (length >= 4) vk_filechunck_readint(file, &count);
    // The stored count is limited to what follows its own four bytes, then to the name's capacity.
    // In a 20-byte NAME a count of 50 becomes 16.
    if (count < 0 || count > length - 4) count = length - 4 > 0 ? length - 4 : 0;
    if (count > vk_stringmax) count = vk_stringmax;
    int got = vk_filechunck_read(file, name, count);
    // Terminates after the bytes actually read, so a short or failed read leaves no stale
    // characters in the name.
    name[got > 0 ? got : 0] = 0;
  } else if (version <= koldpackedversion) {
    vk_filechunck_readpackedstringold(file, name);
  } else {
    vk_filechunck_readpackedstring(file, name);
  }
  name[vk_stringmax] = 0;
  vk_filechunck_close(file);
}

// Expects the SOUN chunk to be the one still open, so an open sub-chunk must be closed first. A
// negative colour selects the plain console line. The sound may be null, as it is when the version
// is refused before allocation.
void refuse(int file, vk_tsound *sound, const char *text, int colour) {
  vk_filechunck_close(file);
  if (colour < 0) vk_winbox_printconsol(text);
  else vk_winbox_printmessage(text, colour);
  vk_sound_free(sound);
}

}  // namespace

vk_tsound *vk_sound_loadchunck(int filenum, int filesize, int offset) {
  if (vk_filechunck_openread(filenum, filesize, "SOUN", offset) < 0) return nullptr;
  // The version comes first because it decides both whether the chunk is accepted and how its name
  // is read. A missing VERS counts as 0, the oldest format.
  int version = readintsub(filenum, "VERS", 0);
  if (version > vk_morvelan_getversion()) {
    refuse(filenum, nullptr, "vk_sound_loadchunck() warning: newer version found.", vk_sound_warningcolour);
    return nullptr;
  }
  vk_tsound *sound = static_cast<vk_tsound *>(vk_mem_clearalloc(sizeof(vk_tsound), VK_HERE));
  sound->crunch = readintsub(filenum, "PACK", 0);
  // Plain samples of these versions still load; the refusal concerns crunched data.
  if (version <= kobsoleteversion && sound->crunch != 0) {
    refuse(filenum, sound, "vk_sound_loadchunck() error, obsolete file found!", -1);
    return nullptr;
  }
  readname(filenum, version, sound->name);
  sound->freq = readintsub(filenum, "FREQ", 0);
  if (sound->freq < 1) sound->freq = 1;
  sound->stereo = readintsub(filenum, "STER", 0);
  int size = readintsub(filenum, "SIZE", 0);
  int crunchsize = readintsub(filenum, "CSZE", size);
  // SAMP stays open during the checks so that the samples can be read straight afterwards. An
  // absent one counts as 0 stored bytes, which the checks below accept just for an empty sound.
  int length = opensub(filenum, "SAMP");
  int stored = length < 0 ? 0 : length;
  // The sizes come from the file: the samples must be whole frames and fit what SAMP holds.
  const char *fault = nullptr;
  // The order matters: the channel flag must be known to be 0 or 1 before it serves as a shift
  // count. A stereo frame is 2 << 1 = 4 bytes, so a size of 10 fails. The expansion test keeps a
  // small chunk from claiming a huge decoded size: 1000000 mono bytes at level 1 need 500000 codec
  // bytes, so 900 packed bytes (at most 460800) fail and 1000 (at most 512000) pass.
  if (sound->crunch < 0 || sound->crunch >= vk_sound_crunchmax) fault = "vk_sound_loadchunck() error: bad crunch type!";
  else if (sound->stereo != 0 && sound->stereo != 1) fault = "vk_sound_loadchunck() error: bad channel count!";
  else if (size < 0 || crunchsize < 0 || (sound->crunch == 0 ? size : crunchsize) > stored)
    fault = "vk_sound_loadchunck() error: sample sizes past the data!";
  else if (size % (2 << sound->stereo) != 0) fault = "vk_sound_loadchunck() error: sample size is not whole frames!";
  else if (sound->crunch != 0 && crunchsize == 0 && size > 0) fault = "vk_sound_loadchunck() error: no crunched data!";
  // No packing method makes more than 512 bytes of one packed byte.
  else if (sound->crunch != 0 && vk_sound_getcodecsize(sound->crunch, sound->stereo, size) > int64_t(crunchsize) * kmaxexpansion)
    fault = "vk_sound_loadchunck() error: sample sizes past the data!";
  if (fault != nullptr) {
    // Closes SAMP, if it was opened, before refuse closes the enclosing SOUN.
    if (length >= 0) vk_filechunck_close(filenum);
    refuse(filenum, sound, fault, vk_sound_warningcolour);
    return nullptr;
  }
  if (length >= 0) {
    int bytes = sound->crunch == 0 ? size : crunchsize;
    if (sound->crunch == 0) {
      if (bytes > 0) vk_array_create(&sound->size, &sound->buffer, 1, bytes, VK_HERE);
    } else if (bytes > 0) {
      // Crunched bytes are allocated without the array pair, because size must end up as the
      // decoded size and not as this buffer's length.
      sound->buffer = vk_mem_clearalloc(bytes, VK_HERE);
    }
    if (bytes > 0) vk_filechunck_read(filenum, sound->buffer.get(), bytes);
    vk_filechunck_close(filenum);
  }
  // Set last, for both kinds of sound, so that the fields hold the validated values.
  sound->size = size;
  sound->crunchsize = sound->crunch == 0 ? size : crunchsize;
  vk_filechunck_close(filenum);
  return sound;
}

vk_tsound *vk_sound_load(const char *filename) {
  int size = vk_file_getsize(filename);
  int file = -1;
  // The handle starts at -1, so a failed open is recognised by its staying negative.
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  vk_tsound *sound = vk_sound_loadchunck(file, size, 0);
  vk_file_close(file);
  if (sound != nullptr && sound->name[0] == 0) vk_str_getfilename(sound->name, filename);
  return sound;
}

// A "snd" file that fails to load is not given up: it goes on to the registered entries and
// finally to the SOUN reader again. Other extensions ask the entries first.
vk_tsound *vk_sound_loadall(const char *filename) {
  vk_tstring extension;
  vk_str_getfileextension(extension, filename);
  if (vk_str_cmpcase(extension, "snd") == 0) {
    vk_tsound *sound = vk_sound_load(filename);
    if (sound != nullptr) return sound;
  }
  static vk_tstring answer;  // the entries write their extension here (a script-visible address)
  int nb = vk_plugin_callbackgetnbfunction();
  for (int i = 0; i < nb; i++) {
    vk_tstring name;
    vk_tpluginfunction function = nullptr;
    vk_tplugincallback *entry = vk_plugin_callbackgetindexedfunction(i, name, &function);
    if (entry == nullptr || vk_str_cmpcase(name, "vk_sound_extensionload") != 0) continue;
    // Each matching entry is run in two steps. With slot 0 null and slot 1 pointing at answer it
    // reports its extension; with the file name in slot 0 and slot 1 null it loads the file.
    // Clearing answer first stops one entry's reply from being taken for the next one's.
    answer[0] = 0;
    vk_plugin_callbacksetvoidparameter(0, nullptr);
    vk_plugin_callbacksetvoidparameter(1, answer);
    vk_plugin_callbackrunvoidfunction(entry);
    answer[vk_stringmax] = 0;
    if (vk_str_cmpcase(answer, extension) != 0) continue;
    static vk_tstring file;
    // The parameter slot takes a writable pointer, so the entry gets a copy and not the caller's
    // const string.
    vk_str_copy(file, filename);
    vk_plugin_callbacksetvoidparameter(0, file);
    vk_plugin_callbacksetvoidparameter(1, nullptr);
    auto *sound = static_cast<vk_tsound *>(vk_plugin_callbackrunvoidfunction(entry));
    // A null result does not end the search; a later entry may handle the same extension.
    if (sound != nullptr) return sound;
  }
  return vk_sound_load(filename);
}

vk_twavheader *vk_sound_readwavheader(const char *filename) {
  int size = vk_file_getsize(filename);
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) return nullptr;
  auto *header = static_cast<vk_twavheader *>(vk_mem_clearalloc(sizeof(vk_twavheader), VK_HERE));
  bool ok = false;
  int riffsize = vk_filechunck_rifffindchunk(file, size, "RIFF", 0);
  if (riffsize >= 4 && vk_file_read(file, &header->form, 4) == 4 && memcmp(&header->form, "WAVE", 4) == 0) {
    int from = vk_file_getpos(file);
    // The RIFF size counts from the form word, hence the 4 taken back. With RIFF at byte 0 and a
    // size of 1036, from is 12 and end is 12 - 4 + 1036 = 1044. The limit is then held to the real
    // file size.
    int end = from - 4 + riffsize;
    if (end > size) end = size;
    int fmtsize = vk_filechunck_rifffindchunk(file, end, "fmt ", from);
    uint8_t fmt[16];
    // The first 16 bytes hold the fields used here, so a longer "fmt " chunk is accepted and its
    // remainder ignored.
    if (fmtsize >= 16 && vk_file_read(file, fmt, 16) == 16) {
      auto s16 = [&](int at) { return static_cast<int>(static_cast<int16_t>(fmt[at] | fmt[at + 1] << 8)); };
      auto s32 = [&](int at) {
        // Copied bytewise because this place in the byte array need not be aligned for an int.
        int32_t v;
        memcpy(&v, fmt + at, 4);
        return static_cast<int>(v);
      };
      header->formattag = s16(0);
      header->channels = s16(2);
      header->samplerate = s32(4);
      header->byterate = s32(8);
      header->blockalign = s16(12);
      header->bitspersample = s16(14);
      // The search restarts at from and not after "fmt ", so the two chunks may come in either
      // order.
      int datasize = vk_filechunck_rifffindchunk(file, end, "data", from);
      if (datasize >= 0) {
        header->datasize = datasize;
        // The search leaves the file at the first data byte, so the position must be taken before
        // anything else moves it.
        header->dataoffset = vk_file_getpos(file);
        ok = true;
      }
    }
  }
  vk_file_close(file);
  if (!ok) {
    vk_mem_dealloc(header, VK_HERE);
    return nullptr;
  }
  return header;
}
