// An item description whose record (format kind and values) and menu text
// come from the input: the description is written inside the buffer, always
// terminated, and a text without a percent sign is copied as it stands. The
// same text is then formatted with string arguments (the text itself, its
// second half and a null string): inside the buffer and terminated too.
#include <algorithm>
#include <cstring>
#include <string>

#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/text_format.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr u32 kItemFile = 7485;
constexpr u32 kDescriptionList = 15;
constexpr std::size_t kHeader = 5;  // kind, two i16 values
constexpr std::size_t kMaxText = 4096;  // well inside the menu bank's buffer

std::vector<u8> Seed(u8 kind, i16 first, i16 second, const std::string& text) {
  std::vector<u8> seed{kind};
  seed.resize(kHeader);
  std::memcpy(seed.data() + 1, &first, 2);
  std::memcpy(seed.data() + 3, &second, 2);
  seed.insert(seed.end(), text.begin(), text.end());
  return seed;
}

// The menu bank with empty texts, built once, and the text appended at its
// end as entry 0 of the description list.
std::vector<u8> MenuBankWith(const std::string& text) {
  static const std::vector<u8> kEmptyBank = BuildTextBankFile(g_MenuTextBank);
  std::vector<u8> file = kEmptyBank;
  u32 listOffset = 0;
  std::memcpy(&listOffset, &file[4 + 8 * kDescriptionList], 4);
  PutField<u32>(file, listOffset + 4, static_cast<u32>(file.size()) - listOffset);
  file.insert(file.end(), text.begin(), text.end());
  file.push_back(0);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const char* textBytes = reinterpret_cast<const char*>(data + kHeader);
  const std::string text(textBytes, strnlen(textBytes, std::min(size - kHeader, kMaxText)));
  CGameDataTestEnvironment env;
  std::vector<u8> items(CItemTable::kRandomSetOffset, 0);
  const u32 record = CItemTable::kDescriptionOffset;
  std::memcpy(&items[record], data + 3, 2);  // second value (+0)
  std::memcpy(&items[record + 2], data + 1, 2);  // first value (+2)
  items[record + 8] = data[0];
  env.source.Set(kItemFile, items);
  env.source.Set(g_MenuTextBank.GetFileId(), MenuBankWith(text));
  if (!g_ItemTable.Load() || !g_MenuTextBank.Load() || !g_MenuTextBank.Commit(nullptr)) __builtin_trap();

  const u32 sizes[] = {1, 7, 256};
  for (u32 outSize : sizes) {
    std::vector<char> out(outSize + 1, '#');
    const bool written = g_ItemTable.FormatDescription(0, out.data(), outSize);
    if (written != (data[0] < 14)) __builtin_trap();
    if (out[outSize] != '#') __builtin_trap();  // nothing past the buffer
    if (!written) continue;
    const std::size_t length = strnlen(out.data(), outSize);
    if (length >= outSize) __builtin_trap();  // terminated inside
    if (text.find('%') == std::string::npos && text.compare(0, length, out.data(), length) != 0) __builtin_trap();
  }

  const char* strings[] = {text.c_str(), text.c_str() + text.size() / 2, nullptr};
  const i32 values[] = {data[0], -1};
  S_FORMAT_ARGS args;
  args.values = values;
  args.valueCount = 2;
  args.strings = strings;
  args.stringCount = 3;
  for (u32 outSize : sizes) {
    std::vector<char> out(outSize + 1, '#');
    const u32 length = FormatText(out.data(), outSize, text.c_str(), args);
    if (out[outSize] != '#' || length >= outSize || strnlen(out.data(), outSize) != length) __builtin_trap();
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  return {Seed(0, 0, 0, "Plain text"), Seed(3, 15, 0, "Attack +%d"), Seed(12, 5, -7, "%d to %+04d and %x%%"),
          Seed(9, 1, 2, "%s %n %p %d"), Seed(14, 1, 2, "not written"), Seed(11, 1, 2, "%2000000000d %.99999d"),
          Seed(3, 4, 0, "%s gives %d, %-9.3s|%99999s")};
}
