/* Watches rectangles of a window and prints, for each, the wall-clock time (seconds since the
   epoch) at which it first differs from how it looked when the watch began, or "none". Polls
   every 5 ms; stops when every rectangle has changed or after TIMEOUT seconds.
   Usage: watch_region WINDOW-ID TIMEOUT X,Y,W,H [X,Y,W,H ...]   (window pixels) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxRegions = 8 };

struct Region {
  int x, y, w, h;
  char* first;
  size_t bytes;
  double changed;
};

static double wall(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static double monotonic(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* The rectangle's pixels, copied; NULL when the window cannot be read. */
static char* grab(Display* d, Window w, const struct Region* r, size_t* bytes) {
  XImage* image = XGetImage(d, w, r->x, r->y, (unsigned)r->w, (unsigned)r->h, AllPlanes, ZPixmap);
  if (!image) return NULL;
  *bytes = (size_t)image->bytes_per_line * (size_t)image->height;
  char* copy = malloc(*bytes);
  if (copy) memcpy(copy, image->data, *bytes);
  XDestroyImage(image);
  return copy;
}

static int ignore(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4 || argc - 3 > kMaxRegions) {
    fprintf(stderr, "usage: watch_region WINDOW-ID TIMEOUT X,Y,W,H [X,Y,W,H ...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "watch_region: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore);
  Window w = (Window)strtoul(argv[1], NULL, 0);
  double end = monotonic() + strtod(argv[2], NULL);
  int n = argc - 3;
  struct Region regions[kMaxRegions];
  for (int i = 0; i < n; ++i) {
    struct Region* r = &regions[i];
    if (sscanf(argv[3 + i], "%d,%d,%d,%d", &r->x, &r->y, &r->w, &r->h) != 4) {
      fprintf(stderr, "watch_region: bad rectangle %s\n", argv[3 + i]);
      return 2;
    }
    r->first = grab(d, w, r, &r->bytes);
    r->changed = 0;
    if (!r->first) {
      fprintf(stderr, "watch_region: cannot read window %s\n", argv[1]);
      return 1;
    }
  }
  int left = n;
  while (left > 0 && monotonic() < end) {
    for (int i = 0; i < n; ++i) {
      struct Region* r = &regions[i];
      if (r->changed != 0) continue;
      size_t bytes;
      char* now = grab(d, w, r, &bytes);
      if (!now) continue;
      if (bytes != r->bytes || memcmp(now, r->first, bytes) != 0) {
        r->changed = wall();
        --left;
      }
      free(now);
    }
    struct timespec pause = {0, 5000000};
    nanosleep(&pause, NULL);
  }
  for (int i = 0; i < n; ++i) {
    if (regions[i].changed != 0) {
      printf("%.6f\n", regions[i].changed);
    } else {
      printf("none\n");
    }
    free(regions[i].first);
  }
  XCloseDisplay(d);
  return left == 0 ? 0 : 1;
}
