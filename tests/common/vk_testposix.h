// Test support on Windows: the few POSIX calls of the tests that the Windows C run-time names
// otherwise or lacks (environment variables, temporary folders), and the settings Wine cannot
// pass. Included before every test source of a Windows build; the platform's own headers give the
// rest (unistd.h, dirent.h).
#pragma once

#ifdef _WIN32
// The mathematical constants (M_PI) of the C run-time.
#define _USE_MATH_DEFINES
#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

inline int setenv(const char *name, const char *value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char *name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// Wine hands its programs no variable whose name starts with "VK_": a Windows run gives the fuzz
// loops' rounds as MORVELANVK_FUZZROUNDS, set here under the name the tests read.
#ifdef __cplusplus
inline const bool vk_testposix_fuzzrounds = [] {
  const char *rounds = getenv("MORVELANVK_FUZZROUNDS");
  if (rounds && !getenv("VK_FUZZROUNDS")) _putenv_s("VK_FUZZROUNDS", rounds);
  return true;
}();
#endif

// Replaces the trailing "XXXXXX" of the pattern and makes that folder.
inline char *mkdtemp(char *pattern) {
  if (_mktemp_s(pattern, strlen(pattern) + 1) != 0) return nullptr;
  return _mkdir(pattern) == 0 ? pattern : nullptr;
}
#endif
