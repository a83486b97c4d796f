# The built-in archive: the window toolkit's 28 skin pictures (drawn from its text grids) and its
# three font pictures (from its glyph sheets) written by mkskin, the splash picture from
# sources/shell/builtin/splashscreen.png (made raw RGB565 by ffmpeg, then a bitmap by mkmtrd),
# packed by mkarchive (version 0x3400, an all-zero SIGN chunk, a plain directory) and linked into
# the programs that start the engine as read-only data. The splash's source was made with
#   ffmpeg -f lavfi -i gradients=s=320x200:c0=0x203858:c1=0x80b0d8:x0=0:y0=0:x1=319:y1=199:nb_colors=2 \
#          -frames:v 1 splashscreen.png
set(VK_BUILTIN_DIR ${CMAKE_BINARY_DIR}/generated/builtin)
set(VK_BUILTIN_ARCHIVE ${CMAKE_BINARY_DIR}/generated/morvelan_filebuffer.dsk)
set(VK_BUILTIN_SOURCE ${CMAKE_BINARY_DIR}/generated/vk_builtinarchive.cpp)
set(VK_BUILTIN_SPLASH ${CMAKE_SOURCE_DIR}/sources/shell/builtin/splashscreen.png)
add_custom_command(
  OUTPUT ${VK_BUILTIN_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VK_BUILTIN_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_BUILTIN_DIR}
  COMMAND mkskin ${VK_BUILTIN_DIR}
  COMMAND ffmpeg -v error -y -i ${VK_BUILTIN_SPLASH} -f rawvideo -pix_fmt rgb565le ${CMAKE_BINARY_DIR}/generated/splashscreen.raw
  COMMAND mkmtrd -m 3 -n splashscreen ${CMAKE_BINARY_DIR}/generated/splashscreen.raw 320 200 16 ${VK_BUILTIN_DIR}/splashscreen.mtd
  COMMAND mkarchive -u -v 0x3400 ${VK_BUILTIN_DIR} ${VK_BUILTIN_ARCHIVE}
  DEPENDS mkskin mkmtrd mkarchive ${VK_BUILTIN_SPLASH}
  COMMENT "Making the built-in archive")
add_custom_command(
  OUTPUT ${VK_BUILTIN_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VK_BUILTIN_ARCHIVE} -DOUTPUT=${VK_BUILTIN_SOURCE}
          -DSETTER=vk_morvelan_setbuiltinarchive -DHEADER=shell/vk_morvelan.h -P ${CMAKE_SOURCE_DIR}/cmake/vk_embed.cmake
  DEPENDS ${VK_BUILTIN_ARCHIVE} ${CMAKE_SOURCE_DIR}/cmake/vk_embed.cmake
  COMMENT "Linking in the built-in archive")
add_library(vkbuiltinarchive OBJECT ${VK_BUILTIN_SOURCE})
target_link_libraries(vkbuiltinarchive PRIVATE vkengine)
target_link_libraries(morvelanvk PRIVATE vkbuiltinarchive)
if(TARGET tests_shell)
  target_link_libraries(tests_shell PRIVATE vkbuiltinarchive)
endif()
