/*
 * Checks how NormalizeMountPath resolves a path against a current directory, with a table of
 * accepted and refused spellings and a second test that probes the length limit to the character.
 * An accepted path is compared as text, while for a refused one only the return code is tested, so
 * the contents of the output buffer are left open.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/file_system.h"
#include "platform/text.h"

namespace {

using namespace orgl;

struct NormalizeCase {
  // An empty current directory means the root: with it "Data/x.bin" gives "/Data/x.bin".
  const char16_t* current;
  const char16_t* path;
  const char16_t* out;  // null: refused with `error`
  i32 error;
};

TEST(FileSystemPath, NormalisesInsideTheMount) {
  const NormalizeCase cases[] = {
      {u"", u"Data/x.bin", u"/Data/x.bin", 0},
      {u"/Data", u"x.bin", u"/Data/x.bin", 0},
      {u"/Data", u"/x.bin", u"/x.bin", 0},
      {u"/Data", u"\\Sub\\x.bin", u"/Sub/x.bin", 0},
      {u"/Data", u"./a/./b", u"/Data/a/b", 0},
      {u"/Data", u"../x", u"/x", 0},
      {u"/Data", u"a/..", u"/Data", 0},
      {u"", u"dir/", u"/dir/", 0},
      {u"", u"dir/./", u"/dir/", 0},
      {u"/Data", u"", u"/Data", 0},
      {u"", u"/", u"/", 0},
      {u"/Data", u"../../x", nullptr, eFS_NOT_FOUND},
      {u"", u"..", nullptr, eFS_NOT_FOUND},
      {u"", u"a//b", nullptr, eFS_NOT_FOUND},
      {u"", u"//a", nullptr, eFS_NOT_FOUND},
      {u"", u"a/\\b", nullptr, eFS_NOT_FOUND},
      {u"", u"a\x01" u"b", nullptr, eFS_NOT_FOUND},
      {u"", u"a\x7F", nullptr, eFS_NOT_FOUND},
  };
  for (const NormalizeCase& c : cases) {
    plat::WCHAR out[kFsMaxPath + 1];
    const i32 result = NormalizeMountPath(c.current, c.path, out);
    std::string label;
    plat::Utf16ToUtf8(c.path, &label);
    if (c.out) {
      EXPECT_EQ(result, 0) << label;
      EXPECT_EQ(std::u16string(out), c.out) << label;
    } else {
      EXPECT_EQ(result, c.error) << label;
    }
  }
}

TEST(FileSystemPath, RefusesMoreThanTheLimit) {
  plat::WCHAR out[kFsMaxPath + 1];
  // Exactly kFsMaxPath characters with the slash; the extra element of `out` takes the terminator.
  const std::u16string fits = u"/" + std::u16string(kFsMaxPath - 1, u'a');
  EXPECT_EQ(NormalizeMountPath(u"", fits.c_str(), out), 0);
  EXPECT_EQ(std::u16string(out), fits);
  const std::u16string over = fits + u"a";
  EXPECT_EQ(NormalizeMountPath(u"", over.c_str(), out), eFS_CONVERSION);
  // kFsMaxPath - 2 characters. Joining adds a slash, so "x" ends at kFsMaxPath and passes, while
  // "xy" ends one past it.
  const std::u16string current = u"/" + std::u16string(kFsMaxPath - 3, u'c');
  EXPECT_EQ(NormalizeMountPath(current.c_str(), u"xy", out), eFS_CONVERSION);
  EXPECT_EQ(NormalizeMountPath(current.c_str(), u"x", out), 0);
}

}  // namespace
