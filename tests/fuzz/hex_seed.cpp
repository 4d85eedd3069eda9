// hex_seed: turns a seed written by hand in hex into the bytes a fuzz target
// reads, so every seed in the repository can be read and checked by eye.
//
//   hex_seed IN.hex OUT
//
// The text holds pairs of hex digits; blanks and line ends between pairs
// are ignored; "#" starts a comment to the end of the line; "XX*N" stands
// for N bytes XX (a run of blanks or zeros in a fixed record); a quoted
// "text" stands for its characters as they are (no escapes).

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Convert(const std::string& text, std::vector<unsigned char>& out, std::string& error) {
  size_t i = 0;
  auto fail = [&](const std::string& why) {
    error = why + " at offset " + std::to_string(i);
    return false;
  };
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      size_t end = text.find('"', i + 1);
      if (end == std::string::npos) return fail("unterminated text");
      out.insert(out.end(), text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(end));
      i = end + 1;
    } else {
      if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) return fail("not a hex pair");
      auto byte = static_cast<unsigned char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
      i += 2;
      size_t count = 1;
      if (i < text.size() && text[i] == '*') {
        ++i;
        size_t start = i;
        count = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
          count = count * 10 + static_cast<size_t>(text[i++] - '0');
        if (i == start) return fail("a run without its count");
      }
      out.insert(out.end(), count, byte);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: hex_seed IN.hex OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "hex_seed: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<unsigned char> bytes;
  std::string error;
  if (!Convert(text.str(), bytes, error)) {
    std::cerr << "hex_seed: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "hex_seed: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
