// The scratch directory the file tests work in: made fresh and current, with a small file cache;
// leave() restores the directory and the cache and removes the scratch with all it holds.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "file/vk_file.h"

struct vk_testscratch {
  std::string dir;
  std::filesystem::path previous;
  int savedcache = 0;

  // False when no directory could be made (nothing is changed then).
  bool enter(const char *prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    dir = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    savedcache = vk_file_getcachesize();
    vk_file_setcachesize(8192);
    return true;
  }
  void leave() {
    vk_file_setcachesize(savedcache);
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};
