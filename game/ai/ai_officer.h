#pragma once
// The strategic layer of the battle: each officer's move mode, the officer it
// attacks, its answers to its force's orders, hidden officers revealed near
// a force leader, the hand-over of a defeated area holder's area, and the KOs
// of officers that are not on the stage.
#include "platform/types.h"

class CAiOfficerScheduler;
struct COfficer;

// Any of eOS_NO_TROOPS_KIND7, eOS_STAYS, eOS_STAYS_UNTIL_ATTACK, eOS_RETREATING,
// eOS_DECIDED, eOS_PERSON_1477.
[[nodiscard]] bool IsOfficerUnavailable(const COfficer* officer);
// eOS_PLAYER1 or eOS_PLAYER2.
[[nodiscard]] bool IsOfficerPlayerControlled(const COfficer* officer);
// eOS_PLAYER1, eOS_PLAYER2 or eOS_PLAYABLE.
[[nodiscard]] bool IsOfficerPlayerKind(const COfficer* officer);
[[nodiscard]] bool HasOfficerDestination(const COfficer* officer);

void ThinkOfficer(CAiOfficerScheduler* scheduler, COfficer* officer);
void StepOfficer(CAiOfficerScheduler* scheduler, COfficer* officer, f32 step);
void RevealHiddenOfficer(COfficer* officer);
void ExecuteOfficerMoveMode(CAiOfficerScheduler* scheduler);
// True while the officer keeps a valid target or has not arrived.
bool UpdateOfficerCourse(CAiOfficerScheduler* scheduler);
void FollowOfficerTarget(CAiOfficerScheduler* scheduler, u32 fallbackMode);
// The officer to attack; null when there is none.
[[nodiscard]] COfficer* FindOfficerTarget(const COfficer* officer, bool skipFlagged);
void HandOverOfficerArea(CAiOfficerScheduler* scheduler);
