# Declaration packs: every module's declarations as a packed precompiled header, made at build time
# by mkdeclarations from the modules' own binding tables and linked in as read-only data; import
# phase 0 loads them. They sit in a library of their own, linked only into the programs that load
# them, so the tools (mkdeclarations among them) link without them.
set(VK_DECLARATIONS_SOURCE ${CMAKE_BINARY_DIR}/generated/vk_declarationpacks.cpp)
add_custom_command(
  OUTPUT ${VK_DECLARATIONS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND mkdeclarations ${VK_DECLARATIONS_SOURCE}
  DEPENDS mkdeclarations
  COMMENT "Making the modules' declaration packs")
add_library(vkdeclarations OBJECT ${VK_DECLARATIONS_SOURCE})
target_link_libraries(vkdeclarations PRIVATE vkengine)

target_link_libraries(morvelanvk PRIVATE vkdeclarations)
if(TARGET tests_script)
  target_link_libraries(tests_script PRIVATE vkdeclarations)
endif()
