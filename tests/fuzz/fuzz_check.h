#pragma once
// What every fuzz target shares: a property that must hold on every input.
// A broken property prints what broke and aborts, which libFuzzer records
// as a crash and saves the input for replay.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace fuzzing {

[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz property broken: %s (%s:%d)\n", what, file, line);
  std::abort();
}

// Bytes: the fuzzer's input as a span.
inline std::span<const uint8_t> Bytes(const uint8_t* data, size_t size) { return {data, size}; }

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// U16At, U32At: little-endian numbers from the input's bytes.
inline uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t U32At(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace fuzzing

#define FUZZ_CHECK(condition)                                                     \
  do {                                                                            \
    if (!(condition)) ::fuzzing::Broken(#condition, __FILE__, __LINE__);          \
  } while (0)
