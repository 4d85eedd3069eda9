// Installing: cmake --install into a scratch prefix gives the three
// programs of a board, stripped and working, their manual pages gzipped,
// which man renders at 80 columns without a warning, and the systemd
// template units naming the installed programs. The package build (its own
// build tree: Release, Debian's hardening flags, test values for the
// maintainer and the home page) makes a .deb that lintian accepts without
// an error or a warning; without a maintainer cpack refuses to pack.

#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "interbbs_boards.h"

namespace interbbs_e2e {
namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ReadText;
using testing_support::TempDir;

const std::string kBuild = TOLVANE_BUILD_DIR;
const std::string kSource = TOLVANE_SOURCE_DIR;
const std::string kVersionTail =
    "Copyright (C) 2026 The Tolvane developers\n"
    "License: MIT\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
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
  return RunProgram(Logged(argv, "/", log, 300)).code;
}

// ExpectGzipNoName: a gzip file made with -n: magic 1f 8b, method 8, no
// flags (so no stored name) and a time stamp of 0 (bytes 4 to 7), and
// maximum compression (extra flags byte 8 is 2).
void ExpectGzipNoName(const std::string& path) {
  const std::vector<uint8_t> b = testing_support::ReadBytes(path);
  ASSERT_GE(b.size(), 10u) << path;
  EXPECT_EQ(b[0], 0x1f) << path;
  EXPECT_EQ(b[1], 0x8b) << path;
  EXPECT_EQ(b[2], 8) << path;
  EXPECT_EQ(b[3], 0) << path << ": a name or other header fields are stored";
  EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0) << path << ": a time stamp is stored";
  EXPECT_EQ(b[8], 2) << path << ": not gzip -9";
}

// ExpectManPagesRender: every program's page under prefix/share/man/man1,
// gzipped, rendered by man at 80 columns without a warning.
void ExpectManPagesRender(const std::string& root, const std::string& work) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string page = root + "/share/man/man1/" + program + ".1.gz";
    ASSERT_TRUE(fs::exists(page));
    EXPECT_FALSE(fs::exists(root + "/share/man/man1/" + program + ".1"));
    ExpectGzipNoName(page);
    const std::string out = work + "/" + program + ".txt", err = work + "/" + program + ".err";
    EXPECT_EQ(Sh("MANWIDTH=80 man --warnings -l \"$1\" >\"$2\" 2>\"$3\"", {page, out, err}, work + "/man.log"), 0)
        << ReadText(work + "/man.log");
    EXPECT_EQ(ReadText(err), "");
    const std::string text = ReadText(out);
    for (const char* section : {"NAME", "SYNOPSIS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
      EXPECT_NE(text.find(section), std::string::npos) << section;
    // SEE ALSO names the guide where the install put it.
    EXPECT_NE(text.find("/share/doc/tolvane/sysop-guide.md"), std::string::npos) << text;
  }
}

const std::vector<std::string> kUnits = {"tolvane-maintenance@.service", "tolvane-maintenance@.timer",
                                         "tolvane-farlink@.service",     "tolvane-farlink@.timer",
                                         "tolvane-check@.service",       "tolvane-check@.timer"};

TEST(Install, ScratchPrefixGetsStrippedProgramsManPagesAndUnits) {
  TempDir prefix;
  const std::string log = prefix / "install.out";
  const ProgramResult install = RunProgram(
      Logged({TOLVANE_CMAKE_COMMAND, "--install", kBuild, "--prefix", prefix.path(), "--strip"}, "/", log, 300));
  ASSERT_EQ(install.code, 0) << ReadText(log);

  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string installed = prefix / ("bin/" + program);
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_TRUE(HasSymbolTable(kBuild + "/bin/" + program)) << "the build tree's program has no symbols to strip";
    EXPECT_FALSE(HasSymbolTable(installed));
    const std::string out = prefix / (program + ".version");
    EXPECT_EQ(Sh("\"$1\" --version >\"$2\"", {installed, out}, prefix / "run.log"), 0);
    EXPECT_EQ(ReadText(out), program + " 0.50\n" + kVersionTail);
  }
  // The demo's and the tests' helpers are no programs of a board.
  EXPECT_FALSE(fs::exists(prefix / "bin/hostsim"));
  EXPECT_FALSE(fs::exists(prefix / "bin/demoboard"));

  ExpectManPagesRender(prefix.path(), prefix.path());

  for (const char* doc : {"sysop-guide.md", "README.md", "copyright", "changelog.gz", "examples/crontab",
                          "examples/Farlink.Cfg", "examples/alpha/binkd.conf", "examples/systemd/board.conf",
                          "examples/sysusers.d/tolvane.conf", "examples/tmpfiles.d/tolvane.conf",
                          "examples/logrotate/tolvane", "examples/binkd/tolvane-binkd@.service"})
    EXPECT_TRUE(fs::exists(prefix / (std::string("share/doc/tolvane/") + doc))) << doc;
  ExpectGzipNoName(prefix / "share/doc/tolvane/changelog.gz");

  // The units name the programs where this install put them.
  for (const std::string& unit : kUnits) {
    SCOPED_TRACE(unit);
    const std::string path = prefix / ("lib/systemd/system/" + unit);
    ASSERT_TRUE(fs::exists(path));
    const std::string text = ReadText(path);
    EXPECT_EQ(text.find('@' + std::string("BINDIR@")), std::string::npos) << text;
    if (unit.ends_with(".service")) {
      EXPECT_NE(text.find("ExecStart=" + prefix.path() + "/bin/"), std::string::npos) << text;
    }
  }
}

// The package build of the README: its own build tree, Release, the
// hardening flags, a maintainer and a home page. The tree stays in this
// build directory, so a second run only rebuilds what changed; the test is
// one, so that two runs never build the tree at once.
class PackageBuild : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!FindTool("dpkg-deb") || !FindTool("dpkg-buildflags")) return;
    tree_ = new TempDir;
    const std::string log = *tree_ / "build.out";
    const std::string build = kBuild + "/package-build";
    // Each step only once the one before it has succeeded.
    built_ = true;
    for (const ProgramOptions& step :
         {Logged({TOLVANE_CMAKE_COMMAND, "-S", kSource, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                  "-DTOLVANE_HARDENING=ON", "-DTOLVANE_MAINTAINER=Test Packager <packager@example.org>",
                  "-DTOLVANE_HOMEPAGE=https://tolvane.example.org/"},
                 "/", log, 300),
          Logged({TOLVANE_CMAKE_COMMAND, "--build", build, "-j", "4", "--target", "tolvane", "farlink", "setdesk",
                  "compressed_docs"},
                 "/", log, 900),
          Logged({TOLVANE_CPACK_COMMAND, "-G", "DEB", "-B", *tree_ / "out", "--config", build + "/CPackConfig.cmake"},
                 build, log, 300)})
      built_ = built_ && RunProgram(step).code == 0;
    if (built_ && fs::exists(*tree_ / "out"))
      for (const auto& entry : fs::directory_iterator(*tree_ / "out"))
        if (entry.path().extension() == ".deb") deb_ = entry.path();
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  void SetUp() override {
    if (!FindTool("dpkg-deb") || !FindTool("dpkg-buildflags")) GTEST_SKIP() << "no dpkg-deb: not a Debian system";
    ASSERT_TRUE(built_ && !deb_.empty()) << ReadText(*tree_ / "build.out");
  }

  static TempDir* tree_;
  static bool built_;
  static std::string deb_;
};
TempDir* PackageBuild::tree_ = nullptr;
bool PackageBuild::built_ = false;
std::string PackageBuild::deb_;

TEST_F(PackageBuild, LintianAcceptsItAndItHoldsTheProgramsDocsAndUnits) {
  TempDir out;
  const std::string fields = out / "fields";
  ASSERT_EQ(Sh("dpkg-deb --field \"$1\" Package Version Depends Maintainer Homepage >\"$2\"", {deb_, fields},
               out / "dpkg.log"),
            0);
  const std::string text = ReadText(fields);
  EXPECT_NE(text.find("Package: tolvane\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Version: 0.50\n"), std::string::npos) << text;
  EXPECT_NE(text.find("libc6"), std::string::npos) << text;
  EXPECT_NE(text.find("libstdc++6"), std::string::npos) << text;
  EXPECT_NE(text.find("Maintainer: Test Packager <packager@example.org>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Homepage: https://tolvane.example.org/\n"), std::string::npos) << text;

  const std::string contents = out / "contents";
  ASSERT_EQ(Sh("dpkg-deb --contents \"$1\" >\"$2\"", {deb_, contents}, out / "dpkg.log"), 0);
  const std::string listing = ReadText(contents);
  for (const std::string file : {"./usr/bin/tolvane", "./usr/bin/farlink", "./usr/bin/setdesk",
                                 "./usr/share/man/man1/tolvane.1.gz", "./usr/share/doc/tolvane/sysop-guide.md",
                                 "./usr/share/doc/tolvane/copyright", "./usr/share/doc/tolvane/changelog.gz",
                                 "./usr/lib/systemd/system/tolvane-farlink@.timer"})
    EXPECT_NE(listing.find(file + "\n"), std::string::npos) << file << "\n" << listing;
  // Nothing under /etc (no conffiles), every directory 0755.
  EXPECT_EQ(listing.find("./etc/"), std::string::npos) << listing;
  std::stringstream lines(listing);
  for (std::string line; std::getline(lines, line);)
    if (line[0] == 'd') {
      EXPECT_EQ(line.substr(0, 10), "drwxr-xr-x") << line;
    }

  // Unpacked: the programs name the build's bug address and home page, the
  // pages render, the copyright file is machine-readable Expat, the
  // changelog is Debian's for 0.50.
  const std::string root = out / "root";
  ASSERT_EQ(Sh("dpkg-deb -x \"$1\" \"$2\"", {deb_, root}, out / "dpkg.log"), 0);
  for (const std::string& program : kPrograms) {
    const std::string help = out / (program + ".help");
    EXPECT_EQ(Sh("\"$1\" --help >\"$2\"", {root + "/usr/bin/" + program, help}, out / "run.log"), 0);
    const std::string said = ReadText(help);
    EXPECT_NE(said.find("\n\nReport bugs to: packager@example.org\nTolvane home page: <https://tolvane.example.org/>\n"),
              std::string::npos)
        << said;
  }
  ExpectManPagesRender(root + "/usr", out.path());
  const std::string copyright = ReadText(root + "/usr/share/doc/tolvane/copyright");
  for (const char* line : {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n",
                           "\nFiles: *\n", "\nCopyright: 2026 The Tolvane developers\n", "\nLicense: Expat\n"})
    EXPECT_NE(copyright.find(line), std::string::npos) << line;
  const std::string changelog = out / "changelog";
  ASSERT_EQ(Sh("gzip -dc \"$1\" >\"$2\"", {root + "/usr/share/doc/tolvane/changelog.gz", changelog}, out / "gz.log"), 0);
  const std::string entry = ReadText(changelog);
  EXPECT_EQ(entry.rfind("tolvane (0.50) unstable; urgency=medium\n", 0), 0u) << entry;
  EXPECT_NE(entry.find("\n -- Test Packager <packager@example.org>  "), std::string::npos) << entry;

  // lintian: no error and no warning.

  const std::optional<std::string> lintian = FindTool("lintian");
  ASSERT_TRUE(lintian) << "lintian is not installed (apt-get install lintian)";
  const std::string report = out / "lintian.out";
  const int code = Sh("\"$1\" --fail-on error,warning \"$2\" >\"$3\" 2>/dev/null", {*lintian, deb_, report},
                      out / "lintian.log");
  const std::string findings = ReadText(report);
  EXPECT_EQ(code, 0) << findings;
  std::stringstream finding_lines(findings);
  for (std::string line; std::getline(finding_lines, line);) {
    EXPECT_NE(line.rfind("E:", 0), 0u) << line;
    EXPECT_NE(line.rfind("W:", 0), 0u) << line;
  }
  // Nor, among its information tags, the build's own faults it used to
  // report: missing hardening and the compilers' .comment sections. (The
  // spelling it reports is the system's own texts, kept as they are.)
  const std::string info = out / "lintian-info.out";
  ASSERT_EQ(Sh("\"$1\" --display-info \"$2\" >\"$3\" 2>/dev/null", {*lintian, deb_, info}, out / "lintian.log"), 0)
      << ReadText(info);
  const std::string tags = ReadText(info);
  // The information tags are shown: the spelling ones are there.
  EXPECT_NE(tags.find("I: tolvane: spelling-error-in-binary"), std::string::npos) << tags;
  for (const char* tag : {"hardening-no-bindnow", "hardening-no-fortify-functions", "hardening-no-relro",
                          "hardening-no-pie", "binary-has-unneeded-section"})
    EXPECT_EQ(tags.find(tag), std::string::npos) << tags;
}

TEST(Install, PackagingWithoutAMaintainerStopsWithAClearMessage) {
  if (!FindTool("dpkg-deb")) GTEST_SKIP() << "no dpkg-deb: not a Debian system";
  TempDir tree;
  const std::string log = tree / "out.log";
  // Configured only: cpack refuses before it installs anything.
  const ProgramResult configured = RunProgram(
      Logged({TOLVANE_CMAKE_COMMAND, "-S", kSource, "-B", tree / "build", "-DCMAKE_BUILD_TYPE=Release"}, "/", log, 300));
  ASSERT_EQ(configured.code, 0) << ReadText(log);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "TOLVANE_MAINTAINER is empty"},
      {{"-D", "CPACK_DEBIAN_PACKAGE_MAINTAINER=Test Packager <packager@example.org>"}, "TOLVANE_HOMEPAGE is empty"},
  };
  for (const auto& [extra, message] : cases) {
    SCOPED_TRACE(message);
    const std::string said = tree / "cpack.log";
    fs::remove(said);
    std::vector<std::string> argv = {TOLVANE_CPACK_COMMAND, "-G", "DEB", "-B", tree / "out"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"--config", tree / "build/CPackConfig.cmake"});
    EXPECT_NE(RunProgram(Logged(argv, tree / "build", said, 120)).code, 0) << ReadText(said);
    EXPECT_NE(ReadText(said).find(message), std::string::npos) << ReadText(said);
    EXPECT_FALSE(fs::exists(tree / "out/tolvane_0.50_amd64.deb"));
  }
}

}  // namespace
}  // namespace interbbs_e2e
