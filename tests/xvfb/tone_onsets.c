/* Lists the tones in raw signed 16-bit mono samples: each run of sound between silences as its
   start in milliseconds, its frequency from the sign changes (half a period apart) and its
   length in milliseconds.
   Usage: tone_onsets RATE FILE */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void report(long start, long end, long changes, long first, long last, long rate) {
  double ms = 1000.0 * (double)(end - start) / (double)rate;
  double hz = changes > 1 ? (changes - 1) / 2.0 * (double)rate / (double)(last - first) : 0;
  printf("%.3f %.0f %.3f\n", 1000.0 * (double)start / (double)rate, hz, ms);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: tone_onsets RATE FILE\n");
    return 2;
  }
  long rate = strtol(argv[1], NULL, 10);
  FILE* f = fopen(argv[2], "rb");
  if (!f || rate <= 0) {
    fprintf(stderr, "tone_onsets: cannot read %s\n", argv[2]);
    return 1;
  }
  /* A run ends after this much silence: shorter gaps are zero samples inside a wave. */
  const long gap = rate / 1000;
  long n = 0, start = -1, last = -1, changes = 0, first = 0, latest = 0;
  int sign = 0;
  int16_t s;
  while (fread(&s, sizeof s, 1, f) == 1) {
    if (s != 0) {
      int now = s > 0 ? 1 : -1;
      if (start < 0 || n - last > gap) {
        if (start >= 0) report(start, last + 1, changes, first, latest, rate);
        start = n;
        changes = 0;
      } else if (now != sign) {
        if (changes++ == 0) first = n;
        latest = n;
      }
      sign = now;
      last = n;
    }
    ++n;
  }
  if (start >= 0) report(start, last + 1, changes, first, latest, rate);
  fclose(f);
  return 0;
}
