# The animated sprites and loading by extension behind a program: its archive holds the program,
# a sprite of four plain frames (written by mkaspr.py) and a bitmap file "pic.mtd" (mkmtrd);
# what the program prints is compared line by line with fixtures/spriteapp_expected.txt (by the
# bitmap application's script: from the "name" line on, ending with "sizex of null").
set(VK_SPRITEAPP_DIR ${CMAKE_BINARY_DIR}/tests/spriteapp)
add_custom_command(
  OUTPUT ${VK_SPRITEAPP_DIR}/sprite-app
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_SPRITEAPP_DIR}/archive
  COMMAND pimasm ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/fixtures/spriteapp.txt ${VK_SPRITEAPP_DIR}/archive/init.pex
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tools/mkaspr.py -n walk -f 100 ${VK_SPRITEAPP_DIR}/archive/walk.asp 4 4
          FF0000 00FF00 0000FF FFFFFF
  COMMAND mkmtrd -n pic pattern 6 5 16 ${VK_SPRITEAPP_DIR}/archive/pic.mtd
  COMMAND mkarchive -c 1 -a $<TARGET_FILE:morvelanvk> ${VK_SPRITEAPP_DIR}/archive ${VK_SPRITEAPP_DIR}/sprite-app
  COMMAND chmod +x ${VK_SPRITEAPP_DIR}/sprite-app
  DEPENDS pimasm mkmtrd mkarchive morvelanvk ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/fixtures/spriteapp.txt
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/mkaspr.py
  COMMENT "Building the sprite application")
add_custom_target(sprite_app ALL DEPENDS ${VK_SPRITEAPP_DIR}/sprite-app)
add_test(NAME engine.sprite_program
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/bitmapapp.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/fixtures/spriteapp_expected.txt
          ${VK_RUN} ${VK_SPRITEAPP_DIR}/sprite-app console)
