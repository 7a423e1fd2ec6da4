#pragma once
// Icons floating over places and people of the 3-D scene: over the stage's
// site objects and, in game mode 0, over the people of the field (event
// people, quest givers, talkers), with a name under near ones and an event
// badge on those with something pending. Each draw rebuilds the icons from
// the scene, sorts them by distance and draws them far to near on layer 4,
// smaller with distance. Main thread only.
#include "engine/core/utility.h"
#include "game/hud/hud_services.h"

struct HudWorldIcon {
  const SUiSpriteRecord* sprite = nullptr;  // null: skipped
  f32 screenPos[4] = {};                    // x, y, z / w, w
  f32 scale = 1.0f;
  u32 labelMode = 0;  // 0 label above, 2 label beside
  char label[128] = {};
  u32 blink = 0;
  u32 badge = 0;
};

// A person of the field whose AI command passed the command tests (active,
// flags clear, a character with a model, another side than the viewer's).
struct SHudPersonCandidate {
  f32 anchor[3] = {};  // the head: position raised by model height x scale
  f32 distanceSq = 0.0f;  // to the viewer, by the viewer's side value
  u32 kind = 0;           // 1-18
  u32 recordFlags = 0;    // the person record's flag word
  i32 questIndex = -1;    // 0 or 1: a quest giver
  u32 questFlags = 0;     // the quest table's flags
  u32 questState = 0;     // the quest's progress state
  bool hasTalk = false;   // a talk entry with the voice-text table loaded
  bool eventPending = false;  // the kind's event check
  bool campaignBit4 = false;  // flag bit 4 of the record's campaign byte
  bool modelHidden = false;   // bit 2 of the model's current state word
  const char* name = "";
};

// A site object of the active stage with a site table entry.
struct SHudSiteCandidate {
  f32 anchor[3] = {};
  f32 distance = 0.0f;  // horizontal, from the force table's reference point
  u32 siteNumber = 0;
  bool enabled = false;
  u32 iconKind = 0;
  u32 state = 0;  // 1 pending, 2 complete, else 0
  bool eventPending = false;
};

class IHudWorldIconSource {
 public:
  virtual ~IHudWorldIconSource() = default;
  // In table order.
  virtual u32 GetPersonCount() = 0;
  virtual bool GetPerson(u32 i, SHudPersonCandidate* out) = 0;
  virtual u32 GetSiteCount() = 0;
  virtual bool GetSite(u32 i, SHudSiteCandidate* out) = 0;
  // The squared AI activity radius.
  virtual f32 GetActivityRadiusSq() = 0;
};
extern IHudWorldIconSource* g_pHudWorldIconSource;

// The viewing camera: its view-projection matrix (row vectors) and eye.
struct SHudCamera {
  f32 viewProjection[16];
  f32 eye[3];
};

class CHudWorldIconLayer {
 public:
  static constexpr u32 kIconCount = 512;
  static constexpr u32 kLayer = 4;
  static constexpr f32 kLabelDistanceSq = 9000000.0f;  // 3000 units

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator);
  void Release(orgl::IMemoryAllocator* allocator);
  // Rebuilds, sorts and draws; the icons stay for inspection until the next.
  void Draw(u32 layer, const SHudCamera& camera);

  // Projects p; false when z / w is outside 0..1.
  static bool Project(const SHudCamera& camera, const f32 p[3], f32 out[4]);

  orgl::S_SORT_ARRAY* sortArray = nullptr;
  HudWorldIcon icons[kIconCount];
  u32 iconCount = 0;

 private:
  void Reset();
  HudWorldIcon* Add(f32 key, u32 kind);
  void CollectPeople(const SHudCamera& camera, f32 radiusSq, u8 q);
  void CollectSites(const SHudCamera& camera, f32 radiusSq);
  void DrawIcon(const HudWorldIcon& icon, f32 key, u8 q, u32 layer);
};
