# The software renderer's programs, assembled at build time: the render tests run them in "gdi"
# windows on a private X server and compare the windows and the draw buffers with what they draw
# through the render hooks themselves (softscene: the untextured modes; softtexscene: the
# textured modes in every texel format, and the bloom).
foreach(program softscene softtexscene)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tests/${program}.pex
    COMMAND pimasm ${CMAKE_CURRENT_SOURCE_DIR}/render/fixtures/${program}.txt ${CMAKE_BINARY_DIR}/tests/${program}.pex
    DEPENDS pimasm ${CMAKE_CURRENT_SOURCE_DIR}/render/fixtures/${program}.txt)
  add_custom_target(${program}_program ALL DEPENDS ${CMAKE_BINARY_DIR}/tests/${program}.pex)
  add_dependencies(tests_render ${program}_program)
endforeach()
vk_windowtests(tests_render)
