// The unit's questions on the pupil's own earthquake (the speeds, the origin time, a distance from
// an initial-tremor time, the 大森 constant, the early warning), worked from the shared records as
// the pupil's screen shows them: the table's whole seconds and the lines the pupil drew. The page
// and the replay runner's `questions` both write them through this one function.
#pragma once
#include <string>

// The seconds from the first P detection to the warning: 0-30, 5 unless the teacher sets it.
constexpr int kDefaultEewSeconds = 5;
constexpr int kMaxEewSeconds = 30;

// The questions as JSON, UTF-8 (the README's "The unit's questions" describes it):
// {"eew": N, "questions": [{"id", "text", "answer", "unit", "tolerance", "explanation"}, ...]},
// with only the questions the lesson's data allow (none before a simulation). `eewSeconds`
// outside 0-30 is taken as the default. Reads the shared records only and never waits, so the
// page may call it while the program is suspended.
std::string unitQuestionsJson(int eewSeconds);
