/* Waits for a process's window to show a colour at a logical pixel of the program's 640x400
   picture (scaled whole and centred in the window) and prints the wall-clock time (seconds since
   the epoch) of the first look that saw it. Looks every millisecond.
   Usage: first_pixel PID X Y RRGGBB TIMEOUT */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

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

static int ignore(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static long pidOf(Display* d, Window w, Atom pidAtom) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  long pid = -1;
  if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1 && format == 32) {
    pid = (long)*(unsigned long*)data;
  }
  if (data) XFree(data);
  return pid;
}

/* A viewable window of the process below w, a window manager's frame deep at most. */
static Window find(Display* d, Window w, long pid, Atom pidAtom, int depth) {
  Window root, parent, *children = NULL, found = 0;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        pidOf(d, children[i], pidAtom) == pid && a.width >= 320 && a.height >= 200) {
      found = children[i];
    } else if (depth < 2) {
      found = find(d, children[i], pid, pidAtom, depth + 1);
    }
  }
  if (children) XFree(children);
  return found;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: first_pixel PID X Y RRGGBB TIMEOUT\n");
    return 2;
  }
  long pid = strtol(argv[1], NULL, 10);
  int lx = atoi(argv[2]), ly = atoi(argv[3]);
  unsigned long want = strtoul(argv[4], NULL, 16);
  double end = monotonic() + strtod(argv[5], NULL);
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "first_pixel: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore);
  Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Window w = 0;
  unsigned long seen = 0;
  int seenAt[2] = {-1, -1};
  while (monotonic() < end) {
    if (!w) w = find(d, DefaultRootWindow(d), pid, pidAtom, 0);
    if (w) {
      XWindowAttributes a;
      /* A window that has gone (SDL may make it again for its renderer) is looked for anew. */
      if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) {
        w = 0;
      } else {
        int sx = a.width / 640, sy = a.height / 400;
        int scale = sx < sy ? sx : sy;
        if (scale >= 1) {
          int x = (a.width - 640 * scale) / 2 + lx * scale + scale / 2;
          int y = (a.height - 400 * scale) / 2 + ly * scale + scale / 2;
          XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
          if (image) {
            unsigned long p = XGetPixel(image, 0, 0);
            /* Xvfb's 24-bit visual: red, green and blue bytes in that order. */
            unsigned long rgb = p & (image->red_mask | image->green_mask | image->blue_mask);
            XDestroyImage(image);
            seen = rgb;
            seenAt[0] = x;
            seenAt[1] = y;
            if (rgb == want) {
              printf("%.6f\n", wall());
              XCloseDisplay(d);
              return 0;
            }
          }
        }
      }
    }
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL);
  }
  fprintf(stderr, "first_pixel: window 0x%lx, pixel %06lx at (%d, %d)\n", (unsigned long)w, seen,
          seenAt[0], seenAt[1]);
  XCloseDisplay(d);
  return 1;
}
