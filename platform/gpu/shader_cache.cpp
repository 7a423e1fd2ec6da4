#include "platform/gpu/shader_cache.h"

#include <cstring>

namespace plat::gpu {

namespace {

constexpr char kMagic[8] = {'T', 'L', 'V', 'S', 'P', 'V', 'C', '1'};
constexpr u32 kSpirvMagic = 0x07230203;
constexpr u32 kMaxKey = 4096;
constexpr u32 kMaxWords = 1u << 22;  // 16 MiB of SPIR-V
constexpr u32 kMaxDescriptors = 512;

class Reader {
 public:
  explicit Reader(std::span<const u8> b) : b_(b) {}
  bool U32(u32* v) {
    if (b_.size() - at_ < 4) return false;
    std::memcpy(v, b_.data() + at_, 4);
    at_ += 4;
    return true;
  }
  bool U8(u8* v) {
    if (at_ >= b_.size()) return false;
    *v = b_[at_++];
    return true;
  }
  bool Bytes(size_t n, const u8** p) {
    if (b_.size() - at_ < n) return false;
    *p = b_.data() + at_;
    at_ += n;
    return true;
  }
  bool End() const { return at_ == b_.size(); }

 private:
  std::span<const u8> b_;
  size_t at_ = 0;
};

void Put32(std::vector<u8>& out, u32 v) {
  const u8* p = reinterpret_cast<const u8*>(&v);
  out.insert(out.end(), p, p + 4);
}

}  // namespace

bool ReadTranslationCache(std::span<const u8> bytes, const std::string& translator, TranslationCache* out,
                          std::string* error) {
  out->clear();
  auto fail = [&](const char* why) {
    out->clear();
    if (error) *error = why;
    return false;
  };
  Reader r(bytes);
  const u8* magic = nullptr;
  if (!r.Bytes(sizeof kMagic, &magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return fail("not a translation cache");
  u32 versionLength = 0;
  const u8* version = nullptr;
  if (!r.U32(&versionLength) || versionLength > kMaxKey || !r.Bytes(versionLength, &version))
    return fail("translator version out of bounds");
  if (std::string(reinterpret_cast<const char*>(version), versionLength) != translator) return true;  // stale: empty
  u32 count = 0;
  if (!r.U32(&count)) return fail("no entry count");
  for (u32 i = 0; i < count; ++i) {
    u32 keyLength = 0, words = 0, descriptors = 0;
    const u8* key = nullptr;
    const u8* code = nullptr;
    if (!r.U32(&keyLength) || keyLength == 0 || keyLength > kMaxKey || !r.Bytes(keyLength, &key))
      return fail("entry key out of bounds");
    if (!r.U32(&words) || words < 5 || words > kMaxWords || !r.Bytes(size_t{words} * 4, &code))
      return fail("entry SPIR-V out of bounds");
    CachedTranslation t;
    t.spirv.resize(words);
    std::memcpy(t.spirv.data(), code, size_t{words} * 4);
    if (t.spirv[0] != kSpirvMagic) return fail("entry is not SPIR-V");
    if (!r.U32(&descriptors) || descriptors > kMaxDescriptors) return fail("descriptor count out of bounds");
    for (u32 d = 0; d < descriptors; ++d) {
      u8 kind = 0, shape = 0, data = 0, flags = 0;
      u32 slot = 0, n = 0;
      if (!r.U8(&kind) || !r.U8(&shape) || !r.U8(&data) || !r.U8(&flags) || !r.U32(&slot) || !r.U32(&n))
        return fail("descriptor out of bounds");
      if (kind > 3 || shape > 10 || data > 5 || flags > 7 || slot >= 128 || n == 0 || n > 128)
        return fail("descriptor out of range");
      ShaderDescriptor s;
      s.kind = static_cast<DescriptorKind>(kind);
      s.shape = static_cast<DescriptorShape>(shape);
      s.data = static_cast<DescriptorData>(data);
      s.uavRead = flags & 1;
      s.uavCounter = flags & 2;
      s.comparisonSampler = flags & 4;
      s.slot = slot;
      s.count = n;
      t.descriptors.push_back(s);
    }
    (*out)[std::string(reinterpret_cast<const char*>(key), keyLength)] = std::move(t);
  }
  if (!r.End()) return fail("bytes after the last entry");
  return true;
}

std::vector<u8> WriteTranslationCache(const TranslationCache& cache, const std::string& translator) {
  std::vector<u8> out(kMagic, kMagic + sizeof kMagic);
  Put32(out, static_cast<u32>(translator.size()));
  out.insert(out.end(), translator.begin(), translator.end());
  Put32(out, static_cast<u32>(cache.size()));
  for (const auto& [key, t] : cache) {
    Put32(out, static_cast<u32>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    Put32(out, static_cast<u32>(t.spirv.size()));
    const u8* words = reinterpret_cast<const u8*>(t.spirv.data());
    out.insert(out.end(), words, words + t.spirv.size() * 4);
    Put32(out, static_cast<u32>(t.descriptors.size()));
    for (const ShaderDescriptor& d : t.descriptors) {
      out.push_back(static_cast<u8>(d.kind));
      out.push_back(static_cast<u8>(d.shape));
      out.push_back(static_cast<u8>(d.data));
      out.push_back(static_cast<u8>((d.uavRead ? 1 : 0) | (d.uavCounter ? 2 : 0) | (d.comparisonSampler ? 4 : 0)));
      Put32(out, d.slot);
      Put32(out, d.count);
    }
  }
  return out;
}

bool PipelineCacheFits(std::span<const u8> bytes, u32 vendorId, u32 deviceId, const u8 (&uuid)[16]) {
  if (bytes.size() < 32) return false;
  u32 header[4];
  std::memcpy(header, bytes.data(), sizeof header);
  return header[0] >= 32 && header[0] <= bytes.size() && header[1] == 1 && header[2] == vendorId &&
         header[3] == deviceId && std::memcmp(bytes.data() + 16, uuid, 16) == 0;
}

}  // namespace plat::gpu
