# The stairs walk end to end (game/stairswalk.sh): the program fixtures/stairswalk/walk.txt,
# assembled, loads and installs the level mklevel made from fixtures/stairswalk/level.txt, packed
# with it into an archive appended to a copy of the engine, and walks the level's 32 actors into
# the wall and up the stairs. Its printed walk must match fixtures/stairswalk_expected.txt.
#   engine.stairswalk: the level's world made by mkworld's reader from stairs.obj (every build:
#   the i386 one runs the same program and must print the same walk);
#   engine.stairswalk_assimp: the world converted from stairs.obj through assimp by meshworld
#   (where it is built), given to mklevel whole.
set(VK_STAIRSWALK_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/game/fixtures/stairswalk)
set(VK_STAIRSWALK_DIR ${CMAKE_BINARY_DIR}/tests/stairswalk)
set(VK_STAIRSWALK_INPUTS ${VK_STAIRSWALK_SOURCE}/walk.txt ${VK_STAIRSWALK_SOURCE}/level.txt
    ${VK_STAIRSWALK_SOURCE}/world.txt ${VK_STAIRSWALK_SOURCE}/stairs.obj)
set(VK_STAIRSWALK_APP ${VK_STAIRSWALK_DIR}/stairswalk-app${CMAKE_EXECUTABLE_SUFFIX})
add_custom_command(
  OUTPUT ${VK_STAIRSWALK_APP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_STAIRSWALK_DIR}/archive
  COMMAND mklevel ${VK_STAIRSWALK_SOURCE}/level.txt ${VK_STAIRSWALK_DIR}/archive/level.wld
  COMMAND pimasm ${VK_STAIRSWALK_SOURCE}/walk.txt ${VK_STAIRSWALK_DIR}/archive/init.pex
  COMMAND mkarchive -c 1 -a $<TARGET_FILE:morvelanvk> ${VK_STAIRSWALK_DIR}/archive ${VK_STAIRSWALK_APP}
  COMMAND chmod +x ${VK_STAIRSWALK_APP}
  DEPENDS mklevel pimasm mkarchive morvelanvk ${VK_STAIRSWALK_INPUTS}
  COMMENT "Building the stairs walk's application")
set(VK_STAIRSWALK_APPS ${VK_STAIRSWALK_APP})
if(TARGET meshworld)
  set(VK_STAIRSWALK_ASSIMPAPP ${VK_STAIRSWALK_DIR}/stairswalk-assimp-app${CMAKE_EXECUTABLE_SUFFIX})
  add_custom_command(
    OUTPUT ${VK_STAIRSWALK_ASSIMPAPP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_STAIRSWALK_DIR}/assimp
    COMMAND meshworld --twosided ${VK_STAIRSWALK_SOURCE}/stairs.obj ${VK_STAIRSWALK_DIR}/stairs-assimp.wld
    COMMAND mklevel --world ${VK_STAIRSWALK_DIR}/stairs-assimp.wld ${VK_STAIRSWALK_SOURCE}/level.txt
            ${VK_STAIRSWALK_DIR}/assimp/level.wld
    COMMAND pimasm ${VK_STAIRSWALK_SOURCE}/walk.txt ${VK_STAIRSWALK_DIR}/assimp/init.pex
    COMMAND mkarchive -c 1 -a $<TARGET_FILE:morvelanvk> ${VK_STAIRSWALK_DIR}/assimp ${VK_STAIRSWALK_ASSIMPAPP}
    COMMAND chmod +x ${VK_STAIRSWALK_ASSIMPAPP}
    DEPENDS meshworld mklevel pimasm mkarchive morvelanvk ${VK_STAIRSWALK_INPUTS}
    COMMENT "Building the stairs walk's application over the world assimp converted")
  list(APPEND VK_STAIRSWALK_APPS ${VK_STAIRSWALK_ASSIMPAPP})
endif()
add_custom_target(stairswalk_app ALL DEPENDS ${VK_STAIRSWALK_APPS})
set(VK_STAIRSWALK_CHECK bash ${CMAKE_CURRENT_SOURCE_DIR}/game/stairswalk.sh
    ${CMAKE_CURRENT_SOURCE_DIR}/game/fixtures/stairswalk_expected.txt ${VK_STAIRSWALK_SOURCE}/stairs.obj)
add_test(NAME engine.stairswalk COMMAND ${VK_STAIRSWALK_CHECK} ${VK_STAIRSWALK_APP} ${VK_RUN})
if(VK_STAIRSWALK_ASSIMPAPP)
  add_test(NAME engine.stairswalk_assimp COMMAND ${VK_STAIRSWALK_CHECK} ${VK_STAIRSWALK_ASSIMPAPP} ${VK_RUN})
endif()
# mklevel --world refuses damaged world files with their line and replaces a sound one's USER chunk.
add_test(NAME game.mklevel_world COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/game/mklevelworld.sh
         ${VK_STAIRSWALK_SOURCE}/level.txt ${VK_RUN} $<TARGET_FILE:mklevel>)
