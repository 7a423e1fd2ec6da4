#pragma once
// The scene view of one player in a battle (and of the screens that show the
// battle stage): crowd detail values chosen by the CrowdDensity setting,
// the player it follows, a colour fade, and the export of its camera data
// to the battle world. The environment modifiers the battle keeps for each
// view (EnvTint, CViewEnvOverride) and the scene parameter defaults live
// here too.
#include "engine/core/maths.h"
#include "game/render/scene_view.h"

// Graphics settings the views read (through the renderer's settings reader).
inline constexpr u32 kSettingCrowdDensity = 8, kSettingReflection = 12, kSettingShadows = 13;

// One row of the crowd detail table.
struct SCrowdDetailRow {
  u32 countA, countB, initialCountB;
  f32 distances[5];
};
// Rows 0-2 (row 0 has no distances and is never chosen for them) and the
// fixed set that stands in for the table with two players.
extern const SCrowdDetailRow kCrowdDetailRows[3];
extern const SCrowdDetailRow kTwoPlayerDetail;
u32 GetDetailCountRow();
u32 GetDetailDistanceRow();

// One view's entry of the battle world's per-view array: 12 rows of four.
struct SViewExport {
  f32 words[48];
};

// A part the battle adds to each of its views at load and takes out at its
// teardown; the view keeps the list, the battle owns the parts.
class CBattleViewPart {
 public:
  virtual ~CBattleViewPart() = default;
  // What the view holds for the part is let go (part A at the teardown).
  virtual void Release() {}
};

// Part C: the stage's height offset, applied while enabled.
class CViewOffsetPart final : public CBattleViewPart {
 public:
  f32 offset = 0.0f;
  u32 enabled = 0;
};

// Part D: 1.0 while the stage's lighting environment exists, 0.008 once
// the battle is torn down.
class CViewLevelPart final : public CBattleViewPart {
 public:
  static constexpr f32 kVisible = 1.0f, kHidden = 0.008f;
  f32 value = 0.0f;
};

class CBattleView : public CSceneView {
 public:
  static constexpr f32 kUnlimited = 3.4028235e38f;
  static constexpr u32 kMaxParts = 8;

  CBattleView();
  ~CBattleView() override = default;

  // CSceneView::Init, then the followed player, distances and fade cleared.
  [[nodiscard]] bool Init(u32 layout, u32 renderWidth, u32 renderHeight,
                          orgl::IMemoryAllocator* allocator = nullptr) override;
  void Term() override;
  // CSceneView::Update, then the fade steps.
  void Update(f32 step) override;
  // Counts back to the row's maxima, published to the model draw-list set;
  // distances then lifted to kUnlimited. Neither argument changes the result.
  void UpdateDetailLevel(f32 step, u32 restore);
  // Rows 0-4, 6-8 and words 36-43 of `entries[index]` (index 0 or 1).
  void ExportViewParams(SViewExport* entries, u32 index) const;
  // View slot n of the scene root's renderer from `view` (view_passes.cpp).
  static void SetupPasses(u32 n, CBattleView* view, u32 flags);

  void* GetFollowedPlayer() const { return m_followedPlayer; }
  void SetFollowedPlayer(void* player) { m_followedPlayer = player; }
  const f32* GetDistances() const { return m_distances; }
  u32 GetCountA() const { return m_countA; }
  u32 GetCountB() const { return m_countB; }
  f32 GetFadeTime() const { return m_fadeTime; }
  u32 IsFadeActive() const { return m_fadeActive; }
  const f32* GetFadeColourB() const { return m_fadeColourB; }

  // Nothing in the game starts a fade; owners and tests may.
  void StartFade(f32 time, f32 rate, const f32 colourA[4], const f32 target[4]);

  // The parts in the order added. False (nothing changed) for a null part,
  // a part already in, a full list or, on removal, a part not in.
  [[nodiscard]] bool AddPart(CBattleViewPart* part);
  bool RemovePart(CBattleViewPart* part);
  u32 GetPartCount() const { return m_partCount; }
  CBattleViewPart* GetPart(u32 i) const { return i < m_partCount ? m_parts[i] : nullptr; }

 private:
  void SetDistancesFromRow();

  CBattleViewPart* m_parts[kMaxParts] = {};
  u32 m_partCount = 0;

  void* m_followedPlayer = nullptr;
  f32 m_distances[5] = {};
  u32 m_countA = 0, m_countB = 0;
  f32 m_fadeTime = 0.0f;
  u32 m_fadeWords[2] = {};
  f32 m_fadeRate = 0.0f;
  u32 m_fadeActive = 0;
  f32 m_fadeColourA[4] = {};
  f32 m_fadeColourB[4] = {};
  f32 m_fadeTarget[4] = {};
};

// The eleven shadow values of a view's environment block the battle can
// hold fixed: floats 60-67, 69, 71 and 73.
class CViewEnvOverride final : public CEnvironmentListener {
 public:
  static constexpr u32 kValues = 11;
  static constexpr u32 kFloats[kValues] = {60, 61, 62, 63, 64, 65, 66, 67, 69, 71, 73};

  void Capture(const f32* block);
  // Writes the values back unless disabled or the Shadows setting is 3.
  void Apply(f32* block) const;
  void OnEnvironment(f32* block) override { Apply(block); }

  f32 values[kValues] = {};
  u32 enabled = 0;
};

// The cut-in look: brighter float 45 and 165, desaturated colour 8-11, a
// fixed light direction, floats 553 and 554 at 1.
class CEnvTint final : public CEnvironmentListener {
 public:
  void Apply(f32* block) const;
  void OnEnvironment(f32* block) override { Apply(block); }

  u32 enabled = 0;
};

// The resource manager's area flags that give view 0 its profile.
constexpr u32 kAreaAperture = u32{1} << 8;  // the gokui aperture
constexpr u32 kAreaOugiBlur = u32{1} << 9;  // the ougi blur
constexpr u32 kAreaViewProfile = kAreaAperture | kAreaOugiBlur;

// The in-battle set-up of view 0's modifiers: both disabled, then, for a
// motion camera with an area flag of kAreaViewProfile, both enabled and the
// override captured with 300, 1600, 0.07, 0.005 and 0.005 in values 0, 1, 5,
// 7, 8.
void SetupBattleViewModifiers(CViewEnvOverride* override, CEnvTint* tint, const f32* block, u32 cameraType,
                              u32 areaFlags);

// Hexcone conversions of {hue as a fraction of a turn, saturation, value,
// alpha}; alpha kept.
orgl::S_FLOAT_VECTOR4 RgbToHsv(const orgl::S_FLOAT_VECTOR4& rgb);
orgl::S_FLOAT_VECTOR4 HsvToRgb(const orgl::S_FLOAT_VECTOR4& hsv);

// The scene parameter block's defaults (words after the object pointer);
// words 19, 22, 23 and 41-43 are left as they are.
inline constexpr u32 kSceneParamWords = 61;  // words 0 and 1 hold the object pointer
void InitSceneParams(u32* words);
