#pragma once
// The stage object kinds' calls on the running battle (IStageBattleServices):
// shots in the world character's name, the players' positions, the online
// flag and current player, world sites, the HUD's trigger counts, the event
// scene's number, the terrain and the route grid; and what the stage
// objects' damage rules ask of the battle and the online layer.
#include "game/stage/stage_kind_services.h"
#include "game/stage/stage_records.h"

class IStageDamageServices;
class IStageBattleHost;
struct StageObjectLoadServices;
class CStageMaterialTable;
namespace orgl {
class IMemoryAllocator;
class CLightMapParameter;
class CRiver;
}  // namespace orgl

namespace adapters {

// The one adapter; every answer is "none" outside a battle.
IStageBattleServices* StageBattle();
// What the battle's stage asks of the running battle: the battle clock its
// time of day follows, the load's cancel word, the game mode, a resumed
// battle, the graphics fence. The sky borrows no targets during the load:
// the load runs as a job and the pool is the main thread's.
IStageBattleHost* StageBattleHost();
// The stage objects' damage rules: the online flag, breaks allowed online,
// the hit report to the other member; broken parts fire no shots yet.
IStageDamageServices* StageDamage();
// What a battle stage's objects step loads with: model files on the scene
// root's scene (the stage keeps the pointers, so they live as long as the
// program), the effect placements played through the effect manager, and
// the light-map parameter and the rivers, and the stage's material table
// (`CreateStageMaterialTable`). No sway objects yet.
StageObjectLoadServices StageObjectLoad();
// The stage material table over the scene root: its scene makes the
// shaders, its render system gives the shadow shaders of bank 1. Null
// without a scene root or when a bank-0 shader file cannot be made.
[[nodiscard]] CStageMaterialTable* CreateStageMaterialTable(orgl::IMemoryAllocator* allocator);
// The light-map service: takes the engine's current parameter, or makes one
// current, writes the set-up and applies it with mask 0; one reference for
// the stage, null when none can be made.
[[nodiscard]] orgl::CLightMapParameter* SetUpLightMapParameter(const SStageLightMapSetup& setup);

// A stage river over the engine's river (none for a river of fewer than
// two points); the stage's level moves the engine river's water level.
class CStageRiverObject final : public IStageRiver {
 public:
  CStageRiverObject(orgl::CRiver* river, f32 level) : m_river(river), m_level(level) {}
  ~CStageRiverObject() override;
  void SetLevel(f32 level) override;
  void Update(f32 step) override;
  orgl::CRiver* GetRiver() const { return m_river; }
  f32 GetLevel() const { return m_level; }

 private:
  orgl::CRiver* m_river;  // one reference
  f32 m_level;
};
// The river service: the engine river of the stage's fixed tile (64 x 64
// samples over 10000 x 10000, cycle 100, three levels, the record's
// distance at 236, a ring of three, eight workers at priority 3) with its
// texture coordinates on and the record's level at 116. Null when it cannot
// be made or there is no device.
[[nodiscard]] IStageRiver* CreateStageRiver(const SStageRiverCreate& create);
// The record's flow, at once: the wind (a, 0, b, 0) of 120 and 124, the
// wave height, choppiness and small-wave length of 132-140 and the gravity
// of 228. False, the river left calm, for a gravity that is not positive,
// a negative height or length, or a value that is not finite or beyond 1e6.
bool ApplyRiverFlow(orgl::CRiver* river, const u8* record);

}  // namespace adapters
