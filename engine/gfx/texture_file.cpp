/*
 * Turns a texture file into a texture context, reading the stream strictly forward.
 * LoadTextureFile takes the file header, the extra section and then each texture in turn, and
 * LoadTexture must consume exactly one texture's images, because the next texture header is read
 * from wherever it stops. The texture header is edited in place on the way: sizes are normalised,
 * DropMipLevels shrinks them, and the slot's sizes, flags and sampler key are derived from the
 * result. A failure in one texture releases the whole context.
 */
#include "engine/gfx/texture_file.h"
#include "engine/core/byte_order.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/factory.h"
#include "engine/gfx/tex_context.h"

namespace orgl {

using namespace plat::gpu;

namespace {

// A short read counts as failure, so a truncated file is refused wherever it ends.
bool ReadExactly(IInputStream* stream, void* out, u64 count) { return stream->Read(out, 0, count) == count; }
bool SkipExactly(IInputStream* stream, u64 count) { return count == 0 || stream->Skip(count) == count; }

// Largest log2 sizes the device takes: 16384 for 2-D textures, 2048 for
// volumes; at most 2048 array slices.
constexpr u32 kMaxLog2Size2D = 14, kMaxLog2SizeVolume = 11, kMaxSlices = 2048;

// One image of a level as the file stores it, and as the device takes it
// (block-compressed levels below a block are padded to whole blocks).
struct S_LEVEL_LAYOUT {
  // Can be 0: a 1x1 level at 4 bits a pixel is 4 / 8 bytes in integer division.
  u64 fileBytes;  // one image (one depth slice of a volume)
  // Bytes in one row of pixels, or in one row of 4x4 blocks.
  u32 rowPitch;
  u64 imageBytes;  // rowPitch x rows
};

// A 2x2 level at 4 bits a pixel stores 2 bytes, but the device takes one whole block: rowPitch 8
// and imageBytes 8.
S_LEVEL_LAYOUT LevelLayout(u32 code, u32 bits, u32 w, u32 h) {
  S_LEVEL_LAYOUT l;
  // Widened before multiplying: 16384 x 16384 x 32 bits is 2^33 and would wrap in 32 bits.
  l.fileBytes = u64{w} * h * bits / 8;
  if (IsBlockCompressedCode(code)) {
    const u32 blockBytes = 2 * bits;  // 16 pixels
    l.rowPitch = std::max<u32>(1, (w + 3) / 4) * blockBytes;
    l.imageBytes = u64{l.rowPitch} * std::max<u32>(1, (h + 3) / 4);
  } else {
    l.rowPitch = static_cast<u32>(u64{w} * bits / 8);
    l.imageBytes = u64{l.rowPitch} * h;
  }
  return l;
}

// Load buffers, freed together.
class CLoadBuffers {
 public:
  CLoadBuffers(IMemoryAllocator* allocator, IMemoryAllocator* arrays) : m_allocator(allocator), m_arrays(arrays) {}
  // Runs on every way out of LoadTexture, so an early return there needs no cleanup of its own.
  ~CLoadBuffers() {
    for (void* p : m_buffers)
      if (p) m_allocator->Free(p);
  }
  // Entries start null so that the destructor can tell which were allocated. Must succeed before
  // any index is used.
  bool Init(u32 count) { return m_buffers.Init(m_arrays, count, nullptr) && m_data.Init(m_arrays, count); }
  // Zero-filled when the file holds less than the image (blocks below 4x4).
  void* Allocate(u32 i, u64 bytes, bool zeroed) {
    const S_ALLOCATION_INFO info = AllocInfo(0);
    // Stored before the caller sees it, so the destructor owns it at once. An index may be used
    // only once, or the first buffer is lost.
    return m_buffers[i] = zeroed ? m_allocator->AllocZeroed(bytes, &info) : m_allocator->Alloc(bytes, &info);
  }
  SubresourceData* Data() { return m_data.Data(); }
  SubresourceData& operator[](u32 i) { return m_data[i]; }

 private:
  IMemoryAllocator* m_allocator;
  IMemoryAllocator* m_arrays;
  CHeapArray<void*> m_buffers;
  CHeapArray<SubresourceData> m_data;
};

}  // namespace

// Digits accumulate from the left, so "0500" runs through 0, 5, 50 and 500. "0000" is not an
// accepted version, which leaves 0 free to mean refusal.
u32 ParseTextureFileVersion(const u8 digits[4]) {
  u32 v = 0;
  for (u32 i = 0; i < 4; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0;
    v = v * 10 + (digits[i] - '0');
  }
  switch (v) {
    case 200:
    case 300:
    case 400:
    case 500:
    case 600:
    case 1600:
    case 2600:
    case 3600: return v;
    default: return 0;
  }
}

// With 11 levels of 1024 x 512, drop 1 and maxLog2 8, the loop leaves 512 x 256 and the cap takes
// one more: 256 x 128, 9 levels, 2 dropped. Depth shrinks along with the rest but does not count
// towards the cap.
u32 DropMipLevels(S_TEXTURE_HEADER* header, u32 drop, u32 maxLog2) {
  u32 mips = header->MipCount(), w = header->Log2Width(), h = header->Log2Height(), d = header->Log2Depth();
  u32 dropped = 0;
  for (; dropped < drop && mips >= 2; ++dropped) {
    // Subtracts 1 or 0, so an axis already at one pixel stays there.
    w -= w != 0;
    h -= h != 0;
    d -= d != 0;
    --mips;
  }
  const u32 m = std::max(w, h);
  if (m > maxLog2 && mips >= 1) {
    // The limit of mips - 1 can leave the cap unmet: 3 levels of 64 x 64 with maxLog2 2 need 4
    // drops, get 2 and stay at 16 x 16.
    const u32 k = std::min(m - maxLog2, mips - 1);
    mips -= k;
    w -= std::min(w, k);
    h -= std::min(h, k);
    d -= std::min(d, k);
    dropped += k;
  }
  header->SetSizes(mips, w, h, d);
  return dropped;
}

// Most fields of word 1 start on a 4-bit boundary but use only their low bits. keptMips is the
// count after dropping, so a texture cut to one level loses its mip filter.
u64 TextureFileSamplerKey(const S_TEXTURE_HEADER& header, u32 keptMips) {
  const u32 w1 = header.word1;
  const u32 kind = header.Kind();
  S_SAMPLER_FIELDS f;
  f.addressU = w1 & 3;
  f.addressV = (w1 >> 4) & 3;
  // Only volumes and plain arrays read W from the file; the other kinds, cube arrays included, get
  // the fixed value 1.
  f.addressW = kind == kTextureKindVolume || kind == kTextureKindArray ? (w1 >> 8) & 3 : 1;
  f.magFilter = (w1 >> 12) & 3;
  f.minFilter = (w1 >> 16) & 3;
  // The file's field is 4 bits wide; only its low 2 bits belong to the key.
  f.mipFilter = keptMips >= 2 ? (w1 >> 20) & 3 : 0;
  f.anisotropy = (w1 >> 24) & 7;
  // This and the bias come from the extension and stay 0 when none was read.
  f.mostDetailedMip = header.MostDetailedMip();
  f.lodBias = header.lodBias;
  return MakeSamplerKey(f);
}

// Leaves the stream at the offset table. out may be null and is written only on success; versions
// below 500 leave platform and extraSize at 0.
bool CDX11GraphicsDevice::ReadTextureFileHeader(IInputStream* stream, S_TEXTURE_FILE_HEADER* out) {
  u8 head[kTextureFileFixedHeaderOld];
  if (!stream || !ReadExactly(stream, head, sizeof head) || std::memcmp(head, "GT1G", 4) != 0) return false;
  S_TEXTURE_FILE_HEADER h;
  h.version = ParseTextureFileVersion(head + 4);
  if (!h.version) return false;
  h.headerSize = orgl::LoadLe32(head + 12);
  h.textureCount = orgl::LoadLe32(head + 16);
  u32 fixed = kTextureFileFixedHeaderOld;
  if (h.version >= 500) {
    u8 more[8];
    if (!ReadExactly(stream, more, sizeof more)) return false;
    h.platform = orgl::LoadLe32(more);
    h.extraSize = orgl::LoadLe32(more + 4);
    if (h.platform != 0 && h.platform != 10) return false;
    fixed = kTextureFileFixedHeader;
  }
  // A header smaller than its fixed part would make the skip wrap around.
  if (h.headerSize < fixed || !SkipExactly(stream, h.headerSize - fixed)) return false;
  if (out) *out = h;
  return true;
}

CDX11TexContext* CDX11GraphicsDevice::CreateTextureFromStream(IInputStream* stream) {
  // Log2 sizes are 4-bit fields, so a cap of ~0u is never exceeded and no level is dropped.
  return LoadTextureFile(stream, 0, ~0u);
}

CDX11TexContext* CDX11GraphicsDevice::LoadTextureFile(IInputStream* stream, u32 dropLevels, u32 maxLog2Size) {
  S_TEXTURE_FILE_HEADER file;
  // The offset table is never used; skipping it whole also bounds the
  // texture count by the stream before anything is allocated for it.
  if (!ReadTextureFileHeader(stream, &file) || !SkipExactly(stream, u64{file.textureCount} * 4)) return nullptr;
  CDX11TexContext* context = CreateTexContextWithMaster(file.textureCount, file.textureCount, file.extraSize);
  if (!context) return nullptr;
  CDX11TexContextMaster* master = context->m_master;
  // The section stays in the master, and the slots' taggedBlocks pointers point into it rather
  // than to copies.
  u8* extra = master->m_extra.Data();
  // Runs on across textures: their blocks lie back to back in file order.
  u64 blockCursor = 0;
  bool ok = ReadExactly(stream, extra, file.extraSize);
  for (u32 i = 0; ok && i < file.textureCount; ++i) {
    S_TEXTURE_HEADER header;
    u8 words[8];
    ok = ReadExactly(stream, words, sizeof words);
    if (!ok) break;
    header.word0 = orgl::LoadLe32(words);
    header.word1 = orgl::LoadLe32(words + 4);
    // In older versions the flag is ignored and the bytes that follow are pixels.
    if (header.HasExtension() && file.version >= 600) {
      u8 ext[kTextureExtensionSize];
      ok = ReadExactly(stream, ext, sizeof ext);
      if (!ok) break;
      std::memcpy(&header.lodBias, ext + 4, 4);
      header.extension = orgl::LoadLe32(ext + 8);
    }
    S_TEXTURE_BINDING* slot = context->GetSlot(static_cast<i32>(i));
    ok = LoadTexture(stream, &header, dropLevels, maxLog2Size, slot);
    // The texture's tagged blocks, kept inside the section; its last one
    // ends the lookups.
    const u32 blocks = header.BlockCount();
    if (ok && blocks) slot->taggedBlocks = extra + blockCursor;
    for (u32 b = 0; ok && b < blocks; ++b) {
      // The first half proves the block's 4-byte head is inside before the second half reads the
      // word count from byte 2. A count of 2 makes a block of 4 + 8 = 12 bytes.
      ok = blockCursor + 4 <= file.extraSize && blockCursor + 4 + u64{extra[blockCursor + 2]} * 4 <= file.extraSize;
      if (!ok) break;
      // Overwrites whatever the file had in byte 3, so a lookup cannot run on into the next
      // texture's blocks.
      extra[blockCursor + 3] = b + 1 == blocks ? 1 : 0;
      blockCursor += 4 + u64{extra[blockCursor + 2]} * 4;
    }
  }
  if (!ok) {
    ReleaseOwnedResource(context);
    return nullptr;
  }
  return context;
}

bool CDX11GraphicsDevice::LoadTexture(IInputStream* stream, S_TEXTURE_HEADER* header, u32 dropLevels, u32 maxLog2Size,
                                      S_TEXTURE_BINDING* slot) {
  const u32 kind = header->Kind();
  const u32 code = header->Format();
  S_FORMAT_SET formats;
  if (kind > kTextureKindCubeArray || !GetFormats(code, &formats) || formats.bits == 0 || !m_device) return false;
  const bool cube = kind == kTextureKindCube || kind == kTextureKindCubeArray;
  const bool volume = kind == kTextureKindVolume;
  // Cubes take their height from the width. This has to precede the size check and the extents
  // below, which also decide how many bytes are skipped.
  if (cube) header->SetSizes(header->MipCount(), header->Log2Width(), header->Log2Width(), header->Log2Depth());
  if (!volume) header->SetSizes(header->MipCount(), header->Log2Width(), header->Log2Height(), 0);
  const u32 largest = std::max({header->Log2Width(), header->Log2Height(), header->Log2Depth()});
  // Checked on the stored size, before dropping, so an oversized file is refused even if the cap
  // would shrink it. A 4x2 texture has at most 3 levels: 4, 2 and 1.
  if (largest > (volume ? kMaxLog2SizeVolume : kMaxLog2Size2D) || header->MipCount() == 0 ||
      header->MipCount() > largest + 1)
    return false;
  u32 elements = 1;
  if (kind == kTextureKindArray || kind == kTextureKindCubeArray) elements = header->ArrayCount();
  const u32 slices = cube ? elements * 6 : elements;
  // An array without an extension has a count of 0 and ends here. Faces count as slices: 341 cubes
  // make 2046 and pass, 342 make 2052 and fail.
  if (slices == 0 || slices > kMaxSlices) return false;

  // Dropped levels are skipped at their stored size.
  const u32 w0 = 1u << header->Log2Width(), h0 = 1u << header->Log2Height(), d0 = 1u << header->Log2Depth();
  // Rewrites the header, so the stored extents are taken before this call and the kept ones after
  // it.
  const u32 dropped = DropMipLevels(header, dropLevels, maxLog2Size);
  for (u32 l = 0; l < dropped; ++l) {
    const S_LEVEL_LAYOUT level = LevelLayout(code, formats.bits, MipExtent(w0, l), MipExtent(h0, l));
    if (!SkipExactly(stream, level.fileBytes * slices * MipExtent(d0, l))) return false;
  }
  const u32 mips = header->MipCount();
  const u32 w = 1u << header->Log2Width(), h = 1u << header->Log2Height(), d = 1u << header->Log2Depth();

  // Levels come largest first, each with all its slices; subresources are
  // numbered level-fastest within a slice (a volume has one per level).
  const u32 subresources = volume ? mips : mips * slices;
  CLoadBuffers buffers(GetLoadAllocator(), m_allocator);
  if (!buffers.Init(subresources)) return false;
  for (u32 l = 0; l < mips; ++l) {
    const S_LEVEL_LAYOUT level = LevelLayout(code, formats.bits, MipExtent(w, l), MipExtent(h, l));
    const u32 depth = volume ? MipExtent(d, l) : 1;
    for (u32 s = 0; s < (volume ? 1 : slices); ++s) {
      // File order differs from subresource order: level 1 of slice 2 with 3 levels goes to 1 + 2
      // x 3 = 7.
      const u32 sub = CalcSubresource(l, s, mips);
      u8* data = static_cast<u8*>(buffers.Allocate(sub, level.imageBytes * depth, level.fileBytes < level.imageBytes));
      if (!data) return false;
      // Depth slices are packed in the file but placed imageBytes apart in memory.
      for (u32 z = 0; z < depth; ++z)
        if (!ReadExactly(stream, data + z * level.imageBytes, level.fileBytes)) return false;
      buffers[sub].pSysMem = data;
      buffers[sub].SysMemPitch = level.rowPitch;
      buffers[sub].SysMemSlicePitch = static_cast<u32>(level.imageBytes);
    }
  }

  Ref<Resource> texture;
  if (volume) {
    Texture3DDesc desc = TextureDesc3D(w, h, d, mips, formats.texture, BIND_SHADER_RESOURCE);
    // An immutable texture cannot be filled later, so every subresource must be ready by now.
    desc.Usage = Usage::Immutable;
    texture = MakeTexture(this, desc, buffers.Data());
  } else {
    Texture2DDesc desc = TextureDesc2D(w, h, mips, slices, formats.texture, BIND_SHADER_RESOURCE);
    desc.SampleDesc = {1, GetMultisampleQuality(0)};
    desc.Usage = Usage::Immutable;
    desc.MiscFlags = cube ? RESOURCE_MISC_TEXTURECUBE : 0;
    texture = MakeTexture(this, desc, buffers.Data());
  }
  if (!texture) return false;
  const EViewKind views = volume ? EViewKind::Volume : cube ? EViewKind::Cube : EViewKind::Flat;
  if (!MakeBindingViews(this, texture.get(), formats, views, header->Srgb(), slot)) return false;
  slot->resource = std::move(texture);
  slot->width = static_cast<u16>(w);
  slot->height = static_cast<u16>(h);
  // Cube arrays record cubes here, not faces.
  slot->depth = static_cast<u16>(volume ? d : elements);
  slot->flags = S_TEXTURE_BINDING::MakeFlags(code, kind, mips, header->Srgb());
  slot->samplerKey = TextureFileSamplerKey(*header, mips);
  slot->droppedLevels = static_cast<u8>(dropped);
  return true;
}

}  // namespace orgl
