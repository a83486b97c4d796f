#!/usr/bin/env python3
"""A model of an actor's animation step over a skin's clips, written from its description: the
count advanced by the frame time times the time factor (>> 8) unless paused, the change of
animation (event 1, the counts at the new clip's start), the blend source and factor (+0.003 a
millisecond in single precision, up to 1), and the skin's playback step in its clock (positions
wrap inside the clip, event 2 when the clip's event frame is passed, 4 when the clip loops).

Usage: actoranimmodel.py INPUT OUTPUT
  INPUT   "S speed" the level-0 clock's speed;
          "C start size event" one line a clip, in order;
          "B last next blendanim blendfactor" the skin's blend source of a change from last to
          next, and the factor a blend from last into next starts with;
          "F timer currentanim timefactor paused" one frame (the animation asked for, the time
          factor and the pause flag in force during it)
  OUTPUT  one line a frame: "activeanim animcount lastcount animevent blendanimnumber
          blendanimcount blendanimfactor"
"""
import sys

import numpy as np

f32 = np.float32
M32 = 0xffffffff


def s32(v):
    v &= M32
    return v - (1 << 32) if v & 0x80000000 else v


def main():
    speed = 0
    clips, blends, frames = [], {}, []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == 'S':
            speed = int(w[1])
        elif w[0] == 'C':
            clips.append([int(x) for x in w[1:4]])
        elif w[0] == 'B':
            blends[(int(w[1]), int(w[2]))] = (int(w[3]), f32(w[4]))
        elif w[0] == 'F':
            frames.append([int(x) for x in w[1:5]])

    def frames256(pos):
        return ((pos & M32) * speed & M32) >> 8

    def position(f):
        return ((f << 8) & M32) // speed if speed else 0

    def initanim(anim):
        return s32(position(clips[anim][0] * 256))

    def update(anim, last, pos):
        start, size, event = clips[anim]
        last, nxt = frames256(last), frames256(pos)
        s, length, e = start * 256, (size - 1) * 256, (start + event) * 256
        if nxt < s:
            p, r = s, 0
        elif length <= 0:
            p, r = s, 6
        elif nxt < s + length:
            return pos, (2 if last < e <= nxt else 0)
        else:
            p = s + (nxt - s) % length
            r = 6 if e <= p else 4
        return s32(position(p)), r

    active, count, last, blendnumber, blendcount, factor = 0, initanim(0), initanim(0), 0, 0, f32(1)
    out = []
    for timer, current, timefactor, paused in frames:
        old, previous = active, last
        last = count
        if not paused:
            count = s32(count + ((timer * timefactor) >> 8))
        event = 0
        changed = current != active
        if changed:
            active = current
            event = 1
            last = count = initanim(active)
        if factor >= 1:
            factor = f32(1)
        elif not paused:
            factor = f32(factor + f32(f32(timer) * f32(0.003)))
        if changed:
            blend = blends[(old, active)][0]
            blendnumber = blend
            if blend == active:
                factor = f32(1)
            else:
                blendcount = previous if blend == old else initanim(blend)
                factor = blends[(blend, active)][1]
        count, r = update(active, last, count)
        event |= r
        out.append('%d %d %d %d %d %d %.9g' % (active, count, last, event, blendnumber, blendcount, factor))
    with open(sys.argv[2], 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
