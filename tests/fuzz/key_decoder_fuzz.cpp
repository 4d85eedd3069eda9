// The terminal key decoder over any byte stream: fed in pieces (and byte by
// byte) it gives the keys it gives fed whole; an extended key comes only
// from an ESC sequence or a NUL, so no plain bytes ever act as a sysop's
// key; after a time-out nothing is pending.

#include <vector>

#include "screen/key_decoder.h"
#include "fuzz_check.h"

namespace {

std::vector<screen::Key> Keys(screen::KeyDecoder& decoder) {
  std::vector<screen::Key> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = data[0] % 5 + 1;
  std::string_view stream = fuzzing::Text(data + 1, size - 1);

  screen::KeyDecoder whole;
  whole.Feed(stream);
  const bool pending = whole.Pending();
  std::vector<screen::Key> keys = Keys(whole);

  screen::KeyDecoder pieces;
  std::vector<screen::Key> piece_keys;
  for (size_t at = 0; at < stream.size(); at += piece) {
    pieces.Feed(stream.substr(at, piece));
    for (auto key : Keys(pieces)) piece_keys.push_back(key);
  }
  FUZZ_CHECK(piece_keys == keys && pieces.Pending() == pending);

  screen::KeyDecoder single;
  for (char c : stream) single.Feed(static_cast<uint8_t>(c));
  FUZZ_CHECK(Keys(single) == keys);

  if (stream.find('\x1b') == std::string_view::npos && stream.find('\0') == std::string_view::npos)
    for (auto key : keys) FUZZ_CHECK(!key.extended);
  for (auto key : keys) {
    FUZZ_CHECK(screen::KeyBytes(key).size() == (key.extended ? 2u : 1u));
    FUZZ_CHECK(key.side == screen::KeySide::Local && (key.extended ? key.code == 0 : key.scan == 0));
  }

  whole.TimedOut();
  FUZZ_CHECK(!whole.Pending());
  Keys(whole);
  whole.Feed("a");
  auto after = Keys(whole);
  FUZZ_CHECK(after.size() == 1 && after[0] == screen::PlainKey('a', screen::KeySide::Local));
  return 0;
}
