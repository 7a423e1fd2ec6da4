#pragma once
// The commands of an online battle that the other member plays: its player's
// command follows the state the online layer delivers, its kind-A commands
// take their remote state late. The remote state block of a command
// (SAiRemoteState) and the remote action and mounted bytes are written by
// the setters below when the peer's messages arrive, and by the remote
// action mailbox and the order slots of the online layer's shared state,
// which the remote player's command takes every frame:
// - the mailbox's action (state 1): its position is the remote destination;
//   its action word names an AI command: the command itself (its own
//   report, the high byte its motion kind, the remote action), or its
//   target;
// - the mailbox's cancel (state 2): the remote action, the following and
//   the target are cleared;
// - the mailbox's special flag: the special move starts (PressRemoteBit3);
// - the order slots: projectile sets the other member's items launched,
//   launched here from its force, each once.
// Finer points the layer leaves open, decided here: the remote actions 0-2
// (standing, walking, running) count as walking; a snap takes the route
// grid's ground point; the remote mounted byte is the mount kind plus 1,
// and a remote character that should ride and does not is given its mount
// from the spawn groups, once 60 frames have passed since its last try.
#include "engine/core/maths.h"
#include "platform/types.h"

class CAiCommand;
class CCharacter;

// Remote flag bits (SAiRemoteState::flags).
enum : u32 {
  kAiRemoteKept = 1u << 0,          // its defeat was not carried out here
  kAiRemoteDefeated = 1u << 1,      // the other member defeated it
  kAiRemoteFollow = 1u << 2,        // follows the remote destination
  kAiRemoteFacing = 1u << 3,        // a facing arrived
  kAiRemoteActionPending = 1u << 5, // the remote action is to be requested
  kAiRemoteStateLater = 1u << 6,    // a kind-A command's state, after 7 frames
  kAiRemoteStateNow = 1u << 7,      // a state to apply at once
};

constexpr f32 kAiRemoteSnapDistance = 2000.0f;
constexpr f32 kAiRemoteWalkSnap = 750.0f;
constexpr f32 kAiRemoteWalkSlow = 250.0f;
constexpr f32 kAiRemoteDashSnap = 250.0f;
constexpr f32 kAiRemoteTurnRange = 75.0f;
constexpr f32 kAiRemoteTurnSnap = 1000.0f;
constexpr f32 kAiRemoteTurnStep = 0.9424779f;
constexpr u32 kAiRemoteStateFrames = 7;
constexpr u32 kAiRemoteMountFrames = 60;
constexpr u32 kAiRemoteNoMount = 1934;
constexpr u8 kAiRemoteDash = 9, kAiRemoteTurn = 11;

// ---- the setters the online layer's receipts call
void ApplyRemoteState(CAiCommand* command);
void PressRemoteGuard(CAiCommand* command);
void PressRemoteBit3(CCharacter* character, CAiCommand* command);
void SetRemoteDestination(CAiCommand* command, const orgl::S_FLOAT_VECTOR4& point);
void SetRemoteFacing(CAiCommand* command, f32 x, f32 z);
void SetRemoteAction(CAiCommand* command, u8 action);
void SetRemoteMounted(CAiCommand* command, u8 mounted);

// The character at the command's position (the remote destination) on the
// ground, unless the route cell there is closed; false when it stayed.
bool WarpCharacterToCommand(CAiCommand* command);

// ---- the frame of a remote player's command
// The mailbox and the order slots taken (see above).
void TakeRemoteMailbox(CAiCommand* command);
// The character kept with the remote state: snapped, steered or turned.
void ReconcileRemoteCommand(CAiCommand* command);
// The character at the remote destination at once: false when it stayed
// (no character, or a ridden unit would stand in a closed route cell).
bool SnapRemoteCharacter(CAiCommand* command);
// The person of the mount kind `kind` (1479 + kind for kinds 0-12; other
// kinds take the first of 0-12 that no spawn group holds); 1934 when none.
u32 FindRemoteMountGroup(u32 kind);
// Turns the character toward the remote facing by at most `maxStep` radians.
void TurnRemoteCharacter(CAiCommand* command, f32 maxStep);
// The input direction toward the remote destination `distance` away.
void SteerRemoteCharacter(CAiCommand* command, f32 distance);
// Moves the character at most 25 units toward the point, or onto it when
// told to jump.
void MoveRemoteCharacter(CAiCommand* command, const orgl::S_FLOAT_VECTOR4& point, bool jump);
