// The video player: pacing by the frame clock or the soundtrack, display, the run loop and the
// one-call player of a file.
#include "sound/vk_videoplayer.h"

#include <cstring>

#include "core/vk_dsp.h"
#include "core/vk_mem.h"
#include "core/vk_profile.h"
#include "core/vk_str.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "driver/vk_driversound.h"
#include "driver/vk_joystick.h"
#include "driver/vk_keyboard.h"
#include "driver/vk_mouse.h"
#include "file/vk_file.h"
#include "screen/vk_screen.h"

namespace {

// Opens a player on a stream, then steps it until the last frame or a skip. Opening settles the
// display flags and how the soundtrack is delivered: frame by frame through the double buffer, or
// as one whole sound played as a voice. Each step asks the voice, the double buffer or the frame
// clock how many frames are due, reads them and draws the last one. The stream's voice, sound and
// currentframe are shared by these functions, and a voice of -1 means that none is playing. The
// player must be freed before its stream is closed.
enum {
  kprofilestep = 7,      // profiler element timing a player step
  kprofiledisplay = 10,  // profiler element timing its own display
  kmaxframesperstep = 8,
};

// The soundtrack of every frame decoded once into one sound "VideoCodec"; the pictures are not
// decoded meanwhile and the source's position is restored afterwards.
void assemblesoundtrack(vk_tvideostream *stream) {
  vk_tsound *frame = stream->sound.get();
  int count = vk_sound_getnbsample(frame);
  // The product is taken in 64 bits because the frame count times the samples per frame can exceed
  // an int. The 2^28 limit below also keeps i * count in range in the copy loop.
  int64_t total = static_cast<int64_t>(stream->nbframe) * count;
  if (stream->nbframe <= 0 || total > (1 << 28)) return;
  vk_tsound *codec = vk_sound_create("VideoCodec", frame->freq, frame->stereo, static_cast<int>(total));
  if (codec == nullptr) return;
  vk_tvideostreamreader *reader =
      stream->kind == vk_videostream_kindvkvd ? static_cast<vk_tvideostreamreader *>(stream->videopointer.get()) : nullptr;
  int nextchunk = reader ? reader->nextchunk : 0;
  vk_ref<vk_tbitmap> bitmap = stream->bitmap;
  stream->bitmap = nullptr;
  for (int i = 0; i < stream->nbframe; i++) {
    vk_videostream_read(stream);
    // Each read refills the stream's sound with one frame's samples, which land end to end: with
    // 882 samples a frame, frame 3 starts at sample 2646.
    vk_sound_copysound(codec, stream->sound.get(), i * count);
  }
  stream->bitmap = bitmap;
  // Zero makes the run loop treat the assembled track as a sound to be started as a voice.
  stream->soundfrequency = 0;
  vk_sound_free(stream->sound.get());
  stream->sound = codec;
  if (reader) reader->nextchunk = nextchunk;
  stream->currentframe = -1;
}

// The frame at the centre of the 16-bit draw buffer, copied row by row (of a larger frame, the
// centre part).
void copycentred(vk_tbitmap *bitmap) {
  int sw = vk_screen_getsizex(), sh = vk_screen_getsizey();
  uint16_t *screen = static_cast<uint16_t *>(vk_screen_getbuffer());
  if (screen == nullptr) return;
  // Each axis is handled on its own. A 320-wide frame on a 640-wide screen gives dx = 160, a left
  // margin; an 800-wide one gives dx = -80, so 640 pixels are copied starting at source column 80.
  int dx = (sw - bitmap->sizex) >> 1, dy = (sh - bitmap->sizey) >> 1;
  int width = dx >= 0 ? bitmap->sizex : sw, height = dy >= 0 ? bitmap->sizey : sh;
  const uint16_t *picture = reinterpret_cast<const uint16_t *>(bitmap->picture.get());
  for (int y = 0; y < height; y++) {
    const uint16_t *src = picture + static_cast<size_t>(y + (dy < 0 ? -dy : 0)) * bitmap->sizex + (dx < 0 ? -dx : 0);
    uint16_t *dst = screen + static_cast<size_t>(y + (dy > 0 ? dy : 0)) * sw + (dx > 0 ? dx : 0);
    memcpy(dst, src, static_cast<size_t>(width) * 2);
  }
}

void show(vk_tvideostreamplayer *player) {
  vk_tbitmap *bitmap = player->videostream->bitmap.get();
  if (bitmap == nullptr || !(player->flags & vk_videostreamplayerflag_display)) return;
  int sw = vk_screen_getsizex(), sh = vk_screen_getsizey();
  bool zoom = (player->flags & vk_videostreamplayerflag_zoom) != 0;
  if (bitmap->bitpixel == 16) {
    if (!zoom) copycentred(bitmap);
    else if (vk_screen_getbuffer()) vk_dsp_boxzoom16(bitmap->picture.get(), bitmap->sizex, bitmap->sizey, vk_screen_getbuffer(), sw, sh);
  } else if (zoom) {
    vk_screen_drawbitmapzoom(0, 0, sw, sh, 0, 0, bitmap->sizex, bitmap->sizey, bitmap, 0, 255, 255, 255, 255);
  } else {
    int x = (sw - bitmap->sizex) >> 1, y = (sh - bitmap->sizey) >> 1;
    // Clamped to 0, so a frame larger than the screen starts at the top left corner here instead
    // of being centred.
    vk_screen_drawbitmap(x > 0 ? x : 0, y > 0 ? y : 0, bitmap, 0, 255, 255, 255, 255);
  }
}

// Something that skips a video is held: space, escape or return, a joystick's first buttons, a
// mouse button. The key table is indexed by engine key, not by character.
bool held() {
  int key = vk_keyboard_inkey();
  if (key == vk_keyboard_keyspace || key == vk_keyboard_keyesc || key == vk_keyboard_keyenter) return true;
  if (vk_keyboard_getkey(vk_keyboard_virtualkeyesc) || vk_keyboard_getkey(vk_keyboard_virtualkeyspace) ||
      vk_keyboard_getkey(vk_keyboard_virtualkeyenter))
    return true;
  if (vk_joystick_getbutton(0, 0) || vk_joystick_getbutton(0, 1)) return true;
  return vk_mouse_getleftbutton(0) || vk_mouse_getrightbutton(0);
}

}  // namespace

vk_tvideostreamplayer *vk_videostream_newplayer(vk_tvideostream *stream, int flag) {
  if (stream == nullptr || (!stream->bitmap && !stream->sound)) return nullptr;
  // Both the frame clock and the audio timing divide by the frame rate.
  if (stream->framepersecond <= 0) return nullptr;
  if (flag & vk_videostreamplayerflag_materialdisplay)
    flag = (flag & ~vk_videostreamplayerflag_display) | vk_videostreamplayerflag_zoom;
  vk_tvideostreamplayer *player =
      static_cast<vk_tvideostreamplayer *>(vk_mem_clearalloc(sizeof(vk_tvideostreamplayer), VK_HERE));
  // The player only refers to the stream: freeing the player leaves the stream for the caller to
  // close and free.
  player->videostream = stream;
  stream->voice = -1;
  if (stream->bitmap) {
    vk_screen_clear();
    int sw = vk_screen_getsizex(), sh = vk_screen_getsizey();
    // A frame of exactly the screen's size needs no scaling and one larger on either axis is
    // always scaled; a smaller one keeps the caller's choice.
    if (stream->bitmap->sizex == sw && stream->bitmap->sizey == sh) flag &= ~vk_videostreamplayerflag_zoom;
    else if (stream->bitmap->sizex > sw || stream->bitmap->sizey > sh) flag |= vk_videostreamplayerflag_zoom;
  }
  player->flags = flag;
  vk_tsound *sound = stream->sound.get();
  if (sound == nullptr) {
    // A full frame period is credited in advance, 40 ms at 25 fps, so the first step finds a frame
    // due at once.
    player->time = 1000 / stream->framepersecond;
    return player;
  }
  // A result of 0 leaves the sound frame by frame for the double buffer. With any other result, or
  // when the flag rules that buffer out, the whole track is assembled instead.
  if (!(flag & vk_videostreamplayerflag_nodoublebuffer) &&
      vk_driver_soundinitdoublebuffer(sound->buffer.get(), sound->freq, sound->stereo, sound->size, 255, 0) == 0)
    return player;
  assemblesoundtrack(stream);
  return player;
}

void vk_videostream_freeplayer(vk_tvideostreamplayer *player) {
  if (player == nullptr) return;
  // Looks at the stream's sound, so the stream must still exist. After a run that played a voice
  // the sound is already null and the reset is skipped.
  if (player->videostream && player->videostream->sound) vk_driver_soundresetdoublebuffer();
  vk_mem_dealloc(player, VK_HERE);
}

int vk_videostream_streamplayer(vk_tvideostreamplayer *player) {
  if (player == nullptr || !player->videostream) return 0;
  vk_tvideostream *stream = player->videostream.get();
  vk_tsound *sound = stream->sound.get();
  bool audio = (player->flags & vk_videostreamplayerflag_audio) != 0 && sound != nullptr;
  int fps = stream->framepersecond > 0 ? stream->framepersecond : 1;
  int n = -1;
  if (audio && stream->voice != -1) {
    int pos = vk_sound_getpos(stream->voice);
    if (pos > 0) {
      int freq = sound->freq > 0 ? sound->freq : 1;
      // The voice position counts bytes of 16-bit samples, so it is shifted by 1 for mono and 2
      // for stereo. Position 176400 in stereo at 44100 Hz is 44100 samples, or 1000 ms; at 25 fps
      // frame 24 starts at 960 ms, so one more frame is due.
      int ms = static_cast<int>(static_cast<double>(pos >> (sound->stereo + 1)) * 1000.0 / freq);
      player->time = stream->currentframe * 1000 / fps;
      if (ms <= player->time) return 0;
      n = 1;
    }
  } else if (audio && vk_driver_issoundenabled()) {
    // The samples of the frame read last are handed over before the next read replaces them. A
    // result of 0 means nothing was taken, so no frame is read and the same samples are offered
    // again next time.
    int written = vk_driver_soundwritedoublebuffer(sound->buffer.get(), 255, 0);
    if (written == 0) return 0;
    // Without a stream running (-1) the frame clock paces the pictures.
    if (written > 0) n = 1;
  }
  if (n < 0) {
    player->time += vk_sys_gettimer();
    // At least 1 ms, since above 1000 fps the division gives 0 and the step is a divisor below.
    int step = 1000 / fps > 0 ? 1000 / fps : 1;
    if (player->time < step) return 0;
    n = player->time / step;
    // The remainder carries over so that no time is lost between steps: at 30 fps the step is 33
    // ms, and 100 ms gives 3 frames with 1 ms kept.
    player->time %= step;
  }
  // Stops at the last frame: at frame 97 of 100, 5 due frames become 2. On the last frame itself n
  // is 0 and the picture is only shown again.
  if (stream->currentframe + n > stream->nbframe - 1) n = stream->nbframe - 1 - stream->currentframe;
  // Time spent before playback got going must not skip the opening, so a single frame is read here
  // whatever the clock says.
  if (stream->currentframe <= 0) n = 1;
  // Bounds the work after a stall. On the frame clock the excess is dropped, not owed: 25 due
  // frames become 8 and the time of the other 17 is gone.
  if (n > kmaxframesperstep) n = kmaxframesperstep;
  for (int i = 0; i < n; i++) vk_videostream_read(stream);
  show(player);
  return 1;
}

void vk_videostream_runplayer(vk_tvideostreamplayer *player) {
  if (player == nullptr || !player->videostream) return;
  vk_tvideostream *stream = player->videostream.get();
  if (player->flags & vk_videostreamplayerflag_waitskip) {
    // Waits for release, so the press that launched the video does not also skip it.
    do vk_driver_readinput();
    while (held());
  }
  bool skippable = !(player->flags & vk_videostreamplayerflag_noskip);
  bool start = skippable && held(), last = start;
  stream->voice = -1;
  // Zero here means the stream does not deliver sound with its frames: the track was assembled
  // beforehand or comes from a separate file.
  if (stream->soundfrequency == 0) {
    if (!stream->sound) {
      vk_tstring name;
      vk_str_copy(name, player->audiostream);
      if (name[0] == 0) {
        vk_str_copy(name, stream->path);
        vk_str_append(name, ".snd");
      }
      if (vk_file_getsize(name) > 0) stream->sound = vk_sound_load(name);
    }
    if (stream->sound) {
      stream->voice = vk_sound_playvoice2d(stream->sound.get(), 255, 256, 0, 2);
      // Without a voice the sound is dropped, leaving the frame clock to pace the pictures. The
      // voice is set to exactly -1 because the other tests compare with that value.
      if (stream->voice < 0) {
        stream->voice = -1;
        vk_sound_free(stream->sound.get());
        stream->sound = nullptr;
      }
    }
  }
  for (;;) {
    vk_profile_beginelementtime(kprofilestep);
    int shown = vk_videostream_streamplayer(player);
    vk_profile_endelementtime(kprofilestep);
    if (shown == 1 && stream->bitmap && (player->flags & vk_videostreamplayerflag_display)) {
      if (vk_profile_isenabled()) {
        vk_profile_beginelementtime(kprofiledisplay);
        vk_profile_lock();
        vk_profile_display2d();
        vk_profile_unlock();
        vk_profile_endelementtime(kprofiledisplay);
      }
      vk_screen_flush();
    } else {
      // Passes that flush no picture still poll the input, so that held() sees current keys.
      vk_driver_readinput();
    }
    vk_sound_mixer();
    // A stream without frames ends at once rather than waiting for a frame it never reaches.
    if (stream->currentframe >= stream->nbframe - 1) break;
    if (!skippable) continue;
    bool now = held();
    // If a key was already down at the start, it must be released and pressed anew to skip.
    // Otherwise the skip comes on release, so the key is no longer down when the caller resumes.
    if (start ? (now && !last) : (!now && last)) break;
    last = now;
  }
  if (stream->voice != -1) {
    vk_sound_stop(stream->voice);
    // The sound that was played, assembled or loaded, is released here and cleared so that nothing
    // later uses it.
    vk_sound_free(stream->sound.get());
    stream->sound = nullptr;
    stream->voice = -1;
  }
}

vk_tvideostream *vk_videostream_getplayervideostream(vk_tvideostreamplayer *player) {
  return player ? player->videostream.get() : nullptr;
}
int vk_videostream_getplayermaterial(vk_tvideostreamplayer *player) { return player ? player->material : 0; }
void vk_videostream_setplayermaterial(vk_tvideostreamplayer *player, int material) {
  if (player) player->material = material;
}
// Must be called before the run, which picks its sound file at the start. The name is copied into
// the player.
void vk_videostream_setplayeraudiostream(vk_tvideostreamplayer *player, const char *filename) {
  if (player) vk_str_copy(player->audiostream, filename);
}

void vk_videostream_viewvideo(const char *filename, const char *soundname, int flag) {
  vk_sound_init();
  vk_tvideostream *stream = vk_videostream_new();
  if (vk_videostream_open(stream, filename, "", 1)) {
    // The material display needs a game base of its own, which the engine does not have yet:
    // the frames go to the screen, zoomed.
    if (flag & vk_videostreamplayerflag_materialdisplay)
      flag = (flag & ~vk_videostreamplayerflag_materialdisplay) | vk_videostreamplayerflag_display |
             vk_videostreamplayerflag_zoom;
    vk_videostream_setname(stream, stream->path);
    vk_tvideostreamplayer *player = vk_videostream_newplayer(stream, flag);
    if (player) {
      vk_videostream_setplayeraudiostream(player, soundname);
      vk_videostream_runplayer(player);
      // Comes before the close because it still reads the stream's sound.
      vk_videostream_freeplayer(player);
    }
    vk_videostream_close(stream);
  }
  // Reached after a failed open too, so the stream and the sound system are released on every
  // path.
  vk_videostream_free(stream);
  vk_sound_reset();
}
