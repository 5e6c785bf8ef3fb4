// Whole and decimal numbers read from the command line and from scripts: the whole text
// must be the number, in range (and finite).
#pragma once

#include <cmath>
#include <string>

namespace gb {

inline bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  size_t pos = 0;
  try {
    out = std::stoll(s, &pos, 10);
  } catch (...) {
    return false;
  }
  return pos == s.size() && out >= lo && out <= hi;
}

inline bool ParseFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  size_t pos = 0;
  try {
    out = std::stof(s, &pos);
  } catch (...) {
    return false;
  }
  return pos == s.size() && std::isfinite(out);
}

}  // namespace gb
