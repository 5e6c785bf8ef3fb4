// The headless runner's script: one timed input per line.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/numbers.h"

namespace gb {

std::optional<std::vector<ScriptLine>> ParseScript(const std::string& text, std::string* error) {
  std::vector<ScriptLine> out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    const auto hash = raw.find('#');
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream ls(raw);
    std::vector<std::string> w;
    for (std::string t; ls >> t;) w.push_back(t);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      *error = "script line " + std::to_string(lineNo) + ": " + why + ": '" + raw + "'";
      return std::nullopt;
    };
    ScriptLine s;
    s.lineNo = lineNo;
    long long f = 0;
    if (!ParseInt(w[0], 0, 100000000LL, f)) return fail("the frame number must be a whole number of 0 or more");
    s.frame = static_cast<int>(f);
    if (w.size() < 2) return fail("missing command");
    const std::string& c = w[1];
    if (c == "tap") {
      if (w.size() != 4 || !ParseFloat(w[2], s.x) || !ParseFloat(w[3], s.y)) return fail("tap takes X Y in design pixels");
      s.kind = ScriptLine::Kind::Tap;
    } else if (c == "press") {
      if (w.size() < 3 || w.size() > 4) return fail("press takes a button name and an optional argument");
      s.kind = ScriptLine::Kind::Press;
      s.arg = w[2];
      if (w.size() == 4) s.arg2 = w[3];
    } else if (c == "back" || c == "pause" || c == "quit") {
      if (w.size() != 2) return fail(c + " takes no argument");
      s.kind = c == "back" ? ScriptLine::Kind::Back : c == "pause" ? ScriptLine::Kind::Pause : ScriptLine::Kind::Quit;
    } else if (c == "dump" || c == "screenshot") {
      if (w.size() != 3) return fail(c + " takes a file name");
      s.kind = c == "dump" ? ScriptLine::Kind::Dump : ScriptLine::Kind::Screenshot;
      s.arg = w[2];
    } else {
      return fail("unknown command '" + c + "'");
    }
    out.push_back(s);
  }
  std::stable_sort(out.begin(), out.end(), [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
  return out;
}

}  // namespace gb
