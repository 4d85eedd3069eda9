#pragma once
// The door's names for the keys it reads (screen::Key).

#include <cstdint>

#include "screen/key.h"

namespace doorkit {

using screen::Key;
using screen::KeySide;
using screen::UpperCaseKey;

// Scan codes of the extended keys the door handles.
inline constexpr uint8_t kScanUp = screen::kScanUp;
inline constexpr uint8_t kScanDown = screen::kScanDown;
inline constexpr uint8_t kScanPageUp = screen::kScanPageUp;
inline constexpr uint8_t kScanPageDown = screen::kScanPageDown;
inline constexpr uint8_t kScanAltC = screen::kScanAltC;

}  // namespace doorkit
