# The base level end to end (shell/baselevel.sh): the program fixtures/baselevel/baselevel.txt,
# assembled, and the level made by mklevel from fixtures/baselevel (the game tests' fixture level
# over a hall converted from an OBJ mesh), packed into an archive appended to a copy of the engine.
# The program runs the level until it quits; its text, the status print and the CRC of frame 30
# must match fixtures/baselevel_expected.txt in "console", "gdi" and "opengl1" (the software
# renderer's draw buffer, which the "opengl1" window presents and reads back unchanged), and under
# Wine in "d3d9". The window runs read back what their windows show, so they run alone.
set(VK_BASELEVEL_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/baselevel)
set(VK_BASELEVEL_DIR ${CMAKE_BINARY_DIR}/tests/baselevel)
set(VK_BASELEVEL_APP ${VK_BASELEVEL_DIR}/baselevel-app${CMAKE_EXECUTABLE_SUFFIX})
add_custom_command(
  OUTPUT ${VK_BASELEVEL_APP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_BASELEVEL_DIR}/archive ${VK_BASELEVEL_DIR}/work
  COMMAND ${CMAKE_COMMAND} -E copy ${VK_BASELEVEL_SOURCE}/level.txt ${VK_BASELEVEL_SOURCE}/world.txt
          ${VK_BASELEVEL_SOURCE}/hall.obj ${VK_BASELEVEL_SOURCE}/hall.mtl
          ${CMAKE_CURRENT_SOURCE_DIR}/game/fixtures/level/level.pim.txt ${VK_BASELEVEL_DIR}/work
  COMMAND mklevel ${VK_BASELEVEL_DIR}/work/level.txt ${VK_BASELEVEL_DIR}/archive/level.wld
  COMMAND pimasm ${VK_BASELEVEL_SOURCE}/baselevel.txt ${VK_BASELEVEL_DIR}/archive/init.pex
  COMMAND mkarchive -c 1 -a $<TARGET_FILE:morvelanvk> ${VK_BASELEVEL_DIR}/archive
          ${VK_BASELEVEL_APP}
  COMMAND chmod +x ${VK_BASELEVEL_APP}
  DEPENDS mklevel pimasm mkarchive morvelanvk ${VK_BASELEVEL_SOURCE}/baselevel.txt ${VK_BASELEVEL_SOURCE}/level.txt
          ${VK_BASELEVEL_SOURCE}/world.txt ${VK_BASELEVEL_SOURCE}/hall.obj ${VK_BASELEVEL_SOURCE}/hall.mtl
          ${CMAKE_CURRENT_SOURCE_DIR}/game/fixtures/level/level.pim.txt
  COMMENT "Building the base level's end-to-end application")
add_custom_target(tests_baselevel ALL DEPENDS ${VK_BASELEVEL_APP})
# The kinds and their runner (the Windows build sets its own before it includes this file).
if(NOT DEFINED VK_BASELEVEL_KINDS)
  set(VK_BASELEVEL_KINDS console gdi opengl1)
  set(VK_BASELEVEL_RUN ${VK_RUN})
endif()
foreach(kind ${VK_BASELEVEL_KINDS})
  add_test(NAME engine.baselevel_${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/baselevel.sh ${kind}
            ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/baselevel_expected.txt ${VK_BASELEVEL_APP} ${VK_BASELEVEL_RUN})
  if(NOT kind STREQUAL "console")
    set_tests_properties(engine.baselevel_${kind} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
