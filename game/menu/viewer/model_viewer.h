#pragma once
// The 3-D preview of one playable chara in a chosen costume, behind the
// costume screen. Requests are asynchronous: RequestCharacter queues the
// chara's model, costume, parts and motions; Update spawns the chara into
// the spare slot once everything is loaded, flips the slots 5 updates
// later, releases the old chara 10 updates after the spawn and draws the
// new one once the visibility countdown started at the flip has run out.
// The right stick turns the shown chara on the spot.
//
// Everything outside the menus (the view and its environment set, the
// resource manager's loads, the battle world's characters, the listener)
// goes through the menus' preview service (g_MenuServices.modelPreview).
// Without one nothing loads and the viewer keeps its spinner.
//
// Load runs on the loader thread while the loading screen shows;
// everything else on the main thread, Load before Init.
#include "game/render/scene_camera.h"

namespace orgl {
class IMemoryAllocator;
}
class CBusySpinner;
struct S_PERSON_RECORD;

constexpr u32 kPreviewMaxParts = 8;
constexpr u16 kPreviewNoModel = 0xFFFF;

// What a preview chara is spawned from.
struct SPreviewRequest {
  f32 position[3];
  f32 facing[3];
  u32 chara;  // 0-68
  i32 variant;
  const S_PERSON_RECORD* person;  // null when the tables have none
  u32 personId;
  u32 bodyFlags;     // the person's folded kind
  u16 costumeModel;  // kPreviewNoModel: none queued
  u16 weapon;        // the weapon class: its motions are 115 + w and 108 + w
  u8 bodyType;
  u16 bodyModel;  // the person's default model
  u32 partCount;
  u16 parts[kPreviewMaxParts];
};

// Load kinds of the preview's queued loads (the load queue's command kinds).
enum EPreviewLoadKind : u32 {
  ePREVIEW_LOAD_MOTION_SET = 4,
  ePREVIEW_LOAD_MOTION_PACK = 5,
  ePREVIEW_LOAD_LAYOUT = 6,
  ePREVIEW_LOAD_MODEL = 12,
  // A part-model cache entry of the part list: the load queue has no
  // command for one, so the preview loads it itself.
  ePREVIEW_LOAD_PART_MODEL = 32,
};

class IMenuModelPreview {
 public:
  virtual ~IMenuModelPreview() = default;
  // ---- the scene (Load and Unload)
  // The view initialised, the environment set made (environment 8's
  // presets over the stage environment's textures when the scene has one,
  // else environment 8 whole) and bound; false on failure, with nothing held.
  [[nodiscard]] virtual bool OpenScene() = 0;
  virtual bool IsSceneLoaded() = 0;
  [[nodiscard]] virtual bool StartSceneLoad(u32 kind) = 0;
  virtual void EndSceneLoad() = 0;
  virtual void DropBoundObjects() = 0;
  // The environment set destroyed and the view terminated.
  virtual void CloseScene() = 0;
  // ---- the resource manager's loads
  virtual void QueueLoad(u32 kind, u32 id) = 0;
  virtual bool IsLoaded(u32 kind, u32 id) = 0;
  virtual void ReleaseLoad(u32 kind, u32 id) = 0;
  // The background job queue still has work; waiting finishes it.
  virtual bool HasQueuedWork() = 0;
  virtual void WaitForQueuedWork() = 0;
  virtual void CancelQueuedLoads() = 0;
  virtual void EndBackgroundReads() = 0;
  // The part-model entries chara c wears in costume v into `out` (at most
  // `capacity`); the count.
  virtual u32 GetPartModels(u32 chara, i32 variant, u16* out, u32 capacity) = 0;
  // ---- the battle world's characters
  // Spawned from the request, drawn without fading and flagged for the
  // preview (its attachments too); models 57 and 104 take the further
  // display flag on both frames, and every part not of kinds 1 and 2 the
  // part parameter -3. Null when it cannot be (asked again next update).
  virtual void* Spawn(const SPreviewRequest& request) = 0;
  virtual void Place(void* character, const f32 (&position)[3], f32 yaw) = 0;
  // The character's visual has its joints.
  virtual bool IsReady(void* character) = 0;
  virtual void SetDrawn(void* character, bool drawn) = 0;
  virtual void Release(void* character) = 0;
  // ---- the world step, in this order, and the draw
  // The view and its scene, the time of day, the battle world's frame pass.
  virtual void StepScene(f32 dt) = 0;
  // The models updated and the characters stepped.
  virtual void StepCharacters(f32 dt) = 0;
  // The view's timed post-effects, the shadow-caster and draw lists.
  virtual void FinishStep(f32 dt) = 0;
  virtual void PlaceListener(const CSceneCamera& camera) = 0;
  // The view's passes and the scene's models through the camera.
  virtual void Draw(const CSceneCamera& camera) = 0;
};

class CMenuViewerCamera : public CSceneCamera {
 public:
  static constexpr f32 kStickDeadZone = 64;
  static constexpr i32 kStickDegreesDivisor = 24;
  static constexpr f32 kStickScale = 128;  // the pad's -1..1 to the stick's counts
  static constexpr f32 kFieldOfView = 0.2443461f;  // 14 degrees

  // The default set-up: eye (0, 110, 700), target (0, 100, 0), 16:9, near
  // 4, far 4500; `pad` is the pad whose right stick turns the chara.
  void Setup(u32 pad);
  // Once per world step: nothing without a ready chara; else the stick,
  // the framing, the scene camera's own update.
  void Update(bool characterReady);
  // A right-stick x in counts: above 64 either way adds x / 24 whole
  // degrees; 180 or more wraps to -180 and -180 or less to 180.
  void ApplyStick(i32 x);
  void ApplyFraming();

  f32 GetYawDegrees() const;
  f32 yaw = 0.0f;  // radians
  u32 pad = 0;
};

class CMenuModelViewer {
 public:
  static constexpr u32 kNoChara = 70;
  static constexpr i32 kCharaLimit = 69, kVariantLimit = 11;
  static constexpr u32 kSwapDelay = 10, kFlipAt = 5, kVisibilityDelay = 10;
  static constexpr u32 kSceneKind = 131;
  static constexpr u64 kWorkHeapSize = 256 * 1024;
  static constexpr f32 kSpinnerRect[4] = {1680.0f, 846.0f, 1812.0f, 936.0f};  // left, top, right, bottom
  static constexpr u32 kSpinnerLayer = 7;
  static constexpr f32 kStandPosition[3] = {10000.0f, 0.0f, 0.0f};
  static constexpr u16 kSpecialCostumeModelA = 71, kSpecialCostumeModelB = 72;  // charas 31 and 52
  static constexpr u32 kMotionLayoutBase = 115, kMotionPackBase = 108;

  CMenuModelViewer() = default;
  virtual ~CMenuModelViewer();
  CMenuModelViewer(const CMenuModelViewer&) = delete;
  CMenuModelViewer& operator=(const CMenuModelViewer&) = delete;

  virtual void OnDraw3D() {}
  virtual CMenuViewerCamera* GetCamera() { return &m_camera; }

  // Loader thread: the scene (started as kind 131 when none is loaded) and
  // the spinner; false on failure.
  [[nodiscard]] bool Load();
  // The camera's default set-up, the state cleared, the 256 KB work heap,
  // the spinner placed and opened; false when the heap cannot be had.
  [[nodiscard]] bool Init();
  // False for a chara of 69 or more, a variant of 11 or more, while a
  // request waits or while a swap runs.
  [[nodiscard]] bool RequestCharacter(i32 chara, i32 variant);
  // dt in seconds; the shown flag.
  u32 Update(f32 dt);
  void Draw();
  void Draw2D();
  // Both slots' charas and their loads, and a request still waiting.
  void ReleaseCharacters();
  void Unload();

  // The request record a chara and costume make (no loads queued).
  [[nodiscard]] static SPreviewRequest MakeRequest(u32 chara, i32 variant);
  // The costume model of chara c in costume v.
  [[nodiscard]] static u16 CostumeModelOf(u32 chara, i32 variant, u16 defaultModel);

  bool IsShown() const { return m_shown != 0; }
  bool IsRequested() const { return m_requested != 0; }
  bool IsSwapPending() const { return m_swapPending != 0; }
  u32 GetRequestedChara() const { return m_requestedChara; }
  u32 GetCurrentSlot() const { return m_current; }
  void* GetSlot(u32 n) const { return n < 2 ? m_slots[n] : nullptr; }
  bool IsSceneLoadStarted() const { return m_sceneLoadStarted != 0; }
  const SPreviewRequest& GetRequest() const { return m_request; }
  const CBusySpinner* GetSpinner() const { return m_spinner; }
  bool HasWorkHeap() const { return m_workHeap != nullptr; }

  // Where the spinner and the work heap come from (null: the main heap).
  orgl::IMemoryAllocator* allocator = nullptr;

 private:
  struct SLoad {
    u32 kind, id;
  };
  struct SLoadList {
    u32 count = 0;
    SLoad loads[kPreviewMaxParts + 3];
    void Add(u32 kind, u32 id);
    bool Has(u32 kind, u32 id) const;
  };
  static SLoadList LoadsOf(const SPreviewRequest& request, u32 gameMode);
  static void ReleaseLoads(const SLoadList& loads, const SLoadList* kept);
  bool AreLoaded(const SLoadList& loads) const;
  void ReleaseSlot(u32 slot, const SLoadList* kept);

  CMenuViewerCamera m_camera;
  void* m_workHeap = nullptr;
  void* m_slots[2] = {};
  SLoadList m_slotLoads[2];
  u32 m_current = 0;
  SPreviewRequest m_request{};
  SLoadList m_requestLoads;
  u32 m_requestedChara = kNoChara;
  u32 m_shown = 1;
  u32 m_requested = 0;
  u32 m_swapPending = 0;
  u32 m_swapCountdown = 0;
  u32 m_visibleCountdown = 0;
  CBusySpinner* m_spinner = nullptr;
  u32 m_sceneLoadStarted = 0;
  u32 m_sceneOpen = 0;
};
