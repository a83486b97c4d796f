/* A program that the Windows platform tests start: it writes its arguments, one a line, into the
   file named by its last argument. */
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  FILE *f = fopen(argv[argc - 1], "w");
  if (f == NULL) return 3;
  for (int i = 0; i < argc; i++) fprintf(f, "%s\n", argv[i]);
  return fclose(f) == 0 ? 0 : 4;
}
