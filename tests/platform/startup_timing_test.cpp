// The start-up report: stages in the order they ended, and notes that stand among them
// without ending a stage of their own.
#include <gtest/gtest.h>

#include <string>

#include "platform/startup_timing.h"

namespace gb {
namespace {

TEST(StartupTiming, NoteStandsBetweenTheMarksWithoutEndingAStage) {
  StartupMark("timing test: before");
  StartupNote("timing test: a figure inside the next stage");
  StartupMark("timing test: after");
  const std::string report = StartupReport();
  const size_t before = report.find("timing test: before");
  const size_t note = report.find("    timing test: a figure inside the next stage\n");
  const size_t after = report.find("timing test: after");
  ASSERT_NE(before, std::string::npos) << report;
  ASSERT_NE(note, std::string::npos) << report;
  ASSERT_NE(after, std::string::npos) << report;
  EXPECT_LT(before, note);
  EXPECT_LT(note, after);
  // The note is its own line, with no time of its own: the stage after it runs from the mark
  // before it, so every stage's time is still counted once.
  const std::string noteLine = report.substr(note, report.find('\n', note) - note);
  EXPECT_EQ(noteLine.find(" ms"), std::string::npos) << noteLine;
}

}  // namespace
}  // namespace gb
