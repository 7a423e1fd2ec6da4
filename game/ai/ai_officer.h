#pragma once
// The strategic layer of the battle: each officer's move mode, the officer it
// attacks, its answers to its force's orders, hidden officers revealed near
// a force leader, the hand-over of a defeated area holder's area, and the KOs
// of officers that are not on the stage.
#include "platform/types.h"

class CAiOfficerScheduler;
struct COfficer;

// Any of state bits 6, 14, 16, 20, 23, 30.
bool IsOfficerUnavailable(const COfficer* officer);
// State bit 1 or 2.
bool IsOfficerPlayerControlled(const COfficer* officer);
// State bit 1, 2 or 3.
bool IsOfficerPlayerKind(const COfficer* officer);
bool HasOfficerDestination(const COfficer* officer);

void ThinkOfficer(CAiOfficerScheduler* scheduler, COfficer* officer);
void StepOfficer(CAiOfficerScheduler* scheduler, COfficer* officer, f32 step);
void RevealHiddenOfficer(COfficer* officer);
void ExecuteOfficerMoveMode(CAiOfficerScheduler* scheduler);
// True while the officer keeps a valid target or has not arrived.
bool UpdateOfficerCourse(CAiOfficerScheduler* scheduler);
void FollowOfficerTarget(CAiOfficerScheduler* scheduler, u32 fallbackMode);
// The officer to attack; null when there is none.
COfficer* FindOfficerTarget(const COfficer* officer, bool skipFlagged);
void HandOverOfficerArea(CAiOfficerScheduler* scheduler);
