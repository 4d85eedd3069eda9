// FidoNet addresses "zone:net/node" (or "net/node", zone 0): what parses is
// made only of its numbers, one "/" and at most one ":", and written out
// again it parses to the same address.

#include <string>

#include "interbbs/address.h"
#include "msgbase/message_area.h"
#include "fuzz_check.h"

namespace {

std::string Trimmed(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

// The value of a run of digits; -1 when it is no number of 1 to 5 digits.
long Value(const std::string& digits) {
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(digits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzing::Text(data, size);
  auto address = interbbs::ParseAddress(text);
  if (!address) return 0;
  FUZZ_CHECK(address->point == 0);
  size_t slashes = 0, colons = 0;
  for (char c : text) {
    if (c == '/') ++slashes;
    else if (c == ':') ++colons;
    else FUZZ_CHECK((c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\r');
  }
  FUZZ_CHECK(slashes == 1 && colons <= 1);
  // Each number is the value of its digits, read here on their own.
  const std::string bare = Trimmed(text);
  const size_t colon = bare.find(':'), slash = bare.find('/');
  FUZZ_CHECK(colon == std::string::npos || colon < slash);
  const std::string zone = colon == std::string::npos ? "0" : bare.substr(0, colon);
  const size_t net_at = colon == std::string::npos ? 0 : colon + 1;
  FUZZ_CHECK(Value(zone) == address->zone);
  FUZZ_CHECK(Value(bare.substr(net_at, slash - net_at)) == address->net);
  FUZZ_CHECK(Value(bare.substr(slash + 1)) == address->node);

  const std::string full = std::to_string(address->zone) + ":" + std::to_string(address->net) + "/" +
                           std::to_string(address->node);
  FUZZ_CHECK(interbbs::ParseAddress(full) == address);
  if (address->zone == 0)
    FUZZ_CHECK(interbbs::ParseAddress(std::to_string(address->net) + "/" + std::to_string(address->node)) == address);
  FUZZ_CHECK(interbbs::ParseAddress(msgbase::AddressText(*address)) == address);
  return 0;
}
