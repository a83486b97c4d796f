# A program of the bitmap module run as an application: its archive holds the program and a
# bitmap file (written by mkmtrd), appended to a copy of the executable; what the program prints
# is compared line by line with fixtures/bitmapapp_expected.txt.
set(VK_BITMAPAPP_DIR ${CMAKE_BINARY_DIR}/tests/bitmapapp)
add_custom_command(
  OUTPUT ${VK_BITMAPAPP_DIR}/bitmap-app
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_BITMAPAPP_DIR}/archive
  COMMAND pimasm ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/fixtures/bitmapapp.txt ${VK_BITMAPAPP_DIR}/archive/init.pex
  COMMAND mkmtrd -n ramp pattern 12 10 8 ${VK_BITMAPAPP_DIR}/archive/picture.mtd
  COMMAND mkarchive -c 1 -a $<TARGET_FILE:morvelanvk> ${VK_BITMAPAPP_DIR}/archive ${VK_BITMAPAPP_DIR}/bitmap-app
  COMMAND chmod +x ${VK_BITMAPAPP_DIR}/bitmap-app
  DEPENDS pimasm mkmtrd mkarchive morvelanvk ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/fixtures/bitmapapp.txt
  COMMENT "Building the bitmap application")
add_custom_target(bitmap_app ALL DEPENDS ${VK_BITMAPAPP_DIR}/bitmap-app)
add_test(NAME engine.bitmap_program
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/bitmapapp.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/fixtures/bitmapapp_expected.txt
          ${VK_RUN} ${VK_BITMAPAPP_DIR}/bitmap-app console)
