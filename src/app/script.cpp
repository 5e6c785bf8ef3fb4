// The headless runner's script: one timed input per line.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/numbers.h"

namespace gb {

// Turns a text of timed commands into a list ordered by frame. ReadScript loads a file up to a
// size limit and hands its text to ParseScript, which checks line by line and stops at the first
// bad one, returning nothing and leaving a message in the caller's string, so that pointer must
// not be null. QuoteLine prepares the offending text for such messages: it writes control
// characters as hex and cuts the text after 60 bytes.
std::string QuoteLine(const std::string& line) {
  constexpr size_t kShown = 60;
  std::string out = "'";
  for (size_t i = 0; i < line.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "'";
  if (line.size() > kShown) out += " (" + std::to_string(line.size() - kShown) + " more characters)";
  return out;
}

std::optional<std::vector<ScriptLine>> ParseScript(const std::string& text, std::string* error) {
  std::vector<ScriptLine> out;
  int lineNo = 0;
  size_t at = 0;
  while (at < text.size()) {
    // A line ends at LF, CR LF or a lone CR.
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(at, end - at);
    at = end;
    // CR LF is skipped as one line end, or each such line would count twice in error messages: in
    // "a\r\nb" the next line starts at 3, not 2.
    if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    ++lineNo;
    const auto hash = raw.find('#');
    // Cutting before the split into words lets a comment follow a command, but it also means that
    // no file name or button name can contain '#'.
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream ls(raw);
    std::vector<std::string> w;
    for (std::string t; ls >> t;) w.push_back(t);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      *error = "script line " + std::to_string(lineNo) + ": " + why + ": " + QuoteLine(raw);
      return std::nullopt;
    };
    ScriptLine s;
    s.lineNo = lineNo;
    long long f = 0;
    // The upper bound passed here fits an int, which the cast below relies on.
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
      return fail("unknown command " + QuoteLine(c));
    }
    out.push_back(s);
  }
  // Stability matters: two commands for the same frame keep the order in which they were written,
  // while lines with earlier frames may stand later in the text.
  std::stable_sort(out.begin(), out.end(), [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
  return out;
}

std::optional<std::vector<ScriptLine>> ReadScript(const std::string& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *error = "cannot read the script " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // On some systems fopen succeeds on a folder and only the read fails, so this is caught first
  // with a clearer message.
  if (S_ISDIR(st.st_mode)) {
    *error = "the script " + path + " is a folder, not a file";
    return std::nullopt;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    *error = "cannot read the script " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Read at most one byte past the limit, so that an endless file (a device) stops too.
  std::string text;
  char buf[65536];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f.get());
    text.append(buf, n);
    if (text.size() > kMaxScriptBytes) {
      *error = "the script " + path + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
      return std::nullopt;
    }
    // A short read means either the end or an error; ferror below tells which, so a half-read
    // script is not parsed.
    if (n < sizeof buf) break;
  }
  if (std::ferror(f.get())) {
    *error = "cannot read the script " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string why;
  auto parsed = ParseScript(text, &why);
  if (!parsed) *error = path + ": " + why;
  return parsed;
}

}  // namespace gb
