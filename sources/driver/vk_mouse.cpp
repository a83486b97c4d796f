// Mouse module.
#include "driver/vk_mouse.h"

int vk_mouse_getrightbutton(int n) {
  (void)n;
  return 0;
}
