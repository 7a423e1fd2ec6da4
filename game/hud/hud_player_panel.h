#pragma once
// CHudPlayerPanel: the per-player status panel's state, its event entry
// points and its per-frame update (timers, the KO and combo counters with
// their milestones, the level notices, the low-life band, the stock glint
// and the special lamps). Times are in seconds (the HUD's factor / 60).
#include "game/hud/hud_services.h"
#include "platform/types.h"

class CTroop;
class CUiResourceGroup;
struct SUiSpriteRecord;

// What the panel reads of its player's force and character each frame.
struct SHudPlayerReadout {
  bool decided = false;       // the battle is decided: only effect release
  bool hudHidden = false;     // HUD visibility mode 1 or 2
  bool commandActive = false;  // the force's AI command is active
  u32 koTally = 0;            // the force leader's KO count
  u32 comboCount = 0;         // the battle world's combo counter
  i32 life = 0;
  i32 maxLife = 0;
  i32 secondaryLife = 0;      // the trailing (ghost) life value
  bool lifeFlash = false;     // the character's life flash flag
  i32 stockMax = 0;
  i32 stockValue = 0;
  i32 specialValue = 0;
  u32 chargeCount = 0;
  bool awakened = false;
  f32 comboDisplay = 0.0f;    // the battle world's combo display value (0 = hidden)
  // The character's status list: id and remaining seconds.
  struct SStatus {
    u32 id = 0;
    f32 seconds = 0.0f;
  } status[13];
  // The circular charge gauge: shown (flag bit 56 set, 57 clear), stopped at
  // the lamp limit (bit 59), the charge value and the inner fill value.
  bool chargeEnabled = false;
  bool chargeStopsAtLimit = false;
  f32 chargeValue = 0.0f;
  f32 chargeFill = 0.0f;
  u32 person = 69;            // the player's person id (69: no portrait)
  u32 portraitIndex = 0;      // the person table's portrait index
  u32 force = 0;              // the player's force (0-3)
  u32 forceEmblem = 0;        // the force's emblem word (0-2)
  u32 lampLimit = 5;          // the lamp limit byte of the command's unit record
  // The field event manager is paused or the battle's mode-3 part suppresses
  // the labels: the lamp effects stop.
  bool lampsSuppressed = false;
  // The force's leader troop (null: none). The partner panel shows it while
  // its flag word is not negative: life from its character once spawned,
  // else from its record.
  const CTroop* leaderTroop = nullptr;
};

// A leader troop's life as the partner panel shows it: a spawned troop's
// from its leader character (`hud::TroopLeaderLife`, secondary = life); else
// 10 x its stored maximum, and 10 x its stored life while it is in use and
// outside 0x8a880 (else 0).
struct SHudLeaderLife {
  i32 maxLife = 0;
  i32 life = 0;
  i32 secondary = 0;
};
[[nodiscard]] SHudLeaderLife ReadPartnerLeaderLife(const CTroop& leader);
// The special value the partner's lamps count: the force character's for a
// spawned leader, else the leader record's own gauge.
[[nodiscard]] i32 PartnerSpecialValue(const CTroop& leader, const SHudPlayerReadout& r);
// The partner panel draws for a leader troop whose flag word is not negative.
[[nodiscard]] bool IsPartnerLeaderShown(const CTroop* leader);

class CHudPlayerPanel {
 public:
  static constexpr u32 kKoCap = 9999;
  static constexpr f32 kNoticeTime = 2.0f;
  static constexpr f32 kMilestoneTime = 0.8333f;
  static constexpr f32 kBigMilestoneTime = 1.6667f;
  static constexpr f32 kComboNoPulse = 10.0f;
  static constexpr u32 kSeNotice = 8, kSePartnerFlash = 32, kSeItemPickup = 144, kSeMilestone = 35;
  static constexpr f32 kKoPopTime = 0.2f;
  static constexpr f32 kKoOrigin[2] = {1458.0f, 936.0f};
  static constexpr u32 kLayerBand = 4;
  static constexpr u32 kLampCount = 5;
  static constexpr i32 kLampSpecialStep = 200;  // the special value each lamp takes
  static constexpr u32 kLampEffect = 1254, kLampEffectLayer = 3, kCaptureEffect = 1261, kSeCapture = 37;
  static constexpr f32 kLampEffectScale = 0.75f, kLampEffectDepth = 675.0f;
  // Stage-point cells are 5,000 units wide.
  static constexpr f32 kStageCellScale = 0.0002f;
  static constexpr f32 kPouchListTime = 2.0f, kPouchCooldown = 1.5f, kPouchSlideTime = 0.05f;
  static constexpr u32 kSePouchUse = 14, kSePouchStep = 13;
  // Pad bits: use on the pressed word, the steps on the repeat word.
  static constexpr u32 kPadPouchUse = 1u << 23, kPadPouchForward = 1u << 22, kPadPouchBack = 1u << 24;

  explicit CHudPlayerPanel(const CUiResourceGroup* hudGroup = nullptr, const CUiResourceGroup* commonGroup = nullptr)
      : group(hudGroup), common(commonGroup) {}

  void SetPlacement(const f32 rect[4]);
  void SetRectB(const f32 rect[4]);
  void SetRectC(const f32 rect[4]);
  void SetPlayer(u32 index);
  void ResetForBattle();
  // Event codes: 0 level notice, 1 grade notice, 3 combo burst, 4 KO
  // milestone, 5 and 6 the partner's level and grade badges.
  static constexpr u32 kEventPartnerLevel = 5, kEventPartnerGrade = 6;
  void ShowEvent(u32 code);
  void StartPartnerFlash();
  void ResetPartnerFlash();
  void OnItemPickup();
  void RefreshKoDigits();
  void Update(f32 step);
  // Releases every effect of the panel (battle end, teardown).
  void ReleaseEffects();
  // Instead of Update while the composite's full-screen parts show: drops
  // the lamp effects and both lamp records, so they are rebuilt afterwards.
  void ReleaseLampEffects();
  // Plays the capture effect when `point` is the stage point under the
  // player's force; false otherwise.
  [[nodiscard]] bool PlayCaptureEffect(u32 point);
  void StopCaptureEffect();
  // The stage point whose cell holds the player's force; kHudNoPoint (32)
  // without one.
  [[nodiscard]] u32 GetStagePointUnderPlayer() const;
  // The panel's draw, in its order: the status icons and the pouch (layer),
  // the main block (layer 11, only with an active command; in a two-player
  // battle it ends with the partner panel of the other player's force), the
  // level notices (13), the KO counter (11), the KO milestone (layer), the
  // combo counter (11), the stage-point band and the low-life band (4).
  void Draw(u32 layer);
  // Lit special lamps (bit k = lamp k) for a special value.
  [[nodiscard]] static u32 LitLamps(i32 specialValue);
  // The low-life band's alpha for its timer (counting down from 1.2 s).
  [[nodiscard]] static f32 GetLowLifeBandAlpha(f32 t);
  void DrawLowLifeBand() const;
  // The portrait frame, the character's portrait and the special gauge's cap
  // at the block origin; `alpha` is the awakened alpha.
  void DrawPortraitFrame(f32 x, f32 y, const SHudPlayerReadout& r, u8 alpha) const;
  // The charge gauge's colours and inner value for a count against the limit.
  struct SChargeLook {
    const u8* ring;
    const u8* inner;
    const u8* glow;
    const u8* digit;
    f32 innerValue;
  };
  [[nodiscard]] static SChargeLook ChargeLook(u32 count, u32 limit, f32 fill);
  // The circular charge gauge at (882, 100), from the readout.
  void DrawChargeGauge(const SHudPlayerReadout& r) const;
  // The ring sprite from fraction `start` to the turn's end and an inner pie
  // of innerValue / 200, both clockwise from the top, in quarter-turn quads.
  void DrawPieFill(const f32 rect[4], f32 start, f32 innerValue, const u8* ring, const u8* inner) const;
  // The glow sprite rotated by `degrees` about its rectangle's centre.
  void DrawRotatedGlow(const f32 rect[4], f32 degrees, const u8* colour) const;
  // What the special bar shows of v after `lamps` lamps took 200 each: the
  // first lamp not full leaves its remainder; with all full, 200 (a full bar).
  [[nodiscard]] static i32 SpecialRemainder(i32 v, u32 lamps);
  // The lamps and the special bar at the block origin; `alpha` is the
  // awakened alpha, `pulse` the blink pulse (0 to 0.5).
  void DrawSpecialGauge(f32 x, f32 y, i32 v, u32 lamps, bool awakened, u8 alpha, f32 pulse) const;
  // The bar sprite for a remainder r (0-200): straight from the bend point
  // over the first 110, bent upward above.
  void DrawSpecialStretch(const SUiSpriteRecord* sprite, const f32 rect[4], i32 r, const u8 colour[4], u8 alpha) const;
  // The cap sprite over the bar's remainder (v mod 200), additive, during the
  // combo pulse; at 1,000 the cap at its own size.
  void DrawSpecialGlow(f32 glowAlpha) const;
  // The owner's colour over the screen while the player stands on a shown,
  // owned stage point, then its plate.
  void DrawStagePointBand() const;
  // The point's level plate with its turning icon; nothing for level 0.
  void DrawStagePointPlate(u32 point) const;
  void DrawLevelNotices() const;
  void DrawKoCounter() const;
  // The combo counter at a scale and alpha; `additivePass` keeps every draw
  // additive (the caller switched the mode and switches it back).
  void DrawComboCounter(f32 scale, f32 alpha, bool additivePass) const;
  // The combo counter with its pulse or burst, as the panel draws it.
  void DrawComboPulse() const;
  void DrawKoMilestone(u32 layer) const;
  // The life gauge at the block origin (x, y); colour state 0-4 (others: 0).
  void DrawLifeGauge(f32 x, f32 y, i32 maxLife, i32 life, i32 secondary, u32 state, bool flash) const;
  // Colour state of a life value: 2 below a quarter, 1 below half, else 0.
  [[nodiscard]] static u32 LifeColourState(i32 maxLife, i32 life);
  // A three-slice bar under a clip: the ghost (alpha 64) when wider than the
  // fill, then the fill.
  void DrawClippedBar(u32 sprite, const f32 rect[4], f32 fill, f32 ghost, const u8 colour[4], u32 layer) const;
  // The stock gauge at the block origin; sets `glintCount`.
  void DrawStockGauge(f32 x, f32 y, i32 stockMax, i32 stockValue);
  // Of the partner panel: the partner lamp sweep while `partnerFlash` runs
  // (advances `partnerBlinkStep`) and the level and grade badges.
  void DrawPartnerFlash();
  void DrawPartnerBadges();
  // The partner panel for the other player's force at `rectB`'s left/top:
  // online the partner's name (B 77 px higher), else outside game mode 3 the
  // force's emblem; with a leader its portrait in its frame, life, stock and
  // lamps; then the lamp sweep and the level and grade badges.
  void DrawPartnerPanel(u32 partner);
  void DrawPartnerLife(f32 bx, f32 by, i32 maxLife, i32 life, i32 secondary, u32 state) const;
  void DrawPartnerStock(f32 bx, f32 by, i32 stockMax, i32 stockValue) const;
  // `lamps` lamps, lit while 200 of the special value are left for each.
  void DrawPartnerLamps(f32 bx, f32 by, u32 lamps, i32 special) const;
  // The item pouch at the pouch origin + (180, 0): the use animation while
  // the cooldown runs, else the frame, the slots and the selection or the
  // more-items arrow; nothing without the pouch.
  void DrawPouch(u32 layer) const;
  // The frame's right edge moves by (slots - 1) x 96 x this while the list
  // shows: easing open over 0.1 s after opening, closed over the last 0.1 s.
  [[nodiscard]] f32 PouchOpenFactor() const;
  // The list's alpha: the opening ramp after an opening, the closing ramp
  // in the last 0.1 s, else 1.
  [[nodiscard]] f32 PouchListAlpha() const;
  void DrawPouchFrame(f32 px, f32 py, u32 slots, u32 layer) const;
  void DrawPouchMore(f32 px, f32 py, u32 layer) const;
  // Item `item` at list position i, from rect 46 (47 for the selected slot
  // while the list shows) moved right by i x 96 plus the slide, blended from
  // the unmoved rectangle by the alpha below 1.
  static void DrawPouchItem(f32 px, f32 py, u32 i, u32 item, bool selected, f32 slide, f32 alpha, u32 layer);
  void DrawPouchUse(f32 px, f32 py, u32 layer) const;
  // The status icons above the pouch: the first four entries with an icon,
  // ending at the first with less than a frame left.
  void DrawStatusIcons(u32 layer) const;
  // The entries DrawStatusIcons shows (indexes into the list); their count.
  [[nodiscard]] static u32 ShownStatusEntries(const SHudPlayerReadout::SStatus (&list)[13], u32 out[4]);
  // A sine blink of period p frames at frame f, peaking at m / 2.
  [[nodiscard]] static f32 GetBlinkAlpha(f32 frames, f32 period, f32 peak);
  // Item icon `item` of the image bank in a rectangle; nothing for ids
  // without an icon (56 or more) or one not loaded.
  static void DrawItemIcon(u32 item, const f32 rect[4], u32 layer, u8 alpha);
  // A badge's alpha for its remaining time (of 1.1 s).
  [[nodiscard]] static f32 BadgeAlpha(f32 remaining);
  // Stock segments for a stock maximum (1-3).
  [[nodiscard]] static u32 StockSegments(i32 stockMax);
  // One digit of a ten-digit strip sprite into a rectangle, plain and then
  // additive.
  void DrawDigit(u32 digit, u32 strip, const f32 rect[4], u32 layer, const u8* colour, u8 alpha) const;
  void DrawDigitOnce(u32 digit, u32 strip, const f32 rect[4], u32 layer, const u8* colour, u8 alpha) const;
  // Rectangle of KO digit k (0 = ones) on the screen.
  static void KoDigitRect(u32 k, f32 out[4]);
  // Decimal digits of v, least significant first.
  static void SplitDigits(u32 v, u32* digits, u32 count);

  const CUiResourceGroup* group;
  const CUiResourceGroup* common;
  u32 lampMask = 0;
  u32 chargeShown = 0;
  u32 levelNotice = 0, gradeNotice = 0;
  f32 noticeTimer = -1.0f;
  f32 lowLifeBand = -1.0f;
  u32 pouchPlayer = 2;
  f32 pouchListTime = 0.0f;
  f32 pouchCooldown = 0.0f;
  u32 pouchListOpen = 1;
  f32 pouchSlide = 0.0f;
  u32 pouchStepBack = 0;
  u32 pouchUsedItem = 0;
  f32 pouchOrigin[4] = {};
  u32 player = 0;
  f32 partnerFlash = 0.0f;
  f32 sawtooth = 0.0f;
  u32 milestoneBig = 0;
  f32 koPop = 0.0f;
  u32 koShown = 0;
  u32 koOldDigits[6] = {};
  u32 koDigits[6] = {};
  f32 milestoneTimer = 0.0f;
  f32 milestoneSoundDelay = 0.0f;
  u32 milestoneDigits[6] = {};
  u32 comboShown = 0;
  f32 comboPop = 0.0f;
  f32 comboPulse = 0.0f;
  f32 comboPeriod = kComboNoPulse;
  u32 comboOldDigits[4] = {};
  u32 comboDigits[4] = {};
  f32 comboGlow = 64.0f;
  f32 comboBurst = 0.0f;
  f32 partnerLevelBadge = 0.0f, partnerGradeBadge = 0.0f;

  // What the partner panel drew, by part, since the panel was made (the
  // roads read it back): the panel, its portrait in the frame, life, stock
  // and lamps, and the level badge with the alpha of its last draw.
  struct SPartnerDraws {
    u32 panels = 0, portraits = 0, lives = 0, stocks = 0, lamps = 0;
    u32 levelBadges = 0;
    f32 levelBadgeAlpha = 0.0f;
  };
  SPartnerDraws partnerDraws;
  u32 glintCount = 1;
  f32 glintTime = 0.0f, glintPause = 0.0f;
  f32 clock = 0.0f;
  f32 blockRect[4] = {};
  f32 rectB[4] = {};
  f32 rectC[4] = {};
  f32 partnerBlink = 0.0f;
  u32 partnerBlinkStep = 0;
  f32 awakenFade = 0.0f;
  f32 comboDisplay = 0.0f;  // the last readout's
  SHudPlayerReadout shown;  // the readout of the last update
  // The lamps lit on the last update (the lamp effects follow it).
  u32 litLamps = 0;
  SHudEffect lampEffects[kLampCount];
  SHudEffect captureEffect;

 private:
  void StepLampEffects(const SHudPlayerReadout& r, u32 lit);
  // Starts lamp k's effect at its lamp's centre; true when it is live.
  bool StartLampEffect(u32 k);
  void ReleaseLampHandles();
  // The pouch's input step: use, step through the slots, open the list.
  void StepPouchInput(f32 step);
  void StepKoCounter(f32 step, u32 tally);
  void StepComboCounter(f32 step, u32 count);
};
