#pragma once
// The chara sets a goal row or a war offers for selection, and whether any
// chara or partner may be chosen at all.
#include "game/data/person_data.h"

// One flag per chara id 0-69. The custom chara (69) has a flag of its own:
// war slots and the recorded sequence chara may name it.
struct S_CHARA_SET {
  u8 flags[kCharaRecordCount];

  void Clear();
  void Add(u32 chara) {
    if (chara < kCharaRecordCount) flags[chara] = 1;
  }
  bool Has(u32 chara) const { return chara < kCharaRecordCount && flags[chara]; }
  u32 Count() const;
};

// The row's set-up record (overrides included): its first fixed chara alone
// when the charas are fixed; else the chara recorded when the current
// sequence started and every recruitable friend (the friend variant, or the
// chara itself once game flag 14,151 is set).
void BuildRowCharaSet(u32 row, S_CHARA_SET& out);
// The same with the second fixed chara; with `all` the friend variants are
// taken even after game flag 14,151.
void BuildRowPartnerSet(u32 row, S_CHARA_SET& out, bool all);
// Slot 0 always; a fixed row when its second chara exists; else when the
// partner set (all) holds two or more.
bool RowNeedsPartnerChoice(u32 row, u32 slot);

// The war's charas by its flags and state: the first slot alone, or every
// slot but the excluded one; mode 2 adds every recruited recruitable chara.
void BuildWarCharaSet(u32 war, S_CHARA_SET& out, u32 mode);
void BuildWarPartnerSet(u32 war, S_CHARA_SET& out, u32 mode);
// Whether the chara (at most 69) is the same chara as one of the war's leaders.
bool IsWarLeader(u32 war, u32 chara);
// Modes 0-2: slot 0 always, other slots unless war flag bit 0 or 3 is set.
bool WarAllowsChoice(u32 war, u32 slot, u32 mode);

bool HasSelectableChara();
// Charas 0-67 that may be chosen and are not excluded from partner choice.
bool HasSelectablePartner();
