/* A small library for the dynamic-library tests: one function under its plain name and one
   exported only with a leading underscore. */
int vk_test_plain(int x) { return x + 1; }
int _vk_test_underscored(int x) { return x * 2; }
/* A registry function: no arguments, an int result. */
int vk_test_answer(void) { return 42; }
