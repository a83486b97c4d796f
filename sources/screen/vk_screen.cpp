// Screen module.
#include "screen/vk_screen.h"

// Answers the fixed console driver id without consulting any state.
int vk_screen_getdriverid() { return vk_driver_screentypeconsole; }
