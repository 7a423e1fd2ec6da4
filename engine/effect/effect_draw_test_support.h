#pragma once
// A display-list frame in plain memory for the draw-context tests and the
// draw-item fuzz target, with an identity camera at a chosen position.
#include <cstring>
#include <vector>

#include "engine/effect/effect_draw_context.h"

namespace orgl::test {

struct CTestFrame {
  explicit CTestFrame(u32 vertexCapacity, u32 batchCapacity, const f32* eye = nullptr)
      : vertices(vertexCapacity), batches(batchCapacity) {
    std::memset(&frame, 0, sizeof frame);
    frame.vertexMemory = reinterpret_cast<u8*>(vertices.data());
    frame.vertexBytes = vertexCapacity * sizeof(S_EFFECT_VERTEX);
    frame.batches = batches.data();
    frame.batchCapacity = batchCapacity;
    const f32 camera[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}};
    std::memcpy(frame.view.cameraWorld, camera, sizeof camera);
    if (eye) std::memcpy(frame.view.cameraWorld[3], eye, 3 * sizeof(f32));
    PackEffectViewWords(&frame.view);
    InitEffectViewTables(&frame.view);
  }

  // Builds the items as one list, each with user value its index + 1.
  void Build(CEffectDrawContext* context, const std::vector<S_EFFECT_DRAW_ITEM*>& items, u32 limit = 0xFFFFFFFF) {
    entries.assign(items.size(), S_EFFECT_DRAW_ENTRY{});
    for (size_t i = 0; i < items.size(); ++i)
      entries[i] = {items[i], i + 1, i + 1 < items.size() ? &entries[i + 1] : nullptr, 0.0f};
    context->BuildFrame(entries.empty() ? nullptr : entries.data(), &frame, limit);
  }

  std::vector<S_EFFECT_VERTEX> vertices;
  std::vector<S_EFFECT_BATCH> batches;
  std::vector<S_EFFECT_DRAW_ENTRY> entries;
  S_EFFECT_FRAME frame;
};

}  // namespace orgl::test
