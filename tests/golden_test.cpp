// Whole screens against committed images, where point probes would miss a stray pixel: the
// simulation's result panel, the graph section's screen (frame, table, heading, buttons) on both
// scales, and the analysis screen as its redraw leaves it. Refreshing an image is deliberate:
// POTORAN_UPDATE_GOLDEN=1 (see the README).
#include <gtest/gtest.h>

#include "simulation/quake_record.h"
#include "tests/replay_support.h"

namespace {

class Golden : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    copyDeliveredMap();
  }
};

std::string at(int x, int y) {
  return std::to_string(x) + " " + std::to_string(y);
}

// One line of the line tool: swung to (x, y), fixed there and confirmed with "決定".
std::string line(int x, int y) {
  return "mouse " + at(x, y) + "\nwait 100\nclick " + at(x, y) +
         "\nwait 500\nclick 150 15\nwait 1500\n";
}

}  // namespace

TEST_F(Golden, ResultPanelGraphAndAnalysisScreensOnBothScales) {
  const struct {
    int x, y;  // the hypocentre
    bool wide;
    const char* scale;
  } cases[] = {{320, 250, false, "600"}, {600, 328, true, "900"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    // A run to completion, the graph section's screen, both lines drawn, the analysis screen.
    std::string script = "clock 10:00:00\nwait 1500\nclick 100 350\nwait 1200\nmouse " +
                         at(c.x, c.y) + "\nwait 320\nclick " + at(c.x, c.y) +
                         "\nwait 320000\nsnap result.png\nclick 400 290\nwait 2500\n"
                         "click 280 350\nwait 700\nsnap graph.png\nclick 585 200\nwait 400\n" +
                         line(400, 60) + line(480, 150) +
                         "click 585 287\nwait 2500\nclick 430 350\nwait 300\nsnap analysis.png\n";
    ASSERT_EQ(run(script), 0) << errors_.str();
    EXPECT_EQ(quakeRecord.farthestKm > 600, c.wide) << quakeRecord.farthestKm;
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(quakeRecord.quakeTimes[i].empty()) << i;
    expectGolden(snap("result.png"), std::string("simulation_result_") + c.scale);
    expectGolden(snap("graph.png"), std::string("graph_") + c.scale);
    expectGolden(snap("analysis.png"), std::string("analysis_") + c.scale);
  }
}
