#pragma once
// The battle-start copies of the roster, the campaign progress block and the
// war progress section, so that an abandoned or restarted battle leaves no
// trace; and the first commit steps of a finished battle's gains.
#include "game/battle/state/force_record.h"

constexpr u32 kPickupResultKeptOld = 1;  // a raised skill obtained before
constexpr u32 kPickupResultKeptNew = 0;  // a raised skill new to the roster
constexpr u32 kPickupResultSold = 2;
constexpr u32 kSaleTotalCap = 999999;

// Byte images of the live sections as they were when the battle began.
struct SBattleStartCopies;
const SBattleStartCopies& GetBattleStartCopies();

// The copies' bytes as a suspend record stores them, and their restore from one.
enum EBattleStartCopy : u32 { eBSC_ROSTER, eBSC_WAR, eBSC_PROGRESS };
[[nodiscard]] const u8* GetBattleStartCopyBytes(EBattleStartCopy which);
void SetBattleStartCopies(const u8* roster, const u8* war, const u8* progress);

// Takes the three copies; the roster's skills start the battle with their
// working level at the committed level, and in game modes 1 and 2 the
// current scenario's war record loses its four result bytes.
void TakeBattleStartCopies();
void RestoreBattleStartCopies();
// Byte `offset` of the roster copy takes `value` (a page that edits the
// roster during a battle keeps the copy in step); nothing past its end.
void WriteBattleStartRosterByte(u64 offset, u8 value);
// Byte `offset` of the war progress copy; 0 past its end.
[[nodiscard]] u8 GetBattleStartWarByte(u64 offset);
// The goal's level in the progress copy (the level when the battle began).
[[nodiscard]] u8 GetBattleStartGoalLevel(u32 row, u32 goal);
// Any of the roster's 130 material counters above its battle-start value.
[[nodiscard]] bool HasNewAcquisitions();
// The force table's pick-up list holds an entry or the exploration reward.
[[nodiscard]] bool HasPickups(const CForceTable* table);
// The exploration slot's reward skill (its goal row's skill byte) and its
// starting level; false without a goal row or a skill record.
[[nodiscard]] bool GetExplorationRewardSkill(u32* skill, u32* level);
// Commits the skills raised in the battle (in game mode 3 also the
// exploration's reward skill) and decides each pick-up list entry (results[i]
// for entry i: kept, new or sold); the sold ones' prices make `saleTotal`.
void CommitPickups(const CForceTable* table, u32 results[kForceSkillRewards]);
// Roster points and money take the battle's points, money and sales; in game
// mode 3 the rewards of every goal level the exploration reached.
void CommitBattleRewards();
// Game modes 1 and 2, difficulty 2 or more and the best grade: each player's
// character in its own scenario marks its second weapon as earned.
void RecordHardClears();
// Each player force's growth copy goes back to the roster with the battle's
// KO figures; its weapons rise to its weapon rank.
void CommitCharacterStats();
// Game modes 1 and 2: the war's result bytes set before the battle survive
// it, and the chosen chapter's KO total takes the player forces' KOs.
void CommitWarTotals();
