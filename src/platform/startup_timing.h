// Where start-up spends its time: each stage marks its end, and --timing prints the marks
// with the time each took, so that the path to the first frame can be seen without a profiler.
// Marks are cheap (a clock read and a short list); use from the main thread only.
#pragma once

#include <string>

namespace gb {

// Records that `stage` has just ended (its time runs from the previous mark or the start).
void StartupMark(const char* stage);
// "stage 12.3 ms" lines for every mark so far, with the time since the start; "" when none.
std::string StartupReport();

}  // namespace gb
