#pragma once
// Plain: a program's output without its ANSI sequences, so that a text
// drawn in several colours is found as the text it is. The soak uses it
// only to know where a program has got to; what a caller sees is read
// from libvterm.

#include <string>
#include <string_view>

namespace soak {

inline std::string Plain(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      out += bytes[i];
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7e)) ++i;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace soak
