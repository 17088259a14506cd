// The countdown's arithmetic: whole seconds of the wall clock, kept in 64 bits so that end times
// after January 2038 still compare correctly.
#pragma once

#include <ctime>

// The end of a wait of the given minutes armed at now.
std::time_t CountdownEnd(std::time_t now, int waitMinutes);

// The countdown fires on the first tick whose second reaches the end time.
bool CountdownDue(std::time_t end, std::time_t now);
