/*
 * Registers, loads and unloads the effect sets of bank 0, with the character texture and mesh
 * slots that go with them. Registration gets a serial from loader 0 and notes it with a kind in
 * the manager's list; LoadSets later walks that list for one kind, and UnloadSets drops the same
 * entries. Calls to SetPlayerCharacterEffects leave bits and slot numbers that LoadBattleEffects
 * turns into sets, and UnloadBattleEffects undoes both, so requests must be made anew before the
 * next battle. Extra sets follow the same register, load, unload order, while an event scene's own
 * data go through loader 2 and bypass the list.
 */
#include "game/effect/effect_sets.h"

#include "engine/gfx/device.h"
#include "game/effect/effect_frame_target.h"
#include "game/effect/effect_manager.h"
#include "game/effect/effect_services.h"
#include "game/effect/post_effect_controller.h"

namespace {

// Both options on, for battle and extra sets. The common set registers with {0, 0}, a character
// set with its own request bits.
constexpr EffectSetOptions kLoadedSetOptions{1, 1};

CEffectBankLoader* SetsLoader0(CEffectManager* m) {
  return m && m->Controller() ? m->Controller()->GetLoader(0) : nullptr;
}

// Without a graphics device no texture or mesh is read (a failed texture
// would unload the whole bank).
bool SetsHaveDevice() { return orgl::GetGraphicsDevice() != nullptr; }

// False when the list is full.
bool RegisterSetListFile(CEffectManager* m, u32 fileId, u32 kind, EffectSetOptions options) {
  // Needs a manager with a controller and loader 0; LoadBattleEffects and RegisterExtraEffectSet
  // test for them before they come here.
  CEffectBankLoader* loader = m->Controller()->GetLoader(0);
  const i32 serial = loader->RegisterSet(fileId, options);
  // A failed registration stays in the list: loading it fails. A set the
  // full list cannot keep would never be unloaded: it goes at once.
  if (m->Sets().Add(kind, static_cast<u32>(serial))) return true;
  // A failed registration is negative as i32 and has nothing to unload, hence the sign test before
  // the cast.
  if (serial > 0) loader->UnloadSet(static_cast<u32>(serial));
  return false;
}

}  // namespace

// ---- requests and tables

bool EffectCharacterRequests::Any() const {
  for (u8 b : requested)
    if (b) return true;
  return false;
}

void EffectCharacterRequests::ClearCharacters() {
  // The player slots stay as they are; UnloadBattleEffects resets them as it releases what they
  // loaded.
  for (u32 i = 0; i < kEffectCharacterBytes; ++i) requested[i] = option1[i] = option2[i] = 0;
}

bool CEffectSetList::Add(u32 kind, u32 serial) {
  EffectSetListEntry* e = m_pool.Take();
  if (!e) return false;
  e->kind = kind;
  e->serial = serial;
  return true;
}

u32 CEffectSetList::Count(u32 kind) const {
  u32 n = 0;
  for (const EffectSetListEntry* e = First(); e; e = e->next) n += e->kind == kind;
  return n;
}

u8 CharacterEffectTextureA(u32 c) {
  // Results end at 67 and those of texture B start at 68, so the two never name the same file.
  // Character 59 gives 66, which is file 10319 + 66 = 10385.
  if (c < 59 || c == 61) return static_cast<u8>(c);
  if (c == 59 || c == 60) return static_cast<u8>(c + 7);
  if (c == 65 || c == 66) return static_cast<u8>(c - 3);
  if (c == 103 || c == 104) return static_cast<u8>(c - 39);
  return kNoCharacterEffect;
}

u8 CharacterEffectTextureB(u32 c) {
  if (c < 59) return static_cast<u8>(c + 68);
  if (c == 59) return 134;
  if (c == 60) return 135;
  if (c == 61) return 129;
  if (c == 65 || c == 66) return static_cast<u8>(c + 65);
  if (c == 103 || c == 104) return static_cast<u8>(c + 29);
  return kNoCharacterEffect;
}

u8 CharacterEffectMesh(u32 c) {
  if (c <= 60) return static_cast<u8>(c);
  // Characters 61 to 66 share mesh 63. Of these, 62 to 64 have a mesh but no textures, so the
  // three numbers must be tested one by one.
  if (c <= 66) return 63;
  if (c == 103 || c == 104) return static_cast<u8>(c - 42);
  return kNoCharacterEffect;
}

u32 CharacterEffectListFile(u32 c) {
  // The ranges skip characters without a set but leave no gap in the files: 66 ends at 10203 and
  // 75 goes on at 10204. The last, 104, gives 10225, just below the stage files.
  if (c <= 66) return 10137 + c;
  if (c >= 75 && c <= 84) return 10204 + (c - 75);
  if (c >= 86 && c <= 94) return 10214 + (c - 86);
  if (c == 96) return 10223;
  if (c == 103 || c == 104) return 10224 + (c - 103);
  return kNoEffectFile;
}

u32 StageEffectSetFile(u32 stage, u32 variant) {
  if (stage <= 52) return 10226 + stage;
  // Four files a stage: stage 62, variant 1 gives 10279 + 8 + 1 = 10288. The variant has to stay
  // below 4, since 4 would already name the next stage's first file. Stages up to 52 ignore it.
  if (stage >= 60 && stage <= 64) return 10279 + 4 * (stage - 60) + variant;
  if (stage >= 70 && stage <= 73) return 10299 + 4 * (stage - 70) + variant;
  // Stages 121-130 have no entries either.
  return kNoEffectFile;
}

void SetPlayerCharacterEffects(CEffectManager* m, u32 c, bool withOption1, u32 slot, bool withoutOption2, u8 a,
                               u8 b) {
  if (!m || c >= 114) return;
  EffectCharacterRequests& r = m->Requests();
  // Bits only accumulate: a second request for the same character can add an option but not take
  // one away.
  EffectCharacterRequests::Set(r.requested, c);
  if (withOption1) EffectCharacterRequests::Set(r.option1, c);
  if (!withoutOption2) EffectCharacterRequests::Set(r.option2, c);
  // A slot above 1 still gets the character's set loaded, just no textures or mesh.
  if (slot > 1) return;
  r.slots[slot].textureA = a != kNoCharacterEffect ? a : CharacterEffectTextureA(c);
  r.slots[slot].textureB = b != kNoCharacterEffect ? b : CharacterEffectTextureB(c);
  r.slots[slot].mesh = CharacterEffectMesh(c);
}

// ---- the manager's sets

bool CEffectManager::LoadSets(u32 kind, orgl::IMemoryAllocator* allocator) {
  CEffectBankLoader* loader = SetsLoader0(this);
  if (!loader) return false;
  orgl::IMemoryAllocator* effects = allocator ? allocator : m_allocator;
  // Stops at the first failure. Sets loaded before it stay loaded and listed, so UnloadSets of the
  // same kind is the way to clean up.
  for (EffectSetListEntry* e = m_sets.First(); e; e = e->next)
    if (e->kind == kind && !loader->LoadSet(e->serial, effects)) return false;
  return true;
}

void CEffectManager::UnloadSets(u32 kind) {
  CEffectBankLoader* loader = SetsLoader0(this);
  for (EffectSetListEntry* e = m_sets.First(); e;) {
    // Read before Remove, which hands the entry back to the pool.
    EffectSetListEntry* next = e->next;
    if (e->kind == kind) {
      if (loader) loader->UnloadSet(e->serial);
      m_sets.Remove(e);
    }
    e = next;
  }
}

bool CEffectManager::LoadCommonEffects() {
  // The list must exist before the common set can be registered in it.
  if (!m_sets.Init(&m_heap)) return false;
  CEffectBankLoader* loader = m_controller->GetLoader(0);
  if (!loader->LoadBase(0, true, true)) return false;
  (void)RegisterSetListFile(this, kCommonEffectListFile, kEffectSetCommon, {0, 0});
  // A common set that fails leaves bank 0 as it is: its effects do not play.
  (void)LoadSets(kEffectSetCommon, m_allocator);
  return true;
}

bool LoadCharacterEffects(CEffectManager* m) {
  EffectCharacterRequests& r = m->Requests();
  if (!r.Any()) return true;
  for (u32 c = 0; c < kEffectCharacterBits; ++c) {
    // One bit a character, so two players with the same character register its set once.
    if (!EffectCharacterRequests::Test(r.requested, c)) continue;
    const u32 file = CharacterEffectListFile(c);
    if (file == kNoEffectFile) continue;
    (void)RegisterSetListFile(m, file, kEffectSetCharacter,
                     {EffectCharacterRequests::Test(r.option1, c), EffectCharacterRequests::Test(r.option2, c)});
  }
  CEffectBankLoader* loader = SetsLoader0(m);
  // Player p owns texture slots 2 + p and 4 + p and mesh slot 1 + p. Character 5 as player 0 puts
  // file 10324 into texture slot 2, 10392 into slot 4 and mesh file 10538 into slot 1. A slot
  // still taken from an earlier load fails the call.
  for (u32 p = 0; p < 2 && SetsHaveDevice(); ++p) {
    const EffectCharacterNumbers& n = r.slots[p];
    if (n.textureA != kNoCharacterEffect && !loader->LoadTextureSlot(kCharacterEffectTextureBase + n.textureA, 2 + p))
      return false;
    if (n.textureB != kNoCharacterEffect && !loader->LoadTextureSlot(kCharacterEffectTextureBase + n.textureB, 4 + p))
      return false;
    if (n.mesh != kNoCharacterEffect && !loader->LoadMeshSlot(kCharacterEffectMeshBase + n.mesh, 1 + p, false))
      return false;
  }
  if (CPostEffectManager* post = GetPostEffectManager()) {
    IEffectBattleInputs* battle = g_EffectServices.battle;
    // The bursts are extras: a battle goes on without them.
    if (battle && battle->GetPlayerCount() == 2) {
      // With two players the person ids decide for each scene. Otherwise only scene 0 gets bursts,
      // chosen by the option 1 bits of characters 3 and 9.
      for (u32 scene = 0; scene < 2; ++scene) {
        const u32 person = battle->GetPersonId(scene);
        (void)post->LoadScreenBursts(scene, person == 3, person == 9);
      }
    } else {
      (void)post->LoadScreenBursts(0, EffectCharacterRequests::Test(r.option1, 3),
                                   EffectCharacterRequests::Test(r.option1, 9));
    }
  }
  return true;
}

bool LoadBattleEffects(CEffectManager* m) {
  if (!SetsLoader0(m) || !m->Sets().IsReady()) return false;
  const u32 stage = g_EffectServices.stage ? g_EffectServices.stage->GetStageNumber() : 0;
  if (stage < 130) {
    // The battle takes variant 0 whatever the stage inputs report; other variants come in as extra
    // sets.
    const u32 file = StageEffectSetFile(stage, 0);
    if (file != kNoEffectFile) (void)RegisterSetListFile(m, file, kEffectSetBattle, kLoadedSetOptions);
  }
  for (u32 file : kBattleEffectListFiles) (void)RegisterSetListFile(m, file, kEffectSetBattle, kLoadedSetOptions);
  // A false return here or below leaves what was registered and loaded so far in place, for
  // UnloadBattleEffects to take down.
  if (!m->LoadSets(kEffectSetBattle, nullptr)) return false;
  if (!LoadCharacterEffects(m)) return false;
  // Comes last because LoadCharacterEffects has only just put these sets in the list.
  return m->LoadSets(kEffectSetCharacter, nullptr);
}

void WaitForDisplayLists(CEffectManager* m) {
  if (!m || !m->Controller() || m->Controller()->IsUpdating()) return;
  if (CEffectFrameTarget* target = m->FrameTarget()) target->WaitForLists();
}

void UnloadBattleEffects(CEffectManager* m) {
  if (!m || !m->Controller()) return;
  // Freeing instances while the worker walks them would pull objects from
  // under it.
  m->WaitForWorkerIdle();
  WaitForDisplayLists(m);
  CEffectController* c = m->Controller();
  // Instances go before the sets, so none is left playing an effect that is unloaded below.
  c->FreeAllInstances();
  EffectCharacterRequests& r = m->Requests();
  if (CEffectBankLoader* loader = SetsLoader0(m)) {
    m->UnloadSets(kEffectSetCharacter);
    if (CPostEffectManager* post = GetPostEffectManager()) post->UnloadScreenBursts();
    for (u32 p = 0; p < 2; ++p) {
      loader->ReleaseTextureSlot(2 + p);
      loader->ReleaseTextureSlot(4 + p);
      loader->ReleaseMeshSlot(1 + p);
      r.slots[p] = {};
    }
    m->UnloadSets(kEffectSetBattle);
  }
  r.ClearCharacters();
  if (CEffectFrameTarget* target = m->FrameTarget()) {
    (void)target->RecreateLists();
    // The draw passes hold the lists as well.
    for (u32 n = 0; n < kEffectDisplayListCount; ++n) c->DrawState().lists[n] = target->List(n);
  }
}

// ---- event scenes

bool LoadEventSceneEffects(CEffectManager* m, u32 id) {
  CEffectBankLoader* loader = m && m->Controller() ? m->Controller()->GetLoader(2) : nullptr;
  return loader && loader->Load(id, true);
}

void UnloadEventSceneEffects(CEffectManager* m) {
  CEffectBankLoader* loader = m && m->Controller() ? m->Controller()->GetLoader(2) : nullptr;
  if (!loader) return;
  loader->ReleaseEffects();
  loader->Unload();
}

bool RegisterExtraEffectSet(CEffectManager* m, u32 fileId) {
  if (!SetsLoader0(m) || !m->Sets().IsReady() || fileId == kNoEffectFile) return false;
  return RegisterSetListFile(m, fileId, kEffectSetExtra, kLoadedSetOptions);
}

bool LoadExtraEffectSets(CEffectManager* m) {
  CEffectBankLoader* loader = SetsLoader0(m);
  if (!loader) return false;
  // Taking the slot first also guards against a second load: with a device, the taken slot ends
  // the call before any set is touched.
  if (SetsHaveDevice() && !loader->LoadTextureSlot(kExtraEffectTextureFile, 1)) return false;
  // A set that fails leaves its effects out; the scene plays on.
  (void)m->LoadSets(kEffectSetExtra, nullptr);
  return true;
}

void UnloadExtraEffectSets(CEffectManager* m) {
  CEffectBankLoader* loader = SetsLoader0(m);
  if (!loader) return;
  m->WaitForWorkerIdle();
  WaitForDisplayLists(m);
  // Layer 3 is left alone, so its effects play on after the extra sets are gone.
  for (u32 layer = 0; layer < 3; ++layer) m->Controller()->FreeLayer(layer);
  m->UnloadSets(kEffectSetExtra);
  // Frees the slot for the next LoadExtraEffectSets, which would fail on it otherwise.
  loader->ReleaseTextureSlot(1);
}
