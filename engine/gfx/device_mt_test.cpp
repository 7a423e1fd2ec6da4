// The device's caches and registries used from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/gfx/declaration.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/shader.h"
#include "platform/time.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using talv::testing::Drop;

// Each test runs several threads against the one device that the fixture supplies and joins them
// before judging the outcome. Workers report through atomics, and the main thread checks these
// together with reference counts and shared pointers. The first two tests create and drop equal
// objects in parallel, and the last makes constant-size registration compete with a thread that
// keeps taking the device lock.
class DeviceThreadsTest : public talv::testing::GfxTest {};

TEST_F(DeviceThreadsTest, DeclarationsAreSharedAndReleasedAcrossThreads) {
  const S_VERTEX_ELEMENT shared[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 13, 0, 10, 0}};
  std::atomic<bool> sameObject{true};
  // This reference is held until the threads have joined, so the shared declaration is never freed
  // and comparing addresses with it stays meaningful.
  CDX11VertexDeclaration* first = device->CreateVertexDeclaration(shared, 2);
  std::vector<std::thread> threads;
  for (u32 t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // The first field of the second element is 1 to 4 by thread, so no other thread holds this
      // declaration and each pass drops its last reference.
      S_VERTEX_ELEMENT own[] = {{0, 0, 2, 0, 0, 0}, {static_cast<u16>(t + 1), 0, 1, 0, 5, 0}};
      for (u32 i = 0; i < 300; ++i) {
        CDX11VertexDeclaration* a = device->CreateVertexDeclaration(shared, 2);
        CDX11VertexDeclaration* b = device->CreateVertexDeclaration(own, 2);
        if (a != first) sameObject = false;
        Drop(b);
        Drop(a);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(sameObject);
  // All 4 x 300 shared references have been dropped again, which leaves the one taken before the
  // threads began.
  EXPECT_EQ(first->GetRefCount(), 1u);
  Drop(first);
}

TEST_F(DeviceThreadsTest, LayoutSetsAndLayoutsFromSeveralThreads) {
  plat::dxbc::ShaderInfo info = talv::fixtures::MinimalShader(plat::dxbc::ProgramType::Vertex);
  info.inputs = {talv::fixtures::Semantic("POSITION", 0, 0), talv::fixtures::Semantic("TEXCOORD", 0, 1, 0x3)};
  const std::vector<u8> code = plat::dxbc::WriteShader(info);
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  std::vector<CDX11HLVertexShader*> kept(4, nullptr);
  for (u32 t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Threads 0 and 2 use one declaration and threads 1 and 3 another, so layouts are requested
      // for both equal and different declarations at once.
      const S_VERTEX_ELEMENT elements[] = {{0, 0, 2, 0, 0, 0}, {static_cast<u16>(t % 2), 12, 1, 0, 5, 0}};
      for (u32 i = 0; i < 50; ++i) {
        CDX11HLVertexShader* vs = device->CreateVertexShader(code.data(), static_cast<u32>(code.size()));
        CDX11VertexDeclaration* d = device->CreateVertexDeclaration(elements, 2);
        if (!vs || !d || !vs->m_layoutSet->GetInputLayout(d, vs, nullptr)) ok = false;
        Drop(d);
        // The last shader of each thread stays alive past the join, so the layout sets compared
        // below all still exist.
        if (i == 49)
          kept[t] = vs;
        else
          Drop(vs);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(ok);
  for (CDX11HLVertexShader* vs : kept) EXPECT_EQ(vs->m_layoutSet, kept[0]->m_layoutSet);
  for (CDX11HLVertexShader*& vs : kept) Drop(vs);
}

// A host standing in for an executing context: it holds the device lock
// for its whole frame, so a shadow must never be resized during one.
struct FrameHost : IConstantShadowHost {
  bool ResizeConstantShadow(u32, u32, u32, u32) override {
    if (inFrame) resizedDuringFrame = true;
    ++resizes;
    return true;
  }
  std::atomic<bool> inFrame{false};
  std::atomic<bool> resizedDuringFrame{false};
  std::atomic<u32> resizes{0};
};

TEST_F(DeviceThreadsTest, ShadowsAreResizedBetweenFrames) {
  FrameHost host;
  ASSERT_TRUE(device->AddConstantShadowHost(&host));
  std::atomic<bool> stop{false};
  std::thread dispatcher([&] {
    while (!stop) {
      device->GetDeviceLock()->Enter();
      // Set after Enter and cleared before Leave, so a resize made under the device lock cannot
      // see it true.
      host.inFrame = true;
      plat::Sleep(0);
      host.inFrame = false;
      device->GetDeviceLock()->Leave();
      std::this_thread::yield();  // the loaders get the lock between frames, however loaded the machine
    }
  });
  std::vector<std::thread> loaders;
  for (u32 t = 0; t < 2; ++t)
    loaders.emplace_back([&, t] {
      // Each loader raises its own slot, so every size is larger than the one before; in a shared
      // slot, some would arrive too late to count.
      for (u32 size = 1; size <= 64; ++size) device->RegisterConstantBufferSize(kStagePixel, t, size * 1024);
    });
  for (std::thread& t : loaders) t.join();
  stop = true;
  dispatcher.join();
  EXPECT_FALSE(host.resizedDuringFrame);
  // 2 slots x 64 rising sizes give 128 calls, with none left over for the host's joining.
  EXPECT_EQ(host.resizes, 128u);
  EXPECT_EQ(device->GetConstantBufferSize(kStagePixel, 1), 65536u);
  device->RemoveConstantShadowHost(&host);
}

}  // namespace
