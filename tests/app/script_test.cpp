// The command line and the script reader, as functions: what they accept, what they refuse and
// how their messages read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"

namespace {

// The name becomes the suffix of the generated test's name, so it must be unique and hold only
// letters, digits and underscores.
struct LineCase {
  std::string name;
  std::string text;
  std::vector<int> frames;  // of the parsed lines, in order
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name where it would
// otherwise dump the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ScriptLineEnds : public ::testing::TestWithParam<LineCase> {};

// Comparing the whole frame list also catches a wrong order and extra entries: 9 then 3 must come
// back as 3, 9, and the blank line in "mixed" must add nothing.
TEST_P(ScriptLineEnds, EndLinesAndCountThem) {
  std::string error;
  const auto lines = gb::ParseScript(GetParam().text, &error);
  ASSERT_TRUE(lines) << error;
  std::vector<int> frames;
  for (const gb::ScriptLine& l : *lines) frames.push_back(l.frame);
  EXPECT_EQ(frames, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Script, ScriptLineEnds,
                         ::testing::Values(LineCase{"lf", "1 back\n2 back\n", {1, 2}},
                                           LineCase{"crlf", "1 back\r\n2 back\r\n", {1, 2}},
                                           LineCase{"cr", "1 back\r2 back\r", {1, 2}},
                                           LineCase{"mixed", "1 back\r\n\r2 back\n3 back", {1, 2, 3}},
                                           LineCase{"no_last_end", "5 quit", {5}},
                                           LineCase{"comments", "# a\r\n7 back # b\r\n", {7}},
                                           LineCase{"sorted_by_frame", "9 back\n3 back\n", {3, 9}}),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// The line number counts every kind of line end, so a message points at the right line.
TEST(Script, MessagesNameTheLineAndQuoteABoundedPart) {
  struct Case {
    std::string text;
    std::string mentions;
  };
  const Case cases[] = {
      {"1 back\r\n2 back\r\n3 jump\r\n", "line 3"},
      {"1 back\r2 back\r3 jump\r", "line 3"},
      {"1 back\n\n\n4 tap 1\n", "line 4"},
      {"1 back\n2 jump\x01\x1b[2J\n", "\\x1b"},  // control characters never reach the terminal raw
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(gb::ParseScript(c.text, &error));
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    EXPECT_EQ(error.find('\r'), std::string::npos) << error;
  }
  std::string error;
  // The argument is 50000 digits long while the message must stay under 200 bytes, so it can quote
  // only a part and has to say that there was more.
  EXPECT_FALSE(gb::ParseScript("1 tap " + std::string(50000, '7') + "\n", &error));
  EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
  EXPECT_NE(error.find("more characters"), std::string::npos) << error.substr(0, 300);
}

TEST(CommandLine, HeadlessFlagsNeedHeadless) {
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  };
  // A refused case puts the offending flag first, since the loop looks for args[0] in the message.
  // The flags may come before --headless, and --help lets --frames pass without it.
  const Case cases[] = {
      {{"--frames", "5"}, false},
      {{"--script", "s.txt"}, false},
      {{"--dump-state", "d.json"}, false},
      {{"--screenshot", "s.png"}, false},
      {{"--size", "390x844"}, false},
      {{"--headless", "--size", "390x844"}, true},
      {{"--headless", "--frames", "5", "--script", "s.txt", "--dump-state", "d", "--screenshot", "s"}, true},
      {{"--frames", "5", "--headless"}, true},
      {{"--seed", "3", "--timing"}, true},
      {{"--version"}, true},
      {{"--help", "--frames", "5"}, true},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto o = gb::ParseArgs(c.args, &error);
    EXPECT_EQ(o.has_value(), c.accepted) << c.args[0] << ": " << error;
    if (!c.accepted) {
      EXPECT_NE(error.find(c.args[0]), std::string::npos) << error;
    }
  }
}

}  // namespace
