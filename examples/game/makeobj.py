#!/usr/bin/env python3
"""Writes the interchange meshes of the sample game (Wavefront OBJ with its material library).

    makeobj.py FOLDER

writes FOLDER/level.obj, FOLDER/level.mtl and the textures its materials name (PPM text
pictures, FOLDER/stone.ppm and the others): six rooms in a row along -z (the engine looks
along -z with its angles at 0, and y grows downwards: the floors lie at y = 0, the ceilings at
y = -60, the shrine's vault at y = -180), joined by doorways; a quad filling each doorway (the
portals the world converter makes of them); the door between the gate room and the pool; the
pool's water; the figures of the player and of the two kinds of automaton; the bolt of the
player's weapon; the keeper's stone. mkworld's "mesh"
statement converts each object.
Everything is plain arithmetic: the same files on every machine.
"""
import os
import sys

ROOMS = ["hall", "corridor", "gate", "pool", "arena", "shrine"]
WIDTH, HEIGHT, DEPTH = 40.0, 60.0, 80.0      # half width, height and depth of a room
DOOR_HALF, DOOR_HEIGHT = 15.0, 40.0          # a doorway's half width and height
VAULT = 180.0                                # the shrine's height: the keeper's stone falls
                                             # from 90 above its floor (a physics body falls
                                             # only from more than 80 above the floor, and
                                             # looks for the floor from 80 above itself)

# Diffuse colours (0 to 1) of the materials, one per room and a few more.
COLOURS = {
    "hall": (0.75, 0.70, 0.60), "corridor": (0.55, 0.60, 0.75), "gate": (0.70, 0.55, 0.45),
    "pool": (0.45, 0.70, 0.70), "arena": (0.75, 0.45, 0.40), "shrine": (0.80, 0.75, 0.45),
    "floor": (0.40, 0.40, 0.40), "door": (0.50, 0.30, 0.15), "water": (0.15, 0.35, 0.80),
    "portal": (0.0, 0.0, 0.0), "skin": (0.90, 0.75, 0.60), "cloth": (0.20, 0.50, 0.30),
    "walker": (0.60, 0.60, 0.20), "biter": (0.70, 0.15, 0.15), "bolt": (1.00, 0.85, 0.20),
    "rock": (0.60, 0.58, 0.55),
}


# The textures: 64 by 64 grey pictures the material's diffuse colour tints (the engine multiplies
# a texel by the lit colour of its face; three quarters of the pattern's value keep the brightest
# lamps' product from saturating), written as PPM text ("P3") beside the meshes and named
# by the material library's "map_Kd". Each is a pattern of whole numbers: the same on every machine.
TEXTURE_SIZE = 64


def noise(*values):
    """A repeatable number from 0 to 255 for a few whole numbers."""
    h = 2166136261
    for v in values:
        h = ((h ^ (v & 0xffffffff)) * 16777619) & 0xffffffff
    return (h >> 13) & 255


def stone(x, y):
    """Bricks 32 wide and 16 high, every other row shifted by half a brick, in light mortar."""
    row = y // 16
    shift = 16 if row % 2 else 0
    col = (x + shift) // 32
    if y % 16 == 0 or (x + shift) % 32 == 0:
        return 120
    return 190 + noise(row, col) % 40 - 20 + noise(x, y) % 12


def tiles(x, y):
    """Square tiles of 16 in dark joints, alternately lighter and darker."""
    if x % 16 == 0 or y % 16 == 0:
        return 90
    return (215 if (x // 16 + y // 16) % 2 else 175) + noise(x, y) % 10


def planks(x, y):
    """Upright planks 16 wide with dark gaps and a grain running down them."""
    if x % 16 == 0:
        return 70
    plank = x // 16
    return 170 + noise(plank) % 30 + ((x * 5 + y // 6 + noise(plank, y // 6) % 3) % 9) * 4


def ripples(x, y):
    """Slanted waves of light on the water."""
    d = (x + 2 * y + (noise(y // 8) % 4)) % 16
    return 170 + (8 - abs(d - 8)) * 10


def weave(x, y):
    """Cloth: threads crossing in pairs."""
    return 200 if (x // 2 + y // 2) % 2 else 160


def scales(x, y):
    """Scales: round plates of 8, shifted on every other row."""
    sx = (x + (4 if (y // 8) % 2 else 0)) % 8 - 4
    sy = y % 8 - 4
    return 230 - (sx * sx + sy * sy) * 6


PATTERNS = {"stone": stone, "tiles": tiles, "planks": planks, "ripples": ripples, "weave": weave,
            "scales": scales}
# The pattern of each textured material (the others are plain colour).
TEXTURES = {name: "stone" for name in ROOMS}
TEXTURES.update({"floor": "tiles", "door": "planks", "water": "ripples", "cloth": "weave",
                 "walker": "scales", "biter": "scales", "rock": "stone"})


def write_texture(path, pattern):
    rows = [f"P3\n# {pattern}, written by makeobj.py\n{TEXTURE_SIZE} {TEXTURE_SIZE}\n255"]
    f = PATTERNS[pattern]
    for y in range(TEXTURE_SIZE):
        values = []
        for x in range(TEXTURE_SIZE):
            v = max(0, min(255, f(x, y))) * 3 // 4
            values.append(f"{v} {v} {v}")
        rows.append(" ".join(values))
    with open(path, "w") as out:
        out.write("\n".join(rows) + "\n")


class Obj:
    def __init__(self):
        self.lines = ["# The sample game's meshes, written by makeobj.py", "mtllib level.mtl"]
        self.count = 0

    def obj(self, name):
        self.lines.append(f"o {name}")

    def mtl(self, name):
        self.lines.append(f"usemtl {name}")

    def quad(self, a, b, c, d):
        """A quad of four corners (x, y, z), with texture corners over the whole picture."""
        for p in (a, b, c, d):
            self.lines.append("v {:.3f} {:.3f} {:.3f}".format(*p))
        for t in ((0, 0), (1, 0), (1, 1), (0, 1)):
            self.lines.append(f"vt {t[0]} {t[1]}")
        n = self.count
        self.lines.append(f"f {n+1}/{n+1} {n+2}/{n+2} {n+3}/{n+3} {n+4}/{n+4}")
        self.count += 4

    def wall_z(self, z, x0, x1, y0, y1):
        self.quad((x0, y0, z), (x1, y0, z), (x1, y1, z), (x0, y1, z))

    def box(self, cx, cy, cz, hx, hy, hz):
        """A closed box of half sizes around a centre (the figures are made of them)."""
        x0, x1, y0, y1, z0, z1 = cx - hx, cx + hx, cy - hy, cy + hy, cz - hz, cz + hz
        self.quad((x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1))
        self.quad((x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0))
        self.quad((x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0))
        self.quad((x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1))
        self.quad((x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1))
        self.quad((x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0))


def end_wall(o, z, doorway, height):
    """A wall across the room at z, with a doorway in its middle when asked."""
    if not doorway:
        o.wall_z(z, -WIDTH, WIDTH, -height, 0)
        return
    o.wall_z(z, -WIDTH, -DOOR_HALF, -height, 0)
    o.wall_z(z, DOOR_HALF, WIDTH, -height, 0)
    o.wall_z(z, -DOOR_HALF, DOOR_HALF, -height, -DOOR_HEIGHT)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    o = Obj()
    for i, name in enumerate(ROOMS):
        z0, z1 = -DEPTH * i, -DEPTH * (i + 1)
        h = VAULT if name == "shrine" else HEIGHT
        o.obj(name)
        o.mtl("floor")
        o.quad((-WIDTH, 0, z0), (WIDTH, 0, z0), (WIDTH, 0, z1), (-WIDTH, 0, z1))
        o.mtl(name)
        o.quad((-WIDTH, -h, z1), (WIDTH, -h, z1), (WIDTH, -h, z0), (-WIDTH, -h, z0))
        o.quad((-WIDTH, -h, z0), (-WIDTH, -h, z1), (-WIDTH, 0, z1), (-WIDTH, 0, z0))
        o.quad((WIDTH, -h, z1), (WIDTH, -h, z0), (WIDTH, 0, z0), (WIDTH, 0, z1))
        end_wall(o, z0, i > 0, h)
        end_wall(o, z1, i + 1 < len(ROOMS), h)
        # The doorway to the next room, seen from this room and from the next (one portal each).
        if i + 1 < len(ROOMS):
            for side in (f"{name}_next", f"{ROOMS[i + 1]}_back"):
                o.obj(side)
                o.mtl("portal")
                o.wall_z(z1, -DOOR_HALF, DOOR_HALF, -DOOR_HEIGHT, 0)
    # The door of the gate room's far doorway, a little in front of it.
    o.obj("door")
    o.mtl("door")
    o.box(0, -DOOR_HEIGHT / 2, -DEPTH * 3 + 2, DOOR_HALF, DOOR_HEIGHT / 2, 1.5)
    # The pool: a basin's water surface, 10 below the floor's level in its middle.
    o.obj("water")
    o.mtl("water")
    z = -DEPTH * 3.5
    o.quad((-25, -1, z + 25), (25, -1, z + 25), (25, -1, z - 25), (-25, -1, z - 25))
    # The figures, standing on y = 0 at the origin: a body, a head, two legs and two arms.
    for name, body, scale in (("player", "cloth", 1.0), ("walker", "walker", 1.1), ("biter", "biter", 0.8)):
        o.obj(name)
        o.mtl(body)
        o.box(0, -22 * scale, 0, 5 * scale, 8 * scale, 3 * scale)
        o.box(-3 * scale, -7 * scale, 0, 1.5 * scale, 7 * scale, 1.5 * scale)
        o.box(3 * scale, -7 * scale, 0, 1.5 * scale, 7 * scale, 1.5 * scale)
        o.box(-7 * scale, -23 * scale, 0, 1.5 * scale, 7 * scale, 1.5 * scale)
        o.box(7 * scale, -23 * scale, 0, 1.5 * scale, 7 * scale, 1.5 * scale)
        o.mtl("skin")
        o.box(0, -34 * scale, 0, 3.5 * scale, 4 * scale, 3.5 * scale)
    # The bolt the player's weapon fires: a small bar along z, its middle at the origin.
    o.obj("bolt")
    o.mtl("bolt")
    o.box(0, 0, 0, 0.8, 0.8, 3)
    # The keeper's stone: a cut block lying on y = 0, with a smaller one on top.
    o.obj("stone")
    o.mtl("rock")
    o.box(0, -3, 0, 4, 3, 3)
    o.box(0.5, -7, 0.5, 2.5, 1, 2)
    with open(os.path.join(folder, "level.obj"), "w") as f:
        f.write("\n".join(o.lines) + "\n")
    for pattern in sorted(set(TEXTURES.values())):
        write_texture(os.path.join(folder, f"{pattern}.ppm"), pattern)
    with open(os.path.join(folder, "level.mtl"), "w") as f:
        for name, (r, g, b) in COLOURS.items():
            f.write(f"newmtl {name}\nKd {r:.3f} {g:.3f} {b:.3f}\n")
            if name in TEXTURES:
                f.write(f"map_Kd {TEXTURES[name]}.ppm\n")
            f.write("\n")


if __name__ == "__main__":
    main()
