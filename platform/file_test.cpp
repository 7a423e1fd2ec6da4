/*
 * Checks the Windows-style file calls against real folders on the host. Tests built on the
 * PlatFile fixture lay out files through the standard library, act on them through T: paths, and
 * then compare return values, GetLastError and what the host folder holds. Tables of cases pair an
 * input with its expected error code. Drive maps, the current directory and injected values
 * outlast the call that sets them, so the fixture or the test itself puts them back. GetLastError
 * is read before the next platform call, which could change it.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/detail/path.h"
#include "platform/text.h"
#include "tools/testing/temp_dir.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

// A failed conversion is recorded as a test failure but does not stop the test; the caller goes on
// with whatever out holds.
std::u16string W(const std::string& s) {
  std::u16string out;
  EXPECT_TRUE(Utf8ToUtf16(s, &out)) << s;
  return out;
}

std::string N(const std::u16string& s) {
  std::string out;
  EXPECT_TRUE(Utf16ToUtf8(s, &out));
  return out;
}

// Goes around the platform layer, so the name lands on disk in exactly the case given. Missing
// parent folders are made, an existing file is replaced, and the temporary stream is closed before
// the function returns, so the content is there for the next open.
void WriteHostFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Maps drive T: to a fresh directory and restores drives and the current
// directory afterwards.
class PlatFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no buffer the call returns the size needed including the terminating NUL. The second
    // call fills the string, and pop_back then removes that NUL, which would otherwise stay part
    // of the saved path.
    saved_.resize(GetCurrentDirectoryW(0, nullptr));
    GetCurrentDirectoryW(static_cast<DWORD>(saved_.size()), saved_.data());
    saved_.pop_back();
    test::MapDrive('T', dir_.path(), DRIVE_FIXED);
    // The result is thrown away on purpose of the call alone: taking the warnings empties the
    // list, so a test that counts them starts from zero.
    test::TakeFileWarnings();
  }
  // Runs before dir_ is destroyed, so the current directory has left the temporary folder by the
  // time that folder's object goes away.
  void TearDown() override {
    SetCurrentDirectoryW(saved_.c_str());
    test::ResetDrives();
  }

  // Takes a UTF-8 path for the sake of short test lines. Failure comes back as
  // INVALID_HANDLE_VALUE, not as null, and the caller closes the handle.
  HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(W(path).c_str(), access, share, disposition, FILE_ATTRIBUTE_NORMAL);
  }
  std::string Host(const std::string& name) const { return dir_.File(name); }

  talv::testing::TempDir dir_;
  std::u16string saved_;
};

// Traces one string through both directions. "Data/" gives units 0 to 4, the three letters 5 to 7,
// the slash 8, and the last character units 9 and 10. U+1F3AE less 0x10000 is 0xF3AE: its upper
// bits 0x3C make 0xD83C and its lower ten bits 0x3AE make 0xDFAE. The way back needs 15 bytes and
// the NUL.
TEST(PlatText, ConvertsBothWaysAndRefusesMalformedInput) {
  const std::string utf8 = "Data/\xC3\xA9t\xC3\xA9/\xF0\x9F\x8E\xAE";  // two-byte letters and a surrogate pair
  WCHAR wide[32];
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, wide, 32);
  ASSERT_EQ(n, 12);  // 10 units + surrogate pair, NUL included
  EXPECT_EQ(wide[9], 0xD83C);  // U+1F3AE as a surrogate pair
  EXPECT_EQ(wide[10], 0xDFAE);
  char back[32];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, back, 32), static_cast<int>(utf8.size() + 1));
  EXPECT_EQ(std::string(back), utf8);

  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, utf8.c_str(), -1, nullptr, 0), 12);  // size query
  // Four units cannot hold twelve, so the result is 0 and not a shortened text.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, utf8.c_str(), -1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // 0xC3 announces a second byte, but 0x28 is a plain "(" and cannot be one. Strict mode refuses
  // the text; otherwise only the 0xC3 is replaced and the "(" survives, giving a, 0xFFFD, "(" and
  // the NUL: 4 units.
  const char malformed[] = {'a', '\xC3', '\x28', 0};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, malformed, -1, wide, 32), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, malformed, -1, wide, 32), 4);  // replaced, not refused
  EXPECT_EQ(wide[1], 0xFFFD);
  const WCHAR loneSurrogate[] = {u'a', 0xD800, 0};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, loneSurrogate, -1, back, 32), 0);
  const char overlong[] = {'\xC0', '\xAF', 0};  // "/" spelt in two bytes
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, overlong, -1, wide, 32), 0);
}

// The expected codes are written as numbers, so a wrong constant in a header cannot hide a wrong
// mapping.
TEST(PlatFilePath, ErrnoMapsToWindowsCodes) {
  struct Case {
    int error;
    DWORD code;
  };
  const Case cases[] = {{0, 0},          {ENOENT, 2},   {ENOTDIR, 3}, {EEXIST, 183}, {EINVAL, 160},
                        {EACCES, 5},     {ENOSPC, 112}, {EBUSY, 32},  {EBADF, 6},    {ENAMETOOLONG, 206},
                        {ECONNRESET, 31}};
  for (const Case& c : cases) EXPECT_EQ(plat::detail::ErrorFromErrno(c.error), c.code) << c.error;
}

// Relative forms are resolved against T:\base\dir, which is why the folder must exist and be
// current first. In "t:/a//b/./c/../d" the empty part and the dot vanish, c is cancelled by the
// parent step, and the drive letter is raised. Four parent steps from two folders deep stop at the
// root, giving T:\x. C:rel lands at the root of C:, since the current folder belongs to T:. A
// trailing separator is kept.
TEST_F(PlatFile, ParsesWindowsShapedPaths) {
  fs::create_directories(Host("base/dir"));
  ASSERT_TRUE(SetCurrentDirectoryW(u"T:\\base\\dir"));
  struct Case {
    const char* in;
    const char* out;  // null: refused with `error`
    DWORD error;
  };
  const Case cases[] = {
      {"T:\\a\\b", "T:\\a\\b", 0},
      {"t:/a//b/./c/../d", "T:\\a\\b\\d", 0},
      {"\\x\\y", "T:\\x\\y", 0},
      {"rel\\f.bin", "T:\\base\\dir\\rel\\f.bin", 0},
      {"T:rel", "T:\\base\\dir\\rel", 0},
      {"C:rel", "C:\\rel", 0},
      {"..\\..\\..\\..\\x", "T:\\x", 0},
      {"T:\\sub\\", "T:\\sub\\", 0},
      {"T:", "T:\\base\\dir", 0},
      {"\\\\?\\T:\\long", "T:\\long", 0},
      {"\\\\server\\share\\f", nullptr, ERROR_BAD_NETPATH},
      {"T:\\a<b", nullptr, ERROR_INVALID_NAME},
      {"T:\\a:b", nullptr, ERROR_INVALID_NAME},
      {"T:\\a*b", nullptr, ERROR_INVALID_NAME},
      {"", nullptr, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    plat::detail::WinPath parsed;
    const DWORD error = plat::detail::ParseWindowsPath(W(c.in), &parsed);
    if (c.out) {
      EXPECT_EQ(error, 0u) << c.in;
      EXPECT_EQ(N(plat::detail::FormatWindowsPath(parsed)), c.out) << c.in;
    } else {
      EXPECT_EQ(error, c.error) << c.in;
    }
  }
  WCHAR full[64];
  // The count leaves out the NUL: 12 characters for "T:\base\dir\" and 5 for "y.bin".
  EXPECT_EQ(GetFullPathNameW(u"x\\..\\y.bin", 64, full), 17u);
  EXPECT_EQ(std::u16string(full), u"T:\\base\\dir\\y.bin");
}

// The file holds 16 bytes. Reading 20 from offset 10 succeeds with 6, and reading at or past the
// end succeeds with 0, so callers must look at the count and not only at the result.
TEST_F(PlatFile, ReadsAtOffsetsShortOnlyAtTheEnd) {
  HANDLE f = Open("T:\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  const std::string text = "0123456789abcdef";
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(f, text.data(), 16, &n));
  EXPECT_EQ(n, 16u);
  char buf[32] = {};
  struct Case {
    u64 offset;
    DWORD count;
    DWORD expected;
  };
  for (const Case& c : {Case{4, 8, 8}, Case{10, 20, 6}, Case{16, 4, 0}, Case{1000, 4, 0}, Case{0, 0, 0}}) {
    EXPECT_TRUE(ReadFileAt(f, buf, c.count, &n, c.offset)) << c.offset;
    EXPECT_EQ(n, c.expected) << c.offset;
    // The guard is needed for the offset 1000 case: substr throws when its start lies beyond the
    // end of the string.
    if (n) {
      EXPECT_EQ(std::string(buf, n), text.substr(c.offset, n));
    }
  }
  i64 position = -1, size = 0;
  ASSERT_TRUE(SetFilePointerEx(f, 3, &position, FILE_BEGIN));
  ASSERT_TRUE(ReadFile(f, buf, 2, &n));
  EXPECT_EQ(std::string(buf, 2), "34");
  ASSERT_TRUE(SetFilePointerEx(f, -1, &position, FILE_END));
  EXPECT_EQ(position, 15);
  // The position is 15 here, so moving by -100 would end at -85, and the move is refused.
  EXPECT_FALSE(SetFilePointerEx(f, -100, &position, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  ASSERT_TRUE(GetFileSizeEx(f, &size));
  EXPECT_EQ(size, 16);
  CloseHandle(f);

  HANDLE writeOnly = Open("T:\\f.bin", GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadFileAt(writeOnly, buf, 1, &n, 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(writeOnly);
  EXPECT_FALSE(ReadFileAt(nullptr, buf, 1, &n, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Two opens agree only if each one's access is covered by the other's share mode, in both
// directions. A reader that shares reading blocks a later writer however much that writer shares,
// and a second reader that shares nothing is refused because the first is already reading. The
// second open spells the name in capitals, so conflicts have to follow the file and not the text
// of the path.
TEST_F(PlatFile, ShareModesConflictWithinTheProcess) {
  WriteHostFile(Host("s.bin"), "keep");
  constexpr DWORD R = GENERIC_READ, Wr = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  struct Case {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool allowed;
  };
  const Case cases[] = {
      {R, SR, R, SR, true},           {R, SR, Wr, SR | SW, false}, {Wr, 0, R, SR, false},
      {R, SR | SW, Wr, SR | SW, true}, {R, 0, R, SR, false},        {R, SR, R, 0, false},
      {Wr, SR, R, SR | SW, true},
  };
  for (const Case& c : cases) {
    HANDLE a = Open("T:\\s.bin", c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = Open("T:\\S.BIN", c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.allowed) << c.firstAccess << " " << c.firstShare;
    if (b == INVALID_HANDLE_VALUE) EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    else CloseHandle(b);
    CloseHandle(a);
  }
  // A refused CREATE_ALWAYS leaves the file as it was; once the reader has
  // gone it succeeds and reports that the file existed.
  HANDLE reader = Open("T:\\s.bin", R, SR, OPEN_EXISTING);
  // The conflict must be found before the file is truncated; the size of 4 afterwards shows that
  // "keep" is still there.
  EXPECT_EQ(Open("T:\\s.bin", Wr, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(fs::file_size(Host("s.bin")), 4u);
  CloseHandle(reader);
  HANDLE writer = Open("T:\\s.bin", Wr, 0, CREATE_ALWAYS);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // The last error carries news after a success too: the open worked, and the code tells that an
  // older file was replaced.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(fs::file_size(Host("s.bin")), 0u);
  CloseHandle(writer);
}

// Separates a missing last name from a missing folder on the way to it, as the two have different
// codes. A file used as a folder counts as a missing path, and opening a folder as a file is
// denied. A successful open that makes a new file must leave the last error at 0.
TEST_F(PlatFile, DispositionsAndMissingNames) {
  WriteHostFile(Host("d/x.bin"), "x");
  struct Case {
    const char* path;
    DWORD disposition;
    DWORD error;  // 0: opens
  };
  const Case cases[] = {
      {"T:\\d\\none.bin", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"T:\\nodir\\x.bin", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"T:\\nodir\\x.bin", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"T:\\d\\x.bin\\y", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"T:\\d\\x.bin", CREATE_NEW, ERROR_FILE_EXISTS},
      {"T:\\d", OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"Q:\\x.bin", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"T:\\d\\new.bin", CREATE_NEW, 0},
      {"T:\\d\\other.bin", OPEN_ALWAYS, 0},
  };
  for (const Case& c : cases) {
    HANDLE h = Open(c.path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    if (c.error) {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.path;
      EXPECT_EQ(GetLastError(), c.error) << c.path;
    } else {
      ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.path;
      EXPECT_EQ(GetLastError(), 0u) << c.path;
      CloseHandle(h);
    }
  }
  EXPECT_EQ(GetFileAttributesA("T:\\d\\X.BIN"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA("T:\\D"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("T:\\d\\none.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA("T:\\nodir\\none.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// An exact name is preferred, then one that differs only in case. The folders on the way are
// matched in the same manner, so t:\DATA\sub\archive.bin reaches Data/Sub/Archive.BIN.
TEST_F(PlatFile, NamesFallBackToCaseBlindLookupAndWarnOnceWhenAmbiguous) {
  WriteHostFile(Host("Data/Sub/Archive.BIN"), "archive");
  HANDLE f = Open("t:\\DATA\\sub\\archive.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  char buf[8];
  DWORD n = 0;
  ReadFileAt(f, buf, 8, &n, 0);
  EXPECT_EQ(std::string(buf, n), "archive");
  CloseHandle(f);
  // Creating under another case opens the existing file rather than a twin.
  HANDLE again = Open("T:\\data\\SUB\\ARCHIVE.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS);
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(again);
  EXPECT_TRUE(test::TakeFileWarnings().empty());

  WriteHostFile(Host("Dup/a.txt"), "lower");
  // The two names differ only in case, so this part needs a host file system that keeps them as
  // separate files.
  WriteHostFile(Host("Dup/A.TXT"), "upper");
  // The request a.Txt equals neither name, so both are candidates. "A.TXT" sorts first because
  // capitals come before small letters in byte order. The second round makes the same choice but
  // must add no second warning.
  for (int i = 0; i < 2; ++i) {
    HANDLE h = Open("T:\\dup\\a.Txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ReadFileAt(h, buf, 8, &n, 0);
    EXPECT_EQ(std::string(buf, n), "upper");  // the first in sorted order
    CloseHandle(h);
  }
  const auto warnings = test::TakeFileWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("a.Txt"), std::string::npos);
  HANDLE exact = Open("T:\\Dup\\a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ReadFileAt(exact, buf, 8, &n, 0);
  EXPECT_EQ(std::string(buf, n), "lower");  // an exact name wins without a word
  CloseHandle(exact);
  EXPECT_TRUE(test::TakeFileWarnings().empty());
}

// The modification time is set on the host, read back as a FILETIME and split into fields. The
// half second has to survive as 500 milliseconds. Months count from 1 and weekdays from Sunday as
// 0, so Thursday is 4.
TEST_F(PlatFile, FileTimesConvertToCalendarFields) {
  WriteHostFile(Host("t.bin"), "t");
  // 2021-03-04 05:06:07.5 UTC, a Thursday.
  const timespec times[2] = {{1614834367, 500'000'000}, {1614834367, 500'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("t.bin").c_str(), times, 0), 0);
  HANDLE f = Open("T:\\t.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  FILETIME created{}, accessed{}, written{};
  ASSERT_TRUE(GetFileTime(f, &created, &accessed, &written));
  CloseHandle(f);
  SYSTEMTIME st{};
  ASSERT_TRUE(FileTimeToSystemTime(&written, &st));
  EXPECT_EQ(st.wYear, 2021);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 4);
  EXPECT_EQ(st.wDayOfWeek, 4);
  EXPECT_EQ(st.wHour, 5);
  EXPECT_EQ(st.wMinute, 6);
  EXPECT_EQ(st.wSecond, 7);
  EXPECT_EQ(st.wMilliseconds, 500);
  FILETIME local{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local));
  ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
  const time_t when = times[1].tv_sec;
  // The expected local fields come from the host's own conversion, so the test holds in whatever
  // time zone it runs.
  tm expected{};
  localtime_r(&when, &expected);
  EXPECT_EQ(st.wYear, expected.tm_year + 1900);
  EXPECT_EQ(st.wMonth, expected.tm_mon + 1);
  EXPECT_EQ(st.wDay, expected.tm_mday);
  EXPECT_EQ(st.wHour, expected.tm_hour);
  EXPECT_EQ(st.wMinute, expected.tm_min);

  const FILETIME epoch{0, 0};  // 1601-01-01, a Monday
  ASSERT_TRUE(FileTimeToSystemTime(&epoch, &st));
  EXPECT_EQ(st.wYear, 1601);
  EXPECT_EQ(st.wDayOfWeek, 1);
  // The second field is the high half, so this sets the top bit of the 64-bit count, which the
  // conversion refuses.
  const FILETIME tooLarge{0, 0x80000000u};
  EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
}

// A drive type is given for a root only; a folder below it counts as no root. O: and N: are mapped
// to the same folder as T: to show that the type comes from the mapping and not from the folder.
TEST_F(PlatFile, DrivesAndTheCurrentDirectory) {
  EXPECT_EQ(GetDriveTypeW(u"C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("t:"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeW(u"Q:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeW(u"C:\\Windows\\"), DRIVE_NO_ROOT_DIR);  // not a root
  EXPECT_EQ(GetDriveTypeW(u"\\\\server\\share\\"), DRIVE_REMOTE);
  test::MapDrive('O', dir_.path(), DRIVE_CDROM);
  test::MapDrive('N', dir_.path(), DRIVE_REMOTE);
  EXPECT_EQ(GetDriveTypeW(u"O:\\"), DRIVE_CDROM);
  EXPECT_EQ(GetDriveTypeW(u"N:\\"), DRIVE_REMOTE);

  EXPECT_EQ(HostPathToWindows("/usr/lib/x"), "C:\\usr\\lib\\x");
  const std::string mapped = HostPathToWindows(Host("Data/f.bin"));
  EXPECT_EQ(mapped.substr(1), ":\\Data\\f.bin");  // whichever mapped drive holds the folder

  WriteHostFile(Host("Data/f.bin"), "f");
  ASSERT_TRUE(SetCurrentDirectoryA("T:\\data"));
  // A null root means the drive of the current directory, which is T: since the line above.
  EXPECT_EQ(GetDriveTypeW(nullptr), DRIVE_FIXED);
  char cwd[64];
  // "T:\data" has 7 characters, so 64 units suffice and the NUL is not counted. A buffer of 7
  // lacks room for the NUL, and the same call then returns 8. The folder keeps the spelling it was
  // set with, while the host path uses Data.
  EXPECT_EQ(GetCurrentDirectoryA(64, cwd), 7u);
  EXPECT_STREQ(cwd, "T:\\data");
  EXPECT_EQ(WindowsPathToHost("."), Host("Data"));  // the host's own case
  EXPECT_EQ(WindowsPathToHost("C:\\usr\\lib"), "/usr/lib");
  EXPECT_EQ(WindowsPathToHost("Q:\\x"), "");
  EXPECT_EQ(GetCurrentDirectoryA(7, cwd), 8u);  // too small: the size needed
  HANDLE f = Open("f.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  EXPECT_FALSE(SetCurrentDirectoryA("T:\\missing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(SetCurrentDirectoryA("T:\\data\\f.bin"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_EQ(GetCurrentDirectoryA(64, cwd), 7u);  // unchanged by the failures
}

// Matching ignores case, so *.bin also finds A.BIN, and the order follows the names rather than
// the order of creation. The sizes, 1 and 2 bytes, confirm that each record belongs to its name.
TEST_F(PlatFile, FindsFilesByPatternInNameOrder) {
  WriteHostFile(Host("L/b.bin"), "bb");
  WriteHostFile(Host("L/A.BIN"), "a");
  WriteHostFile(Host("L/c.txt"), "c");
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(u"T:\\l\\*.bin", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"A.BIN");
  EXPECT_EQ(data.nFileSizeLow, 1u);
  ASSERT_TRUE(FindNextFileW(search, &data));
  EXPECT_EQ(std::u16string(data.cFileName), u"b.bin");
  EXPECT_EQ(data.nFileSizeLow, 2u);
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));

  std::vector<std::u16string> all;
  search = FindFirstFileW(u"T:\\L\\*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // FindFirstFileW has already delivered the first entry, so it must be stored before the next one
  // is asked for. The bare * also yields the two dot entries.
  do all.emplace_back(data.cFileName);
  while (FindNextFileW(search, &data));
  FindClose(search);
  EXPECT_EQ(all, (std::vector<std::u16string>{u".", u"..", u"A.BIN", u"b.bin", u"c.txt"}));

  // A pattern without a match and a folder that does not exist both fail at the first call, but
  // with different codes.
  EXPECT_EQ(FindFirstFileW(u"T:\\L\\*.zip", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(u"T:\\none\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// An open handle blocks deletion unless it was opened with FILE_SHARE_DELETE, so the same file is
// tried under both share modes.
TEST_F(PlatFile, DeletesFilesThatShareDeletion) {
  WriteHostFile(Host("del/a.bin"), "a");
  WriteHostFile(Host("del/ro.bin"), "r");
  // On the host, removing a file depends on the rights to its folder, not to the file. The refusal
  // expected below therefore has to come from a look at the file's own missing write permission.
  fs::permissions(Host("del/ro.bin"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  HANDLE held = Open("T:\\del\\a.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(DeleteFileW(u"T:\\del\\a.bin"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  held = Open("T:\\del\\a.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileW(u"T:\\DEL\\A.BIN"));  // found without regard to case
  CloseHandle(held);
  EXPECT_FALSE(fs::exists(Host("del/a.bin")));

  struct Case {
    const char16_t* path;
    DWORD error;
  };
  // The first row relies on a.bin having been deleted above.
  const Case refused[] = {{u"T:\\del\\a.bin", ERROR_FILE_NOT_FOUND},
                          {u"T:\\none\\a.bin", ERROR_PATH_NOT_FOUND},
                          {u"T:\\del", ERROR_ACCESS_DENIED},
                          {u"T:\\del\\ro.bin", ERROR_ACCESS_DENIED}};
  for (const Case& c : refused) {
    EXPECT_FALSE(DeleteFileW(c.path)) << N(c.path);
    EXPECT_EQ(GetLastError(), c.error) << N(c.path);
  }
  EXPECT_TRUE(fs::exists(Host("del/ro.bin")));
}

// Without the replace flag an existing target stops the move, even when it is spelled old.bin and
// stored as Old.bin. With the flag, a handle that does not share deletion still stops it.
TEST_F(PlatFile, MovesReplaceTheTargetInOneStep) {
  WriteHostFile(Host("m/new.bin"), "new");
  WriteHostFile(Host("m/Old.bin"), "old");
  EXPECT_FALSE(MoveFileExW(u"T:\\m\\new.bin", u"T:\\m\\old.bin", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  HANDLE held = Open("T:\\m\\Old.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(MoveFileExW(u"T:\\m\\new.bin", u"T:\\m\\old.bin", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(held);

  // The existing name is kept: the target is found without regard to case.
  ASSERT_TRUE(MoveFileExW(u"T:\\m\\new.bin", u"T:\\m\\old.bin", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(fs::exists(Host("m/new.bin")));
  // Opened on the host under the old spelling: the new content has to be found in Old.bin, not in
  // a second file named old.bin.
  std::ifstream in(Host("m/Old.bin"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");

  ASSERT_TRUE(MoveFileExW(u"T:\\m\\Old.bin", u"T:\\m\\moved.bin", MOVEFILE_WRITE_THROUGH));
  EXPECT_TRUE(fs::exists(Host("m/moved.bin")));

  fs::create_directories(Host("m/dir"));
  struct Case {
    const char16_t* from;
    const char16_t* to;
    DWORD error;
  };
  // The replace flag does not extend to folders: a file moved onto one is denied. The check after
  // the loop shows that a refused move leaves its source in place.
  const Case refused[] = {{u"T:\\m\\gone.bin", u"T:\\m\\x.bin", ERROR_FILE_NOT_FOUND},
                          {u"T:\\m\\moved.bin", u"T:\\none\\x.bin", ERROR_PATH_NOT_FOUND},
                          {u"T:\\m\\moved.bin", u"T:\\m\\dir", ERROR_ACCESS_DENIED}};
  for (const Case& c : refused) {
    EXPECT_FALSE(MoveFileExW(c.from, c.to, MOVEFILE_REPLACE_EXISTING)) << N(c.to);
    EXPECT_EQ(GetLastError(), c.error) << N(c.to);
  }
  EXPECT_TRUE(fs::exists(Host("m/moved.bin")));
}

// SHCreateDirectory returns the error code itself instead of a success flag, hence the comparison
// with ERROR_SUCCESS as an int.
TEST_F(PlatFile, CreatesFoldersWithTheirParents) {
  WriteHostFile(Host("Docs/Vandrel/keep.txt"), "k");
  WriteHostFile(Host("Docs/file"), "f");
  // Existing folders are found without regard to case; missing ones are made as written.
  EXPECT_EQ(SHCreateDirectory(nullptr, u"T:\\docs\\vandrel\\Talvaren\\SAVEDATA"), static_cast<int>(ERROR_SUCCESS));
  EXPECT_TRUE(fs::is_directory(Host("Docs/Vandrel/Talvaren/SAVEDATA")));
  // Docs holds Vandrel and file. A third entry would mean that "vandrel" had been created beside
  // the existing folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(Host("Docs")), fs::directory_iterator()), 2);

  struct Case {
    const char16_t* path;
    DWORD result;
  };
  // A folder and a file already in the way give different codes, and a path without a drive or
  // without a root is refused before anything is made.
  const Case cases[] = {
      {u"T:\\Docs\\Vandrel\\Talvaren\\SAVEDATA\\", ERROR_ALREADY_EXISTS},
      {u"T:\\Docs\\file", ERROR_FILE_EXISTS},
      {u"T:\\Docs\\file\\sub", ERROR_PATH_NOT_FOUND},
      {u"Docs\\rel", ERROR_BAD_PATHNAME},
      {u"\\Docs\\rooted", ERROR_BAD_PATHNAME},
      {u"Q:\\x", ERROR_PATH_NOT_FOUND},
      {u"T:\\a<b", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) EXPECT_EQ(SHCreateDirectory(nullptr, c.path), static_cast<int>(c.result)) << N(c.path);
}

TEST_F(PlatFile, DocumentsFolderComesFromTheTestOrTheDesktop) {
  WCHAR path[MAX_PATH];
  char narrow[MAX_PATH];
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, 1));  // Headless has none of its own

  // The last argument of the query says whether to create the folder. With 0 the missing folder is
  // a failure; with 1 it is made, after which the narrow call succeeds with 0.
  test::SetDocumentsFolder(Host("home/Documents"));
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, 0));  // missing, not made
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, 1));
  EXPECT_TRUE(fs::is_directory(Host("home/Documents")));
  EXPECT_EQ(N(path), HostPathToWindows(Host("home/Documents")));
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, narrow, CSIDL_PERSONAL, 0));
  EXPECT_EQ(std::string(narrow), N(path));
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x1A, 1));  // other folders are unknown
  test::SetDocumentsFolder("");
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, 1));
  test::ResetDocumentsFolder();

  const std::string home = Host("home");
  // The first argument is the home folder. The settings are read from .config below it unless the
  // second argument names another folder.
  EXPECT_EQ(plat::detail::XdgDocumentsFolder(home, ""), home + "/Documents");
  EXPECT_EQ(plat::detail::XdgDocumentsFolder("", ""), "");
  WriteHostFile(Host("home/.config/user-dirs.dirs"), "# written by xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                     "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  // $HOME in the entry is replaced by the home folder that was passed in, and the line for the
  // desktop is passed over.
  EXPECT_EQ(plat::detail::XdgDocumentsFolder(home, ""), home + "/Dokumente");
  WriteHostFile(Host("cfg/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(plat::detail::XdgDocumentsFolder(home, Host("cfg")), "/srv/docs");
  WriteHostFile(Host("cfg/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"relative\"\n");
  // A relative entry is ignored. The result is the default below home, not the Dokumente entry
  // that still stands in home/.config.
  EXPECT_EQ(plat::detail::XdgDocumentsFolder(home, Host("cfg")), home + "/Documents");
}

// The share available to the caller may be smaller than the free space, so the three numbers are
// only checked for their order: available, free, total.
TEST_F(PlatFile, FreeSpaceOfAVolumeCanBeInjected) {
  fs::create_directories(Host("v"));
  u64 available = 0, total = 0, free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"T:\\v", &available, &total, &free));
  EXPECT_GT(total, 0u);
  EXPECT_LE(available, free);
  EXPECT_LE(free, total);

  // The injected 5401 * 1024 is 5530624 bytes and must come back unchanged; the two numbers not
  // wanted are passed as null.
  test::SetDiskFreeSpace(5401 * 1024);
  ASSERT_TRUE(GetDiskFreeSpaceExA("T:\\v", nullptr, nullptr, &free));
  EXPECT_EQ(free, 5401u * 1024);
  test::FailDiskFreeSpace();
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"T:\\v", nullptr, nullptr, &free));
  // TearDown does not undo this override, so the test has to. The lookups below then fail on
  // account of their paths alone.
  test::ResetDiskFreeSpace();

  EXPECT_FALSE(GetDiskFreeSpaceExW(u"T:\\none", nullptr, nullptr, &free));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  WriteHostFile(Host("v/f"), "f");
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"T:\\v\\f", nullptr, nullptr, &free));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(PlatFile, StreamsBufferReadsAndWrites) {
  // More than one buffer, written in uneven pieces and read back the same way.
  std::string data(200000, '\0');
  // The added i / 251 keeps bytes one buffer apart from being equal: 65536 places on, the value
  // has shifted by 5 or 6. A buffer written twice or skipped would show in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  // FILE alone would be ambiguous with the C library's type. The calls need no prefix, as the
  // argument type selects the plat versions.
  plat::FILE* out = _wfopen(u"T:\\s\\big.bin", u"wb");
  EXPECT_EQ(out, nullptr);  // no such folder
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  fs::create_directories(Host("s"));
  out = _wfopen(u"T:\\s\\big.bin", u"wb");
  ASSERT_NE(out, nullptr);
  // Pieces run 1, 4, 13, 40 and on, so that some cross the end of the buffer. The offset moves by
  // the old piece before the next size is worked out.
  for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 70001 + 1) {
    const size_t n = std::min(piece, data.size() - at);
    ASSERT_EQ(fwrite(data.data() + at, 1, n, out), n);
  }
  // Three full buffers have gone out and 3392 bytes still wait, yet the position must count all
  // 200000. The size on disk is only compared after the flush.
  EXPECT_EQ(_ftelli64(out), static_cast<i64>(data.size()));
  EXPECT_EQ(fflush(out), 0);
  EXPECT_TRUE(FlushFileBuffers(GetStreamFileHandle(out)));
  i64 size = 0;
  EXPECT_TRUE(GetFileSizeEx(GetStreamFileHandle(out), &size));
  EXPECT_EQ(size, static_cast<i64>(data.size()));
  EXPECT_EQ(fclose(out), 0);

  plat::FILE* in = _wfopen(u"T:\\S\\BIG.BIN", u"rb");
  ASSERT_NE(in, nullptr);
  std::string back(data.size() + 10, '\0');
  size_t got = 0;
  // Requests grow from 5 to 26 to 131 bytes; the last one asks for 70759 with 47312 left and comes
  // back short.
  for (size_t piece = 5; got < data.size(); piece = piece * 5 % 90001 + 1) got += fread(&back[got], 1, piece, in);
  EXPECT_EQ(got, data.size());
  back.resize(got);
  EXPECT_TRUE(back == data);
  char extra[4];
  EXPECT_EQ(fread(extra, 1, 4, in), 0u);
  EXPECT_TRUE(feof(in));
  EXPECT_FALSE(ferror(in));
  EXPECT_EQ(fwrite("x", 1, 1, in), 0u);  // read-only stream
  EXPECT_TRUE(ferror(in));
  clearerr(in);
  EXPECT_FALSE(ferror(in) || feof(in));
  EXPECT_EQ(_fseeki64(in, -3, SEEK_END), 0);
  // Three bytes remain and items are two bytes long: one whole item is reported, but the third
  // byte is copied as well, as the next check shows.
  EXPECT_EQ(fread(extra, 2, 2, in), 1u);  // whole items only
  EXPECT_EQ(std::string(extra, 3), data.substr(data.size() - 3));
  EXPECT_EQ(_fseeki64(in, -1, SEEK_SET), -1);
  EXPECT_EQ(fclose(in), 0);
}

TEST_F(PlatFile, StreamModesOpenAsTheCLibraryDoes) {
  WriteHostFile(Host("f.txt"), "hello");
  // Reads the file through the host, so it sees only what a stream has written out; the checks
  // come after fclose.
  auto content = [&] {
    std::ifstream in(Host("f.txt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  plat::FILE* f = _wfopen(u"T:\\f.txt", u"ab");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(_fseeki64(f, 0, SEEK_SET), 0);
  EXPECT_EQ(fwrite(" you", 1, 4, f), 4u);  // appended whatever the position
  EXPECT_EQ(fclose(f), 0);
  EXPECT_EQ(content(), "hello you");

  f = _wfopen(u"T:\\f.txt", u"r+b");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(fread(buf, 1, 5, f), 5u);
  // No seek lies between the read and this write. The read-ahead is dropped and the "!" goes to
  // offset 5, replacing the space, so the file reads "hello!you".
  EXPECT_EQ(fwrite("!", 1, 1, f), 1u);  // written where reading stopped
  EXPECT_EQ(_fseeki64(f, 0, SEEK_SET), 0);
  EXPECT_EQ(fread(buf, 1, 7, f), 7u);
  EXPECT_EQ(std::string(buf, 7), "hello!y");
  EXPECT_EQ(fclose(f), 0);

  HANDLE exclusive = Open("T:\\f.txt", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_EQ(_wfopen(u"T:\\f.txt", u"rb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(exclusive);
  f = _wfopen(u"T:\\f.txt", u"w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fclose(f), 0);
  EXPECT_EQ(content(), "");  // truncated
  // The first two have no valid opening letter, w is not accepted after r, and q is unknown even
  // after a valid r+.
  for (const char16_t* mode : {u"", u"x", u"rw", u"r+q"}) EXPECT_EQ(_wfopen(u"T:\\f.txt", mode), nullptr) << N(mode);
  EXPECT_EQ(_wfopen(u"T:\\missing.txt", u"r"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Writes to /dev/full fail for lack of space, but only once bytes leave the buffer, so fwrite
// still reports success.
TEST_F(PlatFile, StreamsReportFailedWritesAtFlushAndClose) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  test::MapDrive('D', "/dev", DRIVE_FIXED);
  plat::FILE* f = _wfopen(u"D:\\full", u"r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fwrite("abc", 1, 3, f), 3u);  // buffered
  EXPECT_EQ(fflush(f), EOF);
  EXPECT_TRUE(ferror(f));
  // The failed flush has dropped the first three bytes. Without new ones fclose would have nothing
  // to write and would not report a failure.
  EXPECT_EQ(fwrite("abc", 1, 3, f), 3u);
  EXPECT_EQ(fclose(f), EOF);
}

}  // namespace
