#pragma once
// The bits of a character's flag words: the stats flag word, state words
// A-D, the kind flags and the request word. Every rule that reads or sets
// one of these bits uses its name here; where one bit serves several rules
// the comment says which. A bit whose purpose is not known beyond the rule
// that tests it is named after that rule.
#include "platform/types.h"

// Stats flag word (SCharaStats::flags).
constexpr u64 kCharaStatsInBattle = u64{1} << 0;      // set up by spawn; set on the world character
constexpr u64 kCharaStatsFigure = u64{1} << 1;        // a clone or companion: no repeat damage, no instant defeat
constexpr u64 kCharaStatsSpecialFree = u64{1} << 2;   // a special action costs no power
constexpr u64 kCharaStatsCostFree = u64{1} << 3;      // actions and gauge-2 stocks cost nothing
constexpr u64 kCharaStatsKeepsFooting = u64{1} << 4;  // a drop of the ground starts no fall
constexpr u64 kCharaStatsGuardBroken = u64{1} << 5;   // until the guard points are full again
constexpr u64 kCharaStatsBound = u64{1} << 6;  // held in a bind, as actions 1010-1012 are; cleared with its conditions and by a player's bind or release
constexpr u64 kCharaStatsNoModelBlend = u64{1} << 7;  // the model's blend flag stays clear
constexpr u64 kCharaStatsLevelAura = u64{1} << 8;     // the level aura is shown; also: the second gauge is full
constexpr u64 kCharaStatsThirdFloor = u64{1} << 9;    // soldiers cannot take it below a third
constexpr u64 kCharaStatsGuardOpen = u64{1} << 10;    // one frame: registration's guard test passes
constexpr u64 kCharaStatsLevelUpCue = u64{1} << 13;   // one-shot level-up sound and effect; also: the last gauge-2 stock
constexpr u64 kCharaStatsNoDefeat = u64{1} << 14;
constexpr u64 kCharaStatsGradeMid = u64{1} << 16;        // grade band 1
constexpr u64 kCharaStatsGradeHigh = u64{1} << 17;       // grade band 2
constexpr u64 kCharaStatsGauge2TimeHeld = u64{1} << 18;  // the gauge-2 timer stands still
constexpr u64 kCharaStatsLevelUp = u64{1} << 19;         // the gauge reached a new level; also: a second-gauge start is queued
constexpr u64 kCharaStatsSteerRequest = u64{1} << 21;  // also: a field character chats
constexpr u64 kCharaStatsTravelling = u64{1} << 22;   // the AI moves to a destination; no idle actions
constexpr u64 kCharaStatsShotRequest = u64{1} << 24;  // one-shot request for the player's shot 93
constexpr u64 kCharaStatsEngaged = u64{1} << 25;      // an engaged target is set; also: a field character looks at a target
constexpr u64 kCharaStatsLastStand = u64{1} << 26;    // life reaching 0 leaves it held at 1
constexpr u64 kCharaStatsFadeMarks = u64{1} << 27;    // a long defeat fade sets kCharaStatsFaded
constexpr u64 kCharaStatsFaded = u64{1} << 28;
constexpr u64 kCharaStatsHeld = u64{1} << 29;          // no pad input and no movement step
constexpr u64 kCharaStatsAltReactions = u64{1} << 31;  // alternate guard and knock-down reactions; also: held charge
constexpr u64 kCharaStatsHeightOffset = u64{1} << 32;  // the model set gives a height offset
constexpr u64 kCharaStatsSpecialUnit = u64{1} << 33;   // no repeat damage
constexpr u64 kCharaStatsPlayerSetUp = u64{1} << 34;   // set up as a player character
constexpr u64 kCharaStatsFixedRange = u64{1} << 35;
constexpr u64 kCharaStatsCounterPrompt = u64{1} << 36;  // counter prompt open; hits refused
constexpr u64 kCharaStatsNoDamage = u64{1} << 37;       // set by AI effect kind 8
constexpr u64 kCharaStatsUnknownBit39 = u64{1} << 39;  // nothing sets it; registration's guard test: no plain pass
constexpr u64 kCharaStatsItemTouch = u64{1} << 42;
constexpr u64 kCharaStatsGuardStrong = u64{1} << 43;    // guard state 2
constexpr u64 kCharaStatsAttachVariant = u64{1} << 44;  // attachments set with variant 65533; armour guards
constexpr u64 kCharaStatsNoForcedRangedGuard = u64{1} << 45;  // from its command: a forced guard does not block ranged hits
constexpr u64 kCharaStatsAiGuardHeld = u64{1} << 46;    // an AI command holds the guard button
constexpr u64 kCharaStatsForceOrder = u64{1} << 47;
constexpr u64 kCharaStatsSilentVoice = u64{1} << 48;  // no voice for sound events of kind 1
constexpr u64 kCharaStatsDuel = u64{1} << 50;         // locked in a duel; also: cleared once the action is not special
constexpr u64 kCharaStatsSpecial = u64{1} << 51;      // special action active; no gauge gain
constexpr u64 kCharaStatsRevival = u64{1} << 52;      // defeat revives it
constexpr u64 kCharaStatsParked = u64{1} << 53;
constexpr u64 kCharaStatsLifeBased = u64{1} << 54;  // damage by life share; the AI's leave rate
constexpr u64 kCharaStatsLeaderStyle = u64{1} << 55;
constexpr u64 kCharaStatsLevelled = u64{1} << 56;  // gauge level mode; holds the combo timer; also: second-gauge mode
constexpr u64 kCharaStatsLevelHold = u64{1} << 57;
constexpr u64 kCharaStatsHoldBattleTimer = u64{1} << 58;  // also: the level is frozen; a gauge-2 special
constexpr u64 kCharaStatsGauge2Run = u64{1} << 59;        // a gauge-2 run is under way
constexpr u64 kCharaStatsAltEffects = u64{1} << 60;       // effect definitions take their second id
constexpr u64 kCharaStatsNoGauge2 = u64{1} << 61;         // the second gauge cannot be used
constexpr u64 kCharaStatsIgnoresPlayerKind = u64{1} << 62;

// State word A (CCharacter::m_stateA).
constexpr u64 kCharaStateAOverlay = u64{1} << 0;  // action slot 1 runs beside slot 0
constexpr u64 kCharaStateAIdleReset = u64{1} << 1;
constexpr u64 kCharaStateANoActionCue = u64{1} << 2;   // no action cue to player 0
constexpr u64 kCharaStateAStarted = u64{1} << 3;       // the action started this frame
constexpr u64 kCharaStateAHiddenBefore = u64{1} << 4;  // hidden already when an event hid all
constexpr u64 kCharaStateAEventHidden = u64{1} << 5;
constexpr u64 kCharaStateAKeepHidden = u64{1} << 6;
constexpr u64 kCharaStateAGrabbing = u64{1} << 7;  // holds a grabbed partner
constexpr u64 kCharaStateAClaimer = u64{1} << 8;   // claimed a mount it is about to ride
constexpr u64 kCharaStateAKeepHeight = u64{1} << 9;
constexpr u64 kCharaStateAMountReady = u64{1} << 10;  // the mount completes this frame
constexpr u64 kCharaStateAHitLanded = u64{1} << 11;   // one of its hits landed this frame
constexpr u64 kCharaStateAWarped = u64{1} << 12;  // warped by its force; its sources register no hits
constexpr u64 kCharaStateAAttackState = u64{1} << 13;
constexpr u64 kCharaStateAActionRunning = u64{1} << 14;  // the action has not reached its end tick
constexpr u64 kCharaStateANoTransition = u64{1} << 15;   // transitions with their state-A test fail; also: a special may start
constexpr u64 kCharaStateAMoveWhileHeld = u64{1} << 16;  // also: stays down once defeated
constexpr u64 kCharaStateAChainFinish = u64{1} << 17;
constexpr u64 kCharaStateASpeedKept = u64{1} << 18;     // the action's speed is already set
constexpr u64 kCharaStateASpecialEnded = u64{1} << 19;  // a special action ended at this start
constexpr u64 kCharaStateARaised = u64{1} << 20;        // the camera focus sits 140 units higher
constexpr u64 kCharaStateALinkedFigure = u64{1} << 21;  // linked figure of kind 1, 2 or 4; or grabbed
constexpr u64 kCharaStateATurnByRootY = u64{1} << 22;
constexpr u64 kCharaStateAUnknownBit23 = u64{1} << 23;            // copied from the action record at its start
constexpr u64 kCharaStateANoHitStop = u64{1} << 24;        // its attackers take no hit stop
constexpr u64 kCharaStateAVisibleInEvents = u64{1} << 25;  // also: hits refused
constexpr u64 kCharaStateALink = u64{1} << 26;             // copied from the owner's state word C
constexpr u64 kCharaStateATrailLook = u64{1} << 27;  // the afterimage trail is kept running
constexpr u64 kCharaStateACharging = u64{1} << 28;  // the gauge charges: player loop sound; a translucent look ends
constexpr u64 kCharaStateAMovementGate = u64{1} << 29;     // also: defeated and fading; hits refused
constexpr u64 kCharaStateAGone = u64{1} << 30;             // faded out after defeat
constexpr u64 kCharaStateAFirstHitDue = u64{1} << 31;  // the action's first hit time has come; cleared when one starts
constexpr u64 kCharaStateAMountBusy = u64{1} << 32;        // a mount with its rider in motion
constexpr u64 kCharaStateAWarp = u64{1} << 33;             // the movement step moves it to the placement
constexpr u64 kCharaStateAWarpSafe = u64{1} << 34;         // the warp also sets the safe place
constexpr u64 kCharaStateANoGroundStep = u64{1} << 35;     // also: no blend, the alternate camera facing
constexpr u64 kCharaStateABorrowedTables = u64{1} << 36;
constexpr u64 kCharaStateAKey = u64{1} << 37;  // also: second borrowed tables
constexpr u64 kCharaStateAHoldTimer = u64{1} << 38;  // also: a grab started
constexpr u64 kCharaStateANoLockOnMark = u64{1} << 39;  // also: stunned; no separation push
constexpr u64 kCharaStateAGuardRestore = u64{1} << 40;  // the guard is restored when its timer runs out; also: always grabbable
constexpr u64 kCharaStateAGaugeHitDone = u64{1} << 41;  // the player's first landed hit of the action
constexpr u64 kCharaStateANotSorted = u64{1} << 42;     // also: the next action starts without a blend;
                                                         // the AI's leader pass skips the character
constexpr u64 kCharaStateAParried = u64{1} << 43;       // left open by a parry
constexpr u64 kCharaStateAGuarded = u64{1} << 44;       // its officer is guarded; its hits carry hit flag 19
constexpr u64 kCharaStateATables1600B = u64{1} << 45;
constexpr u64 kCharaStateATurnByRootX = u64{1} << 46;
constexpr u64 kCharaStateALevelGuard = u64{1} << 48;  // levelled with a gauge level: guards
constexpr u64 kCharaStateAHeavyHitDone = u64{1} << 49;
constexpr u64 kCharaStateADefeated = u64{1} << 50;
constexpr u64 kCharaStateAGroundKept = u64{1} << 51;  // the ground height is not looked up
constexpr u64 kCharaStateAHitStopTaken = u64{1} << 52;
constexpr u64 kCharaStateATetherMark = u64{1} << 53;
constexpr u64 kCharaStateALastStand = u64{1} << 54;
constexpr u64 kCharaStateAKeepAttachments = u64{1} << 55;  // attachments update while the body is hidden
constexpr u64 kCharaStateASkipSteps = u64{1} << 56;
constexpr u64 kCharaStateANoGroundStep2 = u64{1} << 57;  // also: the field AI sets no destination
constexpr u64 kCharaStateATakesMountHits = u64{1} << 58;  // a mount processes its hits
constexpr u64 kCharaStateAMounted = u64{1} << 59;         // riding, with the mount link; pick-up reach 50 lower
constexpr u64 kCharaStateAClaimFront = u64{1} << 60;
constexpr u64 kCharaStateAClaimed = u64{1} << 61;
constexpr u64 kCharaStateAVisible = u64{1} << 62;  // with bit 63: visible, the pose may be read
constexpr u64 kCharaStateAActive = u64{1} << 63;

// State word B (CCharacter::m_stateB).
constexpr u64 kCharaStateBWasHit = u64{1} << 0;  // took damage this frame
constexpr u64 kCharaStateBJump = u64{1} << 1;    // the fall starts at the jump velocity
constexpr u64 kCharaStateBFallStart = u64{1} << 2;
constexpr u64 kCharaStateBLanding = u64{1} << 3;       // an airborne action gave way to a grounded one
constexpr u64 kCharaStateBRequest = u64{1} << 4;       // requested action id pending
constexpr u64 kCharaStateBHit = u64{1} << 6;           // in a hit reaction
constexpr u64 kCharaStateBReacting = u64{1} << 7;      // a reaction was chosen this frame
constexpr u64 kCharaStateBViewRequest8 = u64{1} << 8;  // special-view requests 8, 44, 46, 63
constexpr u64 kCharaStateBLevelAuraEnds = u64{1} << 9;
constexpr u64 kCharaStateBHitSignal = u64{1} << 10;
constexpr u64 kCharaStateBTargetRange = u64{1} << 11;
constexpr u64 kCharaStateBCarrying = u64{1} << 12;  // carries a grabbed character
constexpr u64 kCharaStateBEventHidden = u64{1} << 13;  // also: no second gauge
constexpr u64 kCharaStateBReleaseFigure = u64{1} << 14;  // the figure asks to be released; real time
constexpr u64 kCharaStateBUndoSeparation = u64{1} << 15;  // also: back at the patrol start
constexpr u64 kCharaStateBLifeLost = u64{1} << 16;  // lost life this frame; a bind ends
constexpr u64 kCharaStateBParried = u64{1} << 17;
constexpr u64 kCharaStateBPlacementHold = u64{1} << 18;
constexpr u64 kCharaStateBIdle = u64{1} << 20;
constexpr u64 kCharaStateBDismount = u64{1} << 21;  // also: a mounted special
constexpr u64 kCharaStateBMountShot = u64{1} << 22;  // also: the special timer ran out
constexpr u64 kCharaStateBSkipOrdered = u64{1} << 23;
constexpr u64 kCharaStateBForcedEnd = u64{1} << 24;
constexpr u64 kCharaStateBViewSound = u64{1} << 25;  // also: the second gauge is short of a stock
constexpr u64 kCharaStateBHalt = u64{1} << 26;
constexpr u64 kCharaStateBVanishing = u64{1} << 27;  // the defeated body starts to vanish
constexpr u64 kCharaStateBModelBlend = u64{1} << 28;
constexpr u64 kCharaStateBIdleStopLayer = u64{1} << 29;
constexpr u64 kCharaStateBOrder = u64{1} << 30;  // a force order runs
constexpr u64 kCharaStateBTransitionGate = u64{1} << 31;  // also: a field partner is near
constexpr u64 kCharaStateBFrameForced = u64{1} << 32;  // wrapped or set with force
constexpr u64 kCharaStateBFrameFrozen = u64{1} << 33;
constexpr u64 kCharaStateBHoldAction = u64{1} << 35;
constexpr u64 kCharaStateBHitStageObject = u64{1} << 36;  // the action damaged a stage object part; cleared when one starts
constexpr u64 kCharaStateBGuardKnocked = u64{1} << 37;  // the armour broke: the action tables are reloaded
constexpr u64 kCharaStateBKnockedDown = u64{1} << 38;
constexpr u64 kCharaStateBAfterimageStop = u64{1} << 39;  // one-shot: hides the afterimage
constexpr u64 kCharaStateBShowAllOnce = u64{1} << 40;
constexpr u64 kCharaStateBDefeatNotice = u64{1} << 41;
constexpr u64 kCharaStateBUnknownBit42 = u64{1} << 42;  // nothing sets it; cleared every frame
constexpr u64 kCharaStateBFinishCamera = u64{1} << 43;  // its unit arrived: the finish camera once a player defeats it; taken every frame
constexpr u64 kCharaStateBViewRequest44 = u64{1} << 44;  // also: a partner special
constexpr u64 kCharaStateBAiMark = u64{1} << 45;  // also: put back to the safe place; a field character at rest
constexpr u64 kCharaStateBViewRequest46 = u64{1} << 46;  // also: the second gauge holds every stock
constexpr u64 kCharaStateBLockOnShot = u64{1} << 47;  // also: a grab moves
constexpr u64 kCharaStateBMountCue = u64{1} << 48;     // one frame: mounted
constexpr u64 kCharaStateBDismountCue = u64{1} << 49;  // dismounted: a special kind leaves its action
constexpr u64 kCharaStateBPartnerFell = u64{1} << 50;  // also: set on a mounted troop's character
constexpr u64 kCharaStateBFellFromPartner = u64{1} << 51;  // tells the partner (kCharaStateBPartnerFell)
constexpr u64 kCharaStateBRiderDown = u64{1} << 52;
constexpr u64 kCharaStateBAimAtBone = u64{1} << 53;  // a look aims at its bone; also: not pushed by neighbours; field pose released
constexpr u64 kCharaStateBDefeatCue = u64{1} << 54;
constexpr u64 kCharaStateBElementBonus = u64{1} << 55;
constexpr u64 kCharaStateBLegsFree = u64{1} << 56;  // one frame: the legs keep the motion's pose
constexpr u64 kCharaStateBFacePoint = u64{1} << 57;
constexpr u64 kCharaStateBDefeatedNow = u64{1} << 58;
constexpr u64 kCharaStateBSoundReset = u64{1} << 59;
constexpr u64 kCharaStateBDeferredStep = u64{1} << 60;
constexpr u64 kCharaStateBPlayerCue = u64{1} << 61;  // also: the gauge reached full
constexpr u64 kCharaStateBComboExtend = u64{1} << 62;
constexpr u64 kCharaStateBViewRequest63 = u64{1} << 63;  // also: a second-gauge special

// State word C (CCharacter::m_stateC).
constexpr u64 kCharaStateCAirborne = u64{1} << 0;  // no counter prompt; no low-pitch camera pull-in
constexpr u64 kCharaStateCLowered = u64{1} << 2;   // the camera look point drops by 100
constexpr u64 kCharaStateCGuardUp = u64{1} << 4;
constexpr u64 kCharaStateCUnflinching = u64{1} << 7;
constexpr u64 kCharaStateCNoLockOnMark = u64{1} << 8;  // also: in a hit reaction; forced input
constexpr u64 kCharaStateCNearGroundTest = u64{1} << 9;
constexpr u64 kCharaStateCAltFacing = u64{1} << 11;  // the alternate facing applies
constexpr u64 kCharaStateCGuarding = u64{1} << 16;
constexpr u64 kCharaStateCKeepHeight = u64{1} << 17;
constexpr u64 kCharaStateCShrinkHands = u64{1} << 20;
constexpr u64 kCharaStateCVariantColour = u64{1} << 21;
constexpr u64 kCharaStateCNoColour = u64{1} << 22;  // also: effects allowed under it play
constexpr u64 kCharaStateCLowFeet = u64{1} << 23;   // the feet count a quarter of the height lower
constexpr u64 kCharaStateCLinkForFigure = u64{1} << 26;
constexpr u64 kCharaStateCQuickTurn = u64{1} << 27;
constexpr u64 kCharaStateCGuardStock = u64{1} << 29;
constexpr u64 kCharaStateCModel1000 = u64{1} << 30;
constexpr u64 kCharaStateCHoldCombo = u64{1} << 32;
constexpr u64 kCharaStateCAttackState = u64{1} << 33;  // also: a linger target keeps a projectile alive; a grab is held
constexpr u64 kCharaStateCNoGroundStep = u64{1} << 34;  // also: no separation
constexpr u64 kCharaStateCNotSorted = u64{1} << 36;
constexpr u64 kCharaStateCParries = u64{1} << 37;
constexpr u64 kCharaStateCDropFigures = u64{1} << 41;  // with state B bit 11: figures are dropped
constexpr u64 kCharaStateCWeaponPlaneC = u64{1} << 46;  // weapon planes between joints 21 and 22
constexpr u64 kCharaStateCDespawn = u64{1} << 47;
constexpr u64 kCharaStateCFixedRange = u64{1} << 49;
constexpr u64 kCharaStateCEverySide = u64{1} << 50;  // parries and blocks from every side
constexpr u64 kCharaStateCWeaponPlaneA = u64{1} << 55;  // weapon planes from joint 19
constexpr u64 kCharaStateCWeaponPlaneB = u64{1} << 56;  // weapon planes from joint 20
constexpr u64 kCharaStateCAiMoveTarget = u64{1} << 59;  // the AI command's move target steers the character
constexpr u64 kCharaStateCNoGauge2 = u64{1} << 58;  // the second gauge cannot be used
constexpr u64 kCharaStateCBlendHold = u64{1} << 63;

// State word D (CCharacter::m_stateD).
constexpr u64 kCharaStateDNoGaugeGain = u64{1} << 32;  // its hits raise no gauge
constexpr u64 kCharaStateDCountedWeaponBones = u64{1} << 59;  // only the counted weapon-bone places follow the record

// Kind flags (CCharacter::m_kindFlags).
constexpr u32 kCharaKindPlayer = 1u << 0;      // set when bound, kept; also: keeps its look target in mode 0
constexpr u32 kCharaKindControlled = 1u << 1;  // controlled by a player now
constexpr u32 kCharaKindWorld = 1u << 2;
constexpr u32 kCharaKindNoGroundStep = 1u << 3;
constexpr u32 kCharaKindLowModel = 1u << 4;      // an ordinary unit of model id 58 or below
constexpr u32 kCharaKindUnitParams = 1u << 6;    // the unit parameters are set up  // also: a linked character
constexpr u32 kCharaKindUnflinching8 = 1u << 8;  // also: the second table's idle
constexpr u32 kCharaKindUnflinching9 = 1u << 9;
constexpr u32 kCharaKindLookAt = 1u << 10;
constexpr u32 kCharaKindRootMotionOnly = 1u << 11;
constexpr u32 kCharaKindSide = 1u << 12;  // hits pass only between characters that differ in it
constexpr u32 kCharaKindLinkedFromPlayer = 1u << 13;
constexpr u32 kCharaKindLinked4 = 1u << 14;
constexpr u32 kCharaKindReleaseAfterEvent = 1u << 15;
constexpr u32 kCharaKindFromOwner = 1u << 16;
constexpr u32 kCharaKindSpecial = 1u << 17;
constexpr u32 kCharaKindPlayerOnFoot = 1u
                                       << 18;  // a player character that is not a mount kind  // special kind: a mount
constexpr u32 kCharaKindRider = 1u << 19;      // rides for good
constexpr u32 kCharaKindRidden = 1u << 20;     // ridden for good
constexpr u32 kCharaKindPitchOverride = 1u << 21;
constexpr u32 kCharaKindLookSetup = 1u << 22;
constexpr u32 kCharaKindSpecial23 = 1u << 23;  // also: talks
constexpr u32 kCharaKindWheel = 1u << 24;
constexpr u32 kCharaKindTypeFlag8 =
    1u << 25;  // the type record's first byte has flag 0x08      // no grab; restricted look-at; side effects
constexpr u32 kCharaKindParries = 1u << 26;
constexpr u32 kCharaKindMimic = 1u << 27;
constexpr u32 kCharaKindSpecial28 = 1u << 28;  // also: a trail clone
constexpr u32 kCharaKindEvent = 1u << 29;
constexpr u32 kCharaKindLarge = 1u << 30;
constexpr u32 kCharaKindFixedScale =
    1u << 31;  // mounts and large models keep scale 1.0; a large mount or field unit; a restricted field walker

// Request word (CCharacter::m_requestWord). The hit results and the frame
// raise these for the character's next frames; most are taken (tested and
// cleared) by the rule they are named after.
constexpr u32 kCharaRequestShot82 = 1u << 0;
constexpr u32 kCharaRequestLongHitStop = 1u << 1;  // 30 frames of hit stop
constexpr u32 kCharaRequestShot = 1u << 2;
constexpr u32 kCharaRequestShot22 = 1u << 3;
constexpr u32 kCharaRequestShot63 = 1u << 4;
constexpr u32 kCharaRequestHitStop = 1u << 5;
constexpr u32 kCharaRequestOrderA = 1u << 6;
constexpr u32 kCharaRequestOrderB = 1u << 7;
constexpr u32 kCharaRequestHeavyHitStop = 1u << 8;
constexpr u32 kCharaRequestShot77 = 1u << 9;
constexpr u32 kCharaRequestActionStart = 1u << 11;
constexpr u32 kCharaRequestShot12 = 1u << 12;
constexpr u32 kCharaRequestOption = 1u << 13;
constexpr u32 kCharaRequestShot86 = 1u << 15;  // also cleared once the AI's character moves
constexpr u32 kCharaRequestShotAlt = 1u << 16;
constexpr u32 kCharaRequestLaunchSounds = 1u << 17;
constexpr u32 kCharaRequestWeaponShot48 = 1u << 18;  // shot 48 from the weapon bone at the attacker
constexpr u32 kCharaRequestAction1012 = 1u << 19;
constexpr u32 kCharaRequestPlaceBehind = 1u << 20;  // placed 100 units behind itself
constexpr u32 kCharaRequestChargeLevel3Cue = 1u << 21;  // the third charge level's sound has played
constexpr u32 kCharaRequestEffect149 = 1u << 22;  // the attacker stole life
constexpr u32 kCharaRequestEffect147 = 1u << 23;  // the attacker drained gauge
constexpr u32 kCharaRequestVictimArmour = 1u << 25;  // the last victim parries
constexpr u32 kCharaRequestSyncValue = 1u << 29;  // the command takes the pending sync value
constexpr u32 kCharaRequestTether90 = 1u << 30;
constexpr u32 kCharaRequestHitResult = 1u << 31;

// Appearance flag word bits.
constexpr u32 kCharaAppearanceSized = 1u << 23;  // the extension record's size byte applies

// Buff word (SCharaFigureBuff::buffWord). The statuses set most of these;
// hit registration scales the attack power by them, the body highlight and
// the effect condition words show them.
constexpr u32 kCharaBuffUnknownBit0 = 1u << 0;  // read only: highlight preset 7, effect condition A
constexpr u32 kCharaBuffUnknownBit1 = 1u << 1;  // read only: with kCharaBuffNoNearGround, no counter
constexpr u32 kCharaBuffNoNearGround = 1u << 2;  // IsNearGround is false; no counter; highlight preset 8
constexpr u32 kCharaBuffPowerTenth = 1u << 5;    // status 3 kind 8: power x1.1
constexpr u32 kCharaBuffPowerFifth = 1u << 6;    // status 3 kind 9: power x1.2
constexpr u32 kCharaBuffPowerUp = 1u << 7;       // status 8 kind 24
constexpr u32 kCharaBuffCompanion = 1u << 8;     // status 4: the companion and its owner
constexpr u32 kCharaBuffKind12 = 1u << 9;        // status 3 kind 12
constexpr u32 kCharaBuffUnknownBit10 = 1u << 10;  // read only: effect condition A 0x800
constexpr u32 kCharaBuffKind13 = 1u << 11;        // status 3 kind 13
constexpr u32 kCharaBuffRandomPower = 1u << 12;   // status 6 outcome 0: power x1.2
constexpr u32 kCharaBuffRandomMark = 1u << 13;    // status 6 outcome 1: a hit result bit; highlight preset 2
constexpr u32 kCharaBuffRandomSpeed = 1u << 14;   // status 6 outcome 2: a hit result bit; speed x1.2
constexpr u32 kCharaBuffHalfPower = 1u << 17;     // power x0.5; status 3 kinds 8 and 9 clear it
constexpr u32 kCharaBuffTwoThirdsPower = 1u << 18;  // power x2/3; status 3 kinds 8 and 9 clear it
constexpr u32 kCharaBuffUnknownBit19 = 1u << 19;    // read only: highlight preset 11
constexpr u32 kCharaBuffUnknownBit20 = 1u << 20;    // read only: highlight preset 11
constexpr u32 kCharaBuffExtraPower = 1u << 21;      // power x1.2
constexpr u32 kCharaBuffUnknownBit22 = 1u << 22;    // read only: highlight preset 2
constexpr u32 kCharaBuffQuick = 1u << 23;           // speed x1.2
constexpr u32 kCharaBuffStatus3Mask = kCharaBuffPowerTenth | kCharaBuffPowerFifth | kCharaBuffPowerUp |
                                      kCharaBuffCompanion | kCharaBuffKind12 | kCharaBuffKind13;
constexpr u32 kCharaBuffRandomMask = kCharaBuffRandomPower | kCharaBuffRandomMark | kCharaBuffRandomSpeed;
static_assert(kCharaBuffStatus3Mask == 0xBE0 && kCharaBuffRandomMask == 0x7000);
