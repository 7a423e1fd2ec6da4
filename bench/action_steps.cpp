// The action choice and the action execution (steps 1 and 2 of a
// character's frame) for 300 fixture characters on one thread, as one
// worker runs them. Each character runs a looping action whose two-entry
// transition list is tested every frame and takes a request every 30th
// frame, so the whole chain, the transition test and the action start all
// run. Reported: the time of one frame of 300 characters against a sixth
// of a 60 Hz frame, and the actions started per frame.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_execution.h"
#include "game/battle/model/chara_model_set.h"

namespace {

constexpr u32 kCharacters = 300;
constexpr f32 kStep = 1.0f / 60.0f;
constexpr f64 kBudgetMs = 1000.0 / 60.0 / 6.0;

class CActionCrowd {
 public:
  CActionCrowd() {
    m_records.assign(8, ActionRecord{});
    for (u16 i = 0; i < m_records.size(); ++i) {
      ActionRecord& r = m_records[i];
      r.id = i;
      r.motionIndex = i % 4;
      r.nextActionId = i;  // loops
      r.playSpeed = 1.0f;
      r.turnRate = 3.0f;
      r.turnEndFrame = 10.0f;
      r.motionMode = static_cast<u16>(i % 2 ? 1 : 0);
    }
    for (MotionEntry& m : m_motions) m.length = 1.0f;
    // Action 1: a button transition to 2 (never pressed) and a window
    // transition to 3 late in the motion.
    m_transitions[0] = {};
    m_transitions[0].targetId = 2;
    m_transitions[0].buttonMask = 1u << 4;
    m_transitions[0].windowEnd = 1.0f;
    m_transitions[0].next = &m_transitions[1];
    m_transitions[1] = {};
    m_transitions[1].targetId = 3;
    m_transitions[1].windowStart = 0.9f;
    m_transitions[1].windowEnd = 1.0f;
    m_transitions[1].requiredId = 255;
    m_transitions[1].levelIndex = m_transitions[1].levelMinimum = 255;
    m_transitions[1].requiredRequest = m_transitions[1].actionWordA = m_transitions[1].minimumRank =
        m_transitions[1].actionWordB = 65535;
    m_transitions[0].requiredId = 255;
    m_transitions[0].levelIndex = m_transitions[0].levelMinimum = 255;
    m_transitions[0].requiredRequest = m_transitions[0].actionWordA = m_transitions[0].minimumRank =
        m_transitions[0].actionWordB = 65535;
    m_records[1].transitions = &m_transitions[0];
    m_sets = std::make_unique<CCharaModelSet[]>(kCharacters);
    for (u32 i = 0; i < kCharacters; ++i) {
      auto c = std::make_unique<CCharacter>();
      c->m_stateA |= kCharaStateAVisible | kCharaStateAActive;
      c->m_stats.rankClass = static_cast<i8>(i % 10 == 0 ? 1 : 3);
      c->m_bodyVisual.modelSet = &m_sets[i];
      m_sets[i].channels[0].motionIn = &m_motion;
      c->m_action.actionTable = m_records.data();
      c->m_action.actionCount = static_cast<u32>(m_records.size());
      c->m_action.motionTable = m_motions.data();
      c->m_action.motionCount = static_cast<u32>(m_motions.size());
      c->m_action.actionSlots[0].record = &m_records[1];
      c->m_frameRandom = i * 2654435761u;
      m_characters.push_back(std::move(c));
    }
    m_frame.scaledStep = m_frame.stepSeconds = kStep;
  }

  void Frame(u32 n) {
    ++m_frame.frameCounter;
    SCharaStepContext context;
    context.frame = &m_frame;
    for (u32 i = 0; i < kCharacters; ++i) {
      CCharacter* c = m_characters[i].get();
      if ((n + i) % 30 == 0) c->m_requestedActionId = static_cast<u16>(1 + (n + i) % 4);
      UpdateActions(c, context);
      if (c->m_action.nextAction) ++m_started;
      StepCharacterExecution(c, context);
    }
  }

 private:
  std::vector<ActionRecord> m_records;
  std::array<MotionEntry, 4> m_motions{};
  std::array<ActionTransition, 2> m_transitions{};
  SCharaMotion m_motion;
  std::unique_ptr<CCharaModelSet[]> m_sets;
  std::vector<std::unique_ptr<CCharacter>> m_characters;
  SWorldFrameContext m_frame;

 public:
  u64 m_started = 0;  // actions the choice started
};

void BM_ActionChoiceAndExecution(benchmark::State& state) {
  CActionCrowd crowd;
  u32 n = 0;
  f64 total = 0.0;
  u64 runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    crowd.Frame(n++);
    total += std::chrono::duration<f64>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  const f64 ms = runs ? total / static_cast<f64>(runs) * 1000.0 : 0.0;
  state.counters["characters"] = kCharacters;
  state.counters["share_of_sixth_frame"] = ms / kBudgetMs;
  state.counters["starts_per_frame"] = runs ? static_cast<f64>(crowd.m_started) / static_cast<f64>(runs) : 0.0;
}
BENCHMARK(BM_ActionChoiceAndExecution)->Unit(benchmark::kMicrosecond);

}  // namespace
