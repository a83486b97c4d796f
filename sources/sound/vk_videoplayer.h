// The video player: shows an open video stream on the screen and plays its soundtrack in step
// with it, paced by the frame clock or, with the audio flag, by the sound.
#pragma once

#include "sound/vk_videostream.h"

struct vk_tvideostreamplayer {
  vk_ref<vk_tvideostream> videostream;
  vk_tstring audiostream;  // sound file played when the stream has no soundtrack ("" = path + ".snd")
  int flags;               // vk_videostreamplayerflag_*
  int time;                // frame clock remainder (ms); with audio, the current frame's start time
  int material;            // uploaded material filled by the material display
};
static_assert(sizeof(vk_tvideostreamplayer) == 4 + 512 + 12, "video player layout");

enum {
  vk_videostreamplayerflag_none = 0x0,
  vk_videostreamplayerflag_loop = 0x1,
  vk_videostreamplayerflag_display = 0x2,
  vk_videostreamplayerflag_audio = 0x4,
  vk_videostreamplayerflag_zoom = 0x8,
  vk_videostreamplayerflag_noskip = 0x10,
  vk_videostreamplayerflag_waitskip = 0x20,
  vk_videostreamplayerflag_materialdisplay = 0x40,
  vk_videostreamplayerflag_nodoublebuffer = 0x80,
};

// A player for an open stream; null for a null stream, one with neither bitmap nor sound, or one
// without a positive frame rate.
vk_tvideostreamplayer *vk_videostream_newplayer(vk_tvideostream *stream, int flag);
void vk_videostream_freeplayer(vk_tvideostreamplayer *player);
// One step: reads the frames that are due and shows the current one; 1 when a frame was read or
// shown again, 0 when none was due.
int vk_videostream_streamplayer(vk_tvideostreamplayer *player);
// Plays to the last frame or until the user skips.
void vk_videostream_runplayer(vk_tvideostreamplayer *player);
vk_tvideostream *vk_videostream_getplayervideostream(vk_tvideostreamplayer *player);
int vk_videostream_getplayermaterial(vk_tvideostreamplayer *player);
void vk_videostream_setplayermaterial(vk_tvideostreamplayer *player, int material);
void vk_videostream_setplayeraudiostream(vk_tvideostreamplayer *player, const char *filename);
// Plays one file from start to end.
void vk_videostream_viewvideo(const char *filename, const char *soundname, int flag);
