/*
 * Checks the import of four texts from a configuration image of exactly 6331 bytes, and the
 * building of that file's path. Each text is a length byte followed by its characters, at a fixed
 * offset.
 */
#include "setup/ra_import.h"

#include <gtest/gtest.h>

#include <vector>

namespace setup {
namespace {

// The length is passed apart from the text, so the two may differ. The caller must leave room in
// b, as nothing is checked here.
void PutCounted(std::vector<uint8_t>& b, size_t offset, uint8_t length, std::string_view text) {
  b[offset] = length;
  for (size_t i = 0; i < text.size(); ++i) b[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

TEST(RaImport, TakesTheFourTextsAtTheirOffsets) {
  std::vector<uint8_t> b(6331, 0);
  PutCounted(b, 2822, 7, "chat.sh");
  PutCounted(b, 1258, 9, "Moon Base");
  PutCounted(b, 1374, 3, "Ann");
  PutCounted(b, 995, 4, "/msg");
  auto t = ParseConfigRa(b);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->external_chat, "chat.sh");
  EXPECT_EQ(t->bbs_name, "Moon Base");
  EXPECT_EQ(t->sysop_name, "Ann");
  EXPECT_EQ(t->message_path, "/msg");
}

TEST(RaImport, CutsLongTextsAndRefusesOtherSizes) {
  // The 'x' fill gives every overlong length characters to read, so only the limits of 70 and 60
  // cut the texts.
  std::vector<uint8_t> b(6331, 'x');
  b[2822] = 255;
  b[1258] = 80;
  b[1374] = 0;
  b[995] = 61;
  auto t = ParseConfigRa(b);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->external_chat.size(), 70u);
  EXPECT_EQ(t->bbs_name.size(), 60u);
  EXPECT_EQ(t->sysop_name, "");
  EXPECT_EQ(t->message_path.size(), 60u);
  std::vector<uint8_t> short_file(6330, 0), long_file(6332, 0);
  EXPECT_FALSE(ParseConfigRa(short_file));
  EXPECT_FALSE(ParseConfigRa(long_file));
}

TEST(RaImport, PathGetsASeparator) {
  // The added separator follows the style of the path, and an empty path stays empty.
  EXPECT_EQ(ConfigRaPath("C:\\RA"), "C:\\RA\\Config.Ra");
  EXPECT_EQ(ConfigRaPath("C:\\RA\\"), "C:\\RA\\Config.Ra");
  EXPECT_EQ(ConfigRaPath("/srv/ra"), "/srv/ra/Config.Ra");
  EXPECT_EQ(ConfigRaPath("/srv/ra/"), "/srv/ra/Config.Ra");
  EXPECT_EQ(ConfigRaPath(""), "");
}

}  // namespace
}  // namespace setup
