#pragma once
// Writers of the battle text files for tests and fuzz seeds: text lists,
// event files with their five sections and dialogue table, the battle line
// file.
#include <cstring>
#include <string>
#include <vector>

#include "game/battle/rules/battle_text.h"

namespace test {

inline void PutU32(std::vector<u8>& b, size_t at, u32 v) { std::memcpy(b.data() + at, &v, 4); }

// u32 count, count entries {offset from the list, 0}, then the texts.
inline std::vector<u8> BuildTextList(const std::vector<std::string>& texts) {
  std::vector<u8> b(4 + 8 * texts.size());
  PutU32(b, 0, u32(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) {
    PutU32(b, 4 + 8 * i, u32(b.size()));
    b.insert(b.end(), texts[i].begin(), texts[i].end());
    b.push_back(0);
  }
  return b;
}

// A list whose entry g holds the offset of list g within the block.
inline std::vector<u8> BuildListOfLists(const std::vector<std::vector<u8>>& lists) {
  std::vector<u8> b(4 + 8 * lists.size());
  PutU32(b, 0, u32(lists.size()));
  for (size_t i = 0; i < lists.size(); ++i) {
    PutU32(b, 4 + 8 * i, u32(b.size()));
    const std::vector<u8> l = lists[i].empty() ? BuildTextList({}) : lists[i];
    b.insert(b.end(), l.begin(), l.end());
  }
  return b;
}

// 64-byte header (sections at 20 + 8k, dialogue table offset at 60), the
// sections, then the dialogue table.
inline std::vector<u8> BuildEventFile(const std::vector<std::vector<u8>>& sections,
                                      const std::vector<SDialogueRecord>& dialogues) {
  std::vector<u8> b(64);
  for (size_t k = 0; k < sections.size() && k < 5; ++k) {
    PutU32(b, 20 + 8 * k, u32(b.size()));
    PutU32(b, 24 + 8 * k, u32(sections[k].size()));
    b.insert(b.end(), sections[k].begin(), sections[k].end());
  }
  PutU32(b, 60, u32(b.size()));
  b.resize(b.size() + 4);
  PutU32(b, b.size() - 4, u32(dialogues.size()));
  const u8* d = reinterpret_cast<const u8*>(dialogues.data());
  b.insert(b.end(), d, d + dialogues.size() * sizeof(SDialogueRecord));
  return b;
}

// 36-byte header (blocks at 4 + 8k), then the four blocks.
inline std::vector<u8> BuildLineFile(const std::vector<std::vector<u8>>& blocks) {
  std::vector<u8> b(36);
  for (size_t k = 0; k < blocks.size() && k < 4; ++k) {
    PutU32(b, 4 + 8 * k, u32(b.size()));
    PutU32(b, 8 + 8 * k, u32(blocks[k].size()));
    b.insert(b.end(), blocks[k].begin(), blocks[k].end());
  }
  return b;
}

}  // namespace test
