// The console sink: where every module's console lines go. A line always reaches the platform
// console first; while a console is installed (the window toolkit's, from its install to its
// uninstall) it then reaches that console too. The core prints through here, so it needs nothing
// of the modules above it.
#pragma once

// Receives a line after the platform console printed it: the text (never null) and its RGB565
// colour word.
typedef void (*vk_consolsinkline)(const char *text, int colour);
// Shows the console over the screen and waits for the user (the fatal reports' stop).
typedef void (*vk_consolsinkdirect)();

// Installs the console that receives the lines; null entries uninstall it.
void vk_consolsink_install(vk_consolsinkline line, vk_consolsinkdirect direct);
// Prints a line in a colour: the platform console, then the installed console.
void vk_consolsink_print(const char *text, int colour);
// Shows the installed console and waits (nothing without one).
void vk_consolsink_direct();
