/* A sound card for SDL's disk driver: reads raw samples from a named pipe into a buffer of
   eight blocks (85 ms at 48 kHz, about as deep as a desktop sound server's) and plays them out
   of it at the rate a device would, block by block on the monotonic clock, into a file. Like a
   card's, its clock never slips: a late wake-up of this process plays the blocks that were due
   at once, and a block the writer has not delivered by its time is heard as silence (an
   underrun, reported on stderr as "underrun at BYTE", its offset in the file), so the file's
   sample count is the card's real time. The pipe is made as small as Linux allows, so that the
   writer, which runs ahead when it can, is held to the pace by the full buffer. Ends when the
   writer closes the pipe and the buffer is played.
   Usage: paced_sink FIFO OUT BYTES_PER_SECOND */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 1024, kBuffered = 8 };

static char ring[kBuffered][kBlock];
static size_t head = 0, count = 0, tailBytes = 0; /* whole blocks queued; bytes of the next */
static int closed = 0;

static long long nanos(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* A card is hardware that is never starved: run ahead of the other processes where allowed. */
static void raisePriority(void) {
  struct sched_param p = {.sched_priority = 1};
  if (sched_setscheduler(0, SCHED_FIFO, &p) != 0) (void)setpriority(PRIO_PROCESS, 0, -10);
}

/* Takes what the writer has delivered, while the buffer has room; never waits. */
static void fill(int in) {
  while (!closed && count < kBuffered) {
    char* slot = ring[(head + count) % kBuffered];
    ssize_t got = read(in, slot + tailBytes, kBlock - tailBytes);
    if (got > 0) {
      tailBytes += (size_t)got;
      if (tailBytes == kBlock) {
        ++count;
        tailBytes = 0;
      }
    } else if (got == 0) {
      closed = 1;
    } else if (errno != EINTR) {
      return;
    }
  }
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
  raisePriority();
  fcntl(in, F_SETPIPE_SZ, 4096);
  /* The open waited for the writer; from here on reads take what is there. */
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
  const long long period = kBlock * 1000000000LL / rate;

  /* Like a card, it starts playing once its buffer is full. */
  while (!closed && count < kBuffered) {
    fill(in);
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL);
  }
  static const char silence[kBlock];
  long long deadline = nanos();
  while (count > 0 || !closed) {
    fill(in);
    if (count > 0) {
      fwrite(ring[head], 1, kBlock, out);
      head = (head + 1) % kBuffered;
      --count;
    } else {
      fprintf(stderr, "underrun at %ld\n", ftell(out));
      fwrite(silence, 1, kBlock, out);
    }
    deadline += period;
    struct timespec d = {(time_t)(deadline / 1000000000LL), (long)(deadline % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &d, NULL) == EINTR) {
    }
  }
  fclose(out);
  close(in);
  return 0;
}
