#!/usr/bin/python3
"""Compares a frame the demo saved (640 by 480 RGB565, little-endian) with a reference picture.

    demo_compare.py FRAME.rgb565 REFERENCE.png TOLERANCE     compare: every channel of every
        pixel (as 8-bit values) within TOLERANCE of the reference; prints the worst difference
    demo_compare.py FRAME.rgb565 --write OUTPUT.png          writes the frame as a PNG

Pictures are decoded and encoded by ffmpeg as raw RGB24, so nothing is lost either way."""
import subprocess
import sys

import numpy as np

WIDTH, HEIGHT = 640, 480


def frame_rgb(path):
    raw = np.fromfile(path, dtype="<u2")
    if raw.size != WIDTH * HEIGHT:
        sys.exit(f"demo_compare: {path} holds {raw.size} pixels, expected {WIDTH * HEIGHT}")
    raw = raw.reshape(HEIGHT, WIDTH).astype(np.uint16)
    r = (raw >> 11) & 31
    g = (raw >> 5) & 63
    b = raw & 31
    rgb = np.stack([(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)], axis=-1)
    return rgb.astype(np.uint8)


def png_rgb(path):
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    if len(out) != WIDTH * HEIGHT * 3:
        sys.exit(f"demo_compare: {path} is not a {WIDTH} by {HEIGHT} picture")
    return np.frombuffer(out, dtype=np.uint8).reshape(HEIGHT, WIDTH, 3)


def main():
    if len(sys.argv) == 4 and sys.argv[2] == "--write":
        rgb = frame_rgb(sys.argv[1])
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                        f"{WIDTH}x{HEIGHT}", "-i", "-", "-frames:v", "1", sys.argv[3]],
                       input=rgb.tobytes(), check=True)
        return 0
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    frame = frame_rgb(sys.argv[1]).astype(np.int32)
    reference = png_rgb(sys.argv[2]).astype(np.int32)
    tolerance = int(sys.argv[3])
    diff = np.abs(frame - reference).max(axis=-1)
    worst = int(diff.max())
    over = int((diff > tolerance).sum())
    print(f"demo_compare: worst channel difference {worst}, {over} pixels over {tolerance}")
    if over:
        y, x = np.argwhere(diff > tolerance)[0]
        print(f"demo_compare: first at ({x}, {y}): {frame[y, x].tolist()} against {reference[y, x].tolist()}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
