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

