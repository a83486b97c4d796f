# The block decoders behind a program: its application archive holds the program and one picture
# of each block-coded crunch state 8 to 19 (written by mkmtrd from the streams of fixtures/*.hex);
# what the program prints is compared line by line with fixtures/blockapp_expected.txt.
set(VK_BLOCKAPP_DIR ${CMAKE_BINARY_DIR}/tests/blockapp)
set(VK_BLOCKAPP_FIXTURES ${CMAKE_CURRENT_SOURCE_DIR}/blockcodec/fixtures)
# State, stream file and depth of each picture.
set(VK_BLOCKAPP_PICTURES
  8 blocks565 16  9 blocks565 16  10 blocks1555 15  11 blocks1555 15  12 blocks4444 12  13 blocks4444 12
  14 palette 16  15 palette 15  16 palette 12  17 dct565 16  18 dctalpha 15  19 dctalpha 12)
set(VK_BLOCKAPP_COMMANDS)
set(VK_BLOCKAPP_INPUTS)
list(LENGTH VK_BLOCKAPP_PICTURES n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET VK_BLOCKAPP_PICTURES ${i} state)
  list(GET VK_BLOCKAPP_PICTURES ${j} stream)
  list(GET VK_BLOCKAPP_PICTURES ${k} depth)
  list(APPEND VK_BLOCKAPP_COMMANDS COMMAND mkmtrd -s ${state} ${VK_BLOCKAPP_FIXTURES}/${stream}.hex 16 16 ${depth}
       ${VK_BLOCKAPP_DIR}/archive/s${state}.mtd)
  list(APPEND VK_BLOCKAPP_INPUTS ${VK_BLOCKAPP_FIXTURES}/${stream}.hex)
endforeach()
list(REMOVE_DUPLICATES VK_BLOCKAPP_INPUTS)
add_custom_command(
  OUTPUT ${VK_BLOCKAPP_DIR}/block-app
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_BLOCKAPP_DIR}/archive
  COMMAND pimasm ${VK_BLOCKAPP_FIXTURES}/blockapp.txt ${VK_BLOCKAPP_DIR}/archive/init.pex
  ${VK_BLOCKAPP_COMMANDS}
  COMMAND mkarchive -c 1 -a $<TARGET_FILE:morvelanvk> ${VK_BLOCKAPP_DIR}/archive ${VK_BLOCKAPP_DIR}/block-app
  COMMAND chmod +x ${VK_BLOCKAPP_DIR}/block-app
  DEPENDS pimasm mkmtrd mkarchive morvelanvk ${VK_BLOCKAPP_FIXTURES}/blockapp.txt ${VK_BLOCKAPP_INPUTS}
  COMMENT "Building the block decoders' application")
add_custom_target(block_app ALL DEPENDS ${VK_BLOCKAPP_DIR}/block-app)
add_test(NAME engine.block_program
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/bitmapapp.sh ${VK_BLOCKAPP_FIXTURES}/blockapp_expected.txt
          ${VK_RUN} ${VK_BLOCKAPP_DIR}/block-app console)
