// Feeds arbitrary text to the lesson reader (a saved lesson or a record) and holds it to its
// promises: a refused text says why and leaves the records as they were; an accepted one saves
// to a text that restores to the same records and the same text again, and the record written
// from it is taken back and written again byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/lesson_state.h"
#include "app/pupil_record.h"
#include "app/records.h"

namespace {

[[noreturn]] void fail(const std::string& why, std::string_view text) {
  std::fprintf(stderr, "lesson reader: %s\n%.*s\n", why.c_str(), int(text.size()), text.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  resetProgramState();
  const std::string before = saveLesson();
  std::string reason;
  if (!restoreLesson(text, reason)) {
    if (reason.empty()) fail("refused without a reason", text);
    if (saveLesson() != before) fail("refused, but the records changed", text);
    return 0;
  }
  const std::string saved = saveLesson();
  resetProgramState();
  if (!restoreLesson(saved, reason)) fail("its own save refused: " + reason, saved);
  if (saveLesson() != saved) fail("its own save restored to other records", saved);
  const RecordTime at{2026, 12, 21, 10, 0, 0};
  const std::string record = pupilRecordCsv("", at);
  resetProgramState();
  if (!restoreLesson(record, reason)) fail("its own record refused: " + reason, record);
  if (pupilRecordCsv("", at) != record) fail("its own record restored to another record", record);
  return 0;
}
