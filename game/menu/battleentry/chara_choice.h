#pragma once
// What the two character choice pages of the battle-entry screen share: the
// charas a war or a goal offers for a slot, whether a slot can be chosen,
// the chosen pair written into the campaign, and the voice lines a choice
// plays (the chara's own line, or a line picked by its partner).
#include "platform/types.h"

enum ECharaChoiceMode : u32 { kChoiceWar = 0, kChoiceGoal = 1, kChoiceNone = 2 };

inline constexpr u32 kChoiceNoChara = 70;
inline constexpr u32 kChoiceLastVoiced = 68;  // charas above have no voice lines
inline constexpr u32 kChoiceVoiceBase = 3587;  // voice id = base + the chara's voice number
inline constexpr u32 kChoiceNoVoice = 65535;
inline constexpr u32 kChoicePartnerKeys = 12;
inline constexpr u32 kChoiceAnySpecialKey = 200;
inline constexpr u32 kChoiceCustomClassBase = 59;  // the custom chara's class: its chara class + 59

// The charas offered for one slot, by display order, each with whether it
// may be chosen.
struct SCharaOffer {
  u32 count = 0;
  u32 charas[kChoiceNoChara] = {};
  u8 choosable[kChoiceNoChara] = {};
};

// The offer of `slot` (0 or 1). War mode: the war's sets of `offerMode`,
// choosable as the sets of `choosableMode` say (a chara outside them is
// listed but refused). Goal mode: the goal row's sets, all choosable. Slot
// 1 leaves out the same chara as `firstChoice`. Empty for any other mode,
// slot or subject.
void CollectCharaOffer(u32 mode, u32 subject, u32 slot, u32 offerMode, u32 choosableMode, u32 firstChoice,
                       SCharaOffer& out);
// War mode asks the war (with `warMode`), goal mode the goal row.
[[nodiscard]] bool IsChoiceSlotChoosable(u32 mode, u32 subject, u32 slot, u32 warMode);
// Slots 0 and 1 that can be chosen (0-2).
[[nodiscard]] u32 CountChoosableSlots(u32 mode, u32 subject, u32 warMode);
// The war's progress state is cleared (4 or more); false outside the wars.
[[nodiscard]] bool IsChoiceWarCleared(u32 subject);
// The war's stored pair (70 each outside the wars).
void GetStoredWarPair(u32 war, u32 out[2]);

// War mode: the scene request's pair and the war progress record's pair;
// goal mode: the goal request's pair. A chara above 70 is written as 70.
void StoreChosenCharas(u32 mode, u32 subject, const u32 charas[2]);
// Bit `bits` of the scene request's flag word set or cleared; nothing
// without the scene request.
void SetSceneRequestFlag(u64 bits, bool on);
[[nodiscard]] bool IsSceneRequestFlagSet(u64 bits);

// The partner's class: a playable chara's person group, the custom chara's
// chara class + 59, 0 for anyone else.
[[nodiscard]] u32 GetPartnerClass(u32 partner);
// The voice number chara plays beside `partner`: the pair voice of the first
// partner key naming the partner's class (key 200: any special class but
// 31) unless that is 65535, else the chara's default voice. 65535 for a
// chara above 68. `found` (may be null) tells whether a key matched.
[[nodiscard]] u32 GetPairVoice(u32 partner, u32 chara, bool* found);
// Kind 0: chara a's default voice; kind 1: chara b's pair voice beside
// partner a. Requests voice base + number; true when a line was requested
// (a number of 65535 requests nothing).
bool PlayCharaVoice(u32 kind, u32 a, u32 b);
