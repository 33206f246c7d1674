/*
 * Words a stop's time range exactly as a day's is.
 */
#include "MapDayStop.h"

#include "MapDay.h"

QString MapDayStop::timeRangeLabel() const { return MapDay::timeRangeText(startDate, endDate); }
