/*
 * Finds sprite records in two kinds of store: groups, which are only read here, and sets, which
 * load a sheet when it is first asked for. A set lookup never waits; it may start a request and
 * answers null until a later call finds the sheet ready. Term empties both kinds in one fixed
 * order.
 */
#include "game/ui/draw2d/image_bank.h"

#include "engine/core/back_read.h"
#include "game/data/campaign_services.h"

CImageBank g_ImageBank;

namespace {
constexpr S_UI_RECT kDefaultRects[4] = {{0, 0, 80, 80}, {0, 0, 80, 80}, {0, 0, 80, 80}, {0, 0, 80, 80}};

// The members in their order: G for a group, S for a set.
struct S_MEMBER {
  char kind;
  u8 index;
};
// Term walks this table, so a member left out would never be unloaded.
constexpr S_MEMBER kMemberOrder[CImageBank::kGroupCount + CImageBank::kSetCount] = {
    {'G', 0},  {'G', 1},  {'G', 2},  {'S', 0},  {'S', 1},  {'G', 3},  {'G', 4}, {'G', 5}, {'G', 6},
    {'G', 7},  {'S', 2},  {'G', 8},  {'G', 9},  {'G', 10}, {'S', 3},  {'S', 4}, {'S', 5}, {'G', 11},
    {'S', 6},  {'G', 12}, {'G', 13}, {'G', 14}, {'S', 7},  {'S', 8},  {'S', 9}, {'S', 10},
};
}  // namespace

const SUiSpriteRecord* CImageBank::GroupSprite(u32 group, u32 sheetId) const {
  const CUiResourceGroup& g = m_groups[group];
  return g.GetRecord(g.GetBaseIndex(sheetId));
}

const SUiSpriteRecord* CImageBank::FindGroupSprite(u32 sheetId) const {
  for (const CUiResourceGroup& g : m_groups)
    if (g.IsReady() && g.HasSheet(sheetId)) return g.GetRecord(g.GetBaseIndex(sheetId));
  return nullptr;
}

const SUiSpriteRecord* CImageBank::SetSprite(u32 set, u32 sheetId) {
  CUiResourceGroupSet& s = m_sets[set];
  if (s.IsReady(sheetId)) {
    const CUiResourceGroup* group = s.Find(sheetId);
    return group ? group->GetRecord(group->GetBaseIndex(sheetId)) : nullptr;
  }
  // A sheet already requested is not requested again. While another load runs nothing is
  // remembered, so the caller has to ask again later.
  if (s.HasId(sheetId) || IsBusy()) return nullptr;
  s.Request(sheetId, true);
  return nullptr;
}

const SUiSpriteRecord* CImageBank::GetModeSprite8(u32 sheetId) {
  return GetGameMode() != 0 ? GroupSprite(8, sheetId) : SetSprite(3, sheetId);
}

const SUiSpriteRecord* CImageBank::GetModeSprite9(u32 sheetId) {
  return GetGameMode() != 0 ? GroupSprite(9, sheetId) : SetSprite(4, sheetId);
}

bool CImageBank::IsBusy() const {
  // Loads in set 2 neither hold back requests nor make Term flush.
  for (u32 i = 0; i < kSetCount; ++i)
    if (i != 2 && m_sets[i].IsBusy()) return true;
  return false;
}

const S_UI_RECT& CImageBank::GetDefaultRect(u32 n) { return kDefaultRects[n < 4 ? n : 0]; }

void CImageBank::Term() {
  // Flushed before the loop, so that the load ends while its set still exists.
  if (IsBusy() && g_pBackReadMgr) g_pBackReadMgr->Flush();
  for (const S_MEMBER& m : kMemberOrder) {
    if (m.kind == 'G')
      m_groups[m.index].Unload();
    else
      m_sets[m.index].Release();
  }
}
