// Path splitting and joining, and finding a file whatever the case of its name.
#include "platform/vbrt/paths.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/byte_builder.h"
#include "tests/support/temp_dir.h"

namespace q5::vbrt {
namespace {

namespace fs = std::filesystem;

// SplitPath cuts at the last slash, so "a/b/c.pdz" gives folder "a/b" and name "c.pdz". A path
// with no slash has an empty folder. A slash in first place stays as the folder "/", so the root
// is not lost.
TEST(Paths, SplitJoinBaseNameExtension) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } kSplits[] = {
      {"a/b/c.pdz", "a/b", "c.pdz"}, {"c.pdz", "", "c.pdz"}, {"/c.pdz", "/", "c.pdz"},
      {"a/b/", "a/b", ""},           {"", "", ""},           {"/x/y.z/w", "/x/y.z", "w"},
  };
  for (const auto& s : kSplits) {
    const PathParts parts = SplitPath(s.path);
    EXPECT_EQ(parts.folder, s.folder) << s.path;
    EXPECT_EQ(parts.name, s.name) << s.path;
  }

  // JoinPath puts exactly one slash between the parts: "a//" + "b" and "a" + "/b" both give "a/b".
  // An empty folder leaves the name alone, and "/" keeps the root, as in "/b".
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } kJoins[] = {
      {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a//", "b", "a/b"},           {"", "b", "b"},
      {"/", "b", "/b"},  {"a", "/b", "a/b"}, {"a/b", "c.pdz", "a/b/c.pdz"},
  };
  for (const auto& j : kJoins) { EXPECT_EQ(JoinPath(j.folder, j.name), j.joined) << j.folder << " + " << j.name; }

  // clang-format off
  const struct {
    const char* name;
    const char* base;
    const char* extension;
  } kNames[] = {
      {"c.pdz", "c", ".pdz"},          {"archive.tar.gz", "archive.tar", ".gz"},
      {"README", "README", ""},        {".hidden", ".hidden", ""},
      {".hidden.ini", ".hidden", ".ini"}, {"trailing.", "trailing", "."},
      {"dir.d/file", "dir.d/file", ""}, {"dir.d/file.CFZ", "dir.d/file", ".CFZ"},
      {"", "", ""},
  };
  // clang-format on
  for (const auto& n : kNames) {
    // The extension runs from the last dot to the end, but a dot leading the name (".hidden") or
    // one before a slash ("dir.d/file") starts none. So "archive.tar.gz" splits into "archive.tar"
    // and ".gz", and "trailing." into "trailing" and ".". In every row the base followed by the
    // extension gives back the input.
    EXPECT_EQ(BaseName(n.name), n.base) << n.name;
    EXPECT_EQ(Extension(n.name), n.extension) << n.name;
  }
}

// The folder holds one file, one folder and one symbolic link, each named in a different case, so
// the checks differ only in how the name is compared and in what kind of entry it names.
TEST(FindFileIgnoringCase, FindsRegularFilesByAnyCase) {
  test::TempDir dir;
  const std::string folder = dir.path().string();
  test::ByteBuilder().bytes("x").writeTo(dir.file("Sample.pdz"));
  fs::create_directory(dir.file("folder.PDZ"));
  fs::create_symlink(dir.file("Sample.pdz"), dir.file("linked.PMZ"));

  EXPECT_EQ(FindFileIgnoringCase(folder, "Sample.pdz"), dir.file("Sample.pdz"));
  EXPECT_EQ(FindFileIgnoringCase(folder, "SAMPLE.PDZ"), dir.file("Sample.pdz"));
  // A trailing slash on the folder still gives the same joined path, with no doubled slash.
  EXPECT_EQ(FindFileIgnoringCase(folder + "/", "sample.PDZ"), dir.file("Sample.pdz"));
  EXPECT_EQ(FindFileIgnoringCase(folder, "LINKED.pmz"), dir.file("linked.PMZ"));  // a link to a file counts
  EXPECT_EQ(FindFileIgnoringCase(folder, "folder.pdz"), std::nullopt);            // folders do not
  // Names match only whole: "Sample.pd" is a prefix of an existing name and still finds nothing.
  EXPECT_EQ(FindFileIgnoringCase(folder, "Sample.pd"), std::nullopt);
  EXPECT_EQ(FindFileIgnoringCase(folder, ""), std::nullopt);
  EXPECT_EQ(FindFileIgnoringCase(dir.file("missing"), "Sample.pdz"), std::nullopt);
  // An empty name, a missing folder and a regular file given as the folder each give nullopt
  // rather than an error.
  EXPECT_EQ(FindFileIgnoringCase(dir.file("Sample.pdz"), "x"), std::nullopt);  // not a folder
}

// ResolveFileIgnoringCase returns the real spelling when such a file exists and the path as
// written otherwise, so the result can also name a file still to be created. A missing folder also
// keeps the path unchanged, and "" stays "".
TEST(FindFileIgnoringCase, ResolvesAWholePathOrKeepsItForANewFile) {
  test::TempDir dir;
  test::ByteBuilder().bytes("x").writeTo(dir.file("Q5KORU.mca"));
  EXPECT_EQ(ResolveFileIgnoringCase(dir.file("Q5KORU.Mca")), dir.file("Q5KORU.mca"));
  EXPECT_EQ(ResolveFileIgnoringCase(dir.file("new.Mca")), dir.file("new.Mca"));
  EXPECT_EQ(ResolveFileIgnoringCase(dir.file("missing/Q5KORU.mca")), dir.file("missing/Q5KORU.mca"));
  EXPECT_EQ(ResolveFileIgnoringCase(""), "");
}

TEST(FindFileIgnoringCase, PrefersTheExactName) {
  test::TempDir dir;
  // Many near names, so that the exact one is unlikely to come first in the folder's order.
  for (const char* name : {"DATA.CSV", "Data.csv", "data.CSV", "dAtA.cSv", "data.csv"}) {
    test::ByteBuilder().bytes(name).writeTo(dir.file(name));
  }
  for (const char* name : {"DATA.CSV", "Data.csv", "data.CSV", "dAtA.cSv", "data.csv"}) {
    EXPECT_EQ(FindFileIgnoringCase(dir.path().string(), name), dir.file(name));
  }
  // Without an exact match, one of the case variants.
  const auto found = FindFileIgnoringCase(dir.path().string(), "DATA.csv");
  ASSERT_TRUE(found.has_value());
  // Which variant wins depends on the order of the folder's listing, so only that it was found in
  // this folder is checked.
  EXPECT_EQ(fs::path(*found).parent_path(), dir.path());
}

// With an empty folder the result is the bare found name in its real case, not joined with "." or
// made absolute.
TEST(FindFileIgnoringCase, EmptyFolderMeansTheCurrentOne) {
  test::TempDir dir;
  test::ByteBuilder().bytes("x").writeTo(dir.file("Here.INI"));
  // chdir changes the whole process; the test goes back to "/" at its end so that no later test
  // runs inside the temporary folder after it is removed.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(FindFileIgnoringCase("", "here.ini"), "Here.INI");
  EXPECT_EQ(FindFileIgnoringCase("", "Here.INI"), "Here.INI");
  ASSERT_EQ(::chdir("/"), 0);
}

}  // namespace
}  // namespace q5::vbrt
