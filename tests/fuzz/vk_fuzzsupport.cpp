/*
 * Starts the engine for the fuzz targets, hands each input to it as a memory file, finds a local
 * port that works and compares block counts. Two things last between inputs: the started flag and
 * a map from file name to the low-memory copy behind it. A target takes the count, installs its
 * file, uses and uninstalls it, then checks the count, so the copy must be gone by then.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/vk_lowmem.h"
#include "core/vk_scratchbuffer.h"
#include "core/vk_sys.h"
#include "driver/vk_driver.h"
#include "file/vk_filememory.h"
#include "file/vk_stream.h"
#include "network/vk_network.h"
#include "vk_fuzz.h"

namespace {
bool g_started = false;
std::map<std::string, void *> g_files;
}  // namespace

void vk_fuzz_start() {
  if (g_started) return;
  g_started = true;
  vk_sys_setdebugmode(0);
  if (vk_driver_start("console", 16 << 20, nullptr) == nullptr) {
    fprintf(stderr, "fuzz: the engine did not start\n");
    abort();
  }
}

void vk_fuzz_installfile(const char *name, const uint8_t *data, size_t size) {
  // The map keeps one pointer per name, so an earlier copy must be freed before its entry is
  // overwritten.
  vk_fuzz_uninstallfile(name);
  void *copy = vk_driver_lowalloc(size);
  if (size) memcpy(copy, data, size);
  g_files[name] = copy;
  vk_filememory_directinstall(name, copy, static_cast<int>(size), vk_filememory_typeconstant);
}

void vk_fuzz_uninstallfile(const char *name) {
  auto f = g_files.find(name);
  if (f == g_files.end()) return;
  // The engine lets go of the name before the memory under it is freed.
  vk_filememory_uninstall(name);
  vk_driver_lowfree(f->second);
  g_files.erase(f);
}

std::string vk_fuzz_listen(int firstport) {
  vk_scratchbuffer_install();
  vk_stream_install();
  vk_network_install();
  vk_network_setnberrorretry(1);
  vk_network_setstalllimit(200);
  for (int port = firstport; port < firstport + 1000; port++) {
    std::string address = "127.0.0.1," + std::to_string(port);
    vk_network_serverconnect(address.c_str());
    vk_tnetworkhandle *probe = vk_network_clientconnect(address.c_str());
    if (probe == nullptr) continue;
    vk_tnetworkhandle *server = nullptr;
    // The connection may not be there at once, so it is asked for up to 1000 times.
    for (int i = 0; i < 1000 && server == nullptr; i++) server = vk_network_serverconnect(address.c_str());
    vk_network_disconnect(probe);
    if (server == nullptr) continue;
    vk_network_disconnect(server);
    return address;
  }
  return "";
}

int vk_fuzz_blocks() { return vk_lowmem_getnbusedblock(); }

void vk_fuzz_checkblocks(int before, const char *target) {
  int after = vk_lowmem_getnbusedblock();
  if (after == before) return;
  fprintf(stderr, "fuzz %s: %d block(s) in use before the input, %d after\n", target, before, after);
  abort();
}
