#include "graph/graph_section.h"

#include "platform/mouse.h"
#include "ui/widgets.h"

// Not built yet: leaves the screen as the finished section does, wiped black.
void runGraphSection() {
  wipeScreen(0);
  mouseHide();
}
