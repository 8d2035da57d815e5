#include "simulation/quake_record.h"

QuakeRecord quakeRecord;

const Station stations[6] = {{"", 0},       {"大阪", 140}, {"岐阜", 229},
                             {"松本", 320}, {"会津", 458}, {"石巻", 563}};
