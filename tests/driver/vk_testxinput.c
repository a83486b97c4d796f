/* A stand-in for "xinput1_3.dll" that the Windows pad tests put beside the test program (loaded
   with WINEDLLOVERRIDES=xinput1_3=n): XInputGetState answers from a table of four pads that the
   test writes through vk_testxinput_setpad. A pad whose slot is not connected answers
   ERROR_DEVICE_NOT_CONNECTED. */
#include <windows.h>
#include <xinput.h>

static XINPUT_STATE g_pads[4];
static int g_connected[4];
static LONG g_calls;

__declspec(dllexport) DWORD WINAPI XInputGetState(DWORD pad, XINPUT_STATE *state) {
  InterlockedIncrement(&g_calls);
  if (pad >= 4 || state == NULL) return ERROR_BAD_ARGUMENTS;
  if (!g_connected[pad]) return ERROR_DEVICE_NOT_CONNECTED;
  g_pads[pad].dwPacketNumber++;
  *state = g_pads[pad];
  return ERROR_SUCCESS;
}

__declspec(dllexport) void vk_testxinput_setpad(int pad, int connected, const XINPUT_GAMEPAD *gamepad) {
  if (pad < 0 || pad >= 4) return;
  g_connected[pad] = connected;
  if (gamepad) g_pads[pad].Gamepad = *gamepad;
}

/* How many times XInputGetState was called. */
__declspec(dllexport) int vk_testxinput_calls(void) { return (int)g_calls; }
