// The lesson a pupil has built, as text and back: the shared records the sections leave (the
// quake record with its arrivals, the graph's axes, the arrival points' caches, the lines and the
// two gates), so that a lesson goes on after a reload, in the next period or from a handed-in
// record.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The records as the runner's `dump` writes them: JSON, one field a line, every real as the
// shortest text that reads back as the same single-precision value. restoreLesson of this text
// puts back exactly these records, so that saving again gives the same text.
std::string saveLesson();

// Puts back a lesson from the text of saveLesson() or from a pupil's record of format 2 (its 再開
// block, checked against the rest of the record). On the title screen only: the page asks only
// there, the runner before the program starts. A simulation the text holds unfinished (a record
// handed in on the result panel) is finished as " 終　了" finishes it. A text that is damaged,
// of another kind or format, or does not match its own numbers (distances that no hypocentre
// gives, arrivals out of the waves' order, a P–S time or a speed that its values do not give)
// changes nothing and returns false with the reason, in Japanese (UTF-8), in `reason`.
bool restoreLesson(std::string_view text, std::string& reason);

// The record's 再開 block for the current records: its key and value rows, values integers,
// hh:mm:ss clock texts or empty (none), in the order restoreLesson reads them.
std::vector<std::pair<std::string, std::string>> resumeRows();
