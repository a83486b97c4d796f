// Script wrappers the world floor's modules share.
#pragma once

#include "script/vk_pimchecked.h"
#include "script/vk_pimscript.h"

namespace vk_worldscript {

// An operation this run-time does not carry out (a writer, a checker): a null first argument is
// reported, then the fixed answer.
template <int result>
int checkedanswer() {
  VK_PIMSCRIPT_NULL(vk_pimscript::P(0), 0);
  return result;
}

// The checked wrappers (vk_pimscript::Checked and its kin) serve the world floor as well.
using vk_pimscript::Checked;
using vk_pimscript::guarded;
using vk_pimscript::guardedvoid;
using vk_pimscript::usable;

}  // namespace vk_worldscript
