# An archive or a program named on the command line from another folder: the archives the table of
# shell/namedarchive.sh starts from, one holding the hello example as the init program of a
# packaged application (with its information field and icon) and one holding no program.
set(VK_NAMED_DIR ${CMAKE_BINARY_DIR}/tests/namedarchive)
add_custom_command(OUTPUT ${VK_NAMED_DIR}/hello.mvk ${VK_NAMED_DIR}/noinit.mvk
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_NAMED_DIR}/hello ${VK_NAMED_DIR}/noinit
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_NAMED_DIR}/hello/mvkinfo
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/examples/hello/hello.pex ${VK_NAMED_DIR}/hello/init.pex
  COMMAND mkpack -k ${VK_NAMED_DIR}/hello/init.pex ${VK_NAMED_DIR}/hello/init.pec
  COMMAND mkfield ${VK_NAMED_DIR}/hello/mvkinfo/mvk2.fld "Product name=Hello" "Version=1"
  COMMAND mkmtrd -n icon pattern 32 32 16 ${VK_NAMED_DIR}/hello/mvkinfo/icon.mtd
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/examples/hello/hello.txt ${VK_NAMED_DIR}/noinit/readme.txt
  COMMAND mkarchive -c 1 ${VK_NAMED_DIR}/hello ${VK_NAMED_DIR}/hello.mvk
  COMMAND mkarchive -c 1 ${VK_NAMED_DIR}/noinit ${VK_NAMED_DIR}/noinit.mvk
  DEPENDS mkarchive mkpack mkfield mkmtrd examples ${CMAKE_BINARY_DIR}/examples/hello/hello.pex)
add_custom_target(namedarchive_fixtures ALL DEPENDS ${VK_NAMED_DIR}/hello.mvk ${VK_NAMED_DIR}/noinit.mvk)
if(WIN32)
  set(VK_NAMED_RUN ${VK_RUNDISPLAY})
else()
  set(VK_NAMED_RUN ${VK_RUN})
endif()
add_test(NAME engine.named_archive COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/namedarchive.sh
  ${VK_NAMED_DIR}/hello.mvk ${VK_NAMED_DIR}/noinit.mvk ${CMAKE_BINARY_DIR}/examples/hello/hello.pex
  $<TARGET_FILE:morvelanvk> ${VK_NAMED_RUN})
# Its packaged applications are answered with xdotool, which moves the shared display's pointer:
# no other window test runs beside it.
set_tests_properties(engine.named_archive PROPERTIES RUN_SERIAL TRUE)
