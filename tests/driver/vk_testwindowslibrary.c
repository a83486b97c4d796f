/* A library that the Windows platform tests load: one export under its plain name, one only under
   its name with a leading underscore. */
__declspec(dllexport) int vk_testwindows_plain(void) { return 1; }
__declspec(dllexport) int _vk_testwindows_underscored(void) { return 2; }
