// The pupil's record of the lesson, handed in as a CSV file: written from the shared records by
// the page's hand-in button and by the replay runner's `record`, so that both write the same
// bytes for the same lesson.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A local date and time, as the record's 保存日時 states it.
struct RecordTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

// What the page adds to the record beside the name: the warning's delay N of the questions, the
// pupil's answers and the 振り返り. The runner gives none of it.
struct RecordAnswer {
  std::string id;      // the question's id: vp, eew-大阪, ...
  std::string answer;  // as the pupil typed it
  std::string mark;    // "○" right, "×" wrong, empty when not answered or not checked
};
struct RecordThinking {
  int warningSeconds = -1;  // N, 0-30 whole seconds; -1 where no questions were made
  std::vector<RecordAnswer> answers;
  std::string reflection;  // 振り返り, UTF-8
};

// What the page hands over, as JSON: {"n": 5, "answers": [{"id": "vp", "answer": "5.4",
// "mark": "○"}, ...], "reflection": "..."}, each member optional ("n" null or left out where no
// questions were made; "mark" "○", "×" or ""). False, with `out` empty, for anything else: at
// most 100 answers, "n" 0-30.
bool parseRecordThinking(std::string_view json, RecordThinking& out);

// The record, format 2: UTF-8 with a byte-order mark, CRLF after every line. A header block
// (marker and format version, 名前, 保存日時, 状態, 発生時刻, 震源の深さ, the speeds of the
// pupil's two lines and the 大森定数 they give, N, 振り返り), an empty line, one row per station,
// an empty line, the 問題 table (id, 解答, 正誤), an empty line and the 再開 block (the lesson's
// records as integers and clock texts, app/lesson_state.h). `name` is UTF-8; control characters
// and the bidirectional formatting characters are left out of it, as of the page's texts. Reads
// the shared records only: it never waits, so the page may call it while the program is
// suspended.
std::string pupilRecordCsv(std::string_view name, const RecordTime& savedAt,
                           const RecordThinking& thinking = {});

// Seconds since midnight of a clock text hh:mm:ss (00:00:00-23:59:59); none for an empty or
// malformed text.
std::optional<int> clockSeconds(std::string_view clock);

// A typed text as the record writes it: without control characters (C0, DEL, C1), the
// bidirectional formatting characters or malformed UTF-8, cut to `limit` characters, and with an
// apostrophe before a leading =, +, - or @ so that a spreadsheet shows it as text instead of
// running it as a formula.
std::string recordText(std::string_view typed, size_t limit = std::string::npos);

// The speeds the drawn lines stand for, in hundredths of a km/s rounded half to even, on the
// 600-km scale (`wide` false) or the 900-km scale: a line of `slope` rows per column is
// slope × (km per row) / (seconds per column) km/s. False where the slope is no line the tool
// can draw.
bool lineSpeedHundredths(float slope, bool wide, long long& hundredths);
// The 大森 constant 1 / (1/Vs − 1/Vp) of the two lines, in the same unit; false where the lines
// are parallel (no constant) or either is no drawable line.
bool omoriHundredths(float pSlope, float sSlope, bool wide, long long& hundredths);
