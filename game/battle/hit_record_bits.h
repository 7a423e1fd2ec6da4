#pragma once
// The bits of a registered hit's words (ReceivedHit::hitFlags, sourceFlags
// and resultBits). The hit registration sets them from the attack volume,
// its shot record and the attacker; the hit processing, damage, conditions
// and reactions read them. A bit is named after what the readers do with it;
// the comment says where the registration takes it from.
#include "platform/types.h"

// ReceivedHit::hitFlags.
constexpr u32 kHitOwnDirection = 1u << 0;        // the record's direction is the push direction
constexpr u32 kHitSourceFirst = 1u << 2;         // the volume's first hit: no scattered knock-back
constexpr u32 kHitDefeats = 1u << 4;             // an instant defeat; breaks armour
constexpr u32 kHitTowardPullPoint = 1u << 5;     // reaction direction toward the pull point (shot C bit 13)
constexpr u32 kHitPullToSource = 1u << 6;        // pulls toward the source position (shot C bit 15)
constexpr u32 kHitUnblockable = 1u << 7;         // a levelled attacker: no parry, no guard, extra knock-back
constexpr u32 kHitFromAirborne = 1u << 8;        // the volume's owner is airborne: no guard reaction
constexpr u32 kHitAutoBlockable = 1u << 9;       // may be caught by the automatic block (shot C bit 11)
constexpr u32 kHitNoFurther = 1u << 10;          // no pull, damage or condition (shot C bit 7)
constexpr u32 kHitPullToPoint = 1u << 11;        // pulls toward the pull point (shot C bit 20)
constexpr u32 kHitAttackerSide = 1u << 12;       // copy of the attacker's side kind flag
constexpr u32 kHitForceOrder = 1u << 13;         // the attacker's force order: damage x1.2
constexpr u32 kHitUnguardable = 1u << 14;        // attacker status 15: no guard, never unflinching
constexpr u32 kHitHold = 1u << 15;               // shot status 27-29: the hold condition
constexpr u32 kHitFromNoGroundStep = 1u << 16;   // the owner takes no ground step: a busy target ignores it
constexpr u32 kHitOnlineSpares = 1u << 17;       // online: defeats only player kinds
constexpr u32 kHitAttackerGuarded = 1u << 19;    // a player kind is left at a tenth of its life
constexpr u32 kHitAttackerNoGauge = 1u << 20;    // breaks armour; the ranged force-guard exception needs it clear
constexpr u32 kHitSpecialAction = 1u << 21;      // dealt during the attacker's special action
constexpr u32 kHitRanged = 1u << 22;             // reaction type 10 or 11, or a ranged volume
constexpr u32 kHitExecution = 1u << 23;          // defeats at or below the execution percent
constexpr u32 kHitMounted = 1u << 24;            // the attacker rides
constexpr u32 kHitLifeSteal = 1u << 25;          // element 7, a duel or attacker status 25
constexpr u32 kHitByNonPlayer = 1u << 26;
constexpr u32 kHitRage = 1u << 27;               // attacker status 12 or a player in rage: effect 10
constexpr u32 kHitRangedStatus30 = 1u << 29;     // ranged with attacker status 30: no guard flag
constexpr u32 kHitDisplayMark = 1u << 30;        // sets the display flag of shot C bit 27
constexpr u32 kHitMarkedSpecial = 1u << 31;      // special-action hit of a marked attacker: reaction 65

// ReceivedHit::sourceFlags: the volume's own flags at registration.
constexpr u32 kHitSourceRanged = 1u << 6;         // the owner's ranged attack flag
constexpr u32 kHitSourceNoExtraKnock = 1u << 8;   // an unblockable hit gets no extra knock-back
constexpr u32 kHitSourceInstantDefeat = 1u << 9;

// ReceivedHit::resultBits (bits 0-3 also take the AI command's option byte).
constexpr u32 kHitResultAiOptionMask = 0xFu;
constexpr u32 kHitResultPowerUp = 1u << 0;         // a buff or status raised the power
constexpr u32 kHitResultBuff13 = 1u << 1;          // the attacker's kCharaBuffRandomMark
constexpr u32 kHitResultBuff14 = 1u << 2;          // the attacker's kCharaBuffRandomSpeed
constexpr u32 kHitResultAiOption3 = 1u << 3;       // set by the AI option byte only
constexpr u32 kHitResultLifeStolen = 1u << 4;
constexpr u32 kHitResultGaugeDrained = 1u << 5;    // the special gauge was drained
constexpr u32 kHitResultLowLife = 1u << 6;         // the attacker's life band 0
constexpr u32 kHitResultItem = 1u << 7;            // attacker status 35: no automatic guard

// ReceivedHit::elementBits: the element places the registration applied.
constexpr u8 kHitElementRepeat = 1u << 0;  // element 1: repeat damage
constexpr u8 kHitElementFreeze = 1u << 2;  // element 3: freezes a grounded victim
constexpr u8 kHitElementTags = 1u << 3;    // element 2: condition tags

// SCharaHits::hitEventFlags; nothing in the battle reads them back.
constexpr u32 kHitEventElementTags = 1u << 6;  // a kHitElementTags hit
constexpr u32 kHitEventAttack14 = 1u << 14;    // kAttackHitEvent14 from a class 0-1 attacker

// SCharaHits::grabStateFlags: set when a grab by action 942 takes a face
// point; nothing in the battle reads them back.
constexpr u32 kGrabStateUnknownBit0 = 1u << 0;
constexpr u32 kGrabStateUnknownBit1 = 1u << 1;

// SCharaHits::defeatFlags: the defeat's progress and its causes.
constexpr u32 kDefeatReacted = 1u << 0;          // a defeat reaction was chosen
constexpr u32 kDefeatFadeMarked = 1u << 1;       // the defeat fade passed its mark
constexpr u32 kDefeatNoticeRequested = 1u << 2;
constexpr u32 kDefeatUnknownBit4 = 1u << 4;      // only cleared, with the bits above, by a defeat reaction
constexpr u32 kDefeatByExecution = 1u << 10;
constexpr u32 kDefeatByUnblockable = 1u << 11;
constexpr u32 kDefeatByRangedOrSpecial = 1u << 12;  // also: a ranged hit left it at its last stand
constexpr u32 kDefeatByUnblockableRanged = 1u << 14;
constexpr u32 kDefeatAttackerLowLife = 1u << 15;    // kHitResultLowLife
constexpr u32 kDefeatPowerUp = 1u << 16;            // kHitResultPowerUp
constexpr u32 kDefeatBuff13 = 1u << 17;             // kHitResultBuff13
constexpr u32 kDefeatBuff14 = 1u << 18;             // kHitResultBuff14
constexpr u32 kDefeatAiOption3 = 1u << 19;          // kHitResultAiOption3
// Elements 1-5 of the defeating hit.
[[nodiscard]] constexpr u32 DefeatByElement(u32 element) { return 1u << (19 + element); }

// SCharaHits::reportBits: a report slot's bits, read by the attacker's side.
constexpr u8 kReportDefeated = 1u << 0;    // defeated already when the slot opened
constexpr u8 kReportIgnored = 1u << 1;     // filtered, parried, blocked, or an item for another force
constexpr u8 kReportGuarded = 1u << 2;     // guard rules or the status-23 block
constexpr u8 kReportClassGuard = 1u << 3;  // a ranged class-3 guard, or a special hit started reaction 67
constexpr u8 kReportJustGuard = 1u << 4;
constexpr u8 kReportAirborne = 1u << 5;   // the current action is airborne
constexpr u8 kReportWeakPoint = 1u << 6;  // also: a ranged hit on grade band 1, a special hit with a reaction
constexpr u8 kReportSupport = 1u << 7;    // a support effect was applied

// SCharaHits::hitDisplayFlags: presentation bits of the character's hits and
// actions, read by the next action start, its shots and the presentation.
constexpr u32 kHitDisplayWeakPoint = 1u << 1;       // the last reaction was to a weak point
constexpr u32 kHitDisplayUnknownBit2 = 1u << 2;     // lets a player's shots restore guard; no writer known
constexpr u32 kHitDisplayUnknownBit3 = 1u << 3;     // lets its shots present; no writer known
constexpr u32 kHitDisplaySpecial240 = 1u << 6;      // the strong special (240) started
constexpr u32 kHitDisplaySpecial260 = 1u << 7;      // the weak special (260) started
constexpr u32 kHitDisplayUnknownBit8 = 1u << 8;     // the next presenting shot is the strong kind; no writer known
constexpr u32 kHitDisplayActionStarted = 1u << 11;
constexpr u32 kHitDisplayUnknownBit12 = 1u << 12;   // lets its shots present; no writer known
constexpr u32 kHitDisplayShotMarked = 1u << 13;     // a presenting shot asked for the mark
constexpr u32 kHitDisplayKeepElement = 1u << 14;    // hit flag 30: keep the element, roll it surely
constexpr u32 kHitDisplayUnknownBit17 = 1u << 17;   // cleared by every action start; no writer known
constexpr u32 kHitDisplayHoldTaken = 1u << 18;      // a hold request was taken up by actions 1060-1063
constexpr u32 kHitDisplayBindReleased = 1u << 19;   // a bind ended back in action 0
constexpr u32 kHitDisplayLaunched = 1u << 20;
constexpr u32 kHitDisplayBindShown = 1u << 24;
constexpr u32 kHitDisplayNoLaunchShake = 1u << 25;  // kept only through action 67
// Set when a controlled character starts its special action (160-162) or
// launches effect 151 or 156; its special hits then carry kHitMarkedSpecial.
constexpr u32 kHitDisplaySpecialStarted = 1u << 26;
constexpr u32 kHitDisplaySpecial160 = 1u << 27;
constexpr u32 kHitDisplaySpecial161 = 1u << 28;     // 161 or 162
constexpr u32 kHitDisplayLifeGained = 1u << 29;
constexpr u32 kHitDisplaySpecialReaction = 1u << 30;  // a special hit started a reaction

// SCharaHits::conditionFlags: the conditions a character is under. Groups
// 0-3 end with their timers (actionTimers[group]).
constexpr u32 kConditionRepeat = 1u << 0;          // group 0: life lost per tick
constexpr u32 kConditionUnknownBit1 = 1u << 1;     // group 1, counted as frozen; no writer known
constexpr u32 kConditionFrozen = 1u << 2;          // group 1: element 3
constexpr u32 kConditionHold = 1u << 4;            // group 1: a holding hit
constexpr u32 kConditionAttackUpA = 1u << 5;       // cancelled by attack downs
constexpr u32 kConditionAttackUpB = 1u << 6;
constexpr u32 kConditionSpeedUp = 1u << 7;         // a player's actions run 0.1 faster
constexpr u32 kConditionAttackBonus = 1u << 8;     // a player's attack bonus +50
constexpr u32 kConditionUnknownBit9 = 1u << 9;     // read with status 23 by the action choice
constexpr u32 kConditionAttackUpC = 1u << 12;
constexpr u32 kConditionDefenceUp = 1u << 13;      // cancelled by defence downs; doubles defence
constexpr u32 kConditionHoldRequested = 1u << 15;
constexpr u32 kConditionBound = 1u << 16;
constexpr u32 kConditionAttackDownLong = 1u << 17;   // group 3: attack bit 24
constexpr u32 kConditionAttackDownShort = 1u << 18;  // group 3: attack bit 26
constexpr u32 kConditionDefenceDownLong = 1u << 19;  // group 3: attack bit 25, halves defence
constexpr u32 kConditionDefenceDownShort = 1u << 20; // group 3: attack bit 27, defence x 2/3
constexpr u32 kConditionBuffAttack = 1u << 21;     // group 2: support effects
constexpr u32 kConditionBuffDefence = 1u << 22;    // group 2: doubles defence
constexpr u32 kConditionBuffUnknownBit23 = 1u << 23;  // group 2; no writer known
constexpr u32 kConditionFrozenAny = kConditionUnknownBit1 | kConditionFrozen;
constexpr u32 kConditionAttackUps = kConditionAttackUpA | kConditionAttackUpB | kConditionAttackUpC;
constexpr u32 kConditionGroupBits[4] = {
    kConditionRepeat, kConditionFrozenAny | kConditionHold,
    kConditionBuffAttack | kConditionBuffDefence | kConditionBuffUnknownBit23,
    kConditionAttackDownLong | kConditionAttackDownShort | kConditionDefenceDownLong | kConditionDefenceDownShort};

// AttackData::flags: what the attack's hit-timing record asks of its hits.
// Bits 40-47 are the record's second flag word (bit 40: its bit 8).
constexpr u64 kAttackNoJustGuard = u64{1} << 0;       // also no owner hit-stop on a weak point
constexpr u64 kAttackNoFreezeStep = u64{1} << 1;      // no action freeze or feedback kind on a flinch
constexpr u64 kAttackNoTargetTurn = u64{1} << 2;      // (of an action) no turn toward targets, no aim cone
constexpr u64 kAttackParriesFront = u64{1} << 3;      // a control-mode-2 character parries it from the front
constexpr u64 kAttackNeverDefeats = u64{1} << 4;
constexpr u64 kAttackDefeatsOfficers = u64{1} << 5;   // with kAttackNoDamage: instant defeat of class 3 and up
constexpr u64 kAttackSparesOwnHeld = u64{1} << 6;     // refused on the victim its owner holds
constexpr u64 kAttackOnlyOwnHeld = u64{1} << 7;       // refused unless its owner holds the victim
constexpr u64 kAttackFlinchesGrade2 = u64{1} << 8;    // grade 2 is not unflinching against it
constexpr u64 kAttackNoFlinch = u64{1} << 9;          // the victim never flinches
constexpr u64 kAttackSparesOwnForce = u64{1} << 10;   // no damage to its own force
constexpr u64 kAttackPassesGuard = u64{1} << 11;      // a guarding victim is hit like an officer
constexpr u64 kAttackShakes = u64{1} << 12;           // view shakes and pad vibration
constexpr u64 kAttackHangs = u64{1} << 14;            // the reaction hangs for 0.2 s
constexpr u64 kAttackReversesKnockback = u64{1} << 15;
// (of an action) leaving it changes no mount link; while it runs the carrier
// keeps its grabbed partner.
constexpr u64 kAttackKeepsHold = u64{1} << 16;
constexpr u64 kAttackPushAlongSource = u64{1} << 18;  // the push direction is the source's
constexpr u64 kAttackPushAlongFacing = u64{1} << 19;  // the push direction is the owner's facing
constexpr u64 kAttackNoDamage = u64{1} << 20;         // no ordinary damage; no combo count
constexpr u64 kAttackReleasesGrab = u64{1} << 21;
constexpr u64 kAttackGuardPushBack = u64{1} << 22;    // a guarded hit pushes the guard back
constexpr u64 kAttackNoAutoGuard = u64{1} << 23;
constexpr u64 kAttackLowersAttackLong = u64{1} << 24;   // for 30 s
constexpr u64 kAttackLowersDefenceLong = u64{1} << 25;  // for 30 s
constexpr u64 kAttackLowersAttackShort = u64{1} << 26;  // for 10 s
constexpr u64 kAttackLowersDefenceShort = u64{1} << 27; // for 10 s
constexpr u64 kAttackBinds = u64{1} << 28;
constexpr u64 kAttackOfficersOnly = u64{1} << 29;     // refused on rank classes below 3
constexpr u64 kAttackSoldiersOnly = u64{1} << 30;     // refused on rank classes above 2
constexpr u64 kAttackGauge2Cost = u64{1} << 32;       // (of actions 195-205) the start costs the second gauge
constexpr u64 kAttackHoldInAir = u64{1} << 33;        // a hold request in an airborne action
constexpr u64 kAttackLaunchesMounts = u64{1} << 34;
constexpr u64 kAttackSparesStunned = u64{1} << 35;    // ignored by a stunned character (no lock-on mark)
constexpr u64 kAttackHeavy = u64{1} << 36;            // stronger knock-back; no player view shake
constexpr u64 kAttackStory979 = u64{1} << 37;         // starts action 979 in game mode 0
constexpr u64 kAttackPassesFreeGuard = u64{1} << 38;  // a guarding victim nobody holds is hit
constexpr u64 kAttackIgnoresCounter = u64{1} << 39;   // the counter window does not catch it
constexpr u64 kAttackNoHitResults = u64{1} << 40;     // no hit signal, hit-stop or owner results
// Elements 1-7 offered (bits 42-48; element 7 is kAttackLifeSteal).
[[nodiscard]] constexpr u64 AttackOffersElement(u32 element) { return u64{1} << (41 + element); }
constexpr u64 kAttackLifeSteal = u64{1} << 48;
constexpr u64 kAttackKeepsElement = u64{1} << 49;     // (of an action) the remembered element is offered again
constexpr u64 kAttackNoParry = u64{1} << 50;
// A grab or thaw: no counter, no parry or guard; (of an action) no element
// roll, no turn toward targets, and a grabbed partner is kept.
constexpr u64 kAttackGrab = u64{1} << 51;
constexpr u64 kAttackItemGainA = u64{1} << 52;
constexpr u64 kAttackHitEvent14 = u64{1} << 53;       // from a class 0-1 attacker: hit event 14
constexpr u64 kAttackItemSameForce = u64{1} << 54;    // item effects only on the same force
constexpr u64 kAttackOtherSideOnly = u64{1} << 55;    // hits only the other side
constexpr u64 kAttackEmptiesGauge = u64{1} << 56;     // empties the special gauge
constexpr u64 kAttackItemGainLife = u64{1} << 57;     // report gain A += 100 and life + 200
constexpr u64 kAttackItemDefence = u64{1} << 58;      // life + 250 and the defence buff
constexpr u64 kAttackItemGainC = u64{1} << 60;
constexpr u64 kAttackItemRandomBuff = u64{1} << 61;
constexpr u64 kAttackItemLife = u64{1} << 62;         // life + value x 100
constexpr u64 kAttackBorrowsActions = u64{1} << 63;   // the victim borrows the attacker's actions
