// Test support on Windows: the few POSIX calls of the tests that the Windows C run-time names
// otherwise or lacks (environment variables, temporary folders). Included before every test
// source of a Windows build; the platform's own headers give the rest (unistd.h, dirent.h).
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

// Replaces the trailing "XXXXXX" of the pattern and makes that folder.
inline char *mkdtemp(char *pattern) {
  if (_mktemp_s(pattern, strlen(pattern) + 1) != 0) return nullptr;
  return _mkdir(pattern) == 0 ? pattern : nullptr;
}
#endif
