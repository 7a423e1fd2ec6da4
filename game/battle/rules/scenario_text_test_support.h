#pragma once
// Writers of scenario text blocks and of the line file's person-group block
// for the tests and fuzz seeds.
#include <string>
#include <vector>

#include "game/battle/rules/battle_event_test_support.h"

namespace test {

// A text list: u32 count, {u32 0, u32 offset} per text, then the texts.
inline std::vector<u8> BuildScenarioTextList(const std::vector<std::string>& texts) {
  std::vector<u8> b;
  Append<u32>(b, u32(texts.size()));
  b.resize(4 + 8 * texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    PutWord(b, 4 + 8 * i, 0);
    PutWord(b, 8 + 8 * i, u32(b.size()));
    b.insert(b.end(), texts[i].begin(), texts[i].end());
    b.push_back(0);
  }
  return b;
}

// A list of lists: u32 count, {u32 0, u32 offset} per sub-list, then each.
inline std::vector<u8> BuildScenarioListOfLists(const std::vector<std::vector<std::string>>& lists) {
  std::vector<u8> b;
  Append<u32>(b, u32(lists.size()));
  b.resize(4 + 8 * lists.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    PutWord(b, 4 + 8 * i, 0);
    PutWord(b, 8 + 8 * i, u32(b.size()));
    const std::vector<u8> sub = BuildScenarioTextList(lists[i]);
    b.insert(b.end(), sub.begin(), sub.end());
  }
  return b;
}

// The line file: a 4-byte word, four {offset, size} pairs, the blocks.
inline std::vector<u8> BuildScenarioLineFile(const std::vector<std::vector<u8>>& blocks) {
  std::vector<u8> b(36);
  for (size_t k = 0; k < 4 && k < blocks.size(); ++k) {
    PutWord(b, 4 + 8 * k, u32(b.size()));
    PutWord(b, 8 + 8 * k, u32(blocks[k].size()));
    b.insert(b.end(), blocks[k].begin(), blocks[k].end());
  }
  return b;
}

// An event file whose scenario text blocks A-D are the given bytes.
inline std::vector<u8> WithSceneBlocks(std::vector<u8> file, const std::vector<std::vector<u8>>& blocks) {
  for (size_t k = 0; k < 4 && k < blocks.size(); ++k) {
    if (blocks[k].empty()) continue;
    PutWord(file, 20 + 8 * k, u32(file.size()));
    PutWord(file, 24 + 8 * k, u32(blocks[k].size()));
    file.insert(file.end(), blocks[k].begin(), blocks[k].end());
  }
  return file;
}

}  // namespace test
