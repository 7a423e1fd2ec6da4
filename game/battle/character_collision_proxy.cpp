/*
 * Keeps a sphere in the collision body table in step with a character's body centre and scale. The
 * per-frame update either removes the body of a hidden active character or goes on to the sync,
 * which makes the body when the handle has none and moves it otherwise. The handle is the link to
 * the body, so a removal here is followed by setting it to kNone.
 */
#include "game/battle/character_collision_proxy.h"

#include "engine/collision/collision_bodies.h"
#include "game/battle/character.h"

void ResetCollisionProxy(CCharacter* c) {
  SCharaCollisionProxy& p = c->m_collisionProxy;
  // A pooled character's body of its last life would stay in the world,
  // where nothing moves or removes it, and hold its slot to the battle's end.
  if (orgl::CCollisionBodyTable* table = orgl::g_pCollisionBodyTable; table && table->GetShape(p.handle))
    table->RemoveBody(p.handle);
  p.radius = p.height = 0.0f;
  p.handle = SCharaCollisionProxy::kNone;
}

void UpdateCollisionProxy(CCharacter* c) {
  orgl::CCollisionBodyTable* table = orgl::g_pCollisionBodyTable;
  if (!table || (c->m_kindFlags & kCharaKindNoGroundStep)) return;
  const CCharaModelSet* model = c->GetModel();
  // Bit 0 in either block is enough to hide; a character without a model set counts as visible.
  const bool hidden = model && ((model->blocks[0].state | model->blocks[1].state) & 1u);
  if ((c->m_stateA & kCharaStateAActive) && hidden) {
    SCharaCollisionProxy& p = c->m_collisionProxy;
    if (table->GetShape(p.handle)) {
      table->RemoveBody(p.handle);
      p.handle = SCharaCollisionProxy::kNone;
    }
    return;
  }
  SyncCollisionProxy(c);
}

// The characters' bodies make one collision group.
constexpr u32 kCharacterBodyGroup = 0;

void SyncCollisionProxy(CCharacter* c) {
  orgl::CCollisionBodyTable* table = orgl::g_pCollisionBodyTable;
  if (!table) return;
  SCharaCollisionProxy& p = c->m_collisionProxy;
  if (orgl::CCollisionShape* shape = table->GetShape(p.handle);
      shape && !(shape->Kind() == orgl::eSHAPE_SPHERE && (shape->m_groupBits & (u64{1} << kCharacterBodyGroup)))) {
    table->RemoveBody(p.handle);
    p.handle = SCharaCollisionProxy::kNone;
  }
  // Radius word 40 at scale 1.5 gives radius 60 and height 190. The height is what sizes the
  // sphere below.
  p.radius = static_cast<f32>(p.radiusWord) * c->m_scale;
  p.height = p.radius + 130.0f;
  const orgl::S_FLOAT_VECTOR4 centre{c->m_bodyCentre.x, c->m_bodyCentre.y, c->m_bodyCentre.z, 0.0f};
  orgl::CCollisionShape* shape = table->GetShape(p.handle);
  if (!shape) {
    p.handle = table->AddBody(kCharacterBodyGroup, {centre, p.height});
    shape = table->GetShape(p.handle);
    // The next call finds no shape for the handle and tries to add the body again.
    if (!shape) return;
  }
  shape->SetCenter(c->m_bodyCentre);
  shape->SetSize({p.height, p.height, p.height, 0.0f});
  if (orgl::SCollisionBodySlot* slot = table->GetSlot(p.handle)) slot->owner = static_cast<u16>(p.characterNumber);
  table->AddToWorld(shape);
}
