// Application shell: the splash shown at start-up.
#pragma once

// The maker's address drawn under the engine's name.
constexpr const char vk_morvelan_splashaddress[] = "www.morvelan.example";

// Shows the splash: the picture of "splashscreen.pak" (a pack opened with the program key) or,
// without one or when it is corrupt, "splashscreen.mtd" of the built-in archive; resampled to the
// screen, faded in, held with the engine's name and the maker's address in outlined text, and
// faded out, each phase timed by the frame times. Nothing without a picture.
void vk_morvelan_splash();
