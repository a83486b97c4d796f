// Built-in keys of the application: the two archive passwords with which the application shell
// mounts its archives (an archive appended to the executable, and archive files), and the
// program key with which enciphered packs of programs and the splash picture are opened.
//
// Each is a build setting with a default: define the macro on the compiler's command line to
// build with another value. The tools that build archives and packs must use the same values.
#pragma once

// 23 lower-case letters and digits.
#ifndef VK_ARCHIVEPASSWORD_APPENDED
#define VK_ARCHIVEPASSWORD_APPENDED "127yzea8sc2fljg6rnmyufz"
#endif
#ifndef VK_ARCHIVEPASSWORD_FILE
#define VK_ARCHIVEPASSWORD_FILE "s38bca0102e6a9x15ston46"
#endif
// 15 lower-case letters and digits: the window toolkit's skin archive beside the executable.
#ifndef VK_ARCHIVEPASSWORD_SKIN
#define VK_ARCHIVEPASSWORD_SKIN "q7skn4t0me2wb9x"
#endif
// 44 printable characters.
#ifndef VK_PROGRAMKEY
#define VK_PROGRAMKEY "AB^UHo%%+vJ3=_H,!1<!cR79T1]MUupZ[rYotkZm&<2W"
#endif

constexpr const char vk_filevirtual_passwordappended[] = VK_ARCHIVEPASSWORD_APPENDED;
constexpr const char vk_filevirtual_passwordfile[] = VK_ARCHIVEPASSWORD_FILE;
constexpr const char vk_filevirtual_passwordskin[] = VK_ARCHIVEPASSWORD_SKIN;
constexpr const char vk_packfile_programkey[] = VK_PROGRAMKEY;

// The crypt type of the shell's archives and of enciphered packs.
constexpr int vk_filevirtual_crypttype = 1;
