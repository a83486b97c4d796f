// A game controller of SDL's own (a virtual one) for a program run with this library preloaded
// (LD_PRELOAD): attached before the program starts, so that the engine's driver finds it as the
// first pad and reads it through SDL like any other. Each time the driver polls it, it holds
// the buttons that the global field's key "padrequest" asks for (bit n: the engine's pad button
// n; the sample game's "controller" replay writes it) and lets go of the others. At exit it
// prints how many polls it saw, how many of them found the key, and how many button changes it
// made, for the test to check that the program's input came through it.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "core/vk_sys.h"
#include "file/vk_field.h"

namespace {

// The engine's pad buttons 0-19 as the driver reads them from a game controller (its button
// table, then the cross for 16-19); invalid: read from an axis, not asked for here.
const SDL_GameControllerButton kbuttons[20] = {
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
};

SDL_Joystick *g_pad = nullptr;
long g_polls = 0, g_asked = 0, g_changes = 0;
Uint8 g_held[SDL_CONTROLLER_BUTTON_MAX] = {};

void SDLCALL update(void *) {
  g_polls++;
  const char *request = vk_field_getnamedkeyvalue(vk_sys_getfield(), "padrequest");
  if (g_pad == nullptr || request == nullptr) return;
  g_asked++;
  const long mask = std::strtol(request, nullptr, 10);
  for (int b = 0; b < 20; b++) {
    if (kbuttons[b] == SDL_CONTROLLER_BUTTON_INVALID) continue;
    const Uint8 down = (mask >> b) & 1;
    if (down == g_held[kbuttons[b]]) continue;
    g_held[kbuttons[b]] = down;
    g_changes++;
    SDL_JoystickSetVirtualButton(g_pad, kbuttons[b], down);
  }
}

void report() {
  std::fprintf(stderr, "virtualpad: %ld polls, %ld asked, %ld button changes\n", g_polls, g_asked, g_changes);
}

__attribute__((constructor)) void attach() {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "virtualpad: SDL's controllers did not start: %s\n", SDL_GetError());
    return;
  }
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "virtual pad";
  desc.Update = update;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0 || (g_pad = SDL_JoystickOpen(index)) == nullptr) {
    std::fprintf(stderr, "virtualpad: no virtual controller: %s\n", SDL_GetError());
    return;
  }
  std::atexit(report);
}

}  // namespace
