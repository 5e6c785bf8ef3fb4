// The headless runner is exact about its own input and output: what it refuses before the
// first frame, what it writes and reports, how it stops, and what it costs per frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/runner_fixture.h"

extern char** environ;

namespace {

using namespace gb_test;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

// A child process started directly, so that its own peak memory and its own end can be read.
struct Child {
  pid_t pid = -1;
  int status = 0;
  rusage usage{};
};

Child Spawn(const std::vector<std::string>& args, const fs::path& output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  Child c;
  if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

// Waits at most `limit` for the child; kills it if it is still running then. True if it ended
// by itself.
bool Wait(Child& c, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t r = wait4(c.pid, &c.status, WNOHANG, &c.usage);
    if (r == c.pid) return true;
    if (std::chrono::steady_clock::now() > until) {
      kill(c.pid, SIGKILL);
      wait4(c.pid, &c.status, 0, &c.usage);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The peak memory of a run of so many frames, in kilobytes.
long PeakKb(const fs::path& dir, int frames, const std::string& script) {
  Child c = Spawn({std::string(GB_BINARY_DIR) + "/gyrobolt", "--headless", "--save-dir", (dir / "save").string(), "--frames",
                   std::to_string(frames), "--script", script},
                  dir / "peak.txt");
  EXPECT_GT(c.pid, 0);
  EXPECT_TRUE(Wait(c, std::chrono::seconds(240)));
  EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0) << frames << " frames";
  return c.usage.ru_maxrss;
}

TEST_F(Runner, MemoryDoesNotGrowWithTheFramesRun) {
  if (kUnderAsan) GTEST_SKIP() << "the sanitizer keeps freed memory aside, so the peak grows with the run anyway";
  // A script whose lines are spread over the run; the frames between them step as a run
  // without a script does.
  std::string text = "# a few inputs\n";
  for (int f = 1000; f < 300000; f += 5000) text += std::to_string(f) + " back\n" + std::to_string(f + 1) + " back\n";
  const std::string script = Script(text);
  const long shortRun = PeakKb(dir, 2000, script);
  const long longRun = PeakKb(dir, 300000, script);
  // 298 000 more frames at the old ~70 bytes each held ~16 MB more at the end.
  EXPECT_LT(longRun - shortRun, 4000) << "peak " << shortRun << " KB after 2000 frames, " << longRun << " KB after 300000";
}

// A run that ends on `quit` draws its last frame for --screenshot, the same picture as a run
// of as many frames without the quit, and not a picture left from an earlier screenshot.
TEST_F(Runner, AQuitWritesTheFinalScreenshotOfTheLastFrame) {
  const fs::path plain = dir / "plain.png";
  RunResult r = Gyrobolt("--headless --seed 3 --frames 100 --screenshot " + plain.string());
  ASSERT_EQ(r.status, 0) << r.output;
  struct Case {
    std::string script;
  };
  const Case cases[] = {
      {"100 quit\n"},
      {"40 screenshot " + (dir / "early.png").string() + "\n100 quit\n"},
      {"5 pause\n100 quit\n"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const fs::path shot = dir / ("quit" + std::to_string(i++) + ".png");
    r = Gyrobolt("--headless --seed 3 --script " + Script(c.script) + " --screenshot " + shot.string());
    ASSERT_EQ(r.status, 0) << c.script << r.output;
    ASSERT_TRUE(fs::exists(shot)) << c.script;
    EXPECT_TRUE(Slurp(shot) == Slurp(plain)) << c.script << ": the final screenshot is not the frame before the quit";
  }
}

// The dump and the screenshot asked for in the frame of the quit are written, showing the
// last frame that ran, as the end-of-run ones do.
TEST_F(Runner, TheQuitFramesOwnDumpAndScreenshotAreWritten) {
  const RunResult plain = Gyrobolt("--headless --seed 3 --frames 60 --screenshot " + (dir / "plain.png").string() +
                                   " --dump-state " + (dir / "plain.json").string());
  ASSERT_EQ(plain.status, 0) << plain.output;
  const std::string script =
      Script("60 dump " + (dir / "d.json").string() + "\n60 screenshot " + (dir / "s.png").string() + "\n60 quit\n");
  const RunResult r = Gyrobolt("--headless --seed 3 --script " + script);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(fs::exists(dir / "d.json"));
  ASSERT_TRUE(fs::exists(dir / "s.png"));
  EXPECT_EQ(Read(dir / "d.json"), Read(dir / "plain.json"));
  EXPECT_TRUE(Slurp(dir / "s.png") == Slurp(dir / "plain.png"));
}

// SIGINT and SIGTERM end a run at the next frame, whether it draws or not, with the save
// written and the status a shell gives a run stopped by that signal.
TEST_F(Runner, SignalsStopARunWhetherItDrawsOrNot) {
  struct Case {
    int signal;
    bool draws;
  };
  const Case cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGINT, false}, {SIGTERM, false}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {Binary(), "--headless", "--save-dir", (dir / "save").string(), "--frames", "100000000"};
    if (c.draws) {
      args.push_back("--screenshot");
      args.push_back((dir / "never.png").string());
    }
    Child child = Spawn(args, dir / "signal.txt");
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child.pid, c.signal);
    const bool ended = Wait(child, std::chrono::seconds(30));
    EXPECT_TRUE(ended) << "signal " << c.signal << (c.draws ? " drawing" : "") << " did not stop the run";
    if (!ended) continue;
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 128 + c.signal)
        << "signal " << c.signal << (c.draws ? " drawing" : "") << ": status " << child.status << "\n"
        << Slurp(dir / "signal.txt");
    EXPECT_FALSE(fs::exists(dir / "never.png"));
    EXPECT_TRUE(fs::exists(dir / "save" / "save.db"));
  }
}

// Every path is checked before the first frame: wrong ones stop the run with status 2, a
// message naming them, and nothing written.
TEST_F(Runner, WrongPathsStopTheRunBeforeTheFirstFrame) {
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "afile") << "x";
  const std::string missing = (dir / "missing").string();
  struct Case {
    std::string args;
    std::string mentions;
  };
  const Case cases[] = {
      {"--script " + (dir / "folder").string(), "folder"},
      {"--script " + missing + ".txt", "missing.txt"},
      {"--dump-state " + missing + "/state.json", "missing"},
      {"--screenshot " + missing + "/shot.png", "missing"},
      {"--screenshot " + (dir / "folder").string(), "folder"},
      {"--dump-state " + (dir / "afile").string() + "/state.json", "afile"},
      {"--script " + Script("10 dump " + missing + "/d.json\n"), "missing"},
      {"--script " + Script("10 screenshot " + missing + "/s.png\n"), "missing"},
      {"--save-dir " + (dir / "afile").string() + "/save", "afile"},
      {"--settings " + missing + ".json", "missing.json"},
  };
  for (const Case& c : cases) {
    fs::remove(dir / "good.json");
    const RunResult r = Gyrobolt("--headless --frames 200 --dump-state " + (dir / "good.json").string() + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_FALSE(fs::exists(dir / "good.json")) << c.args << ": frames ran before the path was refused";
  }
}

// A write that fails (here on a full disk) makes the run fail, with one line naming the file.
TEST_F(Runner, AFailedWriteFailsTheRunWithOneLine) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string cases[] = {
      "--frames 30 --screenshot /dev/full",
      "--frames 30 --dump-state /dev/full",
      "--script " + Script("10 dump /dev/full\n20 quit\n"),
      "--script " + Script("10 screenshot /dev/full\n20 quit\n"),
  };
  for (const std::string& args : cases) {
    const RunResult r = Gyrobolt("--headless " + args);
    EXPECT_EQ(r.status, 1) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("/dev/full"), std::string::npos) << args << "\n" << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << "\n" << r.output;
  }
  // What is printed must arrive too.
  for (const std::string args : {"--version", "--help", "--headless --frames 3 --timing"}) {
    const RunResult r = Command("sh -c '" + Binary() + " --save-dir " + (dir / "save").string() + " " + args + " >/dev/full'");
    EXPECT_EQ(r.status, 1) << args << "\n" << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << "\n" << r.output;
  }
}

// A save folder that cannot be used is one line, and the game goes on without keeping progress.
TEST_F(Runner, AnUnusableDefaultSaveFolderIsOneLine) {
  std::ofstream(dir / "afile") << "x";
  const RunResult r = Command("env XDG_DATA_HOME=" + (dir / "afile").string() + " HOME=" + (dir / "afile").string() + " " +
                              Binary() + " --headless --frames 30 --dump-state " + (dir / "d.json").string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_NE(r.output.find("save"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(dir / "d.json"));
}

// Scripts: a size limit, a bounded quote of a long wrong line, the file named in every
// message, and any line ending.
TEST_F(Runner, ScriptsAreBoundedAndTheirMessagesRead) {
  {
    std::string big;
    while (big.size() <= (16u << 20)) big += "# a comment line that takes some room in the file\n";
    const RunResult r = Gyrobolt("--headless --frames 5 --script " + Script(big));
    EXPECT_EQ(r.status, 2) << r.output.substr(0, 400);
    EXPECT_NE(r.output.find("MiB"), std::string::npos) << r.output.substr(0, 400);
  }
  {
    const RunResult r = Gyrobolt("--headless --frames 5 --script /dev/zero");
    EXPECT_EQ(r.status, 2) << r.output.substr(0, 400);
    EXPECT_NE(r.output.find("/dev/zero"), std::string::npos) << r.output.substr(0, 400);
  }
  {
    const std::string script = Script("5 jump " + std::string(100000, 'x') + "\n");
    const RunResult r = Gyrobolt("--headless --frames 5 --script " + script);
    EXPECT_EQ(r.status, 2);
    EXPECT_LT(r.output.size(), 400u) << r.output.substr(0, 400);
    EXPECT_NE(r.output.find("jump"), std::string::npos) << r.output.substr(0, 400);
    EXPECT_NE(r.output.find(script), std::string::npos) << r.output.substr(0, 400);
  }
  {
    const std::string script = Script("5 press NoSuchButton\n");
    const RunResult r = Gyrobolt("--headless --frames 10 --script " + script);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find(script), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("line 1"), std::string::npos) << r.output;
  }
  // CR LF (a script edited on Windows) and a lone CR end lines like LF.
  for (const std::string eol : {"\n", "\r\n", "\r"}) {
    const fs::path dump = dir / "eol.json";
    fs::remove(dump);
    const std::string text = "# settings" + eol + "10 press Settings" + eol + "20 dump " + dump.string() + eol + "30 quit" + eol;
    const RunResult r = Gyrobolt("--headless --script " + Script(text));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(fs::exists(dump));
    EXPECT_EQ(Read(dump)["game"]["nowGameStatus"], "SETTINGS");
  }
}

// Flags of the headless runner are refused without --headless instead of being ignored by
// the window.
TEST_F(Runner, HeadlessFlagsWithoutHeadlessAreRefused) {
  const std::string cases[] = {"--frames 10", "--script " + Script("5 back\n"), "--dump-state " + (dir / "d.json").string(),
                               "--screenshot " + (dir / "s.png").string()};
  for (const std::string& args : cases) {
    const RunResult r = Gyrobolt(args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
    EXPECT_NE(r.output.find(args.substr(0, args.find(' '))), std::string::npos) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << args << "\n" << r.output;
  }
}

TEST_F(Runner, HelpAndVersionPrintWhatAUserExpects) {
  RunResult r = Command(Binary() + " --version");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(r.output, std::regex("gyrobolt [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.output;
  r = Command(Binary() + " --help");
  EXPECT_EQ(r.status, 0);
  for (const char* flag : {"--headless", "--seed", "--frames", "--script", "--save-dir", "--dump-state", "--screenshot",
                           "--settings", "--assets", "--timing", "--help", "--version", "exit status"})
    EXPECT_NE(r.output.find(flag), std::string::npos) << flag << "\n" << r.output;
  // A wrong flag says what is wrong and where to look, without the whole help.
  r = Command(Binary() + " --fly");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("--fly"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--help"), std::string::npos) << r.output;
}

}  // namespace
