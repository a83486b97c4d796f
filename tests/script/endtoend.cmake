# End to end: a pim program run by the executable in console mode reads a text file and prints each
# line's fields, disassembles its own code, and walks a macro script (fixtures/endtoend*.txt).
set(VK_ENDTOEND_PROGRAM ${CMAKE_BINARY_DIR}/tests/endtoend.pex)
add_custom_command(
  OUTPUT ${VK_ENDTOEND_PROGRAM}
  COMMAND pimasm ${CMAKE_CURRENT_SOURCE_DIR}/script/fixtures/endtoend.txt ${VK_ENDTOEND_PROGRAM}
  DEPENDS pimasm ${CMAKE_CURRENT_SOURCE_DIR}/script/fixtures/endtoend.txt
  COMMENT "Assembling the end-to-end program")
add_custom_target(endtoend_program ALL DEPENDS ${VK_ENDTOEND_PROGRAM})
add_test(NAME engine.script_endtoend
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/script/endtoend.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/script/fixtures/endtoend_expected.txt
          ${VK_RUN} $<TARGET_FILE:morvelanvk> ${VK_ENDTOEND_PROGRAM}
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/script/fixtures)
