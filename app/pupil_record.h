// The pupil's record of the lesson, handed in as a CSV file: written from the shared records by
// the page's hand-in button and by the replay runner's `record`, so that both write the same
// bytes for the same lesson.
#pragma once
#include <string>
#include <string_view>

// A local date and time, as the record's 保存日時 states it.
struct RecordTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

// The record, format 1: UTF-8 with a byte-order mark, CRLF after every line; a header block
// (marker and format version, 名前, 保存日時, 状態, 発生時刻, 震源の深さ, the speeds of the
// pupil's two lines and the 大森 constant they give), an empty line, and one row per station.
// `name` is UTF-8; control characters are left out of it. Reads the shared records only: it never
// waits, so the page may call it while the program is suspended.
std::string pupilRecordCsv(std::string_view name, const RecordTime& savedAt);

// The speeds the drawn lines stand for, in hundredths of a km/s rounded half to even, on the
// 600-km scale (`wide` false) or the 900-km scale: a line of `slope` rows per column is
// slope × (km per row) / (seconds per column) km/s. False where the slope is no line the tool
// can draw.
bool lineSpeedHundredths(float slope, bool wide, long long& hundredths);
// The 大森 constant 1 / (1/Vs − 1/Vp) of the two lines, in the same unit; false where the lines
// are parallel (no constant) or either is no drawable line.
bool omoriHundredths(float pSlope, float sSlope, bool wide, long long& hundredths);
