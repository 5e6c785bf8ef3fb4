// Where start-up spends its time: each stage marks its end, and --timing prints the marks
// with the time each took, so that the path to the first frame can be seen without a profiler.
// Marks are cheap (a clock read and a short list); use from the main thread only.
#pragma once

#include <string>

namespace gb {

// Records that `stage` has just ended (its time runs from the previous mark or the start).
void StartupMark(const char* stage);
// Adds `line` to the report where it stands among the marks (a figure inside a stage, such as
// the part of the first frame spent uploading pictures); it ends no stage.
void StartupNote(const std::string& line);
// "stage 12.3 ms" lines for every mark so far, with the time since the start; "" when none.
std::string StartupReport();

}  // namespace gb
