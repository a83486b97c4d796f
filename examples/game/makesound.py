#!/usr/bin/env python3
"""Converts a WAVE file of 16-bit PCM samples (as sox writes them) into the engine's sound file.

    makesound.py IN.wav OUT.snd

The engine's sound loader (vk_sound_load) reads its own chunked sound format, not WAVE: a "SOUN"
chunk holding the rate ("FREQ"), the stereo flag ("STER", 0 mono, 1 stereo), the byte count of
the samples ("SIZE") and the samples themselves ("SAMP", 16-bit little-endian, unpacked). Each
chunk is its four-letter tag, its length (header included) as a little-endian 32-bit word, then
its data. The sound takes the file's name as its own. Only the looping music is streamed from a
WAVE file (vk_sound_initmusic).
"""
import struct
import sys
import wave


def chunk(tag, data):
    return tag + struct.pack("<i", len(data) + 8) + data


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: makesound.py IN.wav OUT.snd")
    try:
        with wave.open(sys.argv[1], "rb") as w:
            channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
            samples = w.readframes(w.getnframes())
    except (OSError, EOFError, wave.Error) as e:
        sys.exit(f"makesound.py: {sys.argv[1]}: not a WAVE file of PCM samples ({str(e) or 'unreadable'})")
    if width != 2 or channels not in (1, 2):
        sys.exit(f"makesound.py: {sys.argv[1]}: {8 * width}-bit samples in {channels} channels;"
                 " only 16-bit mono or stereo converts")
    body = chunk(b"FREQ", struct.pack("<i", rate)) + chunk(b"STER", struct.pack("<i", channels - 1))
    body += chunk(b"SIZE", struct.pack("<i", len(samples))) + chunk(b"SAMP", samples)
    with open(sys.argv[2], "wb") as f:
        f.write(chunk(b"SOUN", body))


if __name__ == "__main__":
    main()
