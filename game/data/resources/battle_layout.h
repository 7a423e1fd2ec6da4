#pragma once
// Battle layouts: officers, troops (with the troops following each officer),
// links and timed actions of one battle, read from up to five archive files
// and four extra troop files, cross-referenced into pointers, with frame
// counts turned into seconds. The battle data managers read the result
// through the battle-layout cache entry.
#include <cstddef>

#include "game/data/resources/resource_loaders.h"

constexpr u32 kLayoutFileHeaderSize = 16;
constexpr u32 kMaxLayoutOfficers = 144, kMaxLayoutTroops = 512;
constexpr u32 kLayoutActionSlots = 1536;
constexpr u16 kLayoutNone = 0xFFFF;
constexpr u32 kTroopFollowsOfficer = 0x1000;
constexpr u32 kSubstitutionTriples = 52;
constexpr u32 kSoundGroupCount = 11;
extern const u16 kLayoutSoundBase[kSoundGroupCount];

struct S_LAYOUT_LINK;
struct S_LAYOUT_TROOP;
struct S_ACTION_SLOT;

// Bits of an officer record's flag word that the loader sets on officers
// 210-217 of the layouts below 67; what reads them is not known.
constexpr u32 kOfficerRecordUnknownBit9 = 1u << 9;
constexpr u32 kOfficerRecordUnknownBit16 = 1u << 16;  // ids 212, 213 and 215

#pragma pack(push, 1)
// Officer file record; frame values become seconds at load.
struct S_OFFICER_RECORD {
  u8 head[16];
  f32 frames16;
  f32 frames20;  // becomes frames16 + frames20
  f32 frames24;  // 999 or more: none (-1)
  u8 misc28[36];
  u32 flags;  // kOfficerRecord*
  u8 misc68[28];
  f32 personFrames;
  u16 personId;
  u16 pad102;
  f32 formation[4][2];
  u8 misc136[8];
  f32 frames144;
  u8 misc148[4];
  f32 frames152;
  u8 misc156[4];
  f32 frames160;
  u8 misc164[4];
  f32 frames168;
  u8 misc172[8];
  f32 frames180;
  u16 secondLinkKey;
  u16 pad186;
  f32 frames188;
  u8 misc192[8];
  f32 turnPerFrame;  // degrees per frame, becomes radians per second
  f32 frames204;
  u8 misc208[6];
  u16 linkId;
  f32 frames216;
  u8 misc220[40];
  u16 officerId;
  u16 firstTroop;
  u16 actionCount;
  u16 effectParamCount;
  u32 firstEffectParam;
};
struct S_TROOP_RECORD {
  u16 id;
  u16 officerLink;  // after load: the officer's id
  u8 misc4[10];
  u16 formationSlot;
  f32 frames16;
  f32 frames20;
  f32 frames24;
  u32 flags;
  u8 misc32[6];
  u16 secondaryId;
  u8 misc40[14];
  u16 number;
  u16 source;
  u16 next;
  u8 misc60[4];
};
struct S_LINK_RECORD {
  u16 key;
  u8 misc2[22];
  u16 index;
  u16 next;
  u8 misc28[4];
};
struct S_ACTION_RECORD {
  u16 key;
  u16 group;
  i16 target;
  u16 flags;
  u16 startFrame;
  u16 endFrame;  // kLayoutNone: none
  i16 value;
  u8 kind;
  u8 subKind;
};
#pragma pack(pop)
static_assert(sizeof(S_OFFICER_RECORD) == 272 && offsetof(S_OFFICER_RECORD, flags) == 64 &&
              offsetof(S_OFFICER_RECORD, personFrames) == 96 && offsetof(S_OFFICER_RECORD, formation) == 104 &&
              offsetof(S_OFFICER_RECORD, frames144) == 144 && offsetof(S_OFFICER_RECORD, frames180) == 180 &&
              offsetof(S_OFFICER_RECORD, secondLinkKey) == 184 && offsetof(S_OFFICER_RECORD, turnPerFrame) == 200 &&
              offsetof(S_OFFICER_RECORD, linkId) == 214 && offsetof(S_OFFICER_RECORD, frames216) == 216 &&
              offsetof(S_OFFICER_RECORD, officerId) == 260 && offsetof(S_OFFICER_RECORD, firstEffectParam) == 268);
static_assert(sizeof(S_TROOP_RECORD) == 64 && offsetof(S_TROOP_RECORD, formationSlot) == 14 &&
              offsetof(S_TROOP_RECORD, flags) == 28 && offsetof(S_TROOP_RECORD, secondaryId) == 38 &&
              offsetof(S_TROOP_RECORD, number) == 54 && offsetof(S_TROOP_RECORD, next) == 58);
static_assert(sizeof(S_LINK_RECORD) == 32 && offsetof(S_LINK_RECORD, index) == 24);
static_assert(sizeof(S_ACTION_RECORD) == 16 && offsetof(S_ACTION_RECORD, endFrame) == 10 &&
              offsetof(S_ACTION_RECORD, subKind) == 15);

struct S_LAYOUT_OFFICER {
  S_OFFICER_RECORD record;
  S_LAYOUT_LINK* secondLink;
  S_LAYOUT_TROOP* firstTroop;
  S_LAYOUT_LINK* link;
  S_ACTION_SLOT* firstAction;
};
struct S_LAYOUT_TROOP {
  S_TROOP_RECORD record;
  S_LAYOUT_LINK* link;
  S_LAYOUT_TROOP* next;  // the next troop of the same officer
};
struct S_LAYOUT_LINK {
  S_LINK_RECORD record;
  S_LAYOUT_LINK* next;  // the next link with the same key
};
// An action; a duration slot (after an action with a duration) holds only
// a float in place of `flags` and `soundId` (GetSlotDuration).
struct S_ACTION_SLOT {
  u16 flags;
  u16 soundId;
  f32 time;
  i16 value;
  u8 kind;
  u8 subKind;
};
static_assert(sizeof(S_LAYOUT_OFFICER) == 304 && sizeof(S_LAYOUT_TROOP) == 80 && sizeof(S_LAYOUT_LINK) == 40 &&
              sizeof(S_ACTION_SLOT) == 12);

f32 GetSlotDuration(const S_ACTION_SLOT& slot);

// The officer, troop and link tables: a count, then the records.
template <class TRecord>
struct TLayoutTable {
  u32 count;
  u32 reserved;
  TRecord* Records() { return reinterpret_cast<TRecord*>(this + 1); }
  const TRecord* Records() const { return reinterpret_cast<const TRecord*>(this + 1); }
};
using S_OFFICER_TABLE = TLayoutTable<S_LAYOUT_OFFICER>;
using S_TROOP_TABLE = TLayoutTable<S_LAYOUT_TROOP>;
using S_LINK_TABLE = TLayoutTable<S_LAYOUT_LINK>;

inline S_OFFICER_TABLE* GetLayoutOfficers(const S_BATTLE_LAYOUT_HEADER& h) {
  return static_cast<S_OFFICER_TABLE*>(h.officers);
}
inline S_TROOP_TABLE* GetLayoutTroops(const S_BATTLE_LAYOUT_HEADER& h) { return static_cast<S_TROOP_TABLE*>(h.troops); }
inline S_LINK_TABLE* GetLayoutLinks(const S_BATTLE_LAYOUT_HEADER& h) { return static_cast<S_LINK_TABLE*>(h.links); }
inline S_ACTION_SLOT* GetLayoutActions(const S_BATTLE_LAYOUT_HEADER& h) {
  return static_cast<S_ACTION_SLOT*>(h.actions);
}

// The first officer id of layout n.
u32 GetLayoutFirstOfficerId(u32 n);
// Frames to seconds; +20 becomes +16 + +20 first, +24 of 999 or more -1.
void ConvertOfficerRecord(S_OFFICER_RECORD* record);
// Layouts below 67: the flags of officers 210-217.
void FlagSpecialOfficer(u32 n, S_OFFICER_RECORD* record);

// The loader of both battle-layout caches. Argument A 1 picks file 10093
// for layouts 115-126.
class CBattleLayoutLoader final : public TResourceLoader<S_BATTLE_LAYOUT_HEADER> {
 public:
  u32 Load(u32 id, Entry* out, orgl::CScene* scene, u32 argumentA, u32 argumentB) override;
  void Unload(u32 id, Entry* entry) override;
};
