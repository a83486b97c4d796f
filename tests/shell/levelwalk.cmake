# The level walks end to end (shell/levelwalk.sh): programs of fixtures/levelwalk, assembled, run
# over the base level (the level of shell/baselevel.cmake, made by mklevel) packed with their
# files into an archive appended to a copy of the engine.
#   camerawalk: the camera walks along the path of a graph document made by mkgrph, a 2D interface
#   of another with a bitmap cursor drawn over every frame; the printed lines and frames 12, 24
#   and 36 must match fixtures/camerawalk_expected.txt in every kind ("console", "gdi", "opengl1",
#   and under Wine "d3d9"): the frames are the software renderer's draw buffer in all of them.
#   dialogwalk: the player walks up to two guards that the program places in the level, and talks
#   to them through the dialogs of a dialog file and the subtitles of a UTF-16 localizer file; the
#   printed lines must match fixtures/dialogwalk_expected.txt ("console").
set(VK_LEVELWALK_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/levelwalk)
set(VK_LEVELWALK_DIR ${CMAKE_BINARY_DIR}/tests/levelwalk)
set(VK_CAMERAWALK_APP ${VK_LEVELWALK_DIR}/camerawalk-app${CMAKE_EXECUTABLE_SUFFIX})
add_custom_command(
  OUTPUT ${VK_CAMERAWALK_APP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_LEVELWALK_DIR}/camerawalk ${VK_LEVELWALK_DIR}/work
  COMMAND ${CMAKE_COMMAND} -E copy ${VK_BASELEVEL_SOURCE}/level.txt ${VK_BASELEVEL_SOURCE}/world.txt
          ${VK_BASELEVEL_SOURCE}/hall.obj ${VK_BASELEVEL_SOURCE}/hall.mtl
          ${CMAKE_CURRENT_SOURCE_DIR}/game/fixtures/level/level.pim.txt ${VK_LEVELWALK_DIR}/work
  COMMAND mklevel ${VK_LEVELWALK_DIR}/work/level.txt ${VK_LEVELWALK_DIR}/camerawalk/level.wld
  COMMAND mkgrph ${VK_LEVELWALK_SOURCE}/walk.txt ${VK_LEVELWALK_DIR}/camerawalk/walk.grp
  COMMAND mkgrph ${VK_LEVELWALK_SOURCE}/hud.txt ${VK_LEVELWALK_DIR}/camerawalk/hud.grp
  COMMAND pimasm ${VK_LEVELWALK_SOURCE}/camerawalk.txt ${VK_LEVELWALK_DIR}/camerawalk/init.pex
  COMMAND mkarchive -c 1 -a $<TARGET_FILE:morvelanvk> ${VK_LEVELWALK_DIR}/camerawalk ${VK_CAMERAWALK_APP}
  COMMAND chmod +x ${VK_CAMERAWALK_APP}
  DEPENDS mklevel mkgrph pimasm mkarchive morvelanvk ${VK_LEVELWALK_SOURCE}/camerawalk.txt
          ${VK_LEVELWALK_SOURCE}/walk.txt ${VK_LEVELWALK_SOURCE}/hud.txt ${VK_BASELEVEL_SOURCE}/level.txt
          ${VK_BASELEVEL_SOURCE}/world.txt ${VK_BASELEVEL_SOURCE}/hall.obj ${VK_BASELEVEL_SOURCE}/hall.mtl
          ${CMAKE_CURRENT_SOURCE_DIR}/game/fixtures/level/level.pim.txt
  COMMENT "Building the camera walk's application")
set(VK_DIALOGWALK_APP ${VK_LEVELWALK_DIR}/dialogwalk-app${CMAKE_EXECUTABLE_SUFFIX})
add_custom_command(
  OUTPUT ${VK_DIALOGWALK_APP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_LEVELWALK_DIR}/dialogwalk
  COMMAND ${CMAKE_COMMAND} -E copy ${VK_LEVELWALK_DIR}/camerawalk/level.wld ${VK_LEVELWALK_SOURCE}/guards.dlg
          ${VK_LEVELWALK_DIR}/dialogwalk
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/utf16.sh ${VK_LEVELWALK_SOURCE}/subtitles.txt
          ${VK_LEVELWALK_DIR}/dialogwalk/dialog.loc
  COMMAND pimasm ${VK_LEVELWALK_SOURCE}/dialogwalk.txt ${VK_LEVELWALK_DIR}/dialogwalk/init.pex
  COMMAND mkarchive -c 1 -a $<TARGET_FILE:morvelanvk> ${VK_LEVELWALK_DIR}/dialogwalk ${VK_DIALOGWALK_APP}
  COMMAND chmod +x ${VK_DIALOGWALK_APP}
  DEPENDS ${VK_CAMERAWALK_APP} pimasm mkarchive morvelanvk ${VK_LEVELWALK_SOURCE}/dialogwalk.txt
          ${VK_LEVELWALK_SOURCE}/guards.dlg ${VK_LEVELWALK_SOURCE}/subtitles.txt ${CMAKE_CURRENT_SOURCE_DIR}/shell/utf16.sh
  COMMENT "Building the dialog walk's application")
add_custom_target(tests_levelwalk ALL DEPENDS ${VK_CAMERAWALK_APP} ${VK_DIALOGWALK_APP})
# The kinds and their runner (the Windows build sets its own before it includes this file).
if(NOT DEFINED VK_LEVELWALK_KINDS)
  set(VK_LEVELWALK_KINDS console gdi opengl1)
  set(VK_LEVELWALK_RUN ${VK_RUN})
endif()
foreach(kind ${VK_LEVELWALK_KINDS})
  add_test(NAME engine.camerawalk_${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/levelwalk.sh camerawalk ${kind}
            ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/camerawalk_expected.txt ${VK_CAMERAWALK_APP} ${VK_LEVELWALK_RUN})
  if(NOT kind STREQUAL "console")
    set_tests_properties(engine.camerawalk_${kind} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
if("console" IN_LIST VK_LEVELWALK_KINDS)
  add_test(NAME engine.dialogwalk_console
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/levelwalk.sh dialogwalk console
            ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/dialogwalk_expected.txt ${VK_DIALOGWALK_APP} ${VK_LEVELWALK_RUN})
endif()
