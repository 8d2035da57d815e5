/*
 * Draws the shared quake record as a table. The filled background comes first because it would
 * cover anything drawn before it; the rules, station names, row labels and values follow.
 */
#include "simulation/station_table.h"

#include "platform/machine.h"
#include "simulation/quake_record.h"
#include "ui/graphic_text.h"

void drawStationTable(int16_t x, int16_t y) {
  const QuakeRecord& q = quakeRecord;
  fillBox(x - 14, y - 3, x + 560, y + 84, 1);
  for (int row : {0, 1, 20, 40, 60, 80, 81}) drawLine(x - 5, y + row, x + 553, y + row, 7);
  drawLine(x - 5, y, x + 152, y + 20, 7);
  // k stops at 400, so six rules bound five columns of 80 pixels.
  for (int k = 0; k <= 450; k += 80) drawLine(x + 152 + k, y, x + 152 + k, y + 81, 7);
  for (int column : {553, -6, -7}) drawLine(x + column, y, x + column, y + 81, 7);
  for (int i = 1; i <= 5; ++i) GraphicText(x + 174 + 80 * (i - 1), y + 3, stations[i].name, 7, 1);
  GraphicText(x - 4, y + 23, " 　 震源距離（Km）", 7, 1);
  GraphicText(x - 4, y + 43, "Ｐ波到着時間:時分秒", 7, 1);
  GraphicText(x - 4, y + 63, "Ｓ波到着時間:時分秒", 7, 1);
  for (int i = 1; i <= 5; ++i) {
    GraphicText(x + 177 + 80 * (i - 1), y + 23, numberText(q.quakeKm[i]), 7, 1);
    GraphicText(x + 159 + 80 * (i - 1), y + 43, q.quakeTimes[i], 7, 1);
    // S arrivals sit five entries after the P arrivals.
    GraphicText(x + 159 + 80 * (i - 1), y + 63, q.quakeTimes[5 + i], 7, 1);
  }
}
