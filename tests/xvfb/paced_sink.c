/* A sound card for SDL's disk driver: reads raw samples from a named pipe at the rate a device
   would play them, block by block on the monotonic clock, and keeps them in a file. The pipe is
   made as small as Linux allows, so the writer runs no more than a few blocks ahead and is held
   to the real pace. Ends when the writer closes the pipe.
   Usage: paced_sink FIFO OUT BYTES_PER_SECOND */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 1024 };

static long long nanos(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: paced_sink FIFO OUT BYTES_PER_SECOND\n");
    return 2;
  }
  long rate = strtol(argv[3], NULL, 10);
  int in = open(argv[1], O_RDONLY);
  FILE* out = fopen(argv[2], "wb");
  if (in < 0 || !out || rate <= 0) {
    perror("paced_sink");
    return 1;
  }
  fcntl(in, F_SETPIPE_SZ, 4096);
  const long long period = kBlock * 1000000000LL / rate;
  long long deadline = nanos();
  char block[kBlock];
  for (;;) {
    deadline += period;
    struct timespec d = {(time_t)(deadline / 1000000000LL), (long)(deadline % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &d, NULL) == EINTR) {
    }
    ssize_t got = read(in, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    fwrite(block, 1, (size_t)got, out);
    /* The writer fell behind (as a card would underrun): the pace starts again from now. */
    if (nanos() - deadline > period) deadline = nanos();
  }
  fclose(out);
  close(in);
  return 0;
}
