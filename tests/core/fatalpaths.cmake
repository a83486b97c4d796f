# Fatal paths of the checked pools and the cached memory blocks: each program runs in the
# executable (console mode) and must end with the fatal exit code and its message.
foreach(program memsecure_doublefree memsecure_otherpool cachedmem_maptwice)
  set(output ${CMAKE_BINARY_DIR}/tests/${program}.pex)
  add_custom_command(OUTPUT ${output}
    COMMAND pimasm ${CMAKE_CURRENT_SOURCE_DIR}/core/fixtures/${program}.txt ${output}
    DEPENDS pimasm ${CMAKE_CURRENT_SOURCE_DIR}/core/fixtures/${program}.txt)
  add_custom_target(${program}_program ALL DEPENDS ${output})
endforeach()
add_test(NAME engine.memsecure_double_free
  COMMAND ${VK_EXPECTRUN} 3 "vk_memsecure_deallocdebug() error: Block not allocated!"
          ${VK_RUN} $<TARGET_FILE:morvelanvk> ${CMAKE_BINARY_DIR}/tests/memsecure_doublefree.pex)
add_test(NAME engine.memsecure_free_in_other_pool
  COMMAND ${VK_EXPECTRUN} 3 "vk_memsecure_deallocdebug() error: Block not allocated!"
          ${VK_RUN} $<TARGET_FILE:morvelanvk> ${CMAKE_BINARY_DIR}/tests/memsecure_otherpool.pex)
add_test(NAME engine.cachedmem_map_twice
  COMMAND ${VK_EXPECTRUN} 3 "vk_cachedmem_mappointer() error, memory allready mapped"
          ${VK_RUN} $<TARGET_FILE:morvelanvk> ${CMAKE_BINARY_DIR}/tests/cachedmem_maptwice.pex)
# The block's file stays behind when the program ends this way: it goes to a folder of the build.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tmp)
set_tests_properties(engine.memsecure_double_free engine.memsecure_free_in_other_pool engine.cachedmem_map_twice
  PROPERTIES FAIL_REGULAR_EXPRESSION "free returned|second map returned"
  ENVIRONMENT "TMPDIR=${CMAKE_BINARY_DIR}/tests/tmp;${VK_TEST_ENVIRONMENT}")
