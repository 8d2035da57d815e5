/* Asks a window to close as a window manager does: WM_PROTOCOLS / WM_DELETE_WINDOW. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: close_window WINDOW-ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "close_window: cannot open the display\n");
    return 1;
  }
  /* Base 0 accepts the id in decimal or as 0x hexadecimal. */
  Window window = (Window)strtoul(argv[1], NULL, 0);
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  /* With an empty event mask the server sends the event to the client that created the window. A
     nonzero result means only that the request was encoded, not that the window closed. */
  int sent = XSendEvent(display, window, False, NoEventMask, &e);
  /* Waits until the server has processed the queued request. */
  XSync(display, False);
  XCloseDisplay(display);
  return sent ? 0 : 1;
}
