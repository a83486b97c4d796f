# Videos played by a program with viewvideo: its application archive holds the program and two
# VKVD files written by mkvkvd (which also writes their frames); under a virtual display the
# program saves the window's picture after each video, and sound/videoapp.py compares them with
# the frames the videos end on.
set(VK_VIDEOAPP_DIR ${CMAKE_BINARY_DIR}/tests/videoapp)
add_custom_command(
  OUTPUT ${VK_VIDEOAPP_DIR}/video-app
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_VIDEOAPP_DIR}/archive ${VK_VIDEOAPP_DIR}/frames
  COMMAND pimasm ${CMAKE_CURRENT_SOURCE_DIR}/sound/fixtures/videoapp.txt ${VK_VIDEOAPP_DIR}/archive/init.pex
  COMMAND mkvkvd -r ${VK_VIDEOAPP_DIR}/frames 160 120 6 ${VK_VIDEOAPP_DIR}/archive/clip.vid
  COMMAND mkvkvd -n 3 160 120 6 ${VK_VIDEOAPP_DIR}/archive/short.vid
  COMMAND mkarchive -c 1 -a $<TARGET_FILE:morvelanvk> ${VK_VIDEOAPP_DIR}/archive ${VK_VIDEOAPP_DIR}/video-app
  COMMAND chmod +x ${VK_VIDEOAPP_DIR}/video-app
  DEPENDS pimasm mkvkvd mkarchive morvelanvk ${CMAKE_CURRENT_SOURCE_DIR}/sound/fixtures/videoapp.txt
  COMMENT "Building the video application")
add_custom_target(video_app ALL DEPENDS ${VK_VIDEOAPP_DIR}/video-app)
add_test(NAME engine.video_program
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/sound/videoapp.sh ${VK_VIDEOAPP_DIR}/video-app ${VK_VIDEOAPP_DIR}/frames
          ${VK_RUN})
