#include "platform/gpu/shader_cache.h"

#include <gtest/gtest.h>

#include <cstring>

namespace shader_cache_test {

namespace gpu = plat::gpu;

gpu::TranslationCache Sample() {
  gpu::TranslationCache c;
  gpu::CachedTranslation a;
  a.spirv = {0x07230203, 0x00010000, 0, 8, 0, 0x12345678};
  gpu::ShaderDescriptor d;
  d.kind = gpu::DescriptorKind::UnorderedAccess;
  d.slot = 3;
  d.shape = gpu::DescriptorShape::Buffer;
  d.data = gpu::DescriptorData::Uint;
  d.uavRead = true;
  a.descriptors = {d, gpu::ShaderDescriptor{}};
  c["vertex key"] = a;
  gpu::CachedTranslation b;
  b.spirv = {0x07230203, 1, 2, 3, 4};
  c[std::string("key\0with zero", 13)] = b;
  return c;
}

TEST(TranslationCacheTest, WrittenCachesReadBackWhole) {
  const gpu::TranslationCache sample = Sample();
  const std::vector<u8> bytes = gpu::WriteTranslationCache(sample, "translator 1.2");
  gpu::TranslationCache back;
  std::string error;
  ASSERT_TRUE(gpu::ReadTranslationCache(bytes, "translator 1.2", &back, &error)) << error;
  ASSERT_EQ(back.size(), sample.size());
  for (const auto& [key, t] : sample) {
    ASSERT_TRUE(back.count(key)) << key;
    EXPECT_EQ(back[key].spirv, t.spirv);
    EXPECT_EQ(back[key].descriptors, t.descriptors);
  }
  // Another translator's cache is no fault, only empty.
  EXPECT_TRUE(gpu::ReadTranslationCache(bytes, "translator 1.3", &back, &error));
  EXPECT_TRUE(back.empty());
}

TEST(TranslationCacheTest, MalformedBytesAreRefusedAndLeaveNothing) {
  const std::vector<u8> good = gpu::WriteTranslationCache(Sample(), "t");
  std::string error;
  gpu::TranslationCache out;
  // Every truncation.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(gpu::ReadTranslationCache({good.data(), n}, "t", &out, &error)) << n;
    EXPECT_TRUE(out.empty()) << n;
  }
  struct Case {
    const char* name;
    size_t at;  // offset of a 32-bit word to replace, from the start
    u32 value;
    const char* reason;
  };
  // Layout: magic 8, version length 4 + "t", count 4, then the first entry's key length.
  const size_t firstKey = 8 + 4 + 1 + 4;
  const Case cases[] = {
      {"huge entry count", 13, 0xFFFFFFFF, "out of bounds"},
      {"empty key", firstKey, 0, "key"},
      {"huge key", firstKey, 0x7FFFFFFF, "key"},
      {"bad magic", 0, 0x12345678, "not a translation cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> bytes = good;
    std::memcpy(&bytes[c.at], &c.value, 4);
    EXPECT_FALSE(gpu::ReadTranslationCache(bytes, "t", &out, &error));
    EXPECT_TRUE(out.empty());
  }
  std::vector<u8> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(gpu::ReadTranslationCache(longer, "t", &out, &error));
  EXPECT_NE(error.find("after the last entry"), std::string::npos) << error;
}

TEST(TranslationCacheTest, DescriptorsOutOfRangeAreRefused) {
  for (int field = 0; field < 4; ++field) {
    gpu::TranslationCache c;
    gpu::CachedTranslation t;
    t.spirv = {0x07230203, 0, 0, 0, 0};
    t.descriptors.resize(1);
    c["k"] = t;
    std::vector<u8> bytes = gpu::WriteTranslationCache(c, "t");
    // The descriptor's 12 bytes end the file: kind, shape, data, flags, slot, count.
    const size_t at = bytes.size() - 12;
    if (field == 0) bytes[at] = 4;
    if (field == 1) bytes[at + 1] = 11;
    if (field == 2) { const u32 slot = 128; std::memcpy(&bytes[at + 4], &slot, 4); }
    if (field == 3) { const u32 count = 0; std::memcpy(&bytes[at + 8], &count, 4); }
    gpu::TranslationCache out;
    std::string error;
    EXPECT_FALSE(gpu::ReadTranslationCache(bytes, "t", &out, &error)) << field;
  }
}

TEST(TranslationCacheTest, PipelineCacheHeadersMustNameTheDevice) {
  const u8 uuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<u8> bytes(40, 0);
  const u32 header[4] = {32, 1, 0x10DE, 0x2204};
  std::memcpy(bytes.data(), header, sizeof header);
  std::memcpy(bytes.data() + 16, uuid, 16);
  EXPECT_TRUE(gpu::PipelineCacheFits(bytes, 0x10DE, 0x2204, uuid));
  EXPECT_FALSE(gpu::PipelineCacheFits(bytes, 0x10DE, 0x2205, uuid));
  EXPECT_FALSE(gpu::PipelineCacheFits({bytes.data(), 31}, 0x10DE, 0x2204, uuid));
  u8 other[16] = {};
  EXPECT_FALSE(gpu::PipelineCacheFits(bytes, 0x10DE, 0x2204, other));
  const u32 tooLong = 41;
  std::memcpy(bytes.data(), &tooLong, 4);
  EXPECT_FALSE(gpu::PipelineCacheFits(bytes, 0x10DE, 0x2204, uuid));
}

}  // namespace shader_cache_test
