// Worker-thread pool: jobs on every slot, waiting for all, install counting.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <vector>

#include "common/vk_testenv.h"
#include "core/vk_sys.h"
#include "core/vk_thread.h"

namespace {

class ThreadTest : public VkEngineTest {};

// Job: sums parameter 1 values from the int array at parameter 0 into the slot's return value.
void sumjob(int slot) {
  const int *values = static_cast<const int *>(vk_thread_getvoidparameter(slot, 0));
  int count = vk_thread_getintparameter(slot, 1);
  // Summed in 64 bits and narrowed on return; the test's values are at most 999, so even all 10007
  // of them stay below ten million and fit an int.
  long long sum = 0;
  for (int i = 0; i < count; i++) sum += values[i];
  vk_thread_setintreturn(slot, static_cast<int>(sum));
}

TEST_F(ThreadTest, SplitSumEqualsSerialSumRoundAfterRound) {
  vk_thread_install();
  int n = vk_thread_getnbcore();
  ASSERT_GE(n, 1);
  // The parameter cells hold 32-bit addresses: the values are in low memory.
  std::vector<int> pattern(10007);
  for (size_t i = 0; i < pattern.size(); i++) pattern[i] = static_cast<int>(i * 7 % 1000);
  VkLowBytes low(pattern.data(), pattern.size() * sizeof(int));
  int *values = reinterpret_cast<int *>(low.data());
  int serial = std::accumulate(pattern.begin(), pattern.end(), 0);
  for (int round = 0; round < 1000; round++) {
    // The last slot also takes the remainder of the division. With 4 slots the chunk is 2501, and
    // slot 3 starts at 7503 with 2504 values, so each value is summed exactly once.
    int chunk = static_cast<int>(pattern.size()) / n;
    for (int slot = n - 1; slot >= 0; slot--) {
      int start = slot * chunk;
      int count = slot == n - 1 ? static_cast<int>(pattern.size()) - start : chunk;
      vk_thread_release(slot);
      vk_thread_setvoidparameter(slot, 0, &values[start]);
      vk_thread_setintparameter(slot, 1, count);
      vk_thread_create(slot, sumjob);
    }
    // Waits for every job; the return values are complete only after this.
    vk_thread_releaseall();
    int total = 0;
    for (int slot = 0; slot < n; slot++) total += vk_thread_getintreturn(slot);
    ASSERT_EQ(total, serial) << "round " << round;
  }
  vk_thread_uninstall();
  // The count is -1 with nothing installed, 0 after one install and 1 after two.
  EXPECT_EQ(vk_thread_getinstallcount(), -1);
}

std::atomic<int> g_release;
std::atomic<int> g_ran;
// Keeps its worker occupied until g_release is set, and counts itself only then.
void blockjob(int) {
  while (!g_release) vk_driver_sleep(1);
  g_ran++;
}
void countjob(int slot) {
  g_ran++;
  vk_thread_setintreturn(slot, 1000 + slot);
}

TEST_F(ThreadTest, AutocreateRunsInlineWhenEveryWorkerIsBusy) {
  vk_thread_install();
  int n = vk_thread_getnbcore();
  g_release = 0;
  g_ran = 0;
  // Slot 0 is left free; all the others get a job that can't finish yet.
  for (int slot = 1; slot < n; slot++) vk_thread_create(slot, blockjob);
  // Gives each worker up to 500 sleeps to leave state 0, so that the checks below don't run before
  // the jobs are picked up.
  for (int slot = 1; slot < n; slot++)
    for (int i = 0; i < 500 && vk_thread_getstate(slot) == 0; i++) vk_driver_sleep(1);
  EXPECT_EQ(vk_thread_getwaiting(), 0);
  EXPECT_EQ(vk_thread_autocreate(countjob), 0);
  // Read before any wait: the job has already finished on slot 0 when vk_thread_autocreate
  // returns.
  EXPECT_EQ(vk_thread_getintreturn(0), 1000);
  // Must come before vk_thread_releaseall, which would otherwise wait forever for the blocked
  // jobs.
  g_release = 1;
  vk_thread_releaseall();
  // The n - 1 blocked jobs plus the one inline job.
  EXPECT_EQ(g_ran, n);
  if (n > 2) {
    EXPECT_EQ(vk_thread_getindex(vk_thread_gethandle(2)), 2);
  }
  EXPECT_EQ(vk_thread_getindex(nullptr), -1);
  // Parameter 32, and slot n, one past the last slot, both read as 0.
  EXPECT_EQ(vk_thread_getintparameter(1, 32), 0);
  EXPECT_EQ(vk_thread_getintparameter(n, 0), 0);
  vk_thread_uninstall();
}

TEST_F(ThreadTest, InstallCountAndMissingInstall) {
  vk_thread_install();
  vk_thread_install();
  EXPECT_EQ(vk_thread_getinstallcount(), 1);
  vk_thread_uninstall();
  EXPECT_EQ(vk_thread_getinstallcount(), 0);
  g_ran = 0;
  // One install is still outstanding here, so the pool must go on running jobs. Slot 1 exists only
  // with more than one core.
  if (vk_thread_getnbcore() > 1) {
    vk_thread_create(1, countjob);
    vk_thread_releaseall();
    EXPECT_EQ(g_ran, 1);
  }
  vk_thread_uninstall();
  EXPECT_EQ(vk_thread_getinstallcount(), -1);
  vk_sys_setdebugmode(0);
  // One uninstall more than there were installs: it is reported, and the count had already reached
  // -1.
  std::string out = vk_test_capture([] { vk_thread_uninstall(); });
  EXPECT_NE(out.find("Message: vk_thread::uninstall() error: vk_thread::install() missing."), std::string::npos)
      << out;
}

}  // namespace
