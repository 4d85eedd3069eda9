#pragma once
// Buying, key B of the main menu (when EnableBuying is on): minutes for
// kbytes or kbytes for minutes, at the caller's level's BlockCost. Only the
// two balances change: no log line, no bank book entry, no daily counter.

namespace door {

class Door;

// BuyingScreen: the screen, the T/K/Q question and one purchase; the main
// menu draws its whole screen again afterwards.
void BuyingScreen(Door& door);

}  // namespace door
