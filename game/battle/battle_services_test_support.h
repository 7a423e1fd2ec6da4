#pragma once
// Tables a test hands the world's services for its own lifetime (the entry
// is emptied again at the end), and fakes of the world's roles.
#include "game/battle/attack_volume.h"
#include "game/battle/battle_services.h"
#include "game/battle/chara_effect.h"

namespace test {

template <class T, const T* (*SBattleWorldServices::*kEntry)()>
class TServedTable {
 public:
  explicit TServedTable(const T* table = nullptr) { Serve(table); }
  ~TServedTable() {
    g_BattleWorldServices.*kEntry = nullptr;
    s_table = nullptr;
  }
  TServedTable(const TServedTable&) = delete;
  TServedTable& operator=(const TServedTable&) = delete;
  void Serve(const T* table) {
    s_table = table;
    g_BattleWorldServices.*kEntry = [] { return s_table; };
  }

 private:
  static inline const T* s_table = nullptr;
};

// A custom appearance as a test sets it: a null entry keeps the record's
// own parts and the data's colours.
struct CustomAppearanceFake final : ICustomAppearance {
  void (*resolveParts)(CCharaLookRecord* workingCopy) = nullptr;
  bool (*colourRow)(const orgl::S_MODEL_MESH& mesh, const CCharaLookRecord& record, f32 colours[3][4]) = nullptr;

  void ResolveParts(CCharaLookRecord* workingCopy) override {
    if (resolveParts) resolveParts(workingCopy);
  }
  bool ColourRow(const orgl::S_MODEL_MESH& mesh, const CCharaLookRecord& record, f32 colours[3][4]) override {
    return colourRow && colourRow(mesh, record, colours);
  }
};

// The flag word as a test sets it, with the bits cleared through it.
struct ResourceFlagWordFake final : IResourceFlagWord {
  u32 word = 0;
  u32 cleared = 0;

  void Set(u32 bits, bool on) override {
    word = on ? word | bits : word & ~bits;
    if (!on) cleared |= bits;
  }
  u32 Word() override { return word; }
};

// The holds as a test sets them: fields it writes, read on every call.
struct BattleWorldHoldsFake final : IBattleWorldHolds {
  u32 hide = 0;
  const COfficer* leader = nullptr;
  bool flagged = false;
  bool entry = false, window = false, menu = false;
  u64 sequence = 0;
  bool idle[2] = {};

  u32 EventHideConditions() override { return hide; }
  const COfficer* LocalForceLeader() override { return leader; }
  bool PlayerResourceSetFlagged() override { return flagged; }
  bool FieldEventActiveEntry() override { return entry; }
  bool FieldEventWindowOpen() override { return window; }
  bool FieldMenuShowing() override { return menu; }
  u64 StorySequenceFlags() override { return sequence; }
  bool HudPanelIdle(u32 panel) override { return panel < 2 && idle[panel]; }
};

using CServedHitShapes = TServedTable<SHitShapeTable, &SBattleWorldServices::hitShapes>;
using CServedEffectDefinitions = TServedTable<CCharaEffectDefinitions, &SBattleWorldServices::effectDefinitions>;

}  // namespace test
