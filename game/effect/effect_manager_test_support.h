#pragma once
// A manager over fixture archive files: bank 0 with the given effects loaded
// as the common set, a record table, and a frame target that records the posts.
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/system.h"
#include "engine/effect/effect_object.h"
#include "game/data/fake_file_source.h"
#include "game/effect/effect_manager.h"
#include "game/effect/post_effect_services.h"
#include "tools/fixtures/effect_archive.h"
#include "tools/fixtures/effect_shader_set.h"

namespace test {

struct EffectPost {
  u32 list;
  u32 channel;
  orgl::CEffectObject* object;
  f32 step;
  f32 elapsed;  // of container 0 when posted
};

class CRecordingFrameTarget final : public IEffectFrameTarget {
 public:
  bool BeginList(u32) override { return true; }
  void PostUpdate(u32 channel, orgl::CEffectObject* object, f32 step) override {
    const f32 elapsed = object->GetContainerCount() ? object->GetContainer(0)->GetElapsed() : 0.0f;
    posts.push_back({m_list, channel, object, step, elapsed});
  }
  void EndList(u32 list) override { m_list = list + 1; }
  std::vector<EffectPost> Take() {
    m_list = 0;
    std::vector<EffectPost> out;
    out.swap(posts);
    return out;
  }
  std::vector<EffectPost> posts;
  void FinishFrame() override {}

 private:
  u32 m_list = 0;
};

class CQualityInputs final : public IPostEffectGameInputs {
 public:
  u32 GetConfigValue(u32 index) override { return index == kSettingParticlesQuality ? quality : 0; }
  u32 GetRenderWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetSceneFlags() override { return 0; }
  u32 quality = 0;
};

struct EffectFixtureEffect {
  u16 number;
  std::vector<u8> data;
};

class CEffectManagerFixture {
 public:
  CEffectManagerFixture(const std::vector<EffectFixtureEffect>& effects, const std::vector<u32>& info,
                        const std::vector<talv::fixtures::EffectRecordFixture>& records,
                        orgl::CDX11SynergisticGraphicsContext* device = nullptr, u32 heapSize = 16u << 20,
                        const std::vector<u32>& missingFiles = {},
                        const std::vector<std::pair<u32, std::vector<u8>>>& files = {})
      : m_source(&m_fileHeap) {
    if (!orgl::g_pSystem) m_system = orgl::CDX11System::Create(m_systemBlock.data(), m_systemBlock.size(), nullptr);
    std::vector<talv::fixtures::EffectListEntry> list;
    for (const auto& e : effects) list.push_back({e.number, e.data, {}});
    m_source.Set(10127, talv::fixtures::WriteEffectListFile(list));
    m_source.Set(10135, talv::fixtures::WriteEffectInfoFile(info));
    m_source.Set(10136, talv::fixtures::WriteEffectRecordTable(records));
    // Read only with a graphics device.
    m_source.Set(10125, talv::fixtures::WriteEffectTextureFile());
    m_source.Set(10124, talv::fixtures::WriteEffectBankMeshFile());
    // The four effect shader sets (loaded only with a device).
    for (u32 n = 0; n < 4; ++n) m_source.Set(10805 + n, talv::fixtures::WriteEffectShaderSet());
    for (const auto& [id, bytes] : files) m_source.Set(id, bytes);
    for (u32 id : missingFiles) m_source.Remove(id);
    SetGameDataFileSource(&m_source, &m_mainHeap);
    m_previousInputs = g_PostEffectServices.game;
    g_PostEffectServices.game = &quality;
    manager = CEffectManager::Create({&m_mainHeap, &m_fileHeap, heapSize, device});
    if (!manager) return;
    controller = manager->Controller();
    // With a device the engine's lists take the posts.
    if (!device) controller->SetFrameTarget(&target);
    // The manager loads bank 0's base and the common set (10127) itself.
    ok = controller->GetBank(0)->GetSetCount() == 1;
  }
  ~CEffectManagerFixture() {
    CEffectManager::Destroy();
    g_PostEffectServices.game = m_previousInputs;
    SetGameDataFileSource(nullptr, nullptr);
    if (m_system) orgl::ReleaseResourceRef(m_system);
  }
  // One frame: main pass and the worker's frame, waited for.
  void Frame(f32 step = 1.0f / 60) {
    manager->SetupEffectView(step, step);
    manager->WaitForWorkerIdle();
  }

  // Archive files the later loads read.
  CFakeFileSource& Source() { return m_source; }

  CQualityInputs quality;
  CRecordingFrameTarget target;
  CEffectManager* manager = nullptr;
  CEffectController* controller = nullptr;
  bool ok = false;

 private:
  std::vector<u8> m_systemBlock = std::vector<u8>(4 << 20);
  orgl::CDX11System* m_system = nullptr;
  CTestHeap m_mainHeap;
  CTestHeap m_fileHeap;
  CFakeFileSource m_source;
  IPostEffectGameInputs* m_previousInputs = nullptr;
};

}  // namespace test
