// Immediate lights: the level's lights and the flashes launched by scripts, valid for one display
// sequence, given to the world, with their halos and lens flares; and the colour animation of the
// level's lights.
#include <cmath>
#include <cstring>

#include "core/vk_sys.h"
#include "core/vk_xarray.h"
#include "eng3d/vk_light.h"
#include "game/vk_actor.h"
#include "game/vk_baseintern.h"
#include "math/vk_math.h"

using namespace vk_baseintern;

// Queues a light for the current display at the front of the list. With light given, the whole
// record is copied and the sector, position, colour, radius and flag arguments are ignored;
// without it the cell is filled from those arguments. A failed insertion drops the light silently.
void vk_base_launchimmediatelight(vk_tbase *base, vk_tlight *light, int sector, float posx, float posy, float posz,
                                  int red, int green, int blue, float radius, int flag) {
  // The list exists only while the base is installed.
  if (refusenotinstalled(base) || !base->immediatelightxarray) return;
  vk_tlight *cell = static_cast<vk_tlight *>(vk_xarray_insertcellfirst(base->immediatelightxarray, VK_HERE));
  if (cell == nullptr) return;
  vk_light_claim(cell);
  if (light) {
    memcpy(cell, light, sizeof *cell);
    // The byte copy brings over the source's tie to its script object and its reference count.
    // These belong to the source alone, so the cell starts with no parent class and no references.
    cell->parentclass = nullptr;
    cell->deleteparentclass = nullptr;
    cell->ref = 0;
    return;
  }
  // The arguments cover place, colour, radius and flags only. A flash that needs a halo or a lens
  // flare has to come in through light, since neither has a parameter here.
  cell->currentsector = sector;
  cell->pos[0] = posx;
  cell->pos[1] = posy;
  cell->pos[2] = posz;
  cell->color[0] = red;
  cell->color[1] = green;
  cell->color[2] = blue;
  cell->radius = radius;
  cell->flags = flag;
}

namespace {

// low + ((high - low) k) >> 8 per channel.
void blend(vk_tlight *l, int k) {
  // k runs from 0 (low colour) to 256 (high colour). With low 0 and high 200, k = 128 gives (200 *
  // 128) >> 8 = 100. High may be below low: from 200 down to 100 the same k gives -50, so 150.
  for (int c = 0; c < 3; c++)
    l->color[c] = l->animlowcolor[c] + (((l->animhighcolor[c] - l->animlowcolor[c]) * k) >> 8);
}

}  // namespace

// Rewrites l->color in place between animlowcolor and animhighcolor. The meaning of animstate
// depends on animtype: an on/off switch for the random kind, a running phase for the pulse, unused
// for fire. A disabled light, or one of another type, keeps its present colour.
void vk_base_animatelight(vk_tbase *, vk_tlight *l) {
  if (l == nullptr || (l->flags & vk_light_flagdisabled)) return;
  // Time and phase times the frequency in unsigned words: they wrap where a signed product would
  // overflow, and give the same answers below that.
  const uint32_t t = static_cast<uint32_t>(D().lighttimer());
  const uint32_t f = static_cast<uint32_t>(l->animfrequency);
  switch (l->animtype) {
    case vk_light_animrandom: {
      // The mask keeps 31 bits and the shift leaves 11, so r lies in 0 to 2047. The test below
      // passes for t * f values of r out of 2048: t = 16 and f = 64 give 1024, about half the
      // calls. A frequency of 0 stops the changes, and from 2048 up each call changes the colour.
      uint32_t r = (static_cast<uint32_t>(vk_sys_getrandom()) & 0x7FFFFFFFu) >> 20;
      if (t * f > r) {
        // The light jumps to the other end colour and stays there until the test passes again, so
        // there are no shades in between.
        if (l->animstate != 0) {
          l->animstate = 0;
          memcpy(l->color, l->animlowcolor, sizeof l->color);
        } else {
          l->animstate = 1;
          memcpy(l->color, l->animhighcolor, sizeof l->color);
        }
      }
      break;
    }
    case vk_light_animfire: {
      // Same odds as the random kind, but a pass picks a random mix of the two colours instead of
      // swapping them. Between passes the last colour holds.
      uint32_t r = (static_cast<uint32_t>(vk_sys_getrandom()) & 0x7FFFFFFFu) >> 20;
      if (t * f > r) blend(l, vk_sys_getsegmentrandom(0, 256));
      break;
    }
    case vk_light_animpulse: {
      // The phase is kept to 24 bits before it is stored, so animstate stays positive however long
      // the level runs. From 1000 with t = 24 it becomes 1024; with f = 256 the angle is then
      // (1024 * 256) >> 8 = 1024.
      uint32_t phase = (static_cast<uint32_t>(l->animstate) + t) & 0xFFFFFFu;
      l->animstate = static_cast<int32_t>(phase);
      int angle = static_cast<int>((phase * f) >> 8);
      // The absolute value folds the cosine into a weight of 0 to 256: both 1 and -1 give the high
      // colour, 0 the low one, and -0.5 gives 128. The light therefore peaks twice per turn of the
      // angle.
      blend(l, static_cast<int>(std::fabs(vk_math_getfcos(angle)) * 256.0f));
      break;
    }
    default:
      break;
  }
}

namespace {

void halo(vk_tbase *base, const vk_tlight *l, const vk_tmatrix *matrix) {
  // Sprites are placed on a 256 by 256 screen whatever the real resolution. At 640 pixels wide sx
  // is 0.4, so pixel 320 lands on 128, the middle.
  float sx = 256.0f / static_cast<float>(D().screensizex()), sy = 256.0f / static_cast<float>(D().screensizey());
  float d = vk_math_getdistpoint(base->camerapos[0], base->camerapos[1], base->camerapos[2], l->pos[0], l->pos[1],
                                 l->pos[2]);
  float k = 1.0f;
  // The halo dims as the camera comes closer than halodistance, down to an eighth. With 400, a
  // camera at 100 gives 0.25 and one at 10 gives the floor of 0.125; a halodistance of 0 turns the
  // dimming off.
  if (l->halodistance != 0.0f && d < l->halodistance) k = std::fmax(d / l->halodistance, 0.125f);
  D().rendershader(0, l->halomaterial, 255, static_cast<int>(static_cast<float>(l->color[0]) * k),
                   static_cast<int>(static_cast<float>(l->color[1]) * k),
                   static_cast<int>(static_cast<float>(l->color[2]) * k), 14);
  float x = l->pos[0], y = l->pos[1], z = l->pos[2];
  // x, y and z go in as a world position and come back as screen values, which is why they are
  // copies and not l->pos itself.
  vk_math_convert3dtoscreen2d(base->camerapos[0], base->camerapos[1], base->camerapos[2], matrix, &x, &y, &z);
  D().rendersprite(x * sx, y * sy, z, l->haloradius, l->haloradius);
}

// Finds the flare's source and gives up if something hides it from the camera, then projects it
// and draws a row of sprites through the screen centre, followed by a tint over the whole screen.
// v, the vector from camera to source, carries the direction through all of this.
void lensflare(vk_tbase *base, const vk_tlight *l) {
  const float *cam = base->camerapos;
  float v[3], src[3];
  // Both angles at zero mean a light with a position, so a flare by direction needs at least one
  // angle that is not zero.
  if (l->lensflareangx == 0 && l->lensflareangy == 0) {
    for (int c = 0; c < 3; c++) {
      src[c] = l->pos[c];
      v[c] = l->pos[c] - cam[c];
    }
  } else {
    // A light of a direction: a source far away along the flare's angles.
    vk_tmatrix m;
    vk_math_angletomatrixyzx(&m, l->lensflareangx, l->lensflareangy, 0);
    vk_math_matrixtransform3d(&m, 0.0f, 0.0f, -327680.0f, &v[0], &v[1], &v[2]);
    // The source is placed relative to the camera, so it moves along with it and keeps the same
    // direction wherever the player stands.
    for (int c = 0; c < 3; c++) src[c] = cam[c] + v[c];
  }
  float norm[3] = {0, 0, 0};
  // Anything hit between the camera and the source drops the whole flare, tint included. The
  // projection below works from v and not from src, whose address is handed to this call.
  if (vk_base_testcol3dcylinder(base, 0, cam[0], cam[1], cam[2], 1.0f, &src[0], &src[1], &src[2], &norm[0], &norm[1],
                                &norm[2], static_cast<int>(vk_base_coltypeall)))
    return;
  vk_tmatrix m;
  vk_math_angletomatrixxzy(&m, base->cameraang[0], base->cameraang[1], base->cameraang[2]);
  float x = 0, y = 0, z = 0;
  vk_math_matrixtransform2d(&m, v[0], v[1], v[2], &x, &y, &z, nullptr);
  // px and py are offsets from the screen centre in 256ths of the screen. On a screen 640 wide, x
  // = 80 gives px = 32 and X = 160.
  float px = 256.0f * x / static_cast<float>(D().screensizex()), py = 256.0f * y / static_cast<float>(D().screensizey());
  float X = px + 128.0f, Y = py + 128.0f;
  // Brightness falls with distance from the centre: 1 in the middle, 0.75 at px = 32 and py = 0,
  // nothing from 128 units on. A source in a corner can thus be on screen and still give no flare.
  float i = 1.0f - std::sqrt(px * px + py * py) / 128.0f;
  if (i <= 0.0f) return;
  float zn = D().znearlimit(), R = l->lensflareradius;
  int H = l->halomaterial, L = l->lensflarematerial;
  struct sprite {
    int material;
    float red, green, blue, x, y, size;
  };
  // All the sprites lie on the line through the source and the centre. With X = 160 they fall in
  // turn at 176, 160, 152, 144, 136, 120, 112 and 104, the last three on the far side of the
  // centre. A source at the centre stacks them all on 128.
  const sprite table[] = {
      {H, 32, 48, 32, (X - 128) * 1.5f + 128, (Y - 128) * 1.5f + 128, 0.25f * R},
      {L, 255, 255, 255, X, Y, R},
      {H, 32, 48, 32, (X - 128) * 0.75f + 128, (Y - 128) * 0.75f + 128, 0.5f * R},
      {H, 32, 32, 64, (X + 128) * 0.5f, (Y + 128) * 0.5f, 0.5f * R},
      {H, 32, 32, 48, (X - 128) * 0.25f + 128, (Y - 128) * 0.25f + 128, 0.25f * R},
      {H, 32, 64, 32, X + (128 - X) * 1.25f, Y + (128 - Y) * 1.25f, 0.5f * R},
      {H, 48, 32, 32, X + (128 - X) * 1.5f, Y + (128 - Y) * 1.5f, 0.5f * R},
      {H, 64, 32, 32, X + (128 - X) * 1.75f, Y + (128 - Y) * 1.75f, 0.75f * R},
  };
  for (const sprite &s : table) {
    D().rendershader(0, s.material, 255, static_cast<int>(s.red * i), static_cast<int>(s.green * i),
                     static_cast<int>(s.blue * i), 14);
    D().rendersprite(s.x, s.y, zn, s.size, s.size);
  }
  // Half the light's colour over the whole screen, fading with i.
  D().rendershader(0, 0, 255, static_cast<int>(static_cast<float>(l->color[0]) * 0.5f * i),
                   static_cast<int>(static_cast<float>(l->color[1]) * 0.5f * i),
                   static_cast<int>(static_cast<float>(l->color[2]) * 0.5f * i), 4);
  D().rendersprite(128.0f, 128.0f, zn, 256.0f, 256.0f);
}

}  // namespace

// Lights the world first, then draws the visible effect of each light that is in a rendered
// sector. A light may do both, since vk_light_flagworld governs only the first part.
void vk_baseintern::displayimmediatelights(vk_tbase *base, vk_tmatrix *matrix) {
  if (!base->immediatelightxarray) return;
  for (void *c = vk_xarray_getptrcell(base->immediatelightxarray); c;
       c = vk_xarray_getnextcell(base->immediatelightxarray, c)) {
    vk_tlight *l = static_cast<vk_tlight *>(c);
    // The sector is refreshed before the disabled test, so a disabled light's sector keeps up with
    // its position too. The rendered test below relies on this fresh value.
    l->currentsector = S().worldtestsector(base->world3d, l->currentsector, l->pos[0], l->pos[1], l->pos[2]);
    if (l->flags & vk_light_flagdisabled) continue;
    if (l->flags & vk_light_flagworld) {
      if (l->flags & vk_light_flagambient)
        D().worldaddambient(base->world3d, l->color[0], l->color[1], l->color[2], l->pos[0], l->pos[1], l->pos[2],
                            l->radius);
      else
        D().worldaddomni(base->world3d, l->color[0], l->color[1], l->color[2], l->pos[0], l->pos[1], l->pos[2],
                         l->radius);
    }
    bool rendered = D().worldissectorrendered(base->world3d, l->currentsector) != 0;
    // The flare wins over the halo: a light with both radii at 1 or more shows no halo, even when
    // its flare turns out to be hidden. A radius below 1 counts as none.
    if (l->lensflareradius >= 1.0f && rendered)
      lensflare(base, l);
    else if (l->haloradius >= 1.0f && rendered)
      halo(base, l, matrix);
  }
}
