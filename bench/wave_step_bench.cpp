// The drawing work of one step of the spreading waves, which must stay well under the
// half-second rest that paces the steps.
//
// BM_WaveStepDrawing/t  the two fronts drawn and erased, the hypocentre's mark, the front
//                       labels and the repair of the cross-section, for step t (the largest radii
//                       at t = 900, P 1549 and S 901 pixels); the counter StepFraction is the
//                       time as a fraction of the 500 ms step (printed with an SI prefix:
//                       100u is 0.0001).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/records.h"
#include "platform/backends/headless.h"
#include "platform/machine.h"
#include "simulation/simulation_section.h"

namespace {

void BM_WaveStepDrawing(benchmark::State& state) {
  static HeadlessBackend* b = [] {
    Script script;
    std::string error;
    if (!parseScript("wait 100000000\n", script, error)) std::abort();
    return new HeadlessBackend(std::move(script), [](const ScriptCommand&) {});
  }();
  setBackend(b);
  resetProgramState();
  setScreen(1, 0, 0);
  fillBox(0, 0, 639, 399, 2);
  setViewport(50, 201, 639, 399, true);
  float t = static_cast<float>(state.range(0));
  int16_t x = 320, y = 393;  // the deepest hypocentre: the fronts cross the most of the section
  for (auto _ : state) {
    drawFronts(x, y, t, 0, 4);
    drawFronts(x, y, t, 2, 2);
    markAndRepair(x, y, t);
    benchmark::ClobberMemory();
  }
  state.counters["StepFraction"] = benchmark::Counter(
      0.5 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaveStepDrawing)->Arg(100)->Arg(350)->Arg(600)->Arg(900);

}  // namespace
