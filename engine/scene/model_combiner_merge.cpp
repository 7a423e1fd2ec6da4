// Building the merged model: parse the parts, collect their unique records,
// make one piece per source submesh, absorb pieces that can share a draw,
// form the mesh groups and size everything the writer will put out.
#include <cstring>
#include <new>

#include "engine/scene/model_combiner_internal.h"

namespace orgl {

using namespace scenegraphutil;

namespace scenegraphutil {

// Takes the first weight field and the first index field in element order; later ones of the same
// usage are passed over. An offset left at kNoInsertion means the layout has no such field, and
// Skinned() needs both.
S_MC_LAYOUT_INFO InspectLayout(const CMcArray<const u8*>& elements) {
  S_MC_LAYOUT_INFO info;
  for (const u8* e : elements) {
    const u8 usage = e[offsetof(S_MODEL_VERTEX_ELEMENT, usage)];
    const u16 offset = LoadModelU16(e + offsetof(S_MODEL_VERTEX_ELEMENT, offset));
    if (usage == 1 && info.weightOffset == kNoInsertion) info.weightOffset = offset;
    if (usage == 2 && info.indexOffset == kNoInsertion) info.indexOffset = offset;
  }
  return info;
}

// Adds up the ranges as they stand, so the result grows while a piece is built or absorbs others.
// NewPiece and Absorb both rely on this: the count before a range is appended is the index its
// first vertex gets in the piece.
u32 PieceVertexCount(const CMcMeshPiece& piece) {
  u32 count = 0;
  for (const S_MC_VERTEX_RANGE& range : piece.vertexRanges) count += range.vertexCount;
  return count;
}

// 65535 vertices still fit 16 bits, with 65534 as the highest index; 65536 vertices go to 32 bits.
u32 PieceIndexBits(const CMcMeshPiece& piece) { return PieceVertexCount(piece) < 0x10000 ? 16 : 32; }

u32 PieceIndexCount(const CMcMeshPiece& piece) {
  u32 count = 0;
  for (const S_MC_INDEX_RANGE& range : piece.indexRanges) {
    count += range.indexCount;
    // Each range of primitive kind 4 is counted with 3 extra indices, or 4 when its own count is
    // even. A range of 5 and a range of 4 both come to 8, so every such range takes up an even
    // number of indices.
    if (piece.primitiveKind == 4) count += 3 + (range.indexCount % 2 == 0 ? 1 : 0);
  }
  return count;
}

}  // namespace scenegraphutil

namespace {


// Linear search that gives the index of the first equal item, or of the new one at the end.
// Existing items keep their places, so indices handed out earlier stay valid as the list grows.
// False means only that Append failed.
template <typename T>
bool AppendUnique(CMcArray<T>* list, const T& item, bool (*equal)(const T&, const T&), u32* index) {
  for (u64 i = 0; i < list->GetCount(); ++i)
    if (equal(list->GetItems()[i], item)) {
      *index = static_cast<u32>(i);
      return true;
    }
  *index = static_cast<u32>(list->GetCount());
  return list->Append(item);
}

bool SameMaterial(const u8* const& a, const u8* const& b) { return std::memcmp(a, b, kMaterialRecordSize) == 0; }

bool SameParameterSet(const u8* const& a, const u8* const& b) {
  // The size limit is lifted because the parser has already fitted the record. The sizes must
  // agree before the bytes are compared, or memcmp could run past the shorter record.
  const u64 size = MeasureSectionRecord(eMODEL_SECTION_PARAMETER_SETS, a, ~u64{0});
  return LoadModelWord(a, 0) == LoadModelWord(b, 0) && size == MeasureSectionRecord(eMODEL_SECTION_PARAMETER_SETS, b, ~u64{0}) &&
         std::memcmp(a, b, size) == 0;
}

// Float compare: a matrix holding a NaN never matches.
bool SameMatrix(const u8* const& a, const u8* const& b) {
  // The matrices are copied out first, so the source bytes need no float alignment. As floats, 0
  // and -0 are equal, so two matrices that differ only there share one entry, and the one seen
  // first is kept.
  f32 fa[16], fb[16];
  std::memcpy(fa, a, sizeof fa);
  std::memcpy(fb, b, sizeof fb);
  for (u32 i = 0; i < 16; ++i)
    if (!(fa[i] == fb[i])) return false;
  return true;
}

// Both joints must already be remapped: `matrix` is compared as an index into the merged matrix
// list, so it says nothing about joints still numbered by their own file.
bool SameJoint(const S_MC_JOINT& a, const S_MC_JOINT& b) {
  return a.matrix == b.matrix && a.word1 == b.word1 && a.word2 == b.word2;
}

// Records compare by name; both absent counts as the same.
bool SameRecord(const u8* a, const u8* b) {
  if (!a || !b) return a == b;
  return std::memcmp(a, b, 16) == 0;
}

// True for the name "SM" and for names that start with "SM-"; "SMX" is an ordinary name. MergePart
// uses it to decide which of a piece's two records a further mesh record replaces.
bool IsAlternateName(const u8* mesh) {
  const char* name = reinterpret_cast<const char*>(mesh);
  return (name[0] == 'S' && name[1] == 'M' && (name[2] == 0 || name[2] == '-'));
}

bool SameElement(const u8* a, const u8* b) { return std::memcmp(a, b, sizeof(S_MODEL_VERTEX_ELEMENT)) == 0; }

// Usages 1 and 2 are the weight and index fields that InspectLayout looks for. One of them is
// enough here, while S_MC_LAYOUT_INFO::Skinned asks for both.
bool IsSkinElement(const u8* e) {
  const u8 usage = e[offsetof(S_MODEL_VERTEX_ELEMENT, usage)];
  return usage == 1 || usage == 2;
}

// Where a field of an unskinned vertex lands once the weight (at w) and
// index (at i) fields are inserted.
u32 InsertedOffset(u32 offset, u32 w, u32 i) { return offset < w ? offset : offset < i - 4 ? offset + 4 : offset + 8; }

// Unskinned `plain` against skinned `skinned`: equal once the skin elements
// are passed over, every other element moved by the inserted fields.
bool MatchesWithInsertion(const CMcArray<const u8*>& plain, const CMcArray<const u8*>& skinned,
                          const S_MC_LAYOUT_INFO& skin) {
  // Walks both lists in step, p over the plain elements and s over the skinned ones. Elements have
  // to come in the same order; the same fields listed in another order do not match.
  u64 p = 0, s = 0;
  for (;;) {
    while (s < skinned.GetCount() && IsSkinElement(skinned.Get(s))) ++s;
    // Both lists must run out together. A field left over on either side means the layouts differ
    // by more than the skin fields.
    if (p == plain.GetCount() || s == skinned.GetCount()) return p == plain.GetCount() && s == skinned.GetCount();
    const u8* a = plain.Get(p++);
    const u8* b = skinned.Get(s++);
    S_MODEL_VERTEX_ELEMENT ea, eb;
    std::memcpy(&ea, a, sizeof ea);
    std::memcpy(&eb, b, sizeof eb);
    if (ea.stream != eb.stream || ea.type != eb.type || ea.method != eb.method || ea.usage != eb.usage ||
        ea.usageIndex != eb.usageIndex || InsertedOffset(ea.offset, skin.weightOffset, skin.indexOffset) != eb.offset)
      return false;
  }
}

// The order of the elements counts, as do all their bytes, offsets included.
bool SameLayout(const CMcArray<const u8*>& a, const CMcArray<const u8*>& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (u64 i = 0; i < a.GetCount(); ++i)
    if (!SameElement(a.Get(i), b.Get(i))) return false;
  return true;
}

// A later entry for the same texture index replaces the earlier.
bool MapSlot(CMcArray<S_MC_SLOT_ENTRY>* map, u32 part, u32 texture, u32 slot) {
  for (u64 i = 0; i < map->GetCount(); ++i)
    if (S_MC_SLOT_ENTRY& e = map->GetItems()[i]; e.part == part && e.texture == texture) {
      e.slot = slot;
      return true;
    }
  return map->Append({part, texture, slot});
}

// Tells whether any skin field is present, even a lone one. Absorb uses it to find the side that
// lacks them, then checks separately that the other side has both.
bool HasSkinElement(const CMcArray<const u8*>& elements) {
  for (const u8* e : elements)
    if (IsSkinElement(e)) return true;
  return false;
}

}  // namespace

// The builder and the atlas belong to the combiner and are only referenced here, so what Run puts
// into them outlives this object. They must exist before it is constructed.
CModelCombiner::CCombine::CCombine(CModelCombiner* combiner)
    : m_combiner(combiner),
      m_builder(*combiner->m_builder),
      m_allocator(combiner->m_allocator),
      m_atlas(*combiner->m_atlas) {}

// m_files is set only once the array is allocated, and ParseParts constructs every element before
// it parses the first. So either there is nothing to undo or all partCount elements can be
// destroyed, also after a parse that failed halfway.
CModelCombiner::CCombine::~CCombine() {
  if (!m_files) return;
  for (u32 i = 0; i < m_combiner->m_desc.partCount; ++i) m_files[i].~CMcModelFile();
  m_allocator->Free(m_files);
}

// The order matters. Slots are numbered over all parts before any part is merged, since the
// atlases and the rewritten texture sets depend on them. Pieces can be absorbed only when every
// part has given its own, and groups and sizes are taken from the pieces that remain.
bool CModelCombiner::CCombine::Run() {
  m_builder.SetAllocator(m_allocator);
  m_atlas.SetAllocator(m_allocator);
  if (!ParseParts() || !ChooseTextureOutput()) return false;
  for (u32 part = 0; part < m_combiner->m_desc.partCount; ++part) {
    // The rectangle must be in place before MergePart, because NewPiece copies it into each vertex
    // range. Without an atlas m_rect keeps its initial 0, 0, 1, 1 for every part.
    if (m_combiner->m_atlasBuilt) PartRectangle(part, m_rect);
    if (!MergePart(part, m_files[part])) return false;
  }
  return MergePieces() && FormGroups() && ComputeSizes();
}

bool CModelCombiner::CCombine::ParseParts() {
  const S_MODEL_COMBINER_DESC& desc = m_combiner->m_desc;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagModelFile);
  void* files = m_allocator->Alloc(sizeof(CMcModelFile) * u64{desc.partCount}, &info);
  if (!files) return false;
  m_files = static_cast<CMcModelFile*>(files);
  // All elements are constructed before the first Parse, so that the destructor may run over the
  // whole array whichever part fails.
  for (u32 i = 0; i < desc.partCount; ++i) new (&m_files[i]) CMcModelFile();
  for (u32 i = 0; i < desc.partCount; ++i) {
    if (!desc.modelFileData[i] || !m_files[i].Parse(desc.modelFileData[i], desc.modelFileSizes[i], m_allocator))
      return false;
    // A part without geometry has no box, meshes or palettes to give, and
    // the output takes the first part's geometry head.
    if (!m_files[i].GetGeometryChunk()) return false;
  }
  return true;
}

// Slots number the (kind, ordinal) pairs of every texture set of every part.
bool CModelCombiner::CCombine::ChooseTextureOutput() {
  const S_MODEL_COMBINER_DESC& desc = m_combiner->m_desc;
  u32 texturedParts = 0;
  for (u32 part = 0; part < desc.partCount; ++part) {
    const CMcModelFile& file = m_files[part];
    // Slot map entries are keyed by part, so the first texture entry of a part always adds one. A
    // map that has grown after the loop therefore marks the part as textured.
    const u64 mapped = m_atlas.slotMap.GetCount();
    m_slotPart = part;
    for (u32 set = 0; set < file.GetTextureSetCount(); ++set)
      if (!TextureSet(file, set, nullptr)) return false;
    texturedParts += m_atlas.slotMap.GetCount() != mapped ? 1 : 0;
  }
  // Without the flag, or with no textured part, neither an atlas nor a pass-through part is
  // chosen. The slots are numbered all the same, since the texture sets are rewritten with them.
  if (!desc.atlasFlag || texturedParts == 0) return true;
  if (texturedParts >= 2) {
    m_combiner->m_atlasBuilt = true;
    return BuildAtlases();
  }
  // Exactly one part is textured here, so nothing has to be packed together. If several parts
  // bring a texture file that is not empty, the last of them is recorded.
  for (u32 part = 0; part < desc.partCount; ++part)
    if (desc.textureFileSizes && desc.textureFileSizes[part] != 0 && desc.textureFileData &&
        desc.textureFileData[part])
      m_combiner->m_passThroughPart = static_cast<i32>(part);
  return true;
}

// Set `set` of `file` with every texture index replaced by its slot, found
// among (or added to) the unique sets; without `out` only the slots are
// numbered.
bool CModelCombiner::CCombine::TextureSet(const CMcModelFile& file, u32 set, u32* out) {
  // Called in two passes. ChooseTextureOutput passes no `out` and fills the slots and the slot
  // map; NewPiece passes `out` and gets the merged set. The first pass covers every set of every
  // part, so the second finds all its slots already there.
  if (set >= file.GetTextureSetCount()) return false;
  const u8* record = file.GetTextureSet(set);
  S_MC_TEXTURE_SET head;
  for (u32 i = 0; i < 4; ++i) head.head[i] = LoadModelWord(record, 4 * i);
  const u32 count = head.head[1];
  // Taken before the loop appends, so it points at this set's first entry in the shared entry
  // list.
  head.entryFirst = static_cast<u32>(m_builder.textureEntries.GetCount());
  u32 counters[256] = {};  // per kind; larger kinds count by a scan
  for (u32 e = 0; e < count; ++e) {
    S_MODEL_TEXTURE_ENTRY entry;
    std::memcpy(&entry, record + sizeof(S_MODEL_TEXTURE_SET_HEAD) + u64{e} * sizeof entry, sizeof entry);
    // The ordinal counts earlier entries of the same kind in this set.
    u32 ordinal = 0;
    // Entries of kinds 0, 0 and 3 get the pairs (0,0), (0,1) and (3,0). A kind of 256 or more has
    // no counter, so its earlier entries are counted again from the record.
    if (entry.kind < sizeof(counters) / sizeof(counters[0])) {
      ordinal = counters[entry.kind]++;
    } else {
      for (u32 k = 0; k < e; ++k)
        ordinal += LoadModelU16(record + sizeof(S_MODEL_TEXTURE_SET_HEAD) + u64{k} * sizeof entry +
                                offsetof(S_MODEL_TEXTURE_ENTRY, kind)) == entry.kind;
    }
    u32 slot;
    // The key holds the kind in the upper half and the ordinal in the lower, so the first texture
    // of a kind in one part shares its slot with the first of that kind in any other part.
    if (!AppendUnique<u64>(&m_builder.slots, u64{entry.kind} << 32 | ordinal,
                           [](const u64& a, const u64& b) { return a == b; }, &slot))
      return false;
    if (!out && !MapSlot(&m_atlas.slotMap, m_slotPart, entry.textureIndex, slot)) return false;
    // The index is replaced before the entry is stored, so the comparison below works on slots.
    // Sets from different files can then be equal although their files number the textures
    // differently.
    entry.textureIndex = static_cast<u16>(slot);
    if (out && !m_builder.textureEntries.Append(entry)) return false;
  }
  if (!out) return true;
  // Equal sets: the four head words and every entry's twelve bytes.
  const S_MODEL_TEXTURE_ENTRY* entries = m_builder.textureEntries.GetItems();
  // Only sets already in the list are compared; the new one is appended after the search. A set
  // with no entries matches on its head alone, without handing memcmp a pointer that may be null.
  for (u64 i = 0; i < m_builder.textureSets.GetCount(); ++i) {
    const S_MC_TEXTURE_SET& other = m_builder.textureSets.GetItems()[i];
    if (std::memcmp(other.head, head.head, sizeof head.head) == 0 &&
        (count == 0 || std::memcmp(entries + other.entryFirst, entries + head.entryFirst, sizeof(S_MODEL_TEXTURE_ENTRY) * count) == 0)) {
      // The entries just copied stay behind unreferenced.
      *out = static_cast<u32>(i);
      return true;
    }
  }
  *out = static_cast<u32>(m_builder.textureSets.GetCount());
  return m_builder.textureSets.Append(head);
}

// Appends the palette's joints to `out` in file order and keeps duplicates, with each matrix index
// changed to its place in the merged list. `lowest` and `highest` are given together or both null;
// when given they are widened, not reset, to span the merged indices met.
bool CModelCombiner::CCombine::RemapPalette(const CMcModelFile& file, u32 palette, CMcArray<S_MC_JOINT>* out,
                                            u32* lowest, u32* highest) {
  if (palette >= file.GetJointPaletteCount()) return false;
  const u8* record = file.GetJointPalette(palette);
  const u32 count = LoadModelWord(record, 0);
  for (u32 i = 0; i < count; ++i) {
    const u8* entry = record + 4 + u64{i} * sizeof(S_MODEL_JOINT_ENTRY);
    const u8* matrix = file.GetMatrix(LoadModelWord(entry, 0));
    if (!matrix) return false;  // names a matrix the file does not have
    // The matrix index 0 is a placeholder that AppendUnique fills in below. The top bits of the
    // other two words are cleared here, so joints differing only in those bits become equal for
    // SameJoint.
    S_MC_JOINT joint{0, Unflagged(LoadModelWord(entry, 4)), Unflagged(LoadModelWord(entry, 8))};
    if (!AppendUnique<const u8*>(&m_builder.matrices, matrix, SameMatrix, &joint.matrix)) return false;
    if (!out->Append(joint)) return false;
    if (lowest) {
      if (joint.matrix < *lowest) *lowest = joint.matrix;
      if (joint.matrix > *highest) *highest = joint.matrix;
    }
  }
  return true;
}

bool CModelCombiner::CCombine::RemapRecordPalette(const CMcModelFile& file, const u8* record, u32 paletteWord,
                                                  CMcArray<S_MC_RECORD_PALETTE>* list) {
  // All record palettes share one joint list, and each item keeps its first joint and its count.
  // With 10 joints already there, a palette of 4 becomes first 10, count 4. The first must be read
  // before RemapPalette appends, the count after.
  S_MC_RECORD_PALETTE item{record, static_cast<u32>(m_builder.recordJoints.GetCount()), 0};
  if (!RemapPalette(file, LoadModelWord(record, paletteWord), &m_builder.recordJoints, nullptr, nullptr)) return false;
  item.jointCount = static_cast<u32>(m_builder.recordJoints.GetCount()) - item.jointFirst;
  return list->Append(item);
}

// Collects what one part gives to the merged model. Parts must come in order, because part 0
// supplies the chunks that are not merged and the record bases count the parts before this one.
bool CModelCombiner::CCombine::MergePart(u32 part, const CMcModelFile& file) {
  f32 min[3], max[3];
  file.GetBoundingBox(min, max);
  for (u32 i = 0; i < 3; ++i) {
    if (min[i] < m_builder.boundsMin[i]) m_builder.boundsMin[i] = min[i];
    if (max[i] > m_builder.boundsMax[i]) m_builder.boundsMax[i] = max[i];
  }
  if (part == 0) {
    m_builder.fileInfo = file.GetFileInfoChunk();
    for (const u8* skeleton : file.GetSkeletons())
      if (!m_builder.skeletons.Append(skeleton)) return false;
    m_builder.extra = file.GetExtraChunk();
    m_builder.nm1g = file.GetNm1gChunk();
    m_builder.geometryOpaque = file.GetGeometryChunk() + offsetof(S_MODEL_GEOMETRY_HEAD, opaque);
  }

  // Submesh index -> piece, for this part only.
  CMcArray<CMcMeshPiece*> bySubmesh;
  bySubmesh.SetAllocator(m_allocator);
  // Room for every submesh is reserved first, which is why the results of the appends below are
  // not checked.
  if (!bySubmesh.Reserve(file.GetSubmeshCount())) return false;
  for (u32 i = 0; i < file.GetSubmeshCount(); ++i) bySubmesh.Append(nullptr);

  for (u32 g = 0; g < file.GetMeshGroupCount(); ++g) {
    const u8* group = file.GetMeshGroup(g);
    const u32 countA = LoadModelWord(group, offsetof(S_MODEL_MESH_GROUP_HEAD, countA));
    const u32 countB = LoadModelWord(group, offsetof(S_MODEL_MESH_GROUP_HEAD, countB));
    const u8* mesh = group + sizeof(S_MODEL_MESH_GROUP_HEAD);
    // The mesh records of both lists follow the group head one after another, the countA records
    // of list 0 first. With countA 2 and countB 1, records 0 and 1 go to list 0 and record 2 to
    // list 1. The sum is 64 bits wide so that two large counts cannot wrap.
    for (u64 m = 0; m < u64{countA} + countB; ++m) {
      const u8 list = m < countA ? 0 : 1;
      const u32 indices = LoadModelWord(mesh, offsetof(S_MODEL_MESH_RECORD_HEAD, indexCount));
      for (u32 k = 0; k < indices; ++k) {
        const u32 submesh = LoadModelWord(mesh, sizeof(S_MODEL_MESH_RECORD_HEAD) + u64{k} * 4);
        // The index comes straight from the file and is about to index bySubmesh, so it is checked
        // here.
        if (submesh >= file.GetSubmeshCount()) return false;
        CMcMeshPiece* piece = bySubmesh.GetItems()[submesh];
        // A submesh may be named by several mesh records. The first one creates the piece and
        // fixes its group, list, kind and binding; later ones only replace its normal or alternate
        // record. A submesh that no mesh names gets no piece.
        if (piece) {
          (IsAlternateName(mesh) ? piece->alternate : piece->normal) = mesh;
          continue;
        }
        if (!NewPiece(file, submesh, group, list, mesh, &piece)) return false;
        bySubmesh.GetItems()[submesh] = piece;
      }
      mesh += sizeof(S_MODEL_MESH_RECORD_HEAD) + u64{indices} * 4;
    }
  }

  for (u32 i = 0; i < file.GetVolumeCount(); ++i)
    if (!m_builder.volumes.Append(file.GetVolume(i))) return false;
  // The last number is the byte offset of the palette index within the record: 32 here, 16 for the
  // vnun records below. Only these two kinds have their palettes remapped; the others are taken
  // over as they are.
  for (u32 i = 0; i < file.GetOnun1Count(); ++i)
    if (!RemapRecordPalette(file, file.GetOnun1(i), 32, &m_builder.onun1)) return false;
  for (u32 i = 0; i < file.GetOnun2Count(); ++i)
    if (!m_builder.onun2.Append(file.GetOnun2(i))) return false;
  for (u32 i = 0; i < file.GetVnunCount(); ++i)
    if (!RemapRecordPalette(file, file.GetVnun(i), 16, &m_builder.vnun)) return false;
  for (u32 i = 0; i < file.GetSnunCount(); ++i)
    if (!m_builder.snun.Append(file.GetSnun(i))) return false;
  // Raised only after this part's pieces are made, so that NewPiece sees the number of records
  // from earlier parts. Moving this above the group loop would shift every binding by the part's
  // own records.
  m_onun1Base += file.GetOnun1Count();
  m_vnunBase += file.GetVnunCount();
  m_onun2Base += file.GetOnun2Count();
  return true;
}

// Turns one submesh into a piece whose indices all refer to merged lists. The builder owns the
// piece from the start, so a failure later on leaves it there half filled, and the whole run must
// fail with it.
bool CModelCombiner::CCombine::NewPiece(const CMcModelFile& file, u32 submesh, const u8* group, u8 list,
                                        const u8* mesh, CMcMeshPiece** out) {
  CMcMeshPiece* piece = m_builder.pieces.Append();
  if (!piece) return false;
  *out = piece;
  const u8* s = file.GetSubmesh(submesh);
  S_MODEL_SUBMESH_HEAD head;
  std::memcpy(&head, s, sizeof head);

  piece->skeleton = LoadModelWord(group, 0);
  piece->groupWord = LoadModelWord(group, 8);
  piece->list = list;
  piece->meshKind = LoadModelU16(mesh + offsetof(S_MODEL_MESH_RECORD_HEAD, meshKind));
  const u16 meshFlags = LoadModelU16(mesh + offsetof(S_MODEL_MESH_RECORD_HEAD, flags));
  piece->flagsByte = meshFlags & 0xFF;
  piece->binding = LoadModelWord(mesh, offsetof(S_MODEL_MESH_RECORD_HEAD, binding));
  (meshFlags < 256 ? piece->normal : piece->alternate) = mesh;
  piece->submeshFlags = head.flags & ~1u;
  piece->skinning = head.skinning;
  // The kind is read from the first word of the first range and stands for the whole piece. A
  // submesh without ranges gets 0.
  piece->primitiveKind = head.rangeCount ? LoadModelWord(s, sizeof head) : 0;

  // The binding counts in the joined record lists.
  if (piece->meshKind == 0 || piece->binding == kNoBinding) {
    piece->writtenBinding = kNoBinding;
  } else if (piece->meshKind == 1) {
    // The low 15 bits select the record: below 10000 an onun1 record, from there on a vnun record.
    // Only those bits are rebased and the upper ones are kept. With 3 onun1 records in earlier
    // parts, 0x8002 becomes 0x8005.
    const u32 base = (piece->binding & 0x7FFF) < 10000 ? m_onun1Base : m_vnunBase;
    piece->writtenBinding = (piece->binding & ~0x7FFFu) | ((piece->binding + base) & 0x7FFF);
  } else {
    piece->writtenBinding = piece->binding + (piece->meshKind == 2 ? m_onun2Base : 0);
  }

  const u8* material = file.GetMaterial(head.material);
  if (!material || !AppendUnique<const u8*>(&m_builder.materials, material, SameMaterial, &piece->material))
    return false;
  if (head.parameterSet >= file.GetParameterSetCount() ||
      !AppendUnique<const u8*>(&m_builder.parameterSets, file.GetParameterSet(head.parameterSet), SameParameterSet,
                               &piece->parameterSet))
    return false;
  if (!TextureSet(file, head.textureSet, &piece->textureSet)) return false;
  if (!RemapPalette(file, head.jointPalette, &piece->palette, &piece->lowestMatrix, &piece->highestMatrix))
    return false;

  // Layout: its first stream is the vertex buffer of every range.
  if (head.vertexLayout >= file.GetVertexLayoutCount()) return false;
  const u8* layout = file.GetVertexLayout(head.vertexLayout);
  const u32 streams = LoadModelWord(layout, 0);
  if (streams == 0 || LoadModelWord(layout, 4) >= file.GetVertexBufferCount()) return false;
  const u8* buffer = file.GetVertexBuffer(LoadModelWord(layout, 4));
  S_MODEL_VERTEX_BUFFER_HEAD vb;
  std::memcpy(&vb, buffer, sizeof vb);
  // A zero stride holds no vertex, however many it counts.
  if (vb.stride == 0 || vb.stride > kMcMaxStride) return false;
  piece->stride = vb.stride;
  piece->vertexFlags = vb.flags;
  // A layout is a stream count, one vertex buffer index per stream, an element count and the
  // elements. With one stream the element count is at byte 8 and the first element at byte 12.
  const u64 elementsAt = 4 + 4 * u64{streams};
  const u32 elements = LoadModelWord(layout, elementsAt);
  for (u32 e = 0; e < elements; ++e) {
    const u8* element = layout + elementsAt + 4 + u64{e} * sizeof(S_MODEL_VERTEX_ELEMENT);
    // Every field the writer rewrites must lie inside the vertex.
    const u8 usage = element[offsetof(S_MODEL_VERTEX_ELEMENT, usage)];
    const u8 type = element[offsetof(S_MODEL_VERTEX_ELEMENT, type)];
    // Weight and index fields take 4 bytes, usage 5 of type 1 takes 8, and other elements are only
    // checked by where they start. With a stride of 24, such an 8-byte field fits at offset 16 but
    // is refused at 20.
    const u32 bytes = usage == 1 || usage == 2 ? 4 : (usage == 5 && type == 1) ? 8 : 0;
    if (u64{LoadModelU16(element + offsetof(S_MODEL_VERTEX_ELEMENT, offset))} + bytes > vb.stride) return false;
    if (!piece->elements.Append(element)) return false;
  }

  if (head.indexBuffer >= file.GetIndexBufferCount()) return false;
  const u8* indexBuffer = file.GetIndexBuffer(head.indexBuffer);
  S_MODEL_INDEX_BUFFER_HEAD ib;
  std::memcpy(&ib, indexBuffer, sizeof ib);
  if (ib.bitsPerIndex != 16 && ib.bitsPerIndex != 32) return false;
  if (ib.flags == 1) piece->indexFlags = 1;

  for (u32 r = 0; r < head.rangeCount; ++r) {
    S_MODEL_SUBMESH_RANGE range;
    std::memcpy(&range, s + sizeof head + u64{r} * sizeof range, sizeof range);
    // The writer reads exactly these vertices and indices.
    if (u64{range.firstVertex} + range.vertexCount > vb.vertexCount ||
        u64{range.firstIndex} + range.indexCount > ib.indexCount)
      return false;
    // Indices of the range count from the start of the source buffer, so firstVertex is taken off
    // and the piece's earlier vertices are added. The difference may wrap: base 0 and firstVertex
    // 10 give 0xFFFFFFF6, and index 12 plus that comes out as 2. The base must be read before the
    // range is appended.
    const u32 base = PieceVertexCount(*piece);
    S_MC_VERTEX_RANGE v{buffer, 0, 0, {}, range.firstVertex, range.vertexCount, kNoInsertion, kNoInsertion};
    // The rectangle is stored per range, not per piece, because a piece can later absorb ranges
    // from parts that have other rectangles.
    std::memcpy(v.rect, m_rect, sizeof v.rect);
    if (!piece->vertexRanges.Append(v)) return false;
    if (!piece->indexRanges.Append({indexBuffer, base - range.firstVertex, range.firstIndex, range.indexCount}))
      return false;
  }
  return true;
}

// Each piece that is still free takes in every later one it can, so the earliest piece of a set
// survives and `finals` keeps source order. Pieces are visited in ascending order, so a piece
// being absorbed has not absorbed anything itself and brings only its own ranges and an empty
// remap list.
bool CModelCombiner::CCombine::MergePieces() {
  CMcObjectList<CMcMeshPiece>& pieces = m_builder.pieces;
  for (u64 i = 0; i < pieces.GetCount(); ++i) {
    CMcMeshPiece* into = pieces.Get(i);
    if (into->absorbed) continue;
    for (u64 j = i + 1; j < pieces.GetCount(); ++j) {
      CMcMeshPiece* piece = pieces.Get(j);
      if (!piece->absorbed && !Absorb(into, piece)) return false;
    }
  }
  for (u64 i = 0; i < pieces.GetCount(); ++i) {
    CMcMeshPiece* piece = pieces.Get(i);
    if (piece->absorbed) continue;
    // Runs only after all absorbing is done, since the vertex span must cover the ranges taken in
    // from other pieces.
    if (!m_builder.finals.Append(piece) || !FinishPiece(piece)) return false;
  }
  return true;
}

// Absorbs `piece` into `into` when they can share a draw; false only when
// memory runs out.
bool CModelCombiner::CCombine::Absorb(CMcMeshPiece* into, CMcMeshPiece* piece) {
  CMcMeshPiece& i = *into;
  CMcMeshPiece& j = *piece;
  // A binding on either side rules out absorption, even when both are equal. Such pieces can still
  // share a mesh entry in FormGroups.
  if (i.skeleton != j.skeleton || i.groupWord != j.groupWord || i.list != j.list || i.meshKind != j.meshKind ||
      i.flagsByte != j.flagsByte || i.binding != kNoBinding || j.binding != kNoBinding ||
      i.material != j.material || i.parameterSet != j.parameterSet || i.textureSet != j.textureSet ||
      i.primitiveKind != j.primitiveKind || !SameRecord(i.normal, j.normal) ||
      !SameRecord(i.alternate, j.alternate))
    return true;

  // Layouts: equal, or equal but for the weight and index fields of one side,
  // whose vertices must then be exactly those 8 bytes longer.
  const bool iSkin = HasSkinElement(i.elements), jSkin = HasSkinElement(j.elements);
  const S_MC_LAYOUT_INFO iInfo = InspectLayout(i.elements), jInfo = InspectLayout(j.elements);
  bool insertIntoI = false, insertIntoJ = false;
  if (SameLayout(i.elements, j.elements)) {
    if (i.stride != j.stride) return true;
  } else if (iSkin != jSkin) {
    const S_MC_LAYOUT_INFO& skin = iSkin ? iInfo : jInfo;
    const CMcMeshPiece& skinned = iSkin ? i : j;
    const CMcMeshPiece& plain = iSkin ? j : i;
    // The weight field must end at or before the index field; InsertedOffset, called by the match
    // below, depends on that. The test therefore has to come first.
    if (!skin.Skinned() || skin.weightOffset + 4 > skin.indexOffset || plain.stride + 8 != skinned.stride ||
        !MatchesWithInsertion(plain.elements, skinned.elements, skin))
      return true;
    insertIntoI = !iSkin;
    insertIntoJ = !jSkin;
  } else {
    return true;
  }

  // Palette union within the limit, counted before anything changes.
  const u32 limit = m_combiner->m_desc.paletteLimit;
  const u64 iCount = i.palette.GetCount(), jCount = j.palette.GetCount();
  // With A, B in one palette and B, C, C in the other, the union is 3: B is found in the first
  // palette and the second C among the earlier joints of its own. A limit of 2 then keeps the
  // pieces apart, and a limit of 0 means no limit.
  u64 joined = iCount;
  for (u64 k = 0; k < jCount; ++k) {
    const S_MC_JOINT& e = j.palette.GetItems()[k];
    bool known = false;
    for (u64 n = 0; n < iCount && !known; ++n) known = SameJoint(i.palette.GetItems()[n], e);
    for (u64 n = 0; n < k && !known; ++n) known = SameJoint(j.palette.GetItems()[n], e);
    joined += known ? 0 : 1;
  }
  if (limit != 0 && (iCount > limit || jCount > limit || joined > limit)) return true;

  // The remap list is shared by everything this piece absorbs, so the new ranges need to know
  // where their part of it starts.
  const u32 remapFirst = static_cast<u32>(i.remap.GetCount());
  // One remap entry is added per source joint, duplicates included, so that an old palette index
  // can be looked up directly. In the example above the entries are 1, 2, 2.
  for (const S_MC_JOINT& e : j.palette) {
    u32 slot;
    if (!AppendUnique<S_MC_JOINT>(&i.palette, e, SameJoint, &slot) || !i.remap.Append(slot)) return false;
  }
  if (j.lowestMatrix < i.lowestMatrix) i.lowestMatrix = j.lowestMatrix;
  if (j.highestMatrix > i.highestMatrix) i.highestMatrix = j.highestMatrix;

  const S_MC_LAYOUT_INFO& skin = insertIntoI ? jInfo : iInfo;
  // The surviving piece was plain, so all its ranges so far are plain as well and each gets the
  // insertion offsets. It then takes over the skinned elements, so a plain piece absorbed later
  // goes through insertIntoJ instead.
  if (insertIntoI) {
    for (u64 k = 0; k < i.vertexRanges.GetCount(); ++k) {
      i.vertexRanges.GetItems()[k].weightOffset = skin.weightOffset;
      i.vertexRanges.GetItems()[k].indexOffset = skin.indexOffset;
    }
    i.elements.Release();
    for (const u8* e : j.elements)
      if (!i.elements.Append(e)) return false;
  }
  if (j.stride > i.stride) i.stride = j.stride;

  // Counted before the ranges are appended. The absorbed index ranges are already relative to
  // their own piece's vertices, so adding this count is enough to move them behind the present
  // ones.
  const u32 base = PieceVertexCount(i);
  for (S_MC_VERTEX_RANGE range : j.vertexRanges) {
    range.remapFirst = remapFirst;
    range.remapCount = static_cast<u32>(jCount);
    if (insertIntoJ) {
      range.weightOffset = skin.weightOffset;
      range.indexOffset = skin.indexOffset;
    }
    if (!i.vertexRanges.Append(range)) return false;
  }
  for (S_MC_INDEX_RANGE range : j.indexRanges) {
    range.indexOffset += base;
    if (!i.indexRanges.Append(range)) return false;
  }
  i.indexFlags |= j.indexFlags;
  // Bit 1 survives only if both pieces have it; all other bits stay those of the surviving piece.
  i.submeshFlags = (i.submeshFlags & ~2u) | (i.submeshFlags & j.submeshFlags & 2u);
  if (j.skinning > i.skinning) i.skinning = j.skinning;
  j.absorbed = 1;
  return true;
}

// The vertex indices the piece's indices reach.
bool CModelCombiner::CCombine::FinishPiece(CMcMeshPiece* piece) {
  u32 lowest = 0xFFFFFFFFu, highest = 0;
  for (const S_MC_INDEX_RANGE& range : piece->indexRanges) {
    const u32 bits = LoadModelWord(range.buffer, offsetof(S_MODEL_INDEX_BUFFER_HEAD, bitsPerIndex));
    const u8* data = range.buffer + sizeof(S_MODEL_INDEX_BUFFER_HEAD);
    for (u32 k = 0; k < range.indexCount; ++k) {
      const u64 at = u64{range.firstIndex} + k;
      // The offset is added in 32 bits on purpose: the wrap undoes a negative difference of base
      // and firstVertex made in NewPiece.
      const u32 index = (bits == 16 ? LoadModelU16(data + 2 * at) : LoadModelU32(data + 4 * at)) + range.indexOffset;
      if (index < lowest) lowest = index;
      if (index > highest) highest = index;
    }
  }
  piece->lowestVertex = lowest;
  // This is the width of the span, not the number of different vertices used: indices 5, 9 and 9
  // give lowest 5 and count 5.
  piece->vertexIndexCount = highest - lowest + 1;  // no index: lowest -1, count 2
  return true;
}

// Groups are keyed by skeleton and groupWord, and each holds two lists of mesh entries. Groups,
// entries and the pieces within them appear in the order in which `finals` first needs them.
bool CModelCombiner::CCombine::FormGroups() {
  for (u64 f = 0; f < m_builder.finals.GetCount(); ++f) {
    CMcMeshPiece* piece = m_builder.finals.Get(f);
    CMcMeshGroup* group = nullptr;
    u32 g = 0;
    for (; g < m_builder.groups.GetCount(); ++g) {
      CMcMeshGroup* candidate = m_builder.groups.Get(g);
      if (candidate->first->skeleton == piece->skeleton && candidate->first->groupWord == piece->groupWord) {
        group = candidate;
        break;
      }
    }
    if (!group) {
      group = m_builder.groups.Append();
      if (!group) return false;
      group->first = piece;
    }
    // The group's matrix span is the union of the spans of its pieces, in merged matrix indices.
    if (piece->lowestMatrix < group->lowestMatrix) group->lowestMatrix = piece->lowestMatrix;
    if (piece->highestMatrix > group->highestMatrix) group->highestMatrix = piece->highestMatrix;

    CMcArray<S_MC_MESH_ENTRY>& list = group->lists[piece->list];
    u32 e = 0;
    for (; e < list.GetCount(); ++e) {
      // An entry's first piece stands for all of it. The rebased binding is compared, not the one
      // from the file, so equal numbers from two parts that mean different records stay apart.
      const CMcMeshPiece& first = *list.GetItems()[e].first;
      if (first.meshKind == piece->meshKind && first.flagsByte == piece->flagsByte &&
          first.writtenBinding == piece->writtenBinding && SameRecord(first.normal, piece->normal) &&
          SameRecord(first.alternate, piece->alternate))
        break;
    }
    // A new entry starts with a count of 0, and the line below then counts the piece for new and
    // existing entries alike.
    if (e == list.GetCount() && !list.Append({piece, 0})) return false;
    ++list.GetItems()[e].pieceCount;
    // The piece keeps its group and its entry by index, the entry counting within the piece's own
    // list of that group.
    piece->group = g;
    piece->entry = e;
  }
  return true;
}

}  // namespace orgl
