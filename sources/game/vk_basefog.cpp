// The level's distance fog: the values shown, the values to reach and the fade between them, one
// step per display sequence in which the world is drawn.
#include <cstdint>

#include "core/vk_sys.h"
#include "eng3d/vk_fog.h"
#include "game/vk_base.h"

void vk_base_enablefog(vk_tbase *base, int depth, int densitystart, int density, int start, int step, int red,
                       int green, int blue, int fadefactor) {
  if (base == nullptr) return;
  const int32_t values[8] = {depth, densitystart, density, start, step, red, green, blue};
  for (int i = 0; i < 8; i++) base->fogtarget[i] = values[i];
  base->fogfadefactor = fadefactor;
  if (fadefactor != 0) {
    base->fogstate = 1;
    return;
  }
  for (int i = 0; i < 8; i++) base->fogcurrent[i] = values[i];
  base->fogstate = depth != 0 ? 2 : 0;
}

void vk_base_disablefog(vk_tbase *base) {
  if (base == nullptr) return;
  const int32_t *c = base->fogcurrent;
  vk_base_enablefog(base, 0, c[1], c[2], c[3], c[4], 0, 0, 0, 16);
}

int vk_base_stepfog(vk_tbase *base) {
  if (base == nullptr) return 0;
  if (base->fogstate == 2) return 1;
  if (base->fogstate != 1) return 0;
  // Slow frames shorten the fade. Differences are taken in 64 bits: scripts may give any ints.
  int64_t steps = static_cast<int64_t>(base->fogfadefactor) - vk_sys_gettimer() + 7;
  if (steps <= 0) steps = 1;
  bool moved = false;
  for (int i = 0; i < 8; i++) {
    int64_t move = (static_cast<int64_t>(base->fogtarget[i]) - base->fogcurrent[i]) / steps;
    if (move != 0) moved = true;
    base->fogcurrent[i] = static_cast<int32_t>(base->fogcurrent[i] + move);
  }
  if (!moved) {
    for (int i = 0; i < 8; i++) base->fogcurrent[i] = base->fogtarget[i];
    base->fogstate = base->fogtarget[0] != 0 ? 2 : 0;
  }
  return 1;
}

void vk_base_displayfog(vk_tbase *base) {
  if (!vk_base_stepfog(base)) return;
  const int32_t *c = base->fogcurrent;
  vk_fog_display(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
}
