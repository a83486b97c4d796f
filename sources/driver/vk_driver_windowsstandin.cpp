// Services of the Windows machine that this platform layer does not drive yet: the OpenGL
// context (WGL), the sound output (DirectSound) and the game controllers (XInput, DirectInput).
// Each answers as the machine without the device does: no context can be made (an OpenGL
// set-mode ends with its error box), no sound output can be created, no controller is found.
#include <cmath>

#include "driver/vk_driver.h"
#include "driver/vk_driver_windows.h"
#include "driver/vk_driverinput.h"
#include "driver/vk_drivergl.h"
#include "driver/vk_driversound.h"

// ---------------------------------------------------------------------------------------------
// OpenGL context: none.

void vk_driver_linuxglprepare(int) {}
int vk_driver_linuxglcreatecontext(void *, int) { return 0; }
void vk_driver_linuxgldeletecontext() {}
int vk_driver_linuxglhascontext() { return 0; }
void *vk_driver_openglgetprocaddress(const char *) { return nullptr; }

void vk_driver_openglgetclientsize(int *sizex, int *sizey) {
  if (sizex) *sizex = 0;
  if (sizey) *sizey = 0;
}

int vk_driver_openglwindowisactive() { return vk_driver_windowsisactive(); }
void vk_driver_openglswap() {}
void vk_driver_screenflush3d() { vk_driver_readinput(); }

// ---------------------------------------------------------------------------------------------
// Sound output: none.

int vk_driver_soundinit() { return -1; }
int vk_driver_issoundenabled() { return 0; }
void vk_driver_soundreset() {}
void vk_driver_soundmixer() {}
int vk_driver_soundplay(vk_tsound *, int, int, int, int) { return -1; }
void vk_driver_soundstop(int) {}
void vk_driver_soundupdate(int, int, int, int) {}
void vk_driver_soundpause(int) {}
void vk_driver_soundresume(int) {}
int vk_driver_soundgetstate(int) { return vk_soundstate_stopped; }
int vk_driver_soundgetpos(int) { return 0; }
int vk_driver_soundgetvolume(int) { return 0; }
int vk_driver_soundgetpitch(int) { return 0; }
int vk_driver_soundgetpanning(int) { return 0; }

int vk_driver_soundvolumetodb(int volume) {
  if (volume <= 0) return -10000;
  if (volume >= 255) return 0;
  return static_cast<int>(-2000.0 * std::log10(255.0 / volume));
}

int vk_driver_soundinitdoublebuffer(void *, int, int, int, int, int) { return -1; }
int vk_driver_soundwritedoublebuffer(void *, int, int) { return -1; }
void vk_driver_soundresetdoublebuffer() {}
void vk_driver_soundholdmixing(int) {}

void vk_driver_soundmix(int16_t *out, int nbframe) {
  for (int i = 0; i < 2 * nbframe && out; i++) out[i] = 0;
}

// ---------------------------------------------------------------------------------------------
// Game controllers: none.

void vk_driver_joystickinstall() {}
void vk_driver_joystickpoll() {}
void vk_driver_joystickuninstall() {}
int vk_driver_joystickgetinterface() { return vk_driver_joysticknone; }
