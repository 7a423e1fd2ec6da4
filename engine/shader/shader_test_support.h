#pragma once
// Base of the shader-file tests: a heap of their own, checked empty at the
// end so that every refusal is seen to leave nothing allocated.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/shader.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_file.h"

namespace talv::testing {

// A one-pass shader that counts how often it is begun and ended.
class CountingShader : public orgl::CShader {
 public:
  bool Begin() override {
    ++begins;
    return true;
  }
  void End() override { ++ends; }
  u32 ResolvePassCount() override { return 1; }
  bool BeginPass(u32) override { return true; }
  void EndPass() override {}
  void ResetPass() override {}
  int begins = 0, ends = 0;
};

// The mask bit of a parameter slot.
constexpr u64 Bit(u32 slot) { return u64{1} << slot; }
// A packed constant location, as the recording context receives it.
constexpr u32 Loc(u32 slot, u32 offset, u32 count) { return orgl::MakeConstantLocation(slot, offset, count); }

class ShaderHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(heap.Initialize(m_block.get(), kSize, orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                orgl::kHeapClassCount));
  }
  void TearDown() override {
    ReleaseObjects();
    EXPECT_EQ(heap.GetUsedSize(), 0u) << "shader file memory left allocated";
  }
  virtual void ReleaseObjects() {}

  orgl::CShaderFile* Load(const std::vector<u8>& bytes, orgl::IMemoryAllocator* blobAllocator = nullptr) {
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return orgl::CShaderFile::Load(&stream, &heap, blobAllocator);
  }

  orgl::CMemoryAllocator heap;

 private:
  static constexpr u64 kSize = 1u << 20;
  std::unique_ptr<u8[]> m_block{new u8[kSize]};
};

// Constant uploads recorded into one display list that is never submitted
// on its own, reset at the end.
class ConstantStreamTest : public OneListStreamTest {
 protected:
  void ReleaseListObjects() override { ReleaseConstantObjects(); }
  virtual void ReleaseConstantObjects() {}
};

// Constant commands as the stream log writes them.
inline std::string LogBytes(const void* data, u32 n) {
  std::string s;
  for (u32 i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(static_cast<const u8*>(data)[i]);
  return s;
}
inline std::string Inline(u32 stage, u32 location, const void* data, u32 n) {
  return "SetShaderConstants " + std::to_string(stage) + " " + std::to_string(location) + " " + LogBytes(data, n);
}
inline std::string Array(u32 stage, u32 location, u32 count, u32 size, const void* data) {
  return "SetShaderConstantArray " + std::to_string(stage) + " " + std::to_string(location) + " 0 " +
         std::to_string(count) + " " + std::to_string(size) + " " + LogBytes(data, count * size);
}

}  // namespace talv::testing
