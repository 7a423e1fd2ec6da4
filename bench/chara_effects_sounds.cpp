// The characters' effect and sound upkeep of one frame: 300 characters
// (the world's ordinary ones) each reading ten effect definitions (one
// effect always on, one for a third of them, eight waiting), half of them
// with a changed condition word each frame (so every definition is tested
// again and the running ones restart), each with two sound events in its
// running action. Reported: the frame's time, its share of the budget (a
// tenth of a 60 Hz frame, 1.667 ms) and the effects running at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "game/battle/action_record_info.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/chara_effect.h"
#include "game/battle/chara_sound.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/effect/effect_manager_test_support.h"

namespace {

constexpr u32 kCharacters = 300;
constexpr u32 kDefinitions = 10;
constexpr f32 kStep = 1.0f / 60.0f;
// Effects that end half a second after they stop emitting, as short looks do.
constexpr f32 kEffectSeconds = 0.5f;
constexpr f64 kBudgetMs = 1000.0 / 60.0 / 10.0;
constexpr u32 kAnyTarget = kEffectDefPlayerControlled | kEffectDefPlayerUncontrolled | kEffectDefLowRank;
constexpr u32 kBuffShown = 0x8000000;  // condition word A: buff bit 0
// Buff bit 2 changes condition word A and nothing any definition reads:
// every definition is tested again and the running ones restart.
constexpr u32 kDirtyBuff = 1u << 2;

// Counts what would play and plays nothing.
class CNullSoundOutput final : public ICharaSoundOutput {
 public:
  u32 Play(u32) override { return ++plays; }
  u32 Play3d(u32, const orgl::S_FLOAT_VECTOR4&) override { return ++plays; }
  void SetPitch(u32, f32) override {}
  void SetVolume(u32, f32) override {}
  bool IsListed(u32) override { return false; }
  S_SE_EMITTER* AcquireEmitter(const orgl::S_FLOAT_VECTOR4&) override { return nullptr; }
  void EmitterPlay(S_SE_EMITTER*, u32, bool) override {}
  void EmitterStop(S_SE_EMITTER*, u32) override {}
  void PlayGroupSe(u32, u32, u32, f32) override { ++plays; }
  void PlayGroupSe3d(u32, u32, u32, const CCharacter*, f32) override { ++plays; }
  void PlayCharacterSe(u32, const CCharacter*) override { ++plays; }
  EffectHandle PlayEffect(u32) override { return EffectHandle{}; }
  bool IsEffectAlive(EffectHandle) override { return false; }
  void SetEffectPosition(EffectHandle, const orgl::S_FLOAT_VECTOR4&) override {}
  u16 GetWeaponEffectId(u32, u32) override { return kSoundNone; }
  u64 plays = 0;
};

// Takes the effect manager's posts and drops them.
class CNullFrameTarget final : public IEffectFrameTarget {
 public:
  bool BeginList(u32) override { return true; }
  void PostUpdate(u32, orgl::CEffectObject*, f32) override {}
  void EndList(u32) override {}
  void FinishFrame() override {}
};

std::vector<talv::fixtures::EffectRecordFixture> Records() {
  std::vector<talv::fixtures::EffectRecordFixture> r(64);
  for (auto& e : r) e.number = 1;
  return r;
}

CharaEffectDef Definition(u16 effect, u16 joint, u32 maskA, u8 levelTest = 0) {
  CharaEffectDef d{};
  d.typeFilter = -1;
  d.effectId = effect;
  d.endEffectId = 65535;
  d.jointId = joint;
  d.scale[0] = d.scale[1] = d.scale[2] = 1.0f;
  d.maskA = maskA;
  d.flags = kAnyTarget;
  d.maskB = 65535;
  d.levelTest = levelTest;
  return d;
}

// The definition file of one shared list: one effect always on, one while
// buff bit 0 is set, and eight waiting for charges and timers that never come.
std::vector<u8> DefinitionFile() {
  std::vector<CharaEffectDef> defs;
  defs.push_back(Definition(3, 5, 0));
  defs.push_back(Definition(4, 6, kBuffShown));
  for (u32 k = 0; defs.size() < kDefinitions; ++k) {
    defs.push_back(k % 2 ? Definition(static_cast<u16>(5 + k), 7, 0x400)
                         : Definition(static_cast<u16>(5 + k), 8, 0, static_cast<u8>(0x1 | (0x10 << (k % 3)))));
  }
  std::vector<u8> out(8);
  const u32 lists = 1, at = 8, count = static_cast<u32>(defs.size());
  std::memcpy(out.data(), &lists, 4);
  std::memcpy(out.data() + 4, &at, 4);
  std::vector<u8> list(16 + count * sizeof(CharaEffectDef));
  std::memcpy(list.data(), &count, 4);
  std::memcpy(list.data() + 16, defs.data(), count * sizeof(CharaEffectDef));
  out.insert(out.end(), list.begin(), list.end());
  return out;
}

// Two sound events: one early in the action, one past its end.
std::vector<u8> SoundEvents() {
  std::vector<u8> out;
  for (const f32 time : {0.0f, 999.0f}) {
    u8 e[12] = {};
    const i16 bone = 0;
    const u16 id = 40;
    std::memcpy(e, &bone, 2);
    std::memcpy(e + 2, &id, 2);
    std::memcpy(e + 4, &time, 4);
    out.insert(out.end(), e, e + 12);
  }
  return out;
}

struct SBenchCharacter {
  CCharacter chara;
  CCharaModelSet model;
  CCharaEffectState state;
  CCharaVoiceList voices;
  ActionRecord action{};
  orgl::S_FLOAT_MATRIX44 bones[CCharacter::kBoneCount];
};

class CEffectsScene {
 public:
  CEffectsScene()
      : m_effects({{1, talv::fixtures::SimpleEffectObjectFile(1, kEffectSeconds)}}, std::vector<u32>(1400, 0), Records(), nullptr,
                  64u << 20) {
    if (!m_effects.ok) return;
    m_effects.controller->SetFrameTarget(&m_target);
    m_effects.manager->Limiter(0).Configure(70, 1.0f, 1.0e9f);
    m_effects.manager->Limiter(1).Configure(70, 1.0f, 1.0e9f);
    m_definitions = CCharaEffectDefinitions::Read(DefinitionFile());
    if (!m_definitions) return;
    m_served.Serve(&*m_definitions);
    g_BattleWorldServices.sound = &m_sound;
    m_events = SoundEvents();
    for (u32 i = 0; i < kCharacters; ++i) {
      auto b = std::make_unique<SBenchCharacter>();
      for (u32 j = 0; j < CCharacter::kBoneCount; ++j) {
        b->bones[j] = orgl::kIdentityMatrix;
        b->bones[j].m[3][0] = static_cast<f32>(150 * (i % 20) + j);
        b->bones[j].m[3][2] = static_cast<f32>(150 * (i / 20));
      }
      b->model.flags = 1;
      b->model.poseView.jointMatrices = b->bones;
      b->model.poseView.previousJointMatrices = b->bones;
      b->model.poseView.jointCount = CCharacter::kBoneCount;
      CCharacter& c = b->chara;
      c.m_bodyVisual.modelSet = &b->model;
      c.SetBoneBuffer(b->bones, CCharacter::kBoneCount);
      c.m_stateA = kCharaStateAVisible | kCharaStateAActive;
      c.m_position = {b->bones[0].m[3][0], 0.0f, b->bones[0].m[3][2], 1.0f};
      // The record's sound slots lie in the events, bound as a layout's.
      b->action.id = 5;
      b->action.soundEvents = m_events.data();
      b->action.soundEventCount = static_cast<u16>(m_events.size() / kSoundEventSize);
      (void)BindActionRecordInfos({&b->action, 1, m_events, 0});
      c.m_action.actionSlots[0].record = &b->action;
      c.m_effectStateRecord = &b->state;
      c.m_voiceRecord = &b->voices;
      c.m_effects.Reset();
      if (i % 3 == 0) c.m_figureBuff.buffWord = 1u;  // a third show the buff's effect
      m_characters.push_back(std::move(b));
    }
    m_ok = true;
  }
  ~CEffectsScene() {
    for (auto& b : m_characters) {
      ReleaseAllStateEffects(&b->state);
      b->chara.m_bodyVisual.modelSet = nullptr;
    }
    g_BattleWorldServices.sound = nullptr;
    ReleaseActionRecordInfos();
  }
  CEffectsScene(const CEffectsScene&) = delete;
  CEffectsScene& operator=(const CEffectsScene&) = delete;

  bool Ok() const { return m_ok; }

  // Half the characters flip the dirty bit, then every character
  // runs its effects and sounds; returns the time of the upkeep alone.
  f64 Frame(u32 frame) {
    for (u32 i = frame % 2; i < kCharacters; i += 2) m_characters[i]->chara.m_figureBuff.buffWord ^= kDirtyBuff;
    const auto start = std::chrono::steady_clock::now();
    for (auto& b : m_characters) {
      b->chara.m_motionTime = 0.5f * static_cast<f32>(frame % 2);
      b->chara.UpdateEffectsAndSounds(kStep);
    }
    const f64 ms = std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - start).count();
    m_effects.Frame(kStep);
    return ms;
  }

  u64 SoundsPlayed() const { return m_sound.plays; }
  // The definitions' effects running now.
  u32 LiveEffects() {
    u32 live = 0;
    for (auto& b : m_characters) {
      for (const EffectHandle h : b->state.definitions) live += IsEffectAlive(m_effects.manager, h) ? 1u : 0u;
    }
    return live;
  }

 private:
  test::CEffectManagerFixture m_effects;
  CNullFrameTarget m_target;
  CNullSoundOutput m_sound;
  std::optional<CCharaEffectDefinitions> m_definitions;
  test::CServedEffectDefinitions m_served;
  std::vector<u8> m_events;
  std::vector<std::unique_ptr<SBenchCharacter>> m_characters;
  bool m_ok = false;
};

void BM_CharaEffectsAndSounds(benchmark::State& state) {
  CEffectsScene scene;
  if (!scene.Ok()) {
    state.SkipWithError("the effect manager or the definitions could not be made");
    return;
  }
  u32 frame = 0;
  f64 totalMs = 0.0;
  for (auto _ : state) {
    const f64 ms = scene.Frame(++frame);
    totalMs += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  const f64 frameMs = state.iterations() ? totalMs / static_cast<f64>(state.iterations()) : 0.0;
  state.counters["frame_ms"] = frameMs;
  state.counters["share_of_budget"] = frameMs / kBudgetMs;
  state.counters["sounds_played"] = static_cast<f64>(scene.SoundsPlayed());
  state.counters["live_effects"] = scene.LiveEffects();
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kCharacters);
}
BENCHMARK(BM_CharaEffectsAndSounds)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
