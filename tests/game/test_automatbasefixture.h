// A real game base for the automatons' tests: the actors' services, the automatons joined to the
// base and the actors, one base made; uninstalled and freed with the module's state afterwards.
#pragma once

#include "game/vk_gamebasetest.h"

class AutomatBaseTest : public VkGameBaseTest {
 protected:
  AutomatBaseTest() { automatons = true; }
};
