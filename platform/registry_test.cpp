/*
 * Exercises the registry through its public calls, in memory and with a file behind it, then
 * checks the text format on its own. The store is shared by the whole process, so the fixture
 * empties it before each test and detaches any file afterwards. The SetDword and GetDword helpers
 * open and close their own handles, which means a value read back has come through the store and
 * not through a handle.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/detail/registry_text.h"
#include "tools/testing/temp_dir.h"

namespace {

using namespace plat;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetRegistry(); }
  // The file is detached first, so nothing after this point writes to it.
  void TearDown() override {
    test::UseRegistryFile("");
    test::ResetRegistry();
  }

  // Returns the first error code, or 0. The value is stored as the four bytes it has in memory.
  static LONG SetDword(const char* path, const char* name, u32 value) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, &key, nullptr);
    if (rc != 0) return rc;
    rc = RegSetValueExA(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
    return rc;
  }
  // True only for a REG_DWORD of exactly four bytes; a missing key, a missing value or another
  // type gives false.
  static bool GetDword(const char* path, const char* name, u32* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, KEY_READ, &key) != 0) return false;
    DWORD type = 0, size = 4;
    LONG rc = RegQueryValueExA(key, name, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return rc == 0 && type == REG_DWORD && size == 4;
  }
};

TEST_F(Registry, KeysAndValuesCompareWithoutCaseAndParentsExist) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vandrel\\Talvaren\\System", KEY_ALL_ACCESS, &key,
                            &disposition),
            0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // Other letter case and a trailing backslash still name the same key, so it is opened and not
  // created.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\VANDREL\\talvaren\\system\\", KEY_ALL_ACCESS, &key,
                            &disposition),
            0);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  // This key was not created itself; it exists because a key below it does.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vandrel", KEY_READ, &key), 0);
  RegCloseKey(key);
  // A prefix of a name is not a parent: "Software\Vandre" must not match "Software\Vandrel\...".
  // The failed open also sets the result to null.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vandre", KEY_READ, &key), LONG(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, nullptr);

  ASSERT_EQ(SetDword("Software\\Vandrel\\Talvaren\\System", "SaveDataSlot", 3), 0);
  u32 v = 0;
  EXPECT_TRUE(GetDword("SOFTWARE\\vandrel\\TALVAREN\\system", "savedataslot", &v));
  EXPECT_EQ(v, 3u);
}

TEST_F(Registry, QueriesReportSizeTypeAndShortBuffers) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "K", KEY_ALL_ACCESS, &key, nullptr), 0);
  const u8 eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(RegSetValueExA(key, "Wide", REG_BINARY, eight, 8), 0);

  // Null data asks for type and size only, so the starting size of 0 does not count as a short
  // buffer.
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Wide", &type, nullptr, &size), 0);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 8u);
  u32 small = 0;
  // Four bytes offered for an eight-byte value: the needed size comes back and `small` keeps its
  // 0.
  size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "Wide", &type, reinterpret_cast<BYTE*>(&small), &size), LONG(ERROR_MORE_DATA));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(small, 0u);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", &type, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND));
  RegCloseKey(key);
}

TEST_F(Registry, AccessRightsAreEnforced) {
  ASSERT_EQ(SetDword("K", "V", 1), 0);
  HKEY readOnly = nullptr;
  // KEY_READ (0x20019) contains the query bit 0x0001 but not the set bit 0x0002.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", KEY_READ, &readOnly), 0);
  const u32 two = 2;
  EXPECT_EQ(RegSetValueExA(readOnly, "V", REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
            LONG(ERROR_ACCESS_DENIED));
  RegCloseKey(readOnly);
  HKEY writeOnly = nullptr;
  // KEY_SET_VALUE alone lacks the query bit, so reading must be refused.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", KEY_SET_VALUE, &writeOnly), 0);
  DWORD size = 4;
  u32 v = 0;
  EXPECT_EQ(RegQueryValueExA(writeOnly, "V", nullptr, reinterpret_cast<BYTE*>(&v), &size), LONG(ERROR_ACCESS_DENIED));
  RegCloseKey(writeOnly);
  // The refused write must have left the old value, 1, in place.
  EXPECT_TRUE(GetDword("K", "V", &v));
  EXPECT_EQ(v, 1u);
}

TEST_F(Registry, FileIsPrivateRewrittenWholeAndReadBack) {
  talv::testing::TempDir dir;
  const std::string path = dir.File("cfg/talvaren/registry.txt");
  // The path lies in nested folders, which the first save creates.
  test::UseRegistryFile(path);
  ASSERT_EQ(SetDword("Software\\Vandrel\\Talvaren\\Graphics Settings", "Resolution", 9), 0);
  ASSERT_EQ(SetDword("Software\\Vandrel\\Talvaren\\Graphics Settings", "Vsync", 2), 0);

  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask leaves just the permission bits: read and write for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(stat((path + ".tmp").c_str(), &st), 0) << "temporary file left behind";

  // A later process sees the values; a damaged line costs only itself.
  {
    std::ofstream out(path, std::ios::app);
    // Both lines land under the last section of the file, the only key there. "Broken" has two hex
    // digits where eight are required, so it is skipped; "Text" comes after it and must still be
    // read.
    out << "\"Broken\"=dword:12\n\"Text\"=\"a \\\"b\\\" \\\\c\"\n";
  }
  // Emptying the store first shows that the values come from the file.
  test::ResetRegistry();
  test::UseRegistryFile(path);
  u32 v = 0;
  EXPECT_TRUE(GetDword("Software\\Vandrel\\Talvaren\\Graphics Settings", "Resolution", &v));
  EXPECT_EQ(v, 9u);
  EXPECT_TRUE(GetDword("Software\\Vandrel\\Talvaren\\Graphics Settings", "Vsync", &v));
  EXPECT_EQ(v, 2u);
  EXPECT_FALSE(GetDword("Software\\Vandrel\\Talvaren\\Graphics Settings", "Broken", &v));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vandrel\\Talvaren\\Graphics Settings", KEY_READ, &key), 0);
  char text[32] = {};
  DWORD type = 0, size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Text", &type, reinterpret_cast<BYTE*>(text), &size), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(text, "a \"b\" \\c");
  RegCloseKey(key);
}

// Each value takes its own way through the format: dword, quoted text with escapes, then hex for
// text with a newline and no final zero, for empty data, and for a REG_DWORD of two bytes.
TEST(RegistryText, EveryValueSurvivesFormatAndParse) {
  plat::detail::RegistryStore store;
  auto& key = store["software\\x"];
  key.path = "Software\\X";
  // Low byte first, so this is 0x8000000f; the set top bit checks that the value is handled as
  // unsigned.
  key.values.push_back({"D", REG_DWORD, {0x0f, 0, 0, 0x80}});
  key.values.push_back({"Quote\"And\\Slash", REG_SZ, {'h', 'i', 0}});
  key.values.push_back({"Odd sz", REG_SZ, {'a', '\n', 'b'}});
  key.values.push_back({"", REG_BINARY, {}});
  key.values.push_back({"Short dword", REG_DWORD, {1, 2}});
  const std::string text = plat::detail::FormatRegistryText(store);
  plat::detail::RegistryStore back;
  plat::detail::ParseRegistryText(reinterpret_cast<const u8*>(text.data()), text.size(), &back);
  ASSERT_EQ(back.size(), 1u);
  const auto& k = back.begin()->second;
  EXPECT_EQ(k.path, "Software\\X");
  ASSERT_EQ(k.values.size(), key.values.size());
  // Compared by index, so the order of the values must survive too.
  for (size_t i = 0; i < k.values.size(); ++i) {
    EXPECT_EQ(k.values[i].name, key.values[i].name);
    EXPECT_EQ(k.values[i].type, key.values[i].type);
    EXPECT_EQ(k.values[i].data, key.values[i].data) << key.values[i].name;
  }
}

}  // namespace
