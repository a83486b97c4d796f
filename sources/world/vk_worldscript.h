// Script wrappers the world floor's modules share.
#pragma once

#include "script/vk_pimscript.h"

namespace vk_worldscript {

// An operation this run-time does not carry out (a writer, a checker): a null first argument is
// reported, then the fixed answer.
template <int result>
int checkedanswer() {
  VK_PIMSCRIPT_NULL(vk_pimscript::P(0), 0);
  return result;
}

}  // namespace vk_worldscript
