# The demo (examples/demo) played with its recorded input in each window kind, with SDL's disk
# audio driver (shell/demo.sh): it exits 0 after 120 frames with no leak report, its frame 60
# matches fixtures/demo_frame60.png (exactly in "gdi", the draw buffer itself; within 8 per
# channel for the OpenGL kinds, read back from OpenGL) and its sound is heard. The OpenGL runs
# read their window back, so they run alone (a window laid over theirs would hide its pixels).
set(VK_DEMO_APP ${CMAKE_BINARY_DIR}/examples/demo/demo-app)
set(VK_DEMO_REFERENCE ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/demo_frame60.png)
add_test(NAME engine.demo_gdi
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/demo.sh gdi 0 ${VK_DEMO_REFERENCE} ${VK_DEMO_APP} ${VK_RUN})
foreach(kind opengl1 opengl4)
  add_test(NAME engine.demo_${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/demo.sh ${kind} 8 ${VK_DEMO_REFERENCE} ${VK_DEMO_APP} ${VK_RUN})
  set_tests_properties(engine.demo_${kind} PROPERTIES RUN_SERIAL TRUE)
endforeach()
# The same application in console mode: it says what it would draw and returns 0.
add_test(NAME engine.demo_console
  COMMAND ${VK_EXPECTRUN} 0 "demo: would draw background.mtd" ${VK_RUN} ${VK_DEMO_APP} console)
set_tests_properties(engine.demo_console PROPERTIES FAIL_REGULAR_EXPRESSION "error|Pim execution")
