// The fuzz targets linked into the replaying program: each target's entry under its name.
#pragma once

#include <cstddef>
#include <cstdint>

struct vk_fuzztarget {
  const char *name;
  int (*run)(const uint8_t *data, size_t size);
};

// Ends with an entry whose name is null.
extern const vk_fuzztarget vk_fuzztargets[];
