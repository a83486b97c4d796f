// The four kinds of xarray, for tests that run over all of them.
#pragma once

#include "core/vk_xarray.h"

const int kxarraykinds[] = {vk_xarray_typearray, vk_xarray_typefastarray, vk_xarray_typefreelist,
                            vk_xarray_typedynamicfreelist};

inline vk_txarray *newxarrayofkind(int kind, int size) {
  switch (kind) {
    case vk_xarray_typearray: return vk_xarray_newarray(size, VK_HERE);
    case vk_xarray_typefastarray: return vk_xarray_newfastarray(size, VK_HERE);
    case vk_xarray_typefreelist: return vk_xarray_newfreelist(size, VK_HERE);
    default: return vk_xarray_newdynamicfreelist(size, VK_HERE);
  }
}
