#pragma once
// Screen bursts: a special move throws up to 75 small models across the
// screen for two seconds, in front of the camera and over the finished
// picture. Each scene of the post-effect controller has one CScreenBurst
// holding two model sets (archive files 10597 and 10598).
//
// Set file (little-endian): u32 count N (at most 75), then N + 1 u32
// offsets from the file start; model j is the bytes [offset j, offset j+1).
// An entry of offset 0 or size 0 has no model.
#include "engine/core/maths.h"
#include "engine/scene/model_object.h"
#include "game/effect/model_set_draw_list.h"

namespace orgl {
class CScene;
class CSceneContext;
class CDX11GraphicsDevice;
struct S_CAMERA;
}  // namespace orgl

constexpr u32 kScreenBurstModels = 75;
constexpr u32 kScreenBurstSetFile[2] = {10597, 10598};
constexpr f32 kScreenBurstDelay = 1.0f / 60.0f;
constexpr f32 kScreenBurstDuration = 2.0f;
constexpr f32 kScreenBurstIdleTime = 1.1920929e-5f;
constexpr u32 kScreenBurstArenaBytes = 64 * 1024;
constexpr u32 kScreenBurstLightCapacity = 0x9004;
constexpr f32 kScreenBurstAmbient = 0.3f;

struct SBurstSetEntry {
  u32 offset = 0;
  u32 size = 0;  // 0: no model
};
// Checks a set file's table. False for a short file, a count above 75 or
// offsets that descend or leave the file.
[[nodiscard]] bool ParseScreenBurstSet(const u8* bytes, u32 size, SBurstSetEntry (&entries)[kScreenBurstModels],
                                       u32* count);

// What a burst reads of its scene: the bound scene object's camera and
// light set, the player count and where model data comes from. Set by the
// battle presentation; a null function leaves that part out.
struct SScreenBurstView {
  orgl::S_FLOAT_VECTOR4 eye{0, 0, 0, 1};
  orgl::S_FLOAT_VECTOR4 target{0, 0, 1, 1};
  f32 nearPlane = 1.0f;
  f32 fieldOfView = 1.0f;  // radians
  const orgl::S_CAMERA* camera = nullptr;
  orgl::CSceneContext* lights = nullptr;
};
struct SScreenBurstSeams {
  bool (*getView)(u32 scene, SScreenBurstView* out) = nullptr;
  u32 (*playerCount)() = nullptr;
  orgl::CScene* (*rootScene)() = nullptr;
  orgl::CDX11GraphicsDevice* (*device)() = nullptr;
};
extern SScreenBurstSeams g_ScreenBurstSeams;

class CScreenBurst {
 public:
  struct SModel {
    orgl::S_FLOAT_VECTOR4 axis{1, 0, 0, 0};
    f32 sideways = 0.0f;
    f32 rising = 0.0f;
    f32 spin = 0.0f;
    orgl::S_FLOAT_MATRIX44 world{};
  };

  CScreenBurst() : m_list(CModelSetDrawList::Variant::kBurst) {}
  ~CScreenBurst() { Unload(); }
  CScreenBurst(const CScreenBurst&) = delete;
  CScreenBurst& operator=(const CScreenBurst&) = delete;

  // Loads the sets whose flag is set; false (nothing kept) when the list
  // or a set file cannot be had. Unreadable models stay empty.
  [[nodiscard]] bool Load(bool set0, bool set1, orgl::IMemoryAllocator* heap = nullptr);
  // Restarts the burst of a loaded set with fresh random throws.
  void Start(u32 set);
  void Update(u32 scene, f32 step);
  void BuildDrawList();
  void Render(u32 scene);
  void Unload();

  bool IsLoaded() const { return m_loaded; }
  bool IsActive() const { return m_active != 0; }
  bool IsReady() const { return m_ready != 0; }
  i32 CurrentSet() const { return m_set; }
  u32 ModelCount(u32 set) const { return m_count[set & 1]; }
  bool SetRequested(u32 set) const { return m_requested[set & 1] != 0; }
  f32 Elapsed() const { return m_elapsed; }
  const SModel& Model(u32 i) const { return m_models[i]; }
  const orgl::CModelObject& Object(u32 set, u32 i) const { return m_objects[set & 1][i]; }
  const CModelSetDrawList& List() const { return m_list; }
  const orgl::CSceneContext* Lights() const { return m_lights; }
  // The bound object's first lights of the first and fourth kinds, as many
  // as fit, and the ambient colour 0.3.
  void CopyLights(const orgl::CSceneContext* from);

  // The model's place at burst time t in the burst frame (row vectors):
  // spin about its axis, half a turn about Y, the throw, then the frame.
  static void PlaceModel(const SModel& model, f32 t, f32 drop, const orgl::S_FLOAT_MATRIX44& frame,
                         orgl::S_FLOAT_MATRIX44* out);
  // The frame in front of the camera: rows r, u, f scaled by the model
  // size, origin eye + (near + 2) f.
  static void BurstFrame(const SScreenBurstView& view, u32 players, orgl::S_FLOAT_MATRIX44* out);

  f32 sidewaysRange = 200.0f;
  f32 risingSpeed = 70.0f;
  f32 gravity = -100.0f;

 private:
  void ReleaseSets();

  SModel m_models[kScreenBurstModels];
  f32 m_elapsed = 0.0f;
  f32 m_delay = 0.0f;
  CModelSetDrawList m_list;
  u32 m_requested[2] = {};
  u32 m_count[2] = {};
  orgl::CModelData* m_data[2][kScreenBurstModels] = {};
  orgl::CModelObject m_objects[2][kScreenBurstModels];
  orgl::IMemoryAllocator* m_heap = nullptr;
  // Four directional lights, one hemisphere light and the ambient colour,
  // copied from the bound scene object's lights every frame.
  orgl::CSceneContext* m_lights = nullptr;
  u8* m_arena[2] = {};
  u32 m_arenaUsed[2] = {};
  u32 m_arenaCapacity[2] = {};
  u32 m_arenaIndex = 0;
  u32 m_active = 0;
  u32 m_ready = 0;
  i32 m_set = 0;
  bool m_loaded = false;
};
