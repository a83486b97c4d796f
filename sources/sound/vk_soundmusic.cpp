// Sound module: the fading music voice, music streamed from a WAVE file through the driver's
// double buffer, and random ambient sounds.
#include <cstring>

#include "core/vk_consolsink.h"
#include "core/vk_mem.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "driver/vk_driver.h"
#include "driver/vk_driversound.h"
#include "file/vk_file.h"
#include "sound/vk_sound.h"
#include "sound/vk_soundprivate.h"

namespace {

// Fades one looping music voice from piece to piece, streams a WAVE file through the driver's
// double buffer, and plays random sounds drawn by weight. The play and stop calls only note what
// comes next and switch to fading out; vk_sound_musicmanage(), called repeatedly, does the fading,
// stopping and starting. The stream runs apart from that voice: vk_sound_initmusic() opens it,
// vk_sound_updatemusic() feeds it and vk_sound_resetmusic() closes it. The three parts keep their
// state in the one module structure.
enum {
  kstopped = 0,
  kplaying = 1,
  kfadein = 2,
  kfadeout = 3,
  kwavepcm = 1,
};

vk_tsoundmodule &m() { return *vk_sound_getmodule(); }

void dropsound() {
  vk_sound_free(m().musicsound.get());
  m().musicsound = nullptr;
}

// The level runs up to 255 and the volume is a factor, so level 128 at factor 0.5 gives 64.
void updatelevel() {
  vk_sound_update2d(m().musicvoice, static_cast<int>(m().musiclevel * m().musicvolume), 256, 0);
}

// Reads the next block of the data chunk into the buffer, going round to its start at the end:
// 1 when the block wrapped. Data shorter than a block is repeated as often as it takes.
int readblock() {
  vk_tsoundmodule &s = m();
  const vk_twavheader *h = s.musicheader.get();
  auto *out = static_cast<uint8_t *>(s.musicbuffer.get());
  int want = s.musicblocksize;
  int wrapped = 0;
  // The loop ends only because datasize is above 0, which vk_sound_initmusic() checks. With 10000
  // data bytes and a block of 16384, the passes fill 10000 and then 6384 bytes, and the result is
  // 1.
  while (want > 0) {
    int left = h->datasize - s.musicposition;
    int n = want < left ? want : left;
    int got = n > 0 ? vk_file_read(s.musicfile, out, n) : 0;
    // A short or failed read is filled up with zeros, which is silence in 16-bit PCM, and the
    // position still moves on by n.
    if (got < n) memset(out + (got > 0 ? got : 0), 0, n - (got > 0 ? got : 0));
    out += n;
    want -= n;
    s.musicposition += n;
    // Wrapping at once, even when the block is just full, leaves the position below datasize for
    // the next call.
    if (s.musicposition >= h->datasize) {
      vk_file_seek(s.musicfile, h->dataoffset, 0);
      s.musicposition = 0;
      wrapped = 1;
    }
  }
  return wrapped;
}

int randomdraw(int lo, int hi) { return vk_sys_getsegmentrandom(lo, hi); }

}  // namespace

void vk_sound_musicplay(const char *filename, vk_tsound *sound) {
  m().musicstate = kfadeout;
  vk_str_copy(m().musicname, filename);
  // A piece still pending from an earlier call is replaced: its reference is given back.
  if (m().musicsound.get() != sound) dropsound();
  // dropsound() later frees this sound, so the caller hands its reference over.
  m().musicsound = sound;
}

void vk_sound_musicstop() {
  m().musicstate = kfadeout;
  m().musicname[0] = 0;
  dropsound();
}

void vk_sound_musicmanage() {
  vk_tsoundmodule &s = m();
  int t = vk_sys_gettimer();
  if (s.musicstate == kfadein) {
    if (s.musicvoice == -1) return;
    s.musiclevel += t >> 1;
    if (s.musiclevel > 255) {
      s.musiclevel = 255;
      s.musicstate = kplaying;
    }
    updatelevel();
  } else if (s.musicstate == kfadeout) {
    // Without a voice there is nothing to fade: the level drops to 0 and the next piece can start
    // in this same call.
    if (s.musicvoice == -1) s.musiclevel = 0;
    s.musiclevel -= t >> 1;
    if (s.musiclevel > 0) {
      updatelevel();
      return;
    }
    s.musiclevel = 0;
    if (s.musicvoice != -1) vk_sound_stop(s.musicvoice);
    s.musicvoice = -1;
    s.musicstate = kstopped;
    const int flag = vk_soundvoice_flagloop | vk_soundvoice_flaghighlevel;
    if (s.musicsound) {
      // The factor is passed without the level, so the voice starts at 0, or at 1 for factor 1.0,
      // and the fade-in raises it from there.
      s.musicvoice = vk_sound_playvoice2d(s.musicsound.get(), static_cast<int>(s.musicvolume), 256, 0, flag);
    } else if (s.musicname[0] != 0) {
      s.musicvoice = vk_sound_play2d(s.musicname, static_cast<int>(s.musicvolume), 256, 0, flag);
    } else {
      return;
    }
    // A start that failed leaves the music stopped.
    if (s.musicvoice != -1) {
      s.musicstate = kfadein;
      s.musiclevel = 1;
    }
    // The request is used up whether or not the start worked, so the next fade-out does not repeat
    // it.
    s.musicname[0] = 0;
    dropsound();
  }
}

void vk_sound_musicsetvolume(int volume) {
  m().musicvolume = volume / 256.0f;
  // During a fade vk_sound_musicmanage() applies the new factor itself; in the playing state it
  // sends no updates, so it is done here.
  if (m().musicstate == kplaying && m().musicvoice != -1)
    vk_sound_update2d(m().musicvoice, static_cast<int>(volume / 256.0f * m().musiclevel), 256, 0);
}

int vk_sound_musicgetvolume() { return static_cast<int>(m().musicvolume * 256); }
int vk_sound_musicisplaying() { return m().musicstate != kstopped ? 1 : 0; }
int vk_sound_musicgetvoice() { return m().musicvoice; }

int vk_sound_initmusic(const char *filename, int volume, int panning) {
  vk_tsoundmodule &s = m();
  if (!vk_driver_issoundenabled()) return -1;
  vk_sound_resetmusic();
  volume = vk_sound_clamp(volume, 0, 255);
  panning = vk_sound_clamp(panning, -255, 255);
  vk_twavheader *header = vk_sound_readwavheader(filename);
  if (header == nullptr) return -1;
  // The driver takes the data as 16-bit samples of one or two channels.
  if (header->formattag != kwavepcm || header->bitspersample != 16 || header->channels < 1 || header->channels > 2 ||
      header->datasize < 2 * header->channels) {
    vk_winbox_printmessage("vk_sound_initmusic() error: only 16-bit PCM mono or stereo can be streamed.",
                           vk_sound_warningcolour);
    vk_mem_dealloc(header, VK_HERE);
    return -1;
  }
  // Cuts the data to whole frames: 10003 bytes of stereo become 10000. The check above asked for
  // at least one frame, so the size stays above 0.
  header->datasize -= header->datasize % (2 * header->channels);
  int file = -1;
  vk_file_open(filename, &file, 1);
  if (file < 0) {
    vk_mem_dealloc(header, VK_HERE);
    return -1;
  }
  // From here on the module owns the header, and vk_sound_resetmusic() releases it together with
  // the buffer and the file.
  s.musicheader = header;
  s.musicblocksize = vk_sound_musicblocksize;
  s.musicbuffer = vk_mem_clearalloc(s.musicblocksize, VK_HERE);
  s.musicfile = file;
  vk_file_seek(file, header->dataoffset, 0);
  s.musicposition = 0;
  readblock();
  if (vk_driver_soundinitdoublebuffer(s.musicbuffer.get(), header->samplerate, header->channels - 1, s.musicblocksize,
                                      volume * s.globalvolume >> 8, panning) != 0) {
    vk_sound_resetmusic();
    return -1;
  }
  // The driver was started with the first block; this second one waits in the buffer for the first
  // update.
  readblock();
  return 0;
}

int vk_sound_updatemusic(int volume, int panning) {
  vk_tsoundmodule &s = m();
  if (!vk_driver_issoundenabled() || !s.musicbuffer) return 1;
  volume = vk_sound_clamp(volume, 0, 255);
  panning = vk_sound_clamp(panning, -255, 255);
  // On 0 the block stays in the buffer and is offered again by the next call.
  if (vk_driver_soundwritedoublebuffer(s.musicbuffer.get(), volume * s.globalvolume >> 8, panning) == 0) return 0;
  return readblock();
}

void vk_sound_resetmusic() {
  vk_tsoundmodule &s = m();
  // The buffer marks an open stream, so calling this without one does nothing.
  if (!s.musicbuffer) return;
  vk_driver_soundresetdoublebuffer();
  vk_file_close(s.musicfile);
  vk_mem_dealloc(s.musicbuffer.get(), VK_HERE);
  s.musicbuffer = nullptr;
  vk_mem_dealloc(s.musicheader.get(), VK_HERE);
  s.musicheader = nullptr;
}

void vk_sound_randominsert(const char *name, vk_tsound *sound, int volume, int priority) {
  vk_tsoundmodule &s = m();
  if (!s.randomlist) s.randomlist = vk_xarray_newarray(sizeof(vk_tsoundrandom), VK_HERE);
  auto *r = static_cast<vk_tsoundrandom *>(vk_xarray_insertcellend(s.randomlist.get(), VK_HERE));
  vk_str_copy(r->name, name);
  r->sound = sound;
  r->volume = vk_sound_clamp(volume, 0, 255);
  r->priority = priority;
  s.randomweight += priority + 1;
}

void vk_sound_randomsetfrequency(int frequency) { m().randomfrequency = frequency; }

void vk_sound_randommanage() {
  vk_tsoundmodule &s = m();
  if (!s.randomlist) return;
  s.randomelapsed = (s.randomelapsed + vk_driver_gettimer()) & 0x7fffffff;
  if (s.randomelapsed <= s.randomdelay) return;
  int c = randomdraw(0, s.randomweight);
  int sum = 0;
  for (int i = 0; i < vk_xarray_getnbcell(s.randomlist.get()); i++) {
    auto *r = static_cast<vk_tsoundrandom *>(vk_xarray_getcell(s.randomlist.get(), i, 0));
    sum += r->priority + 1;
    // Each entry weighs its priority plus 1, so priority 0 can still be drawn. Priorities 0 and 3
    // weigh 1 and 4: a draw of 0 picks the first entry, 1 to 4 the second.
    if (sum > c) {
      if (r->sound) vk_sound_playvoice2d(r->sound.get(), r->volume, 256, 0, 0);
      else vk_sound_play2d(r->name, r->volume, 256, 0, 0);
      break;
    }
  }
  // The frequency is really the longest delay, so a higher value makes the sounds rarer: 1000 asks
  // for a delay between 500 and 1000.
  s.randomdelay = randomdraw(s.randomfrequency >> 1, s.randomfrequency);
  s.randomelapsed = 0;
}

void vk_sound_randomfree() {
  vk_tsoundmodule &s = m();
  vk_xarray_free(s.randomlist.get(), VK_HERE);
  s.randomlist = nullptr;
  s.randomweight = 0;
}
