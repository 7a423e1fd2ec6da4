/*
 * The spawn is split in two steps joined by SBattleSetPieces: RequestEventCharacters queues the
 * resources and raises eventSpawnPending, and SpawnEventCharacters fills the eventCharacters array
 * that SetEventCharactersAction walks later. HideAllForEvent and ShowAllAfterEvent form a pair,
 * with kCharaStateAHiddenBefore carrying from one to the other which models were already hidden.
 * UpdateEventVisibility works apart from that pair with its own bit, kCharaStateAEventHidden, and
 * acts when the event state changes or the local character asks for it. FireWorldShot borrows the
 * world character as owner and takes its launch frame from MakeWorldShotFrame.
 */
#include "game/battle/event_characters.h"

#include <cmath>

#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/pool_records.h"
#include "game/battle/projectile.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/stage/stage.h"

namespace {

constexpr u32 kEventModelShown = kModelSetDrawn | kModelSetNearRange;  // 0x1 and 0x800 go together
constexpr u32 kEventModelRefresh = kModelSetResetCloth | kModelSetSettleCloth;  // 0x100 and 0x200
// Culled and out-of-near-range bits for views 0 and 1 together, so one mask clears both views of a
// block.
constexpr u32 kEventHalfFlags = ViewCulled(0) | ViewCulled(1) | ViewOutOfNearRange(0) | ViewOutOfNearRange(1);
constexpr u32 kEventMotionsVariant = 2;
constexpr u32 kEventMotionsDefault = 4;
constexpr f32 kEventDegrees = 0.017453292f;
constexpr f32 kEventUpLimit = 0.9988079f;

void EventSetModelShown(CCharaModelSet* model, bool shown) {
  if (!model) return;
  if (shown) {
    model->flags |= kEventModelShown;
  } else {
    model->flags &= ~kEventModelShown;
  }
}

// The field items and props go with the characters.
void SetFieldObjectsShown(const CUnitManager& units, bool shown) {
  for (CFieldItem* item = units.GetFieldItemHead(); item; item = item->next) EventSetModelShown(item->modelSet, shown);
  for (CPropModel* prop = units.GetPropModelHead(); prop; prop = prop->next) EventSetModelShown(prop->modelSet, shown);
}

// The local player's character: the first player slot of the local
// player's force, slot 0 when none.
CCharacter* EventLocalCharacter(const CBattleWorld& world) {
  // An index of 2 or more falls back to slot 0. With local player 1 and both slots on one force,
  // the loop returns slot 0, not slot 1. The result is null when both the chosen slot and slot 0
  // are empty.
  const u32 local = g_BattleGlobals.localPlayer < 2 ? g_BattleGlobals.localPlayer : 0;
  const CCharacter* own = world.m_playerCharacters[local];
  if (own) {
    for (CCharacter* c : world.m_playerCharacters) {
      if (c && c->m_stats.forceIndex == own->m_stats.forceIndex) return c;
    }
  }
  return world.m_playerCharacters[0];
}

// Divides by the length unchecked, so the vector must not be zero. MakeWorldShotFrame picks its
// cross products to guarantee that for a unit direction.
orgl::S_FLOAT_VECTOR4 EventNormalised(const orgl::S_FLOAT_VECTOR4& v) {
  const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length, 0.0f};
}

}  // namespace

void RequestEventCharacters(CBattleWorld& world, bool variant) {
  if (CGameResourceManager* resources = g_pGameResourceManager) {
    resources->RequestModel(kEventCharacterModel, 0, 0, true);
    resources->RequestTypeResources(kEventCharacterType, 0);
    resources->RequestTypeMotions(kEventCharacterType, variant ? kEventMotionsVariant : kEventMotionsDefault);
  }
  if (world.m_setPieces) world.m_setPieces->eventSpawnPending = 1;
}

void SpawnEventCharacters(CBattleWorld& world) {
  SBattleSetPieces* s = world.m_setPieces;
  // A nonzero count ends the call, so a placement that failed while another succeeded is not tried
  // again. The early returns leave eventSpawnPending as it is.
  if (!s || s->eventCharacterCount != 0 || !world.m_unitManager) return;
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  if (!stage) return;
  // One record serves every placement: the model fields are set once, position and facing are
  // overwritten on each pass.
  SCharacterSpawnParams record;
  record.model.param = 1;
  record.model.modelId = kEventCharacterModel;
  record.model.modelClass = kEventCharacterType;
  const u32 n = stage->CountSpots();
  for (u32 i = 0; i < n; ++i) {
    orgl::S_FLOAT_VECTOR4 position, vector;
    stage->GetSpot(i, &position, &vector);
    if (position.x <= 0.0f) continue;
    record.position = position;
    f32 sine, cosine;
    // The placement's y angle is in degrees. 90 gives sine 1 and cosine 0, so the character faces
    // +x; 0 faces +z.
    SinCos(vector.y * kEventDegrees, &sine, &cosine);
    record.facing = {sine, 0.0f, cosine, 0.0f};
    CCharacter* c = world.m_unitManager->SpawnStageCharacter(&record);
    if (!c) continue;
    s->eventCharacters[s->eventCharacterCount++] = c;
    // Leaves as soon as the array is full, before another pass could write past its end.
    if (s->eventCharacterCount == SBattleSetPieces::kEventCharacterCount) break;
  }
}

void SetEventCharactersAction(CBattleWorld& world, bool start) {
  SBattleSetPieces* s = world.m_setPieces;
  if (!s) return;
  for (u32 i = 0; i < s->eventCharacterCount && i < SBattleSetPieces::kEventCharacterCount; ++i) {
    CCharacter* c = s->eventCharacters[i];
    if (!c) continue;
    // The request bit is raised for a stop as well, so action 0 goes out as a request of its own.
    c->m_stateB |= kCharaStateBRequest;
    c->m_requestedActionId = start ? kEventCharacterAction : 0;
  }
}

// `d` must have unit length: row 0 copies it unscaled, and the second cross product takes its
// length. In both branches row 1 cross row 2 gives `d`, so the handedness does not flip between
// them.
void MakeWorldShotFrame(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4& p, const orgl::S_FLOAT_VECTOR4& d) {
  orgl::S_FLOAT_VECTOR4 row1, row2;
  // Near the vertical, within about 2.8 degrees, `d` cross up shrinks towards zero and could not
  // be normalised reliably; the other branch crosses with the z axis instead.
  if (std::fabs(d.y) < kEventUpLimit) {
    const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
    orgl::S_FLOAT_VECTOR4 side;
    Vec3Cross(&side, &d, &up);
    row2 = EventNormalised(side);
    Vec3Cross(&row1, &row2, &d);
  } else {
    const orgl::S_FLOAT_VECTOR4 z{0.0f, 0.0f, 1.0f, 0.0f};
    orgl::S_FLOAT_VECTOR4 side;
    Vec3Cross(&side, &z, &d);
    row1 = EventNormalised(side);
    Vec3Cross(&row2, &d, &row1);
  }
  row1.w = row2.w = 0.0f;
  *out = {{{d.x, d.y, d.z, d.w}, {row1.x, row1.y, row1.z, 0.0f}, {row2.x, row2.y, row2.z, 0.0f}, {p.x, p.y, p.z, p.w}}};
}

CProjectile* FireWorldShot(CBattleWorld& world, u8 forceIndex, u32 shotId, const orgl::S_FLOAT_VECTOR4& position,
                           const orgl::S_FLOAT_VECTOR4& direction) {
  if (!(world.m_flags & kWorldFlagCharacterPassDone)) return nullptr;
  CCharacter* owner = world.m_worldCharacter;
  if (!owner) return nullptr;
  // Written before the shot is looked up, so an unknown shot id still changes the world
  // character's force.
  owner->m_stats.forceIndex = forceIndex;
  IBattleWorldTables* tables = g_BattleWorldServices.tables;
  // The range check comes before the narrowing cast; without it 70000 would wrap to 4464 and could
  // name another shot.
  const ShotParam* shot = (tables && shotId <= 0xFFFFu) ? tables->Shot(static_cast<u16>(shotId)) : nullptr;
  if (!shot) return nullptr;
  orgl::S_FLOAT_MATRIX44 frame;
  MakeWorldShotFrame(&frame, position, direction);
  // The world character is moved to the launch point and stays there after the shot.
  owner->m_position = position;
  CProjectile* p = SpawnAimedProjectiles(owner, shot, &frame, 0, -1.0f, 0);
  if (p) p->flags |= kProjectileWorldShotFlags;
  return p;
}

// Call it once per scene. A second call before ShowAllAfterEvent would find the models this one
// hid, mark them as hidden before, and they would then stay hidden.
void HideAllForEvent(CBattleWorld& world) {
  world.m_frameContext.flags |= kFrameContextEventHideAll;
  if (!world.m_unitManager) return;
  for (CCharacter* c = world.m_unitManager->GetActiveHead(); c; c = c->m_poolNext) {
    CCharaModelSet* model = c->GetModel();
    if (c->m_kindFlags & kCharaKindEvent) {
      // Event characters stay drawn: their current block loses the culling bits, and the rest of
      // its state is kept.
      if (model) model->UpdateBlock(model->CurrentHalf()).state &= ~kEventHalfFlags;
      continue;
    }
    if (model) {
      // Must be tested before the next line clears the drawn bit, or every model would count as
      // hidden before.
      if (!(model->flags & kModelSetDrawn)) c->m_stateA |= kCharaStateAHiddenBefore;
      EventSetModelShown(model, false);
      EventSetModelShown(c->m_afterimageVisual.modelSet, false);
    }
    if (c->m_attachments.objects) c->m_attachments.SetShown(0);
  }
  SetFieldObjectsShown(*world.m_unitManager, false);
}

void ShowAllAfterEvent(CBattleWorld& world) {
  world.m_frameContext.flags &= ~kFrameContextEventHideAll;
  CUnitManager* units = world.m_unitManager;
  if (!units) return;
  CCharacter* next = nullptr;
  for (CCharacter* c = units->GetActiveHead(); c; c = next) {
    next = c->m_poolNext;  // a release unlinks c
    if (c->m_kindFlags & kCharaKindEvent) continue;
    if (c->m_kindFlags & kCharaKindReleaseAfterEvent) {
      units->ReleaseCharacter(c, 1);
      continue;
    }
    if (c->m_stateA & kCharaStateAHiddenBefore) {
      c->m_stateA &= ~kCharaStateAHiddenBefore;
    } else {
      // The body and afterimage models come back with their cloth flagged for reset and settling
      // and their fade at -1, which ApplyFade passes on to the parts.
      for (CCharaModelSet* model : {c->GetModel(), c->m_afterimageVisual.modelSet}) {
        if (!model) continue;
        model->flags |= kEventModelShown | kEventModelRefresh;
        model->fadeValue = -1.0f;
        model->ApplyFade();
      }
    }
    // Also reached for characters whose model stays hidden, since HideAllForEvent hid their
    // attachments regardless.
    if (c->m_attachments.objects) c->m_attachments.SetShown(1);
  }
  SetFieldObjectsShown(*units, true);
}

void UpdateEventVisibility(CBattleWorld& world) {
  const bool event = (world.m_frameContext.flags & kFrameContextEvent) != 0;
  // The world flag still holds the previous pass's event state here, so it has to be read before
  // it is updated below.
  const bool was = (world.m_flags & kWorldFlagEvent) != 0;
  const bool changed = event != was;
  if (event) {
    world.m_flags |= kWorldFlagEvent;
  } else {
    world.m_flags &= ~kWorldFlagEvent;
  }
  CCharacter* local = EventLocalCharacter(world);
  // A pending request forces a pass even without a change. The models it shows during an event
  // then stay shown, as later calls return early.
  const bool keep = local && (local->m_stateB & kCharaStateBShowAllOnce);
  if (!keep && !changed) return;
  const bool shown = !event || keep;
  if (world.m_unitManager) {
    for (CCharacter* c = world.m_unitManager->GetActiveHead(); c; c = c->m_poolNext) {
      if (c->m_kindFlags & kCharaKindControlled) continue;
      if (shown) {
        c->m_stateA &= ~kCharaStateAEventHidden;
      } else {
        c->m_stateA |= kCharaStateAEventHidden;
      }
      // kCharaStateAKeepHidden holds back the models only; the attachments below follow `shown`.
      const bool modelShown = !(c->m_stateA & kCharaStateAKeepHidden) && shown;
      CCharaModelSet* model = c->GetModel();
      if (model && model->partCount) EventSetModelShown(model, modelShown);
      EventSetModelShown(c->m_afterimageVisual.modelSet, modelShown);
      if (!c->m_attachments.objects) continue;
      c->m_attachments.SetShown(shown ? 1 : 0);
      if (!keep) continue;
      for (CVisualObject* o = c->m_attachments.FindBySlot(0); o; o = o->next) EventSetModelShown(o->modelSet, shown);
    }
  }
  // Uses up the request; left set, it would force a full pass on every call.
  if (local) local->m_stateB &= ~kCharaStateBShowAllOnce;
}
