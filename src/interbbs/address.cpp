/*
 * Turns board address texts into numbers and compares two of them. ParseAddress works from left to
 * right, zone then net then node, and one piece that Number refuses fails the whole text.
 * SameBoardAddress goes through BoardPart, which checks and drops a point suffix that ParseAddress
 * itself would refuse.
 */
#include "interbbs/address.h"

namespace interbbs {

namespace {

std::optional<uint16_t> Number(std::string_view s) {
  // Five digits hold every value up to 65535 and keep v at 99999 or less, so the sum cannot
  // overflow. Leading zeros count: "000010" is refused.
  if (s.empty() || s.size() > 5) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

}  // namespace

std::optional<msgbase::NetAddress> ParseAddress(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  msgbase::NetAddress a;
  size_t colon = s.find(':');
  if (colon != std::string_view::npos) {
    auto zone = Number(s.substr(0, colon));
    if (!zone) return std::nullopt;
    a.zone = *zone;
    s.remove_prefix(colon + 1);
  }
  size_t slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto net = Number(s.substr(0, slash));
  auto node = Number(s.substr(slash + 1));
  if (!net || !node) return std::nullopt;
  a.net = *net;
  a.node = *node;
  return a;
}

namespace {

std::optional<msgbase::NetAddress> BoardPart(std::string_view s) {
  // The search starts at the slash, so "2:250/10.0" is cut to "2:250/10". Without a slash it
  // starts at 0, and ParseAddress then refuses the text anyway.
  const size_t dot = s.find('.', s.find('/') == std::string_view::npos ? 0 : s.find('/'));
  if (dot != std::string_view::npos) {
    std::string_view point = s.substr(dot + 1);
    while (!point.empty() && (point.back() == ' ' || point.back() == '\t' || point.back() == '\r'))
      point.remove_suffix(1);
    if (!Number(point)) return std::nullopt;
    s = s.substr(0, dot);
  }
  return ParseAddress(s);
}

}  // namespace

bool SameBoardAddress(std::string_view a, std::string_view b) {
  auto x = BoardPart(a);
  auto y = BoardPart(b);
  return x && y && x->zone == y->zone && x->net == y->net && x->node == y->node;
}

}  // namespace interbbs
