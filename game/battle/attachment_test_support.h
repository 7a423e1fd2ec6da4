#pragma once
// A model table for attachment tests: entries per class, model ids per
// (class, entry, variant), all models loaded unless listed.
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "game/battle/attachment_list.h"

namespace test {

class FakeAttachmentTable : public IAttachmentModelTable {
 public:
  u32 CollectEntries(u16 classId, const AttachmentEntry* out[8]) override {
    auto it = entries.find(classId);
    if (it == entries.end()) return 0;
    u32 n = 0;
    for (const AttachmentEntry& e : it->second) {
      if (n == 8) break;
      out[n++] = &e;
    }
    return n;
  }
  i32 GetEntryModelId(u16 classId, u32 entry, u32 variant) override {
    auto it = modelIds.find({classId, entry, variant});
    return it == modelIds.end() ? 1000 + classId * 10 + static_cast<i32>(entry) : it->second;
  }
  bool IsModelLoaded(i32 modelId) override { return !unloaded.count(modelId); }
  std::span<const u8> GetOverrideTable() override { return overrides; }

  std::map<u16, std::vector<AttachmentEntry>> entries;
  std::map<std::tuple<u16, u32, u32>, i32> modelIds;
  std::set<i32> unloaded;
  std::vector<u8> overrides;  // the placement override table's bytes
};

// Installs the pool and the table for one test.
class ScopedAttachmentWorld {
 public:
  ScopedAttachmentWorld() {
    CVisualObjectPool::Create();
    g_BattleWorldServices.attachmentModels = &table;
  }
  ~ScopedAttachmentWorld() {
    g_BattleWorldServices.attachmentModels = nullptr;
    CVisualObjectPool::Destroy();
  }
  FakeAttachmentTable table;
};

}  // namespace test
