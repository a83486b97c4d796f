// The platform's sound output: sixteen voices and one streaming voice fed in halves (the double
// buffer), mixed by the engine into one output of signed 16-bit stereo at 44,100 Hz.
//
// The mixing law: a voice plays its sample at rate = sample rate x pitch / 256, held to
// 100..200,000 Hz, read through a 16.16 cursor with linear interpolation between neighbouring
// frames (a looping voice interpolates from its last frame into its first; a one-shot holds its
// last frame). Volume v is an attenuation of 0 mB at 255 and -2000 x log10(255 / v) mB below
// (-10,000 at 0); panning p lowers the far channel by |p x 10| mB (the left one for p > 0). A
// channel's gain is 10^(mB / 2000) as a Q15 factor (32768 = 1.0) and a sample s becomes
// (s x gain) >> 15. A mono sample goes to both channels. The voices are summed in 32 bits and
// the sum clipped to 16 bits.
#pragma once

#include "core/vk_types.h"

struct vk_tsound;

enum {
  vk_sound_nbvoice = 16,
  // Voice flags.
  vk_soundvoice_flaglocked = 0x1,     // the voice is in use
  vk_soundvoice_flaglockvoice = 0x2,  // the caller keeps the voice: play returns it, the mixer leaves it
  vk_soundvoice_flagloop = 0x4,       // looping, and kept as with lockvoice
  vk_soundvoice_flaghighlevel = 0x8,  // never taken over by another play
  vk_soundvoice_flagpaused = 0x10,
  // Voice states.
  vk_soundstate_stopped = 0,
  vk_soundstate_playing = 1,
  vk_soundstate_paused = 2,
  // The output format.
  vk_driver_soundoutputrate = 44100,
};

// Output: 0 when created, -1 when it cannot be, or when it already exists (which also clears the
// enabled flag; the output goes on working).
int vk_driver_soundinit();
int vk_driver_issoundenabled();
// Ends the stream, frees every voice and releases the output.
void vk_driver_soundreset();
// Frees the finished voices that nobody keeps (once per frame).
void vk_driver_soundmixer();

// Voices. Play gives the voice number when flag keeps it (lockvoice or loop), else -1 (the
// voice plays on); -1 when no voice can be had. Out-of-range or free voices are ignored.
int vk_driver_soundplay(vk_tsound *sound, int volume, int pitch, int panning, int flag);
void vk_driver_soundstop(int voice);
void vk_driver_soundupdate(int voice, int volume, int pitch, int panning);
void vk_driver_soundpause(int voice);
void vk_driver_soundresume(int voice);
int vk_driver_soundgetstate(int voice);
// The play cursor in bytes of the sample.
int vk_driver_soundgetpos(int voice);
int vk_driver_soundgetvolume(int voice);
int vk_driver_soundgetpitch(int voice);
int vk_driver_soundgetpanning(int voice);
// Volume 0-255 as hundredths of a decibel (-10,000 to 0).
int vk_driver_soundvolumetodb(int volume);

// The stream: start with the first block of size bytes (0, or -1 without output, with a stream
// running, or without a buffer); refill with the next block (1 filled, 0 not due yet, -1 without
// a stream); end.
int vk_driver_soundinitdoublebuffer(void *buffer, int freq, int stereo, int size, int volume, int panning);
int vk_driver_soundwritedoublebuffer(void *buffer, int volume, int panning);
void vk_driver_soundresetdoublebuffer();

// Test support: holds the mixing (1) and lets it go on (0), so that several calls take effect
// in the same output frame.
void vk_driver_soundholdmixing(int hold);
// Mixes the next nbframe stereo frames of the playing voices into out, as the device does (for
// measurements, with the device's own mixing held).
void vk_driver_soundmix(int16_t *out, int nbframe);
