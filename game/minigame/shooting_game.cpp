/*
 * Runs a shooting gallery as five steps over one shared ShootingContext, where the number a step's
 * Update returns picks the next phase. The start step sets the crosshair speed, and entering play
 * copies a fixed table into the context's targets. Each play frame then runs the clock, moves the
 * crosshair, lets targets expire and handles a shot, in that order. Hits and escapes both release
 * the targets waiting on them, which carries play forward until all are down. The result step
 * reads the same context and clears it on leaving, which the next play relies on.
 */
#include "game/minigame/shooting_game.h"

#include <algorithm>
#include <cmath>

#include "game/minigame/mini_game_input.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/ui_services.h"

namespace {

struct S_SHOOTING_ROW {
  f32 x, y, width, height;
  i32 points;
  i32 after[2];  // the targets it waits for (-1 none)
};
// A row's position is its target index, which the numbers in the last column refer to, so
// reordering rows means renumbering them. Rows 0-4 and 5-9 use the same five centres; the waiting
// chain through 4 and 5 keeps two targets with one centre from standing together.
constexpr S_SHOOTING_ROW kShootingTable[kShootingTargets] = {
    {640, 360, 80, 100, 10, {-1, -1}}, {1280, 360, 70, 80, 15, {0, -1}}, {640, 720, 50, 100, 20, {1, -1}},
    {1280, 720, 100, 80, 10, {1, -1}}, {960, 540, 60, 80, 20, {2, 3}},   {640, 360, 80, 80, 15, {4, -1}},
    {1280, 360, 70, 90, 15, {5, -1}},  {640, 720, 85, 90, 10, {5, -1}},  {1280, 720, 100, 90, 10, {5, -1}},
    {960, 540, 50, 50, 25, {5, -1}},
};
// With nothing hit, the chain 0, 1, 2 and 3, 4, 5, 6-9 has six stages, so play lasts about 60
// seconds at most.
constexpr f32 kShootingLifetime = 10.0f;
constexpr u32 kSeShootingHit = 149, kSeShootingUp = 162;

// The speed moves in tenths from 0.1 to 2.0; kept as a count of tenths so
// that repeated steps do not drift past the ends.
constexpr i32 kShootingMinTenths = 1, kShootingMaxTenths = 20;
// Per frame at full stick and speed 1.
constexpr f32 kShootingAimStep = 9.0f;
// The game's own re-scaling of the stick beyond 0.3.
constexpr f32 kShootingStickZone = 0.3f;
constexpr f32 kShootingCrossArm = 25.0f;
// Counted in sixths of a pixel: 10 draws a line about 1.67 thick.
constexpr u32 kShootingCrossWidth = 10;
// Shapes: up targets in colour 2 under the crosshair, else 6; the crosshair
// white.
constexpr u32 kShootingAimedColour = 2, kShootingTargetColour = 6, kShootingCrossColour = 0;
// Times: the digit strip on layer 11, colour 46, with hundredths, 20 x 20.
constexpr u32 kShootingTimeLayer = 11, kShootingTimeColour = 46;
constexpr f32 kShootingTimeCell = 20.0f;

void DrawShootingTime(f32 seconds, f32 x, f32 y) {
  const f32 position[2] = {x, y};
  DrawCommonTime(position, seconds, kShootingTimeLayer, kShootingTimeColour, 1, kShootingTimeCell,
                 kShootingTimeCell, 255);
}

// Beyond the zone the remaining travel is stretched to the full range: 0.65 gives 0.35 / 0.7 =
// 0.5, and 1.0 gives 1.0. Values up to 0.3 either way pass unchanged.
f32 ShootingAxis(f32 a) {
  if (a > kShootingStickZone) return (a - kShootingStickZone) / (1.0f - kShootingStickZone);
  if (a < -kShootingStickZone) return (a + kShootingStickZone) / (1.0f - kShootingStickZone);
  return a;
}

// Rounding recovers the whole count of tenths from the float. A step past an end is dropped and
// the speed kept: 2.0 plus one tenth would be 21, so it stays 2.0.
void StepShootingSpeed(ShootingContext& c, i32 tenths) {
  const i32 next = static_cast<i32>(std::lround(c.aimSpeed * 10.0f)) + tenths;
  if (next < kShootingMinTenths || next > kShootingMaxTenths) return;
  c.aimSpeed = static_cast<f32>(next) / 10.0f;
}

i32 ShootingCount(const ShootingContext& c) {
  return std::clamp(c.targetCount, 0, static_cast<i32>(kShootingTargets));
}

}  // namespace

// The order of the types sets the phase numbers, so the literal 1 and 3 returned by the start and
// play steps depend on it.
bool CShootingGame::Init() {
  if (!MakeSteps<CShootingStartStep, CMiniGameCountdownStep, CShootingPlayStep, CMiniGameFinishStep,
                 CShootingResultStep>())
    return false;
  SetStartPhase(0);
  return true;
}

bool ShootingTargetContains(const ShootingTarget& t, f32 x, f32 y) {
  const f32 hw = t.width * 0.5f, hh = t.height * 0.5f;
  return x >= t.x - hw && x <= t.x + hw && y >= t.y - hh && y <= t.y + hh;
}

void ReleaseShootingDependants(ShootingContext& c, i32 k) {
  for (u32 i = 0; i < kShootingTargets; ++i) {
    ShootingTarget& t = c.targets[i];
    if (t.up || t.down) continue;
    bool waits = false;
    // Entries equal to k are erased in place, so progress is kept between calls. Target 4 starts
    // with {2, 3}: when 2 goes down it holds {-1, 3} and still waits, and when 3 follows it comes
    // up.
    for (i32& p : t.prerequisites) {
      if (p == k) p = kShootingNoTarget;
      waits = waits || p != kShootingNoTarget;
    }
    if (waits) continue;
    t.up = 1;
    UiPlaySe(kSeShootingUp);
  }
}

void ResetShootingGame(ShootingContext& c) {
  c.elapsed = 0.0f;
  c.targetsDown = c.targetsEscaped = c.score = 0;
  c.aimX = kShootingAimX;
  c.aimY = kShootingAimY;
  for (ShootingTarget& t : c.targets) t = ShootingTarget{};
}

// ---- phase 0: start ------------------------------------------------------------------------

i32 CShootingStartStep::Update(f32) {
  ShootingContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  const u32 held = pad.pressed | pad.repeat;
  // Decide wins over cancel, and cancel over a speed change, when several arrive in one frame.
  if (MiniGamePressed(pad, MiniGameDecideBit())) return 1;
  if (MiniGamePressed(pad, MiniGameCancelBit())) {
    // Only the flag is raised here; the phase stays at 0.
    c.finished = 1;
  } else if (held & kMiniGameLeft) {
    StepShootingSpeed(c, -1);
  } else if (held & kMiniGameRight) {
    StepShootingSpeed(c, 1);
  }
  return kMiniGameStay;
}

void CShootingStartStep::Draw2D() {
  MiniGameTextStyle();
  MiniGamePrintf(150.0f, 120.0f, "照準速度倍率 : %1.1f倍", static_cast<double>(Ctx().aimSpeed));
  MiniGamePrint("\uE018照準速度倍率変更", 150.0f, 142.0f);
  MiniGamePrint("\uE000射的開始！", 150.0f, 162.0f);
  MiniGamePrint("\uE001終わる", 150.0f, 182.0f);
}

// ---- phase 2: play -----------------------------------------------------------------------------

void CShootingPlayStep::Enter() {
  ShootingContext& c = Ctx();
  c.targetCount = static_cast<i32>(kShootingTargets);
  // down and pointsTimer are not written here; they must already hold their creation values, which
  // ResetShootingGame restores.
  for (u32 i = 0; i < kShootingTargets; ++i) {
    const S_SHOOTING_ROW& row = kShootingTable[i];
    ShootingTarget& t = c.targets[i];
    t.x = row.x;
    t.y = row.y;
    t.width = row.width;
    t.height = row.height;
    t.points = row.points;
    t.lifetime = kShootingLifetime;
    t.timed = t.lifetime > 0.0f;
    t.index = static_cast<i32>(i);
    for (u32 k = 0; k < kShootingPrerequisites; ++k) t.prerequisites[k] = k < 2 ? row.after[k] : kShootingNoTarget;
    // With this table only target 0 starts up, and it does so without the sound that released
    // targets play.
    t.up = row.after[0] == kShootingNoTarget && row.after[1] == kShootingNoTarget;
  }
}

i32 CShootingPlayStep::Update(f32 dt) {
  ShootingContext& c = Ctx();
  const f32 t = dt * kMiniGameSecondsPerFrame;
  if (c.elapsed >= 0.0f) c.elapsed += t;

  // The crosshair moves by frames, not by time.
  const SMiniGamePad pad = MiniGamePad();
  c.aimX += kShootingAimStep * c.aimSpeed * ShootingAxis(pad.stickX);
  // Subtracted because screen y grows downwards while a positive stickY means up.
  c.aimY -= kShootingAimStep * c.aimSpeed * ShootingAxis(pad.stickY);
  c.aimX = std::clamp(c.aimX, kShootingAimLeft, kShootingAimRight);
  c.aimY = std::clamp(c.aimY, kShootingAimTop, kShootingAimBottom);

  // up stays set after a target goes down, so down tells the two cases apart. A target released by
  // a lower index is reached later in this same pass and already loses this frame's time.
  for (u32 i = 0; i < kShootingTargets; ++i) {
    ShootingTarget& target = c.targets[i];
    if (!target.up) continue;
    if (target.down) {
      if (target.pointsTimer >= 0.0f) target.pointsTimer -= t;
    } else if (target.timed && target.lifetime >= 0.0f) {
      target.lifetime -= t;
      if (target.lifetime <= 0.0f) {
        target.down = 1;
        // Zero keeps Draw2D from showing points for an escaped target; a hit one still has its
        // initial 1 second.
        target.pointsTimer = 0.0f;
        c.targetsEscaped += 1;
        ReleaseShootingDependants(c, static_cast<i32>(i));
      }
    }
  }

  // The shot is bit 0x8 whatever button decides; it takes the first target
  // in index order.
  if (MiniGamePressed(pad, kMiniGameButton8)) {
    // Expiry has already run, so a target whose time ended this frame can no longer be hit. The
    // break limits a press to one target, even where several overlap.
    for (u32 i = 0; i < kShootingTargets; ++i) {
      ShootingTarget& target = c.targets[i];
      if (!target.up || target.down || !ShootingTargetContains(target, c.aimX, c.aimY)) continue;
      target.down = 1;
      c.targetsDown += 1;
      c.score += target.points;
      UiPlaySe(kSeShootingHit);
      ReleaseShootingDependants(c, static_cast<i32>(i));
      break;
    }
  }
  // down is set once per target, together with exactly one of the two counters, so the sum reaches
  // 10 only when every target is finished, for example 7 hit and 3 escaped.
  return c.targetsDown + c.targetsEscaped == ShootingCount(c) ? 3 : kMiniGameStay;
}

void CShootingPlayStep::Draw2D() {
  const ShootingContext& c = Ctx();
  MiniGameTextStyle();
  DrawShootingTime(c.elapsed, 880.0f, 150.0f);
  for (const ShootingTarget& t : c.targets) {
    if (!t.up || t.down) continue;
    const f32 hw = t.width * 0.5f, hh = t.height * 0.5f;
    MiniGameFillRect(t.x - hw, t.y - hh, t.x + hw, t.y + hh,
                     ShootingTargetContains(t, c.aimX, c.aimY) ? kShootingAimedColour : kShootingTargetColour, 255,
                     kMiniGameShapeLayer);
  }
  for (const ShootingTarget& t : c.targets) {
    if (t.down && t.pointsTimer > 0.0f) MiniGamePrintf(t.x - t.width * 0.5f, t.y - 20.0f, "+ %d 点", t.points);
  }
  MiniGameDrawLine(c.aimX - kShootingCrossArm, c.aimY, c.aimX + kShootingCrossArm, c.aimY, kShootingCrossColour,
                   kShootingCrossWidth, kMiniGameShapeLayer);
  MiniGameDrawLine(c.aimX, c.aimY - kShootingCrossArm, c.aimX, c.aimY + kShootingCrossArm, kShootingCrossColour,
                   kShootingCrossWidth, kMiniGameShapeLayer);
  MiniGamePrint("\uE000撃つ", 150.0f, 120.0f);
  MiniGamePrint("\uE00C照準移動", 150.0f, 142.0f);
}

// ---- phase 4: result -----------------------------------------------------------------------------

void CShootingResultStep::Leave() { ResetShootingGame(Ctx()); }

i32 CShootingResultStep::Update(f32) { return StepUpdateDecideToPhase0(); }

void CShootingResultStep::Draw2D() {
  const ShootingContext& c = Ctx();
  MiniGameTextStyle();
  MiniGamePrint("\uE000次へ！", 150.0f, 120.0f);
  MiniGamePrint("クリア時間", kMiniGameMessageX, kMiniGameMessageY);
  DrawShootingTime(c.elapsed, kMiniGameMessageX, 320.0f);
  MiniGamePrint("合計点", kMiniGameMessageX, 342.0f);
  MiniGamePrintf(kMiniGameMessageX, 362.0f, "%d 点", c.score);
}

CMiniGameHolder* CreateShootingGame(orgl::IMemoryAllocator* heap) { return ShootingGameHolder::Create(heap); }

const SMiniGameKind kShootingGameKind = {"shooting gallery", &CreateShootingGame, &DestroyFivePhaseHolder, nullptr,
                                         nullptr};
