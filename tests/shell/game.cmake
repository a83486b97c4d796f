# The sample game (examples/game) plays its recording of 600 frames (shell/game.sh): in console
# mode (the software renderer drawing into a buffer no window shows), with damaged saves, and in
# "gdi", "opengl1" and "opengl4" windows on the virtual display; every kind must end in the state
# of fixtures/game_endstate.txt. The OpenGL runs read their windows back, so they run alone.
set(VK_GAME_APP ${CMAKE_BINARY_DIR}/examples/game/game-app)
set(VK_GAME_ENDSTATE ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/game_endstate.txt)
foreach(kind console gdi)
  add_test(NAME engine.game_${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/game.sh ${kind} ${VK_GAME_ENDSTATE} ${VK_GAME_APP} ${VK_RUN})
endforeach()
foreach(kind opengl1 opengl4)
  add_test(NAME engine.game_${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/game.sh ${kind} ${VK_GAME_ENDSTATE} ${VK_GAME_APP} ${VK_RUN})
  set_tests_properties(engine.game_${kind} PROPERTIES RUN_SERIAL TRUE)
endforeach()

# The recording played on a game controller of SDL's own: a virtual one, attached by a library
# preloaded into the application (shell/virtualpad), presses the buttons the replay asks for; the
# driver reads them through SDL as it reads a real pad's. Same end state and frames.
if(NOT WIN32)
  add_library(vkvirtualpad SHARED ${CMAKE_CURRENT_SOURCE_DIR}/shell/virtualpad/vk_virtualpad.cpp)
  target_include_directories(vkvirtualpad PRIVATE ${CMAKE_SOURCE_DIR}/sources)
  target_link_libraries(vkvirtualpad PRIVATE PkgConfig::SDL2)
  add_test(NAME engine.game_controller
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/game.sh controller ${VK_GAME_ENDSTATE} ${VK_GAME_APP} ${VK_RUN})
  set_tests_properties(engine.game_controller PROPERTIES ENVIRONMENT "GAME_VIRTUALPAD=$<TARGET_FILE:vkvirtualpad>")
  add_dependencies(vkvirtualpad examples_game)
endif()
