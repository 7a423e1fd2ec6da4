#pragma once
// The field characters of story battles (ids 25-38): walkers that wander
// around their officer's home or walk its patrol, chat with each other and
// greet the player's character; posted characters that stand at a stage prop
// with an object in hand; and the keeper. All of it runs through the base
// state's three hooks, which the base calls only in game mode 0; in the other
// modes these states are the base state.
#include "game/ai/ai_state.h"

// One entry of an idle-action set of the game data.
struct SAiIdleAction {
  i16 actionId = -1;  // -1: empty
  i16 weight = 0;
  i8 extraWait = 0;   // seconds
};
constexpr u32 kAiIdleActionsPerSet = 4;
constexpr u32 kAiIdleActionSetBytes = 24;
// Reads the four entries of a 24-byte idle-action set.
void ReadIdleActionSet(const u8* bytes, SAiIdleAction (&out)[kAiIdleActionsPerSet]);
// The index of the chosen counted entry (entries with an action id of 0 or
// more), by a roll below the counted weights' sum; -1 when none counts.
[[nodiscard]] i32 ChooseIdleAction(const SAiIdleAction (&set)[kAiIdleActionsPerSet]);
// The greeting's voice line: 81 (+1 at night) above a roll of 50, else by
// the story class of force 0's leader (0-5 -> 76, 79, 77, 75, 78, 80; other 81).
[[nodiscard]] u32 FieldGreetingLine(u32 roll, bool night, i32 storyClass);

class CAiStateFieldWalker : public CAiState {
 public:
  bool OverrideDestination(f32 oldX, f32 oldZ) override;
  void PostUpdate(f32 step) override;
  bool AdjustFacing(orgl::S_FLOAT_VECTOR4* direction) override;

  bool FollowPatrol();
  void TryStartChat(CCharacter* partner, CCharacter* player);
  void ReturnToPatrolStart();
  void StartPauseWhenFaded();
  void PlayIdleActionSet(u32 set);
  void UpdateIdleTurn(f32 step);
  // Counts a queued action's delay and requests it once the delay passes a
  // second; true on the frame it is requested.
  bool RunQueuedAction(f32 step);
  // The nearest other field character's command within 250 (3-D), the first
  // in table order on a tie; null when none.
  CCharacter* FindChatPartner() const;
  void Greet();

 protected:
  bool IsPatrolOfficer() const;
  bool InConversation() const { return m_character->m_inConversation != 0; }
  // Steps 3 and 4 of the destination choice: false when the conversation
  // stopped the hold (the choice answers false).
  bool AnchorOfficer();
  // A free straight way to the point makes it the destination: the officer
  // walks there (move mode 2), hold 25 s and the patrol wait.
  bool AdoptPoint(f32 x, f32 z);
  void Request(u16 id);
  void SetLookAt(CCharacter* target);
  void ClearLookAt();
  // The horizontal unit vector from the character to `other` ((0, 0, 1) on one spot).
  orgl::S_FLOAT_VECTOR4 Toward(const CCharacter* other) const;
  // The closeness a conversation turn needs for the officer's talk action.
  f32 TurnCloseness() const;
  bool IsRestricted() const;
};

// The posted characters: variant A (id 33), B (31), C (37), D (38).
class CAiStateFieldPost : public CAiStateFieldWalker {
 public:
  struct SVariant {
    u16 attachment;
    u32 pose;
    u16 talk, talkAlso;
    u16 idle, idleAlso;
  };
  explicit CAiStateFieldPost(const SVariant& variant, bool lowered) : m_variant(variant), m_lowered(lowered) {}
  bool OverrideDestination(f32 /*oldX*/, f32 /*oldZ*/) override { return false; }
  void PostUpdate(f32 step) override;
  bool AdjustFacing(orgl::S_FLOAT_VECTOR4* direction) override;

  static const SVariant kA, kB, kC, kD;

 private:
  void TakePost();
  SVariant m_variant;
  bool m_lowered;  // variant A stands 15 lower on stage 73
};

class CAiStateFieldKeeper : public CAiStateFieldWalker {
 public:
  bool OverrideDestination(f32 /*oldX*/, f32 /*oldZ*/) override { return false; }
  void PostUpdate(f32 step) override;
  bool AdjustFacing(orgl::S_FLOAT_VECTOR4* direction) override;
};
