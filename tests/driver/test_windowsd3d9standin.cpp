// A Direct3D 9 that fails (Windows build only, run as driver.d3d9_standin with the stand-in
// d3d9.dll of vk_testd3d9.c beside the program): the adapter's mode is listed, and setting it ends
// the process with the fatal code and the message of the call that failed.
#ifdef _WIN32
#include <gtest/gtest.h>
// After the test framework: the system's window headers define short names as macros.
#include <windows.h>

#include <string>

#include "common/vk_testenv.h"
#include "driver/vk_driver.h"
#include "driver/vk_rendertest.h"
#include "driver/windows/vk_driver_windows.h"
#include "screen/vk_screen.h"

namespace {

typedef void (*refusefunction)(int modes);

// The stand-in's switch, or null when the system's d3d9.dll is the one loaded.
refusefunction standin() {
  HMODULE library = GetModuleHandleA("d3d9.dll");
  if (library == nullptr) library = LoadLibraryA("d3d9.dll");
  return library
             ? reinterpret_cast<refusefunction>(reinterpret_cast<void *>(GetProcAddress(library, "vk_testd3d9_refuse")))
             : nullptr;
}

class D3d9StandIn : public VkEngineSuite<> {
 protected:
  static void SetUpTestSuite() {
    table = vk_test_start("", 16 << 20);
    vk_screen_setmode(640, 480, 16, -1, "console");
  }
  static void TearDownTestSuite() {
    vk_screen_setmode(640, 480, 16, -1, "console");
    VkEngineSuite<>::TearDownTestSuite();
  }
  void SetUp() override {
    VkEngineSuite<>::SetUp();
    if (standin() == nullptr) GTEST_SKIP() << "the stand-in d3d9.dll is not loaded (run as driver.d3d9_standin)";
    if (GetSystemMetrics(SM_CXSCREEN) <= 0) GTEST_SKIP() << "no display";
  }
};

// The device refused, then the adapter mode refused at set-mode: each ends the process with the
// fatal code after its message (the box is closed as it comes up).
TEST_F(D3d9StandIn, AFailedSetModeEndsTheProcessWithTheFatalCode) {
  const struct {
    int refusemodes;
    const char *message;
  } cases[] = {{0, "DirectX IDirect3D9::CreateDevice\\(\\) error!"},
               {1, "DirectX IDirect3D9::EnumAdapterModes\\(\\) error!"}};
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          dup2(2, 1);
          vk_rendertest::vk_rendertest_dismissboxes();
          standin()(c.refusemodes);
          vk_screen_setmode(640, 480, 16, -1, "d3d9");
          exit(0);
        },
        ::testing::ExitedWithCode(vk_driver_fatalexitcode), c.message);
  }
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
#endif
