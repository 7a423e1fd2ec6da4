// Draw items come from particle data: any types, flags, kinds, floats and
// counts must build into the frame without writing outside its vertex
// memory or batch array (both sit in blocks of their exact size, so the
// sanitizer sees any stray write), and every batch must describe vertices
// inside what was used.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_draw_test_support.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr size_t kItemBytes = 160;
constexpr u32 kMaxListVertices = 8;

void Callback(orgl::S_EFFECT_DRAW_ITEM*, orgl::CEffectDrawContext*, const orgl::S_FLOAT_MATRIX44*) {}

struct Input {
  const u8* data;
  size_t size;
  size_t at = 0;
  bool Take(void* out, size_t n) {
    if (size - at < n) return false;
    std::memcpy(out, data + at, n);
    at += n;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  u8 shape[2] = {};
  if (!in.Take(shape, 2)) return 0;
  orgl::test::CTestFrame frame(1 + shape[0] % 64, 1 + shape[1] % 16);
  frame.frame.view.lightRow[0] = 0.5f;
  frame.frame.view.lightRow[1] = -0.25f;
  orgl::S_FLOAT_MATRIX44 transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  in.Take(&transform, sizeof transform);
  // Each item in a block of its own: header bytes, then list vertices.
  std::vector<std::unique_ptr<u8[]>> blocks;
  std::vector<orgl::S_EFFECT_DRAW_ITEM*> items;
  while (items.size() < 32) {
    auto block = std::make_unique<u8[]>(kItemBytes + kMaxListVertices * sizeof(orgl::S_EFFECT_LIST_VERTEX));
    std::memset(block.get(), 0, kItemBytes + kMaxListVertices * sizeof(orgl::S_EFFECT_LIST_VERTEX));
    if (!in.Take(block.get(), kItemBytes)) break;
    auto* item = reinterpret_cast<orgl::S_EFFECT_DRAW_ITEM*>(block.get());
    item->type %= 12;  // types 10 and 11 must be refused
    if (item->type == orgl::kItemCallback) {
      reinterpret_cast<orgl::S_EFFECT_CALLBACK_ITEM*>(item)->callback = Callback;
    } else if (item->type == orgl::kItemTriangleList || item->type == orgl::kItemLineList) {
      auto* list = reinterpret_cast<orgl::S_EFFECT_LIST_ITEM*>(item);
      // Counts past the vertices present stay past 4095 so that they are refused.
      if (list->count > kMaxListVertices && list->count <= orgl::kMaxBatchVertices) list->count = kMaxListVertices;
      in.Take(list->Vertices(), kMaxListVertices * sizeof(orgl::S_EFFECT_LIST_VERTEX));
    } else if (item->type == orgl::kItemTransformed) {
      auto* t = reinterpret_cast<orgl::S_EFFECT_TRANSFORMED_ITEM*>(item);
      t->inner = items.empty() ? nullptr : items.back();
      t->transform = &transform;
    }
    items.push_back(item);
    blocks.push_back(std::move(block));
  }
  // Exact-size copies of the frame's memory.
  const u32 vertexBytes = frame.frame.vertexBytes;
  auto vertices = std::make_unique<u8[]>(vertexBytes);
  auto batches = std::make_unique<orgl::S_EFFECT_BATCH[]>(frame.frame.batchCapacity);
  frame.frame.vertexMemory = vertices.get();
  frame.frame.batches = batches.get();
  orgl::CEffectDrawContext context;
  context.SetFrameBlend(shape[0] & 1);
  frame.Build(&context, items);
  const orgl::S_EFFECT_FRAME& f = frame.frame;
  if (f.frontCount + f.backCount != f.batchCount || f.batchCount > f.batchCapacity) __builtin_trap();
  if (context.GetVerticesUsed() * sizeof(orgl::S_EFFECT_VERTEX) > vertexBytes) __builtin_trap();
  for (u32 i = 0; i < f.batchCount; ++i) {
    const orgl::S_EFFECT_BATCH& b =
        i < f.frontCount ? f.batches[i] : f.batches[f.batchCapacity - 1 - (i - f.frontCount)];
    // Instance batches pack differently; ordinary ones have primitive 1 or 4.
    const u32 p = b.Primitive();
    if ((p == orgl::kPrimitiveQuads || p == orgl::kPrimitiveLines) &&
        u64{b.firstVertex} + b.VertexCount() > context.GetVerticesUsed())
      __builtin_trap();
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto item = [](u16 type, u16 flags, u16 drawKind, u16 vertexKind) {
    std::vector<u8> b(kItemBytes, 0);
    std::memcpy(b.data(), &type, 2);
    std::memcpy(b.data() + 2, &flags, 2);
    std::memcpy(b.data() + 8, &drawKind, 2);
    std::memcpy(b.data() + 10, &vertexKind, 2);
    const f32 one = 1.0f, quarter = 0.25f;
    for (size_t at : {20u, 24u, 40u, 44u}) std::memcpy(b.data() + at, &one, 4);
    std::memcpy(b.data() + 68, &quarter, 4);
    return b;
  };
  std::vector<std::vector<u8>> seeds;
  std::vector<u8> s = {40, 7};
  const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  s.insert(s.end(), reinterpret_cast<const u8*>(identity), reinterpret_cast<const u8*>(identity) + 64);
  for (auto [type, flags, kind, vk] : {std::array<u16, 4>{0, 0, 0, 17}, {1, 4, 0, 24}, {2, 1, 6, 40}, {6, 16, 6, 130},
                                       {2, 64, 0, 54}, {9, 0, 0, 0}, {7, 0, 0, 0}})
    for (u8 b : item(type, flags, kind, vk)) s.push_back(b);
  seeds.push_back(s);
  std::vector<u8> list = {3, 2};
  list.insert(list.end(), reinterpret_cast<const u8*>(identity), reinterpret_cast<const u8*>(identity) + 64);
  std::vector<u8> l = item(3, 8, 0, 23);
  const u32 count = 3;
  std::memcpy(l.data() + 80, &count, 4);
  list.insert(list.end(), l.begin(), l.end());
  list.resize(list.size() + kMaxListVertices * 32, 0x3F);
  seeds.push_back(list);
  return seeds;
}
