/*
 * Runs a memory game as seven steps that share one PictureMatchingContext. The menu edits
 * difficulty and speed there, the show step's Enter fills sequence, the placing step writes input,
 * and the result step compares the two rows and empties both on Leave. The steps' Updates return
 * kMiniGameStay or the number of the next phase, which is a step's position in the MakeSteps list.
 * The Draw2D methods only read the context.
 */
#include "game/minigame/picture_matching_game.h"

#include "engine/core/maths.h"
#include "game/minigame/copy_training_game.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/digit_strip.h"

namespace {

// No entry may exceed kPictureMatchingMaxSlots: the show step's Enter writes this many places into
// a ten-entry array with no other bound.
constexpr u32 kPictureMatchingLengths[kMiniGameDifficultyCount] = {5, 7, 10};
constexpr f32 kPictureMatchingTimes[kMiniGameDifficultyCount] = {15.0f, 10.0f, 5.0f};
// Slots are 80 x 80, 85 apart about x 500; the palette's pictures 60 x 60,
// 65 apart. Pictures on layer 5, empty slots white on layer 2.
constexpr f32 kUpperRowY = 200.0f, kLowerRowY = 400.0f;
constexpr f32 kSlotSize = 80.0f, kPaletteSize = 60.0f;
constexpr u32 kPictureLayer = 5, kEmptySlotLayer = 2, kPictureWhite = 0;
// The time left: digits 20 x 20 on layer 11 in colour 62.
constexpr u32 kPictureTimeLayer = 11, kPictureTimeColour = 62;
constexpr f32 kPictureTimeCell = 20.0f;

// Left edge of slot i. The row counts as n pitches of 85, the gap after the last slot included, so
// five slots start at 287.5 and end at 707.5.
f32 SlotX(u32 i, u32 n) { return 500.0f - 42.5f * static_cast<f32>(n) + 85.0f * static_cast<f32>(i); }
f32 PaletteX(u32 k) { return 500.0f - 162.5f + 65.0f * static_cast<f32>(k); }

u32 Length(const PictureMatchingContext& c) { return PictureMatchingLength(c.difficulty); }

// Picture p as a square, or a white box for anything not a picture.
void DrawPicture(i32 p, f32 x, f32 y, f32 size) {
  // The range test keeps kPictureMatchingEmpty away from the file id, where -1 cast to u32 would
  // wrap round to 8981. A picture whose sprite comes back null takes the white box as well.
  const bool known = p >= 0 && p < static_cast<i32>(kPictureMatchingPictures);
  const SUiSpriteRecord* sprite =
      known ? SceneSpriteGroup().GetSprite(kPictureMatchingFirstFile + static_cast<u32>(p), 0) : nullptr;
  if (sprite) {
    g_Renderer2D.DrawSprite(*sprite, x, y, x + size, y + size, kPictureLayer, 255, nullptr, true);
  } else {
    MiniGameFillRect(x, y, x + size, y + size, kPictureWhite, 255, kEmptySlotLayer);
  }
}

void DrawRow(const i32* row, u32 n, f32 y) {
  // The second bound keeps the reads inside the ten-entry rows whatever n is.
  for (u32 i = 0; i < n && i < kPictureMatchingMaxSlots; ++i) DrawPicture(row[i], SlotX(i, n), y, kSlotSize);
}

// The boxes stand exactly where the shown row stood, so the pictures vanish without the row
// moving. Only the length is needed, not the sequence.
void DrawEmptySlots(u32 n) {
  for (u32 i = 0; i < n; ++i) DrawPicture(kPictureMatchingEmpty, SlotX(i, n), kUpperRowY, kSlotSize);
}

void ClearPictureRow(i32* row) {
  // All ten places are emptied, not just the current length, so a row of five after a row of ten
  // keeps no old pictures.
  for (u32 i = 0; i < kPictureMatchingMaxSlots; ++i) row[i] = kPictureMatchingEmpty;
}

}  // namespace

u32 PictureMatchingLength(i32 difficulty) { return kPictureMatchingLengths[MiniGameDifficultyIndex(difficulty)]; }

f32 PictureMatchingSeconds(i32 speed) { return kPictureMatchingTimes[MiniGameDifficultyIndex(speed)]; }

// n has to be the current row's length. Past it both rows hold -1 and would count as matches: an
// empty answer to five pictures, scored with n = 10, would give 5.
u32 PictureMatchingScore(const PictureMatchingContext& c, u32 n) {
  u32 score = 0;
  for (u32 i = 0; i < n && i < kPictureMatchingMaxSlots; ++i)
    if (c.input[i] == c.sequence[i]) ++score;
  return score;
}

bool CPictureMatchingGame::Init() {
  // The order here is the phase numbering, 0 to 6. The steps return literal numbers such as 3 and
  // 6, so moving a step means changing those too.
  if (!MakeSteps<CPictureMatchingMenuStep, CMiniGameMemoriseStep, CPictureMatchingShowStep, CPictureMatchingStopStep,
                 CPictureMatchingCueStep, CPictureMatchingPlaceStep, CPictureMatchingResultStep>())
    return false;
  SetStartPhase(0);
  return true;
}

// ---- phase 0: start menu -------------------------------------------------------------------

i32 CPictureMatchingMenuStep::Update(f32) {
  PictureMatchingContext& c = Ctx();
  return StepUpdateTrainingMenu(&row, &c.difficulty, &c.speed, &c.finished);
}

void CPictureMatchingMenuStep::Draw2D() {
  const PictureMatchingContext& c = Ctx();
  StepDrawTrainingMenu(row, c.difficulty, c.speed, "\uE000絵合わせ開始！");
}

// ---- phase 2: show ------------------------------------------------------------------------------

void CPictureMatchingShowStep::Enter() {
  PictureMatchingContext& c = Ctx();
  ClearPictureRow(c.sequence);
  const u32 n = Length(c);
  // The upper sixteen bits of the draw choose the picture: an upper half of 7 gives 7 % 5 = 2.
  // Earlier places are not looked at, so pictures may repeat.
  for (u32 i = 0; i < n; ++i) c.sequence[i] = static_cast<i32>((StepSharedRandom() >> 16) % kPictureMatchingPictures);
}

i32 CPictureMatchingShowStep::Update(f32 dt) {
  // A negative timer stops the count and holds the phase.
  if (timer < 0.0f) return kMiniGameStay;
  timer += dt * kMiniGameSecondsPerFrame;
  if (timer <= PictureMatchingSeconds(Ctx().speed)) return kMiniGameStay;
  // Enter does not touch timer, so it goes back to zero here; a leftover value would cut the next
  // showing short.
  timer = 0.0f;
  return 3;
}

void CPictureMatchingShowStep::Draw2D() {
  const PictureMatchingContext& c = Ctx();
  MiniGameTextStyle();
  DrawRow(c.sequence, Length(c), kUpperRowY);
  const f32 left = PictureMatchingSeconds(c.speed) - timer;
  const f32 position[2] = {kMiniGameMessageX, kMiniGameMessageY};
  DrawCommonTime(position, left < 0.0f ? 0.0f : left, kPictureTimeLayer, kPictureTimeColour, 1, kPictureTimeCell, kPictureTimeCell, 255);
}

// ---- phases 3 and 4: stop and cue -----------------------------------------------------------------

void CPictureMatchingStopStep::Draw2D() {
  MiniGameTextStyle();
  DrawEmptySlots(Length(Ctx()));
  MiniGamePrint("それまで！", kMiniGameMessageX, kMiniGameMessageY);
}

void CPictureMatchingCueStep::Draw2D() {
  MiniGameTextStyle();
  DrawEmptySlots(Length(Ctx()));
  MiniGamePrint("選んで！", kMiniGameMessageX, kMiniGameMessageY);
}

// ---- phase 5: placing ------------------------------------------------------------------------------

i32 CPictureMatchingPlaceStep::Update(f32) {
  PictureMatchingContext& c = Ctx();
  const SMiniGamePad pad = MiniGamePad();
  const i32 n = static_cast<i32>(Length(c));
  const i32 pictures = static_cast<i32>(kPictureMatchingPictures);
  // The record may hold another difficulty than the one the slot was
  // chosen under: the slot stays within the row.
  if (slot < 0 || slot >= n) slot = 0;
  // Tested first, so a press together with bit 0x8 judges without placing the picture. The cursor
  // fields belong to the step and outlive the phase, hence the reset for the next round.
  if (MiniGamePressed(pad, kMiniGameButton2)) {
    slot = picture = 0;
    mode = kPictureMatchingChooseSlot;
    return 6;
  }
  const bool pictureMode = mode == kPictureMatchingChoosePicture;
  // One press acts per update: bit 0x8 goes before left, and left before right. Slot and picture
  // both stay selected after placing, so the palette next opens at the last picture used.
  if (MiniGamePressed(pad, kMiniGameButton8)) {
    if (pictureMode) c.input[slot] = picture;
    mode = pictureMode ? kPictureMatchingChooseSlot : kPictureMatchingChoosePicture;
  } else if (MiniGamePressed(pad, kMiniGameLeft)) {
    if (pictureMode) {
      picture = picture <= 0 ? pictures - 1 : picture - 1;
    } else {
      // Wraps round the current row, not the ten places: with five slots, left from 0 gives 4.
      slot = slot <= 0 ? n - 1 : slot - 1;
    }
  } else if (MiniGamePressed(pad, kMiniGameRight)) {
    if (pictureMode) {
      picture = picture >= pictures - 1 ? 0 : picture + 1;
    } else {
      slot = slot >= n - 1 ? 0 : slot + 1;
    }
  }
  return kMiniGameStay;
}

void CPictureMatchingPlaceStep::Draw2D() {
  const PictureMatchingContext& c = Ctx();
  const u32 n = Length(c);
  MiniGameTextStyle();
  DrawRow(c.input, n, kUpperRowY);
  for (u32 k = 0; k < kPictureMatchingPictures; ++k)
    DrawPicture(static_cast<i32>(k), PaletteX(k), kLowerRowY, kPaletteSize);
  if (mode == kPictureMatchingChoosePicture) {
    if (picture >= 0 && picture < static_cast<i32>(kPictureMatchingPictures))
      MiniGamePrint("↓", PaletteX(static_cast<u32>(picture)) + 30.0f, 338.0f);
  } else if (slot >= 0 && static_cast<u32>(slot) < n) {
    // 40 is half a slot, so the arrow's x is the slot's middle: 287.5 + 40 = 327.5 for the first
    // of five.
    MiniGamePrint("↓", SlotX(static_cast<u32>(slot), n) + 40.0f, 178.0f);
  }
  MiniGamePrint("入力受付中", kMiniGameMessageX, kMiniGameMessageY);
  MiniGamePrint("\uE000選択", 150.0f, 120.0f);
  MiniGamePrint("\uE002結果判定へ", 150.0f, 142.0f);
}

// ---- phase 6: result -----------------------------------------------------------------------------------

void CPictureMatchingResultStep::Leave() {
  PictureMatchingContext& c = Ctx();
  ClearPictureRow(c.sequence);
  // The placing step never empties input itself; without this the last answer would still stand in
  // the slots of the next round.
  ClearPictureRow(c.input);
}

void CPictureMatchingResultStep::Draw2D() {
  const PictureMatchingContext& c = Ctx();
  // A drawn row always has a picture in place 0, so an empty one means there is no round to
  // report, as after Leave.
  if (c.sequence[0] == kPictureMatchingEmpty) return;
  const u32 n = Length(c);
  MiniGameTextStyle();
  MiniGamePrint("正解", kMiniGameMessageX, 178.0f);
  DrawRow(c.sequence, n, kUpperRowY);
  MiniGamePrint("プレイヤーの選択", kMiniGameMessageX, 378.0f);
  DrawRow(c.input, n, kLowerRowY);
  MiniGamePrintf(kMiniGameMessageX, kMiniGameMessageY, "%d 個中 %d 個正解！", static_cast<i32>(n),
                 static_cast<i32>(PictureMatchingScore(c, n)));
  MiniGamePrint("\uE000次へ", 150.0f, 120.0f);
}

CMiniGameHolder* CreatePictureMatchingGame(orgl::IMemoryAllocator* heap) {
  return PictureMatchingGameHolder::Create(heap);
}

const SMiniGameKind kPictureMatchingGameKind = {"picture matching", &CreatePictureMatchingGame,
                                                &DestroyMiniGameHolder, nullptr, nullptr};
