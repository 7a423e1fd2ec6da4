#pragma once
// The effect draw passes: each binds one of the four game effect shaders
// with the frame's inputs (EffectDrawInputs), sets the depth, stencil and
// raster state its lists need, lets the engine draw the display list and
// unbinds again; and the four scene coordinators through which the
// renderer's passes reach them. Main thread, during the renderer's frame.
//
// Only coordinator A's hook 2 and B's hook 1 ask the runner to wait for the
// worker; the live manager's runner also waits before each pass it draws, so
// that no pass reads the lists while the worker's frame runs.
#include "engine/scene/scene.h"
#include "game/effect/effect_draw_inputs.h"

class CEffectController;
class CEffectManager;

// What the coordinators run: the manager's passes (CreateEffectCoordinators
// gives them one over the live manager; tests log the calls).
class IEffectPassRunner {
 public:
  virtual ~IEffectPassRunner() = default;
  virtual void WaitForWorker() = 0;
  virtual void DrawLists01() = 0;
  virtual void DrawLists67() = 0;
  virtual void DrawStencil1() = 0;
  virtual void DrawStencil2() = 0;
};

// The render settings the coordinator hands the renderer's pass (blend
// word, then the pass words), as the scene passes take them.
struct EffectCoordinatorSettings {
  u32 blendWord;
  u32 words[10];
};

// Hook 1 is the interface's Draw; hooks 2-4 are called by the pass
// callbacks. Every hook of the base is empty.
class CEffectSceneCoordinator : public orgl::ISceneCoordinator {
 public:
  explicit CEffectSceneCoordinator(IEffectPassRunner* runner = nullptr);
  ~CEffectSceneCoordinator() override = default;
  void Draw(orgl::CScene* scene) override { DrawSlot1(scene); }
  virtual void DrawSlot1(orgl::CScene* /*scene*/) {}
  virtual void DrawSlot2(orgl::CScene* /*scene*/) {}
  virtual void DrawSlot3(orgl::CScene* /*scene*/) {}
  virtual void DrawSlot4(orgl::CScene* /*scene*/) {}
  const EffectCoordinatorSettings& Settings() const { return m_settings; }

 protected:
  IEffectPassRunner* m_runner;

 private:
  EffectCoordinatorSettings m_settings;
};

// A: lists 0/1, the worker waited for before stencil pass 1.
class CEffectCoordinatorA final : public CEffectSceneCoordinator {
 public:
  using CEffectSceneCoordinator::CEffectSceneCoordinator;
  void DrawSlot1(orgl::CScene*) override { m_runner->DrawLists01(); }
  void DrawSlot2(orgl::CScene*) override {
    m_runner->WaitForWorker();
    m_runner->DrawStencil1();
  }
  void DrawSlot4(orgl::CScene*) override { m_runner->DrawLists01(); }
};
// B: stencil pass 2, the worker waited for in hook 1.
class CEffectCoordinatorB final : public CEffectSceneCoordinator {
 public:
  using CEffectSceneCoordinator::CEffectSceneCoordinator;
  void DrawSlot1(orgl::CScene*) override {
    m_runner->WaitForWorker();
    m_runner->DrawStencil2();
  }
  void DrawSlot4(orgl::CScene*) override { m_runner->DrawStencil2(); }
};
// C: lists 6/7.
class CEffectCoordinatorC final : public CEffectSceneCoordinator {
 public:
  using CEffectSceneCoordinator::CEffectSceneCoordinator;
  void DrawSlot1(orgl::CScene*) override { m_runner->DrawLists67(); }
};

// The manager's four coordinators (C, A, B and the unused D) with the
// runner over the manager, in one block of the allocator.
struct EffectCoordinatorSet;
[[nodiscard]] EffectCoordinatorSet* CreateEffectCoordinators(CEffectManager* manager, orgl::IMemoryAllocator* allocator);
void DestroyEffectCoordinators(EffectCoordinatorSet* set, orgl::IMemoryAllocator* allocator);
// 0 C, 1 A, 2 B, 3 D.
CEffectSceneCoordinator* GetCoordinatorOf(EffectCoordinatorSet* set, u32 n);
// The getters: 0 gives C, 1 A, 2 B; null otherwise or without a manager.
CEffectSceneCoordinator* GetEffectCoordinator(CEffectManager* manager, u32 n);

// Pass callbacks (argument: the coordinator).
void CallCoordinatorSlot2(orgl::CScene* scene, u64 coordinator);
void CallEffectCoordinatorSlot1(orgl::CScene* scene, u64 coordinator);
void CallEffectCoordinatorSlot4(orgl::CScene* scene, u64 coordinator);

// ---- the passes over the controller's draw state (nothing without one)
void DrawEffectLists01(CEffectController* c);
void DrawEffectLists67(CEffectController* c);
void DrawEffectLists23(CEffectController* c);
void DrawEffectLists45(CEffectController* c);
void DrawEffectLists2345(CEffectController* c);
void DrawEffectListsStencil1(CEffectController* c);
void DrawEffectListsStencil2(CEffectController* c);
void DrawEffectListsAll(CEffectController* c);
void DrawEffectList8(CEffectController* c);

// A pass that draws display lists itself (mode 3): lists 0 then 6 are
// handed to it, with no textures set.
class IEffectListPass {
 public:
  virtual ~IEffectListPass() = default;
  virtual void DrawEffectDisplayList(orgl::CDX11EffectDisplayList* list, u32 mode) = 0;
};
void DrawEffectListsInPass(CEffectController* c, IEffectListPass* pass);

// Stencil reference the stencil passes leave in the buffer.
inline constexpr u32 kEffectStencilReference = 32;
