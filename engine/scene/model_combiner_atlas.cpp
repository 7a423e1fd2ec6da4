// Texture atlases: every texture slot becomes one atlas texture, packed from
// the textured parts' block-compressed textures, and each part's texture
// coordinates move into its rectangle of the atlas.
#include <cstring>

#include "engine/gfx/texture_file.h"
#include "engine/scene/model_combiner_internal.h"

namespace orgl {

using namespace scenegraphutil;

namespace scenegraphutil {

S_MC_BLOCK_FORMAT AtlasBlockFormat(u32 format) {
  switch (format) {
    case 6:
    case 89: return {8, 4, 4};
    case 7:
    case 8:
    case 90:
    case 91: return {16, 4, 4};
    case 71: return {32, 8, 8};
    case 72: return {64, 8, 8};
    default: return {0, 0, 0};
  }
}

}  // namespace scenegraphutil

namespace {

constexpr u32 kZOrderLayout = 6;
constexpr u32 kOldLayout = 5;  // files without the layout word
constexpr u32 kExtensionFlag = 0x10000000u;

u32 Word(const u8* p) { return LoadModelU32(p); }

// Blocks of a side of 2^log2 pixels (0 below one block).
u32 Blocks(u32 log2, u32 level, u32 block) { return level > log2 ? 0 : (1u << (log2 - level)) / block; }

// Smallest log2 whose power of two is at least `n` (n >= 1).
u32 CeilLog2(u64 n) {
  u32 log2 = 0;
  while ((u64{1} << log2) < n) ++log2;
  return log2;
}

// Z-order index of block (x, y) in a level of w x h blocks: square tiles of
// the shorter side along the longer one, y's bits in the even positions.
u64 ZOrderIndex(u32 x, u32 y, u32 w, u32 h) {
  const u32 side = w < h ? w : h;
  const u64 tile = w >= h ? x / side : y / side;
  x %= side;
  y %= side;
  u64 m = 0;
  for (u32 bit = 0; (1u << bit) < side; ++bit)
    m |= u64{(y >> bit) & 1} << (2 * bit) | u64{(x >> bit) & 1} << (2 * bit + 1);
  return tile * side * side + m;
}

// Whether an atlas's extension is written: only files that can hold one.
bool WritesExtension(const CMcTextureAtlas& file, const CMcAtlas& atlas) {
  return atlas.word1 >= kExtensionFlag && file.versionNumber >= 600;
}

u64 AtlasLevelBytes(const CMcAtlas& atlas, u32 level) {
  return u64{atlas.bytesPerBlock} * Blocks(atlas.log2Width, level, atlas.blockWidth) *
         Blocks(atlas.log2Height, level, atlas.blockHeight);
}

}  // namespace

bool CModelCombiner::CCombine::BuildAtlases() {
  for (u64 slot = 0; slot < m_builder.slots.GetCount(); ++slot)
    if (!m_atlas.atlases.Append()) return false;
  bool first = true;
  for (u32 part = 0; part < m_combiner->m_desc.partCount; ++part) {
    bool textured = false;
    for (const S_MC_SLOT_ENTRY& e : m_atlas.slotMap) textured = textured || e.part == part;
    if (!textured) continue;
    if (!ReadTextureFile(part, first)) return false;
    first = false;
  }
  const u32 count = static_cast<u32>(m_atlas.atlases.GetCount());
  u64 size = kTextureFileFixedHeader + 8 * u64{count};
  m_atlas.headerSize = kTextureFileFixedHeader + 4 * count;
  for (u32 slot = 0; slot < count; ++slot) {
    CMcAtlas* atlas = m_atlas.atlases.Get(slot);
    // A slot no texture fills would give a texture of no levels.
    if (!atlas->used || !PackAtlas(atlas)) return false;
    size += 8 + (WritesExtension(m_atlas, *atlas) ? kTextureExtensionSize : 0) + atlas->dataSize;
  }
  if (size > 0xFFFFFFFFu) return false;
  m_atlas.fileSize = static_cast<u32>(size);
  return true;
}

bool CModelCombiner::CCombine::ReadTextureFile(u32 part, bool first) {
  const S_MODEL_COMBINER_DESC& desc = m_combiner->m_desc;
  if (!desc.textureFileSizes || !desc.textureFileData || !desc.textureFileData[part]) return false;
  const u8* data = static_cast<const u8*>(desc.textureFileData[part]);
  const u64 size = desc.textureFileSizes[part];
  if (size < kTextureFileFixedHeaderOld || std::memcmp(data, "GT1G", 4) != 0) return false;
  const u32 version = ParseTextureFileVersion(data + 4);
  if (!version) return false;
  // The layout and extra-data words come with the longer header of "0500" on.
  const u32 fixed = version >= 500 ? kTextureFileFixedHeader : kTextureFileFixedHeaderOld;
  if (size < fixed) return false;
  const u32 headerSize = Word(data + 12);
  const u32 count = Word(data + 16);
  const u32 layout = version >= 500 ? Word(data + 20) : kOldLayout;
  const u64 extra = version >= 500 ? Word(data + 24) : 0;
  if (headerSize < fixed || headerSize > size || count > (size - headerSize) / 4 ||
      extra > size - headerSize - 4 * u64{count})
    return false;
  if (first) {
    std::memcpy(m_atlas.magic, data, 4);
    std::memcpy(m_atlas.version, data + 4, 4);
    m_atlas.versionNumber = version;
    m_atlas.layout = layout;
  }

  for (u32 t = 0; t < count; ++t) {
    const S_MC_SLOT_ENTRY* mapped = nullptr;
    for (const S_MC_SLOT_ENTRY& e : m_atlas.slotMap)
      if (e.part == part && e.texture == t) mapped = &e;
    if (!mapped) continue;
    if (mapped->slot >= m_atlas.atlases.GetCount()) return false;
    CMcAtlas* atlas = m_atlas.atlases.Get(mapped->slot);

    u64 at = u64{headerSize} + Word(data + headerSize + 4 * u64{t});
    if (at > size || size - at < 8) return false;
    const u32 word0 = Word(data + at), word1 = Word(data + at + 4);
    at += 8;
    u8 extension[kTextureExtensionSize] = {kTextureExtensionSize};
    if (word1 >= kExtensionFlag && version >= 600) {
      if (size - at < kTextureExtensionSize) return false;
      const u32 extensionSize = Word(data + at);
      if (extensionSize < kTextureExtensionSize || extensionSize > size - at) return false;
      std::memcpy(extension, data + at, sizeof extension);
      at += extensionSize;
    }
    S_TEXTURE_HEADER header;
    header.word0 = word0;
    const S_MC_BLOCK_FORMAT block = AtlasBlockFormat(header.Format());
    if (!atlas->used) {
      atlas->used = 1;
      atlas->format = header.Format();
      atlas->mipCount = header.MipCount();
      atlas->word0 = word0;
      atlas->word1 = word1;
      std::memcpy(atlas->extension, extension, sizeof extension);
      atlas->blockWidth = block.width;
      atlas->blockHeight = block.height;
      atlas->bytesPerBlock = block.bytes;
    }
    if (block.bytes == 0 || header.Format() != atlas->format || header.MipCount() == 0) return false;

    S_MC_ATLAS_PIECE piece{part, t, header.MipCount(), {}};
    for (u32 level = 0; level < piece.mipCount; ++level) {
      S_MC_ATLAS_LEVEL& l = piece.levels[level];
      const u32 w = Blocks(header.Log2Width(), level, block.width);
      const u32 h = Blocks(header.Log2Height(), level, block.height);
      const u64 bytes = u64{block.bytes} * w * h;
      if (bytes > size - at) return false;
      l = {data + at, 0, 0, static_cast<u16>(w), static_cast<u16>(h), static_cast<u32>(bytes)};
      at += bytes;
    }
    if (piece.mipCount < atlas->mipCount) atlas->mipCount = piece.mipCount;
    if (!atlas->pieces.Append(piece)) return false;
  }
  return true;
}

// Guillotine packing of level 0, widest then tallest first, on a stack of
// free regions; the atlas grows downwards.
bool CModelCombiner::CCombine::PackAtlas(CMcAtlas* atlas) {
  const u64 count = atlas->pieces.GetCount();
  S_MC_ATLAS_PIECE* pieces = atlas->pieces.GetItems();
  CMcArray<u32> order;
  order.SetAllocator(m_allocator);
  u32 widest = 0;
  for (u64 i = 0; i < count; ++i) {
    // Insertion keeps pieces of equal size in part order.
    if (!order.Append(static_cast<u32>(i))) return false;
    u32* o = order.GetItems();
    const S_MC_ATLAS_LEVEL& a = pieces[i].levels[0];
    for (u64 k = i; k > 0; --k) {
      const S_MC_ATLAS_LEVEL& b = pieces[o[k - 1]].levels[0];
      if (b.width > a.width || (b.width == a.width && b.height >= a.height)) break;
      std::swap(o[k - 1], o[k]);
    }
    if (a.width > widest) widest = a.width;
  }

  if (widest == 0) return false;  // textures smaller than one block

  struct S_REGION {
    u32 x, yLimit, xLimit, y;
  };
  CMcArray<S_REGION> stack;
  stack.SetAllocator(m_allocator);
  u64 depth = 0;
  auto push = [&](const S_REGION& r) {
    if (depth < stack.GetCount()) {
      stack.GetItems()[depth++] = r;
      return true;
    }
    ++depth;
    return stack.Append(r);
  };
  u32 height = 0;
  for (u32 index : order) {
    S_MC_ATLAS_LEVEL& piece = pieces[index].levels[0];
    S_REGION region{0, height + piece.height, widest, height};
    // The limits alone decide; with sizes that are powers of two no piece
    // then crosses another or the edge. Rejected regions are dropped.
    while (depth > 0) {
      const S_REGION& top = stack.GetItems()[--depth];
      if (piece.width <= top.xLimit && piece.height <= top.yLimit) {
        region = top;
        break;
      }
    }
    piece.x = region.x;
    piece.y = region.y;
    const u32 bottom = region.y + piece.height;
    if (bottom > height) height = bottom;
    if (bottom < region.yLimit && !push({region.x, height, widest, bottom})) return false;
    if (region.x + piece.width < widest && !push({region.x + piece.width, bottom, widest, region.y})) return false;
  }
  if (height == 0) return false;

  atlas->log2Width = CeilLog2(u64{widest} * atlas->blockWidth);
  atlas->log2Height = CeilLog2(u64{height} * atlas->blockHeight);
  if (atlas->log2Width > 15 || atlas->log2Height > 15) return false;  // no room in the header
  const f32 wb = static_cast<f32>(Blocks(atlas->log2Width, 0, atlas->blockWidth));
  const f32 hb = static_cast<f32>(Blocks(atlas->log2Height, 0, atlas->blockHeight));
  const bool flipped = atlas->format == 71 || atlas->format == 72;
  for (u64 i = 0; i < count; ++i) {
    S_MC_ATLAS_PIECE& piece = pieces[i];
    const S_MC_ATLAS_LEVEL& base = piece.levels[0];
    for (u32 level = 1; level < atlas->mipCount; ++level) {
      piece.levels[level].x = base.x >> level;
      piece.levels[level].y = base.y >> level;
    }
    S_MC_RECT_ENTRY rect{piece.part, piece.texture, {}};
    rect.rect[0] = static_cast<f32>(base.x) / wb;
    rect.rect[1] = flipped ? 1.0f - static_cast<f32>(base.y + base.height) / hb : static_cast<f32>(base.y) / hb;
    rect.rect[2] = static_cast<f32>(base.width) / wb;
    rect.rect[3] = static_cast<f32>(base.height) / hb;
    if (!m_atlas.rects.Append(rect)) return false;
  }
  u64 dataSize = 0;
  for (u32 level = 0; level < atlas->mipCount; ++level) dataSize += AtlasLevelBytes(*atlas, level);
  if (dataSize > 0xFFFFFFFFu) return false;
  atlas->dataSize = static_cast<u32>(dataSize);
  return true;
}

void CModelCombiner::CCombine::PartRectangle(u32 part, f32 rect[4]) const {
  // A part without textures draws from no atlas; one whose texture 0 is in
  // no atlas takes its first texture's place.
  const S_MC_RECT_ENTRY* found = nullptr;
  for (const S_MC_RECT_ENTRY& e : m_atlas.rects)
    if (e.part == part && (!found || e.texture == 0)) found = &e;
  static constexpr f32 kNone[4] = {0, 0, 0, 0};
  std::memcpy(rect, found ? found->rect : kNone, 4 * sizeof(f32));
}

bool CModelCombiner::CAtlasWriter::Run() {
  const u32 count = static_cast<u32>(m_atlas.atlases.GetCount());
  Bytes(m_atlas.magic, 4);
  Bytes(m_atlas.version, 4);
  U32(m_atlas.fileSize);
  U32(m_atlas.headerSize);
  U32(count);
  U32(m_atlas.layout);
  U32(0);  // no extra data
  Zeros(4 * u64{count});
  u32 offset = 4 * count;  // from the header size: past the table
  for (u32 slot = 0; slot < count; ++slot) {
    U32(offset);
    const CMcAtlas& atlas = *m_atlas.atlases.Get(slot);
    offset += 8 + (WritesExtension(m_atlas, atlas) ? kTextureExtensionSize : 0) + atlas.dataSize;
  }
  for (u32 slot = 0; slot < count; ++slot) {
    const CMcAtlas& atlas = *m_atlas.atlases.Get(slot);
    // Sizes and format are the atlas's; its tagged blocks are not carried over.
    U32((atlas.word0 & 0x0F00000Fu) | (atlas.mipCount & 0xF) << 4 | (atlas.format & 0xFF) << 8 |
        atlas.log2Width << 16 | atlas.log2Height << 20);
    U32(atlas.word1);
    if (WritesExtension(m_atlas, atlas)) Bytes(atlas.extension, sizeof atlas.extension);
    for (u32 level = 0; level < atlas.mipCount; ++level) Level(atlas, level);
  }
  return m_ok;
}

// Block by block in the output's order; blocks no piece covers are zero.
void CModelCombiner::CAtlasWriter::Level(const CMcAtlas& atlas, u32 level) {
  const u32 w = Blocks(atlas.log2Width, level, atlas.blockWidth);
  const u32 h = Blocks(atlas.log2Height, level, atlas.blockHeight);
  const bool zOrder = m_atlas.layout == kZOrderLayout;
  const u32 side = w < h ? w : h;
  const u64 blocks = u64{w} * h;
  for (u64 k = 0; k < blocks && m_ok; ++k) {
    u32 x, y;
    if (zOrder) {
      // The inverse of ZOrderIndex.
      const u64 tile = k / (u64{side} * side), m = k % (u64{side} * side);
      x = y = 0;
      for (u32 bit = 0; (1u << bit) < side; ++bit) {
        y |= static_cast<u32>((m >> (2 * bit)) & 1) << bit;
        x |= static_cast<u32>((m >> (2 * bit + 1)) & 1) << bit;
      }
      (w >= h ? x : y) += static_cast<u32>(tile) * side;
    } else {
      x = static_cast<u32>(k % w);
      y = static_cast<u32>(k / w);
    }
    const u8* source = nullptr;
    for (const S_MC_ATLAS_PIECE& piece : atlas.pieces) {
      const S_MC_ATLAS_LEVEL& l = piece.levels[level];
      if (x < l.x || y < l.y || x - l.x >= l.width || y - l.y >= l.height) continue;
      const u32 px = x - l.x, py = y - l.y;
      const u64 index = zOrder ? ZOrderIndex(px, py, l.width, l.height) : u64{py} * l.width + px;
      source = l.data + index * atlas.bytesPerBlock;
      break;
    }
    if (source)
      Bytes(source, atlas.bytesPerBlock);
    else
      Zeros(atlas.bytesPerBlock);
  }
}

}  // namespace orgl
