/*
 * Turns caller-supplied times into a deadline and tests it.
 */
#include "alarm/countdown.h"

// The cast makes the product 64-bit, avoiding int overflow.
std::time_t CountdownEnd(std::time_t now, int waitMinutes) { return now + static_cast<std::time_t>(60) * waitMinutes; }

bool CountdownDue(std::time_t end, std::time_t now) { return end <= now; }
