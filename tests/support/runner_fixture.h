// Runs the built gyrobolt as a user does, in a fresh folder per test, and reads what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace gb_test {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string output;
};

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps apart runs of the suite made at the same time (two builds, say).
    dir = fs::temp_directory_path() / ("gyrobolt-runner-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The art the runs keep goes into this test's folder, not the user's cache.
    ::setenv("XDG_CACHE_HOME", (dir / "cache-home").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string Binary() { return std::string(GB_BINARY_DIR) + "/gyrobolt"; }

  // Runs gyrobolt with its save in this test's folder; a run that hangs is stopped after two
  // minutes (status 124) rather than holding up the suite.
  RunResult Gyrobolt(const std::string& args) { return Command(Binary() + " --save-dir " + (dir / "save").string() + " " + args); }
  RunResult Command(const std::string& command) {
    const std::string out = (dir / "out.txt").string();
    const std::string cmd = "timeout -k 5 120 " + command + " >" + out + " 2>&1";
    RunResult r;
    const int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream f(out);
    std::stringstream ss;
    ss << f.rdbuf();
    r.output = ss.str();
    return r;
  }
  std::string Script(const std::string& text) {
    const std::string p = (dir / ("script" + std::to_string(scripts++) + ".txt")).string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  nlohmann::json Read(const fs::path& p) {
    std::ifstream f(p);
    return nlohmann::json::parse(f);
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  fs::path dir;
  int scripts = 0;
};

}  // namespace gb_test
