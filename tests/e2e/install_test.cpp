// Installing: cmake --install into a scratch prefix gives the three
// programs of a board, stripped and working, and their manual pages, which
// man renders at 80 columns without a warning; cpack makes a Debian package
// that holds them and names its library dependencies.

#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "interbbs_boards.h"

namespace interbbs_e2e {
namespace {

using testing_support::ReadText;
using testing_support::TempDir;

const std::string kBuild = TOLVANE_BUILD_DIR;
const std::vector<std::string> kPrograms = {"tolvane", "farlink", "setdesk"};

// HasSymbolTable: the ELF file has a section of type SHT_SYMTAB (2), which
// stripping removes. 64-bit little-endian ELF: the section headers start at
// e_shoff (offset 40, 8 bytes), e_shentsize at 58 and e_shnum at 60 (2
// bytes each); sh_type is at offset 4 of each header (4 bytes).
bool HasSymbolTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  auto u = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<size_t>(i));
    return v;
  };
  EXPECT_TRUE(b.size() > 64 && std::memcmp(b.data(), "\x7f" "ELF\x02\x01", 6) == 0) << path << " is no ELF64 LE file";
  if (b.size() <= 64) return false;
  const uint64_t offset = u(40, 8), size = u(58, 2), count = u(60, 2);
  for (uint64_t i = 0; i < count; ++i)
    if (u(offset + i * size + 4, 4) == 2) return true;
  return false;
}

// Sh: a shell command line, bounded; its exit code.
int Sh(const std::string& script, const std::vector<std::string>& args, const std::string& log) {
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunBounded(argv, "/", 300, log);
}

TEST(Install, ScratchPrefixGetsStrippedProgramsAndManPagesThatRender) {
  TempDir prefix;
  const std::string log = prefix / "install.out";
  ASSERT_EQ(RunBounded({TOLVANE_CMAKE_COMMAND, "--install", kBuild, "--prefix", prefix.path(), "--strip"}, "/", 300,
                       log),
            0)
      << ReadText(log);

  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string installed = prefix / ("bin/" + program);
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_TRUE(HasSymbolTable(kBuild + "/bin/" + program)) << "the build tree's program has no symbols to strip";
    EXPECT_FALSE(HasSymbolTable(installed));
    const std::string out = prefix / (program + ".version");
    EXPECT_EQ(Sh("\"$1\" --version >\"$2\"", {installed, out}, prefix / "run.log"), 0);
    EXPECT_EQ(ReadText(out), program + " 0.50\n");
  }
  // The demo's and the tests' helpers are no programs of a board.
  EXPECT_FALSE(fs::exists(prefix / "bin/hostsim"));
  EXPECT_FALSE(fs::exists(prefix / "bin/demoboard"));

  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string page = prefix / ("share/man/man1/" + program + ".1");
    ASSERT_TRUE(fs::exists(page));
    const std::string out = prefix / (program + ".txt"), err = prefix / (program + ".err");
    EXPECT_EQ(Sh("MANWIDTH=80 man --warnings -l \"$1\" >\"$2\" 2>\"$3\"", {page, out, err}, prefix / "man.log"), 0)
        << ReadText(prefix / "man.log");
    EXPECT_EQ(ReadText(err), "");
    const std::string text = ReadText(out);
    for (const char* section : {"NAME", "SYNOPSIS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
      EXPECT_NE(text.find(section), std::string::npos) << section;
  }

  for (const char* doc : {"sysop-guide.md", "README.md", "examples/crontab", "examples/Farlink.Cfg",
                          "examples/alpha/binkd.conf", "examples/systemd/farlink-inbound.timer"})
    EXPECT_TRUE(fs::exists(prefix / (std::string("share/doc/tolvane/") + doc))) << doc;
}

TEST(Install, DebianPackageHoldsTheProgramsAndNamesItsDependencies) {
  if (!FindTool("dpkg-deb")) GTEST_SKIP() << "no dpkg-deb: not a Debian system";
  TempDir out;
  const std::string log = out / "cpack.out";
  ASSERT_EQ(RunBounded({TOLVANE_CPACK_COMMAND, "-G", "DEB", "-B", out.path(), "--config", kBuild + "/CPackConfig.cmake"},
                       kBuild, 300, log),
            0)
      << ReadText(log);
  std::string deb;
  for (const auto& entry : fs::directory_iterator(out.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << ReadText(log);

  const std::string fields = out / "fields";
  ASSERT_EQ(Sh("dpkg-deb --field \"$1\" Package Version Depends >\"$2\"", {deb, fields}, out / "dpkg.log"), 0);
  const std::string text = ReadText(fields);
  EXPECT_NE(text.find("Package: tolvane\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Version: 0.50\n"), std::string::npos) << text;
  EXPECT_NE(text.find("libc6"), std::string::npos) << text;
  EXPECT_NE(text.find("libstdc++6"), std::string::npos) << text;

  const std::string contents = out / "contents";
  ASSERT_EQ(Sh("dpkg-deb --contents \"$1\" >\"$2\"", {deb, contents}, out / "dpkg.log"), 0);
  const std::string listing = ReadText(contents);
  for (const char* file : {"./usr/bin/tolvane", "./usr/bin/farlink", "./usr/bin/setdesk",
                           "./usr/share/man/man1/tolvane.1", "./usr/share/doc/tolvane/sysop-guide.md"})
    EXPECT_NE(listing.find(file), std::string::npos) << file << "\n" << listing;
}

}  // namespace
}  // namespace interbbs_e2e
