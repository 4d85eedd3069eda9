/*
 * Checks the order of account names: each is split at its first blank, the rest of the name
 * compares first and the first word settles ties, both in capitals.
 */
#include "setup/account_order.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

TEST(AccountOrder, Keys) {
  EXPECT_EQ(SurnameKey("Ann Smith"), "SMITH");
  EXPECT_EQ(FirstNameKey("Ann Smith"), "ANN");
  EXPECT_EQ(SurnameKey("Mary Ann Smith"), "ANN SMITH");
  EXPECT_EQ(SurnameKey("Zorro"), "ZORRO");
  EXPECT_EQ(FirstNameKey("Zorro"), "ZORRO");
}

TEST(AccountOrder, SurnameThenFirstNameInCapitals) {
  EXPECT_TRUE(AccountNameBefore("Bob Adams", "Zed Adams"));
  EXPECT_TRUE(AccountNameBefore("Zed Adams", "Amy Brown"));
  EXPECT_FALSE(AccountNameBefore("Amy Brown", "Bob Adams"));
  EXPECT_TRUE(AccountNameBefore("bob adams", "Zed Adams"));
  EXPECT_FALSE(AccountNameBefore("BOB ADAMS", "bob adams"));  // equal keys
  EXPECT_FALSE(AccountNameBefore("bob adams", "BOB ADAMS"));
  EXPECT_TRUE(AccountNameBefore("Al Smit", "Al Smith"));  // a prefix first
  // 0x82 is 130 and comes after I, 73; as a signed char it would be -126 and come first.
  EXPECT_TRUE(AccountNameBefore("Al Smith", std::string("Al Sm\x82th")));  // by code, unsigned
}

}  // namespace
}  // namespace setup
