# The tests of the Windows build (mingw-w64, cmake/mingw-w64.cmake): the test programs of the
# folders whose code runs the same on Windows, built with a GoogleTest compiled from Debian's
# googletest sources by the same cross compiler, and run as Windows programs under Wine (the
# toolchain's emulator, scripts/wine-run.sh). Sources that need Linux-only tools or behaviour are
# left out; each is listed below with its reason, which CTest prints as a skipped test.
set(VK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources built for the Windows tests")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Programs run without a display (a message box of a fatal report then ends at once instead of
# waiting for a click), in the build's prefix; the window tests of the driver folder run on the
# virtual display, in a prefix of their own: a prefix's desktop keeps the display of the program
# that started it.
set(VK_RUN ${CMAKE_CROSSCOMPILING_EMULATOR})
set(VK_RUNDISPLAY ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix-display)

file(GLOB VK_TEST_COMMON CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/common/*.cpp)
add_library(vktestcommon STATIC ${VK_TEST_COMMON})
target_include_directories(vktestcommon PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vktestcommon PUBLIC vkengine GTest::gtest GTest::gmock)
target_compile_definitions(vktestcommon PUBLIC
  VK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}" VK_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
# The POSIX calls the tests make that Windows names otherwise.
target_compile_options(vktestcommon PUBLIC -include ${CMAKE_CURRENT_SOURCE_DIR}/common/vk_testposix.h)

# Left out on Windows, with the reason CTest prints for each as a skipped test: whole sources
# ("folder/file.cpp") and single tests ("folder:Suite.Test").
set(VK_WINDOWS_LEFTOUT
  "ui/test_winboxwindowxdo.cpp=drives the engine's window with xdotool on an X server"
  "ui/test_winboxmenuxdo.cpp=drives the engine's window with xdotool on an X server"
  "ui/test_winboxselectwindow.cpp=drives the SDL window with an input script on an X server"
  "ui:WinboxSelectTest.FileLinesEqualTheirModel=compares with a model of the Linux file system (/proc/self/mounts) in python3"
  "shell/test_runmvkxdo.cpp=drives the engine's window with xdotool on an X server"
  "shell/test_openerxdo.cpp=drives the engine's window with xdotool on an X server"
  "shell:RunMvkTest.ChecksumAndKeysEqualThePythonModel=compares with a python3 model of the checksum and the keys"
  "ui/test_grapheditor.cpp=compares with Boost.Graph and uses the game's path fixtures, not in the Windows build"
  "ui/test_interfacescript.cpp=compares label texts with iconv"
  "ui/test_interfacewindow.cpp=sends window-system events through the Linux driver's SDL window"
  "ui/test_graphviewwindow.cpp=reads the Linux driver's SDL window back from the X server"
  "ui/test_graphviewmesa.cpp=compares with Mesa's rasterizer reached through SDL"
  "ui/test_interfacemesa.cpp=compares with Mesa's rasterizer in an opengl1 window of the Linux driver; ui.windows compares the d3d9 frames"
  "ui/test_menupad.cpp=drives game menus with SDL's virtual game controller"
  "ui/test_menukeys.cpp=sends window-system events through the Linux driver's SDL window"
  "ui/test_winboxlooks.cpp=compares with a python3 model of the widget recipes"
  "ui/test_winboxmenuwindow.cpp=drives the SDL window with an input script on an X server"
  "ui/test_winboxeventwindow.cpp=drives the SDL window with an input script on an X server"
  "ui/test_interfacexdo.cpp=drives the engine's window with xdotool on an X server"
  "ui/test_winboxframexdo.cpp=drives the engine's window with xdotool on an X server"
  "ui/test_dialogsxdo.cpp=drives the engine's window with xdotool on an X server"
  "core/test_cachedmem.cpp=forks and pipes between processes"
  "core:SysBase.AgreesWithCoreutils=compares with coreutils' base64 and base32"
  "core:LowmemDeath.NoMemoryAtAllEndsWithTheFatalReport=GoogleTest's simple regular expressions of Windows cannot read the pattern"
  "core:LowmemDeath.OverwrittenHeaderIsReportedAtTheNextCheck=GoogleTest's simple regular expressions of Windows cannot read the pattern"
  "core:LowmemDeath.FreeingAForeignAddress=GoogleTest's simple regular expressions of Windows cannot read the pattern"
  "file/test_memorycard.cpp=the saves' folder comes from XDG_DATA_HOME (Linux); driver/test_windowsplatform.cpp checks the Windows saves"
  "file/test_file_platform.cpp=checks the Linux file system (XDG folders, /proc, mount points); driver/test_windowsplatform.cpp checks the Windows one"
  "file:ChunkSearchTest.SearchesFindWhatTheHeadersTell=makes its media with sox and ffmpeg"
  "file:ChunkSearchTest.SeededCorruptionsOfRealFiles=makes its media with sox and ffmpeg"
  "file:ChunkSearchTest.WaveSamplesReadAfterTheDataChunkAreTheToolsOwn=makes its media with sox"
  "file:ForeignScriptTest.ProgramReadsWaveSamplesAndWalksXml=makes its media with sox"
  "file:CryptTest.AesCbcAgreesWithOpenssl=compares with openssl"
  "file:CryptTest.DesBlowfishRc4AgreeWithOpenssl=compares with openssl"
  "file:FileWholeTest.ListingsAndTheCurrentDirectory=compares with the host's canonical Linux paths"
  "file:FileWholeTest.VolumesAreTheMountPoints=volumes are Linux mount points there, drive letters here"
  "file:FormatTest.ArchivesPacksAndSaves=finds the saves under XDG_DATA_HOME (Linux)"
  "file:XmlTest.CorpusReadsAsElementTreeReadsIt=compares with python3's ElementTree"
  "file:XmlTest.WrittenDocumentsPassXmllintAndReadBackToTheSameBytes=checks with xmllint"
  "script/test_pluginlibrary.cpp=plugin libraries resolve the engine against the executable (ELF dynamic list)"
  "script/test_bindingcoverage.cpp=reads the binding lists through Linux-only tools"
  "script:PimField.SixteenBitSplitterAgreesOnConvertedTexts=makes its folders with the shell's mkdir -p"
  "script:PimHeaderTest.PackedHeadersLoadThroughThePacker=makes its folders with the shell's mkdir -p"
  "script:PimReadLineReferenceTest.ReadersAgreeWithTheReferenceOnRealText=runs the Linux reference reader"
  "screen:DspConvert.AgreesWithFfmpeg=compares with ffmpeg's conversions"
  "screen:ScreenBlitTest.EveryBlitEqualsTheReferencePixelForPixel=compares with the python3 reference"
  "screen:ScreenBlitTest.StretchedColumnsAndRowsEqualTheReference=compares with the python3 reference"
  "bitmap/test_bitmapcodecblocks.cpp=compares with libjpeg-turbo, which has no Windows build here"
  "bitmap/test_bitmapcodecmesa.cpp=compares with Mesa's decoders reached through SDL"
  "blockcodec/test_blockmacro.cpp=compares with libjpeg-turbo, which has no Windows build here"
  "blockcodec:BlockChecks.OrientationsEqualNumpyFlipsOfTheIdentityCopy=compares with python3's numpy"
  "blockcodec:Block4444Checks.OrientationsEqualNumpyFlipsOfTheStraightCopy=compares with python3's numpy"
  "render/test_renderpolymesa.cpp=compares with Mesa's feedback mode reached through SDL"
  "eng3d/test_eng3dmodels.cpp=compares with python3's shapely and numpy"
  "eng3d/test_eng3dpeers.cpp=compares with glm and Irrlicht, which have no Windows build here"
  "eng3d/test_obj3dpeers.cpp=compares with python3's numpy and scipy, glm and assimp"
  "eng3d/test_obj3dprogram.cpp=runs the engine and pimasm of the Linux build (eng3d.programs_d3d9 runs its program in console mode and d3d9)"
  "eng3d/test_eng3dwindows.cpp=looks at the engine's windows on an X server through Xlib (eng3d.programs_d3d9 runs its programs in console mode and d3d9)"
  "eng3d/test_mkmat3d.cpp=runs the chunk tool of the Linux build"
  "eng3d/test_eng3dmeshes.cpp=compares with assimp and Mesa, and looks at the engine's windows on an X server through Xlib"
  "eng3d/test_scn3droomprogram.cpp=converts its room with assimp and looks at the engine's windows on an X server through Xlib (eng3d.programs_d3d9 runs its program in console mode and d3d9)"
  "world/test_world3dwindows.cpp=looks at the engine's windows on an X server through Xlib"
  "world/test_modelwindows.cpp=looks at the engine's windows on an X server through Xlib"
  "world/test_particlewindows.cpp=looks at the engine's windows on an X server through Xlib"
  "eng3d/test_scn3dmatrix.cpp=compares with glm, which has no Windows build here"
  "world/test_world3dpeers.cpp=compares with python3's numpy and Bullet"
  "render/test_rendersoftmesa.cpp=compares with Mesa's rasterizer reached through SDL"
  "render/test_rendertexmesa.cpp=compares with Mesa's rasterizer reached through SDL"
  "render/test_scn3dmesa.cpp=compares with Mesa's rasterizer reached through SDL"
  "render/test_rendersoftprogram.cpp=looks at the engine's windows on an X server through Xlib"
  "sound/test_videoplayerdevice.cpp=captures the sound through SDL's disk audio driver"
  "sound:SoundMixerTest.OutputThroughTheDiskDriverEqualsTheModel=captures the sound through SDL's disk audio driver; driver.sound_capture checks the DirectSound output"
  "sound:SoundScriptTest.ProgramMixesVoicesIntoTheStream=captures the sound through SDL's disk audio driver; driver.sound_capture checks the DirectSound output"
  "ui:MenuSoundTest.OneSoundPerActionAndTheCancelAtTheEnds=counts the voices of SDL's disk audio driver; driver.sound_capture checks the DirectSound output"
  "sound:SoundChunkTest.LoadAllGoesByExtension=makes its sounds with sox"
  "sound:SoundChunkTest.WaveHeaderMatchesTheTools=compares with the WAVE headers of sox and ffmpeg"
  "sound:SoundCodecTest.CrunchMovesBetweenTypes=makes its sounds with sox"
  "sound:SoundCodecTest.RoundTripsKeepTheirSignalToNoiseFloors=makes its sounds with sox"
  "sound:SoundCodecTest.EngineBytesDecodeAsInAModelOfTheCodecs=makes its sounds with sox and compares with a python3 model"
  "sound:SoundEditTest.FiltersConversionAndNormalisationEqualTheModel=makes its sounds with sox"
  "sound:SoundPlayTest.StreamedMusic=makes its sounds with sox"
  "sound:SoundPlayTest.StreamedMusicRefusesWhatItCannotPlay=makes its sounds with sox"
  "sound:LocalizerTest.TextFilesGiveTheIdTable=makes its UTF-16 texts with iconv"
  "sound:LocalizerTest.APackedCopyGivesTheSameTable=makes its UTF-16 texts with iconv"
  "ui:TextEditorTest.PlainTextFilesMatchTheShell=compares with printf, unix2dos, tr, sed and cut"
  "sound:LocalizerTest.TheRing=makes its UTF-16 texts with iconv"
  "sound:LocalizerTest.MutatedFilesNeverFault=makes its UTF-16 texts with iconv"
  "sound:VideoDctTest.EncodedFramesDecodeCloseToTheirPictures=compares with ffmpeg's pictures"
  "sound:VideoFuzzTest.MutatedAviFilesNeverFault=makes its media with ffmpeg"
  "sound:VideoFuzzTest.MutatedWavSoundtracksNeverFault=makes its sounds with sox"
  "sound:VideoSourceTest.TheSoundtrackBesideASequenceIsSearchedByCuttingTheName=makes its sounds with sox"
  "sound:VideoSourceTest.AWavAloneLoopsThroughItsData=makes its sounds with sox"
  "sound:VideoSourceTest.OtherWavFormatsAreRefused=makes its sounds with sox"
  "sound:VideoSourceTest.UncompressedAviFramesEqualFfmpegsDecode=compares with ffmpeg's decode"
  "sound:VideoSourceTest.CompressedAviFramesGoToTheirCodec=makes its media with ffmpeg"
  "sound:VideoSourceTest.AnAnimatedSpriteGivesItsPictures=makes its sprite with python3"
  "sound:VideoStreamTest.LosslessMethodsGiveTheFramesOfFfmpeg=compares with ffmpeg's frames"
  "sound:VideoStreamTest.SoundtracksDecodeInEveryCodec=makes its sounds with sox"
  "network/test_networkhttp.cpp=serves and uploads through python3 peers"
  "network/test_networkscript.cpp=talks with a python3 peer"
  "network:TransfertPeerTest.*=talks with python3 peers"
  "network:TransfertProcessTest.TwoEngineProcesses=starts its second copy through /proc/self/exe and POSIX process calls"
  "world/test_fastcol3dpeers.cpp=compares with a python3 model and Bullet, which has no Windows build here"
  "world/test_particlemodel.cpp=compares with python3 models of the particles and the liquid waves (numpy)"
  "world:OctreeTest.WalksRandomTreesAsThePythonModel=compares with a python3 model"
)

function(vk_windows_skipped name reason)
  add_test(NAME windows.skipped.${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped on Windows: ${reason}")
  set_tests_properties(windows.skipped.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped on Windows")
endfunction()

# The shell's window tests, run on the virtual desktop (shell.programs_windows, below).
set(VK_SHELL_WINDOWS_TESTS "SplashWindowTest.*:LaunchWindowWindowsTest.*")

set(VK_WINDOWS_TEST_FOLDERS core file script math screen driver bitmap blockcodec render eng3d world sound network ui shell)
foreach(folder ${VK_WINDOWS_TEST_FOLDERS})
  if(folder STREQUAL "driver")
    # The driver folder's other programs test the Linux platform layer.
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/driver/test_windows*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endif()
  set(filter "")
  foreach(entry ${VK_WINDOWS_LEFTOUT})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} what)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 reason)
    if(what MATCHES "^${folder}/(.*)\\.cpp$")
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${what})
      vk_windows_skipped(${folder}.${CMAKE_MATCH_1} "${reason}")
    elseif(what MATCHES "^${folder}:(.*)$")
      string(APPEND filter ":${CMAKE_MATCH_1}")
      vk_windows_skipped(${folder}.${CMAKE_MATCH_1} "${reason}")
    endif()
  endforeach()
  # The 3D engine's and the worlds' frames drawn in "d3d9" windows, and the toolkit's windows in
  # "gdi" and "d3d9" ones, run in tests of their own (below).
  if(folder STREQUAL "eng3d" OR folder STREQUAL "world" OR folder STREQUAL "ui")
    string(APPEND filter ":*.Windows*")
  elseif(folder STREQUAL "shell")
    string(APPEND filter ":${VK_SHELL_WINDOWS_TESTS}")
  endif()
  if(sources)
    add_executable(tests_${folder} ${sources})
    target_link_libraries(tests_${folder} PRIVATE vktestcommon GTest::gtest_main)
    set(arguments --gtest_brief=1)
    if(filter)
      string(SUBSTRING "${filter}" 1 -1 filter)
      list(APPEND arguments --gtest_filter=-${filter})
    endif()
    if(folder STREQUAL "driver")
      add_test(NAME ${folder} COMMAND ${VK_RUNDISPLAY} $<TARGET_FILE:tests_${folder}> ${arguments})
    else()
      add_test(NAME ${folder} COMMAND tests_${folder} ${arguments})
      set_tests_properties(${folder} PROPERTIES ENVIRONMENT "DISPLAY=")
    endif()
  endif()
endforeach()

# The engine folders' programs run their fuzz loops in fewer rounds under Wine (its process and
# file calls make each round far slower); the sound tests play through DirectSound into ALSA's
# null device, the default device of the HOME they are given.
set(VK_NULLSOUNDHOME ${CMAKE_BINARY_DIR}/nullsoundhome)
file(WRITE ${VK_NULLSOUNDHOME}/.asoundrc "pcm.!default {\n  type plug\n  slave { pcm \"null\"\n format S16_LE }\n}\n")
foreach(folder bitmap blockcodec render eng3d sound network ui shell)
  set_tests_properties(${folder} PROPERTIES ENVIRONMENT "DISPLAY=;MORVELANVK_FUZZROUNDS=2000")
endforeach()
set_tests_properties(sound PROPERTIES ENVIRONMENT "DISPLAY=;MORVELANVK_FUZZROUNDS=2000;HOME=${VK_NULLSOUNDHOME}")

# The 3D engine's and the worlds' frames drawn through the "d3d9" kind's render hooks, against the
# software renderer's, on the virtual display; they read the device's back buffer, alone. So do the
# toolkit's windows, menus, widgets, script editor, debugger, graph views, interfaces and game menus
# drawn in "gdi" and "d3d9" windows.
foreach(folder eng3d world ui)
  set(filter *.Windows*)
  if(folder STREQUAL "eng3d")
    string(APPEND filter ":-Eng3dProgramD3d9Test.*")
  elseif(folder STREQUAL "world")
    string(APPEND filter ":-WorldProgramD3d9Test.*")
  elseif(folder STREQUAL "ui")
    string(APPEND filter ":-*WinboxProgramWindowsTest.*")
  endif()
  add_test(NAME ${folder}.windows COMMAND ${VK_RUNDISPLAY} $<TARGET_FILE:tests_${folder}> --gtest_brief=1
    --gtest_filter=${filter})
  set_tests_properties(${folder}.windows PROPERTIES RUN_SERIAL TRUE FAIL_REGULAR_EXPRESSION "SKIPPED")
endforeach()

# The actors drawn by the game base in "gdi" and "d3d9" windows, read back from the window and the
# device's back buffer (the game folder's other tests compare with peers and tools of the Linux
# build only).
add_executable(tests_game game/test_actorwindows.cpp)
target_link_libraries(tests_game PRIVATE vktestcommon GTest::gtest_main)
add_test(NAME game.windows COMMAND ${VK_RUNDISPLAY} $<TARGET_FILE:tests_game> --gtest_brief=1 --gtest_filter=*.Windows*)
set_tests_properties(game.windows PROPERTIES RUN_SERIAL TRUE FAIL_REGULAR_EXPRESSION "SKIPPED")

# The OpenGL back end's tests run through WGL with the same expected pixels; they and the
# Direct3D 9 tests read the window back from the screen, so the program runs alone.
target_sources(tests_driver PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/driver/test_gl.cpp)
set_tests_properties(driver PROPERTIES RUN_SERIAL TRUE)

# The Windows driver tests start a helper program and load a small library.
add_executable(vk_testwindowshelper driver/vk_testwindowshelper.c)
add_library(vk_testwindowslibrary SHARED driver/vk_testwindowslibrary.c)
target_compile_definitions(tests_driver PRIVATE VK_TEST_WINDOWSHELPER="$<TARGET_FILE:vk_testwindowshelper>"
  VK_TEST_WINDOWSLIBRARY="$<TARGET_FILE:vk_testwindowslibrary>")
add_dependencies(tests_driver vk_testwindowshelper vk_testwindowslibrary)
# The registry: a second run reads what the first wrote, and Wine's own tool sees it. (Wine hands
# its programs no variable whose name starts with "VK_": these settings are named otherwise.)
add_test(NAME driver.registry_nextrun COMMAND ${VK_RUNDISPLAY} $<TARGET_FILE:tests_driver> --gtest_brief=1
  --gtest_filter=WindowsPlatform.RegistryValueOfAnEarlierRunIsRead)
add_test(NAME driver.registry_outside COMMAND ${VK_RUNDISPLAY} reg query "HKCU\\Software\\MorvelanVkTest" /v greeting)
set_tests_properties(driver PROPERTIES FIXTURES_SETUP vkregistry)
set_tests_properties(driver.registry_nextrun PROPERTIES FIXTURES_REQUIRED vkregistry
  ENVIRONMENT "MORVELANVK_REGISTRYNEXTRUN=1" FAIL_REGULAR_EXPRESSION "SKIPPED")
set_tests_properties(driver.registry_outside PROPERTIES FIXTURES_REQUIRED vkregistry
  PASS_REGULAR_EXPRESSION "greeting[ \t]+REG_SZ[ \t]+hello from the engine")

# Pads: the driver program runs again from folders that hold a stand-in XInput or DirectInput
# library, loaded in place of the system's by an override; elsewhere those tests skip.
foreach(pads xinput dinput8)
  set(padlibrary vk_test${pads})
  if(pads STREQUAL "xinput")
    add_library(${padlibrary} SHARED driver/vk_testxinput.c)
    set(padname xinput1_3)
    set(padfilter WindowsXInput.*)
  else()
    add_library(${padlibrary} SHARED driver/vk_testdinput8.c)
    set(padname dinput8)
    set(padfilter WindowsDirectInput.*)
  endif()
  set_target_properties(${padlibrary} PROPERTIES OUTPUT_NAME ${padname} PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/padtests/${pads})
  add_dependencies(tests_driver ${padlibrary})
  add_custom_command(TARGET tests_driver POST_BUILD COMMAND ${CMAKE_COMMAND} -E create_hardlink
    $<TARGET_FILE:tests_driver> ${CMAKE_BINARY_DIR}/padtests/${pads}/$<TARGET_FILE_NAME:tests_driver>)
  add_test(NAME driver.pads_${pads} COMMAND ${VK_RUNDISPLAY}
    ${CMAKE_BINARY_DIR}/padtests/${pads}/$<TARGET_FILE_NAME:tests_driver> --gtest_brief=1 --gtest_filter=${padfilter})
  set_tests_properties(driver.pads_${pads} PROPERTIES ENVIRONMENT "WINEDLLOVERRIDES=${padname}=n"
    FAIL_REGULAR_EXPRESSION "SKIPPED")
endforeach()

# Sound: DirectSound under Wine plays into ALSA's file plugin (as 16-bit samples: the plugin's
# WAVE header cannot tell Wine's float samples), the default device of the HOME the program is
# given; the test reads the capture.
set(VK_SOUNDHOME ${CMAKE_BINARY_DIR}/soundhome)
file(WRITE ${VK_SOUNDHOME}/.asoundrc "pcm.!default {\n  type plug\n  slave { pcm \"capture\"\n format S16_LE }\n}\npcm.capture {\n  type file\n  slave.pcm \"null\"\n  file \"${VK_SOUNDHOME}/capture.wav\"\n  format \"wav\"\n}\n")
add_test(NAME driver.sound_capture COMMAND ${VK_RUNDISPLAY} $<TARGET_FILE:tests_driver> --gtest_brief=1
  --gtest_filter=WindowsSound.*)
set_tests_properties(driver.sound_capture PROPERTIES FAIL_REGULAR_EXPRESSION "SKIPPED"
  ENVIRONMENT "HOME=${VK_SOUNDHOME};MORVELANVK_SOUNDCAPTURE=${VK_SOUNDHOME}/capture.wav")

# The demo (examples/demo) plays its recorded input in a "gdi" window with the checks of the Linux
# runs (shell/demo.cmake); its sound goes through DirectSound into ALSA's file plugin.
add_test(NAME engine.demo_gdi COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/demo.sh gdi 0
  ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/demo_frame60.png ${CMAKE_BINARY_DIR}/examples/demo/demo-app.exe
  ${VK_RUNDISPLAY})
# The same in a "d3d9" window, in a prefix of its own that demo.sh gives a virtual desktop (whose
# adapter lists 640 by 480): its frame 60, read back from the device's back buffer, matches within
# 8 per channel.
set(VK_RUNDESKTOP ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix-desktop)
add_test(NAME engine.demo_d3d9 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/demo.sh d3d9 8
  ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/demo_frame60.png ${CMAKE_BINARY_DIR}/examples/demo/demo-app.exe
  ${VK_RUNDESKTOP})
set_tests_properties(engine.demo_d3d9 PROPERTIES RUN_SERIAL TRUE)
# So do the base level's run (shell/baselevel.cmake) and the sample game's recorded play
# (shell/game.sh) in "d3d9" windows, with the checks of the Linux runs: the software renderer's
# frames, presented through the device's back buffer and read back from it, equal the stored ones.
set(VK_BASELEVEL_KINDS d3d9)
set(VK_BASELEVEL_RUN ${VK_RUNDESKTOP})
include(shell/baselevel.cmake)
# The world flight, the model walk and the particle programs (world/fixtures/world3dflight.txt,
# modelwalk.txt and particlewindows.txt), run by the engine's shell inside the world tests' program
# in console mode and in a "d3d9" window of 320 by 240, a mode the adapter lists in the virtual
# desktop: their checksums equal the test's own frames (the particles' the stored ones) and the
# back buffer, read back by the program, shows its draw buffer.
add_test(NAME world.programs_d3d9 COMMAND bash -c "bash \"$1\" \"$2\" \"$3\" && exec \"$2\" \"$3\" \"$4\" --gtest_brief=1 --gtest_filter=WorldProgramD3d9Test.*"
  programs_d3d9 ${CMAKE_CURRENT_SOURCE_DIR}/shell/winedesktop.sh ${VK_RUNDESKTOP} $<TARGET_FILE:tests_world>)
set_tests_properties(world.programs_d3d9 PROPERTIES RUN_SERIAL TRUE FAIL_REGULAR_EXPRESSION "SKIPPED")
# The 3D engine's programs (eng3d/vk_eng3dprogramtest.h: the core, scene, material and object
# programs, and the room program of eng3d/vk_scn3droomtest.h on its kept conversion) the same
# way: their checksums and lines equal the test's own calls, and the "d3d9"
# window's back buffer, read back by the program, shows its draw buffer.
add_test(NAME eng3d.programs_d3d9 COMMAND bash -c "bash \"$1\" \"$2\" \"$3\" && exec \"$2\" \"$3\" \"$4\" --gtest_brief=1 --gtest_filter=Eng3dProgramD3d9Test.*"
  programs_d3d9 ${CMAKE_CURRENT_SOURCE_DIR}/shell/winedesktop.sh ${VK_RUNDESKTOP} $<TARGET_FILE:tests_eng3d>)
set_tests_properties(eng3d.programs_d3d9 PROPERTIES RUN_SERIAL TRUE FAIL_REGULAR_EXPRESSION "SKIPPED")
# The toolkit programs of the frame tests (ui/vk_winboxframeprogram.h) the same way, in "gdi" and
# "d3d9" windows of 640 by 480: the frames they save equal the console mode's, the windows show
# their draw buffers, a press on the close box ends them.
add_test(NAME ui.programs_windows COMMAND bash -c "bash \"$1\" \"$2\" \"$3\" && exec \"$2\" \"$3\" \"$4\" --gtest_brief=1 --gtest_filter=*WinboxProgramWindowsTest.*"
  programs_windows ${CMAKE_CURRENT_SOURCE_DIR}/shell/winedesktop.sh ${VK_RUNDESKTOP} $<TARGET_FILE:tests_ui>)
set_tests_properties(ui.programs_windows PROPERTIES RUN_SERIAL TRUE FAIL_REGULAR_EXPRESSION "SKIPPED")
# The shell's windows there too: the start-up splash in a "gdi" window and the launch window of a
# packaged application in a "d3d9" one, whose back buffer equals the reference picture of the
# Linux runs (its RGB bytes made from the PNG by ffmpeg at build time).
set(VK_LAUNCHWINDOW_RGB ${CMAKE_BINARY_DIR}/tests/launchwindow.rgb)
add_custom_command(OUTPUT ${VK_LAUNCHWINDOW_RGB}
  COMMAND ffmpeg -v error -y -i ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/launchwindow.png -f rawvideo -pix_fmt rgb24
    ${VK_LAUNCHWINDOW_RGB}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/launchwindow.png)
add_custom_target(launchwindow_rgb DEPENDS ${VK_LAUNCHWINDOW_RGB})
add_dependencies(tests_shell launchwindow_rgb namedarchive_fixtures)
target_compile_definitions(tests_shell PRIVATE VK_TEST_LAUNCHWINDOW_RGB="${VK_LAUNCHWINDOW_RGB}")
add_test(NAME shell.programs_windows COMMAND bash -c "bash \"$1\" \"$2\" \"$3\" && exec \"$2\" \"$3\" \"$4\" --gtest_brief=1 --gtest_filter=${VK_SHELL_WINDOWS_TESTS}"
  programs_windows ${CMAKE_CURRENT_SOURCE_DIR}/shell/winedesktop.sh ${VK_RUNDESKTOP} $<TARGET_FILE:tests_shell>)
set_tests_properties(shell.programs_windows PROPERTIES RUN_SERIAL TRUE FAIL_REGULAR_EXPRESSION "SKIPPED")
# The camera walk (shell/levelwalk.cmake) too: its lines and frames equal the Linux runs'.
set(VK_LEVELWALK_KINDS d3d9)
set(VK_LEVELWALK_RUN ${VK_RUNDESKTOP})
include(shell/levelwalk.cmake)
foreach(kind gdi d3d9)
  add_test(NAME engine.game_${kind} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/game.sh ${kind}
    ${CMAKE_CURRENT_SOURCE_DIR}/shell/fixtures/game_endstate.txt ${CMAKE_BINARY_DIR}/examples/game/game-app.exe
    ${VK_RUNDESKTOP})
  set_tests_properties(engine.game_${kind} PROPERTIES RUN_SERIAL TRUE)
endforeach()
# A Direct3D 9 that lists a 640 by 480 mode and makes no device (driver/vk_testd3d9.c), beside a
# link of the driver tests: setting a "d3d9" mode ends the process with the fatal code.
add_library(vk_testd3d9 SHARED driver/vk_testd3d9.c)
set_target_properties(vk_testd3d9 PROPERTIES OUTPUT_NAME d3d9 PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/d3d9tests)
add_dependencies(tests_driver vk_testd3d9)
add_custom_command(TARGET tests_driver POST_BUILD COMMAND ${CMAKE_COMMAND} -E create_hardlink
  $<TARGET_FILE:tests_driver> ${CMAKE_BINARY_DIR}/d3d9tests/$<TARGET_FILE_NAME:tests_driver>)
add_test(NAME driver.d3d9_standin COMMAND ${VK_RUNDISPLAY}
  ${CMAKE_BINARY_DIR}/d3d9tests/$<TARGET_FILE_NAME:tests_driver> --gtest_brief=1 --gtest_filter=D3d9StandIn.*)
set_tests_properties(driver.d3d9_standin PROPERTIES ENVIRONMENT "WINEDLLOVERRIDES=d3d9=n"
  FAIL_REGULAR_EXPRESSION "SKIPPED" RUN_SERIAL TRUE)
# The programs that open windows run alone: the driver tests read their windows back from the
# screen, where another window would lie over them.
set_tests_properties(engine.demo_gdi driver.pads_dinput8 PROPERTIES RUN_SERIAL TRUE)

# Sockets: the engine under Wine and python3 peers on the host's loopback.
add_test(NAME driver.sockets_peers COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/driver/windowspeers.sh
  ${VK_RUN} $<TARGET_FILE:tests_driver>)
set_tests_properties(driver.sockets_peers PROPERTIES ENVIRONMENT "DISPLAY=" FAIL_REGULAR_EXPRESSION "SKIPPED")

# The core tests check the CRC-32 against zlib's (Debian's mingw-w64 build of it), so do the text
# documents'.
target_link_libraries(tests_core PRIVATE z)
target_link_libraries(tests_ui PRIVATE z)

# An archive or a program named on the command line (run on the virtual display: an application
# archive opens a window).
include(shell/namedarchive.cmake)

# The executable itself: console mode starts and stops with no leak report.
add_test(NAME engine.console_start_stop COMMAND morvelanvk console)
set_tests_properties(engine.console_start_stop PROPERTIES FAIL_REGULAR_EXPRESSION "Memory block|error"
  ENVIRONMENT "DISPLAY=")
