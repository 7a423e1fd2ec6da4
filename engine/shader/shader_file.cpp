/*
 * Reads a shader-set stream into one relocated, checked image and answers lookups from it.
 * LoadHeaderAndBody identifies the header, widens it, moves the file offsets by the growth and
 * lets Validate accept or refuse the result; Load then reads the bytecode that follows in the
 * stream. The accessors work straight on the image and lean on those checks, so several of them
 * follow stored offsets without testing them again. Bytecode sits in its own allocation, and once
 * it is released GetBytecode and the Create functions return null while the header and pass
 * lookups keep working.
 */
#include "engine/shader/shader_file.h"
#include "engine/core/byte_order.h"

#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"

namespace orgl {

namespace {

// The shortest known header. It is read first because the magic and version inside it decide how
// many more bytes belong to the header.
constexpr u32 kMinHeader = 184;
constexpr u32 kPassEntrySize = 16;
// A short entry holds the vertex and pixel indices and the texture-list offset, without the four
// later stages.
constexpr u32 kShortPassEntrySize = 8;
constexpr u32 kTextureRecordSize = 12;
constexpr u32 kSceneParameterWorldView = 35;
// Fixed record sizes of state-block kinds 0-5; kind 6 is given by the header.
constexpr u32 kStateBlockSizes[6] = {48, 4, 16, 8, 40, 4};
// Header words that hold file offsets, moved when a shorter header is widened.
constexpr u32 kMovedWords[] = {0x08, 0x74, 0x78, 0x7C, 0x80, 0x84, 0x88, 0x8C, 0x90,
                               0x94, 0x98, 0x9C, 0xA0, 0xA4, 0xAC, 0xB0};
// These three arrays are indexed by E_SHADER_FILE_STAGE and must keep its order. The header keeps
// the words of the later stages away from the vertex and pixel ones, so no fixed stride could
// reach them.
constexpr u32 kStageTables[eSFS_COUNT] = {CShaderFile::kVertexTable, CShaderFile::kPixelTable,
                                          CShaderFile::kHullTable,   CShaderFile::kDomainTable,
                                          CShaderFile::kGeometryTable, CShaderFile::kComputeTable};
constexpr u32 kStageCounts[eSFS_COUNT] = {CShaderFile::kVertexCount, CShaderFile::kPixelCount,
                                          CShaderFile::kHullCount,   CShaderFile::kDomainCount,
                                          CShaderFile::kGeometryCount, CShaderFile::kComputeCount};
constexpr u32 kStageProfiles[eSFS_COUNT] = {CShaderFile::kVertexProfile, CShaderFile::kPixelProfile,
                                            CShaderFile::kHullProfile,   CShaderFile::kDomainProfile,
                                            CShaderFile::kGeometryProfile, CShaderFile::kComputeProfile};

// Copies bytes, so p needs no alignment. The value goes out in host byte order and is read back
// with LoadLe32, which ties this code to little-endian targets.
void Put32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
void Put16(u8* p, u16 v) { std::memcpy(p, &v, 2); }

// Header size of a known magic and version, 0 for anything else.
u32 HeaderSizeOf(u32 magic, u32 version) {
  // Both words must match: a known magic with an unlisted version gives 0, and the loader then
  // refuses the stream.
  if (magic == FourCC("LHSV")) return version == FourCC("7110") ? 184 : 0;
  if (magic != FourCC("_S2G")) return 0;
  if (version == FourCC("1000")) return 220;
  if (version == FourCC("2000")) return 232;
  if (version == FourCC("3000")) return 256;
  return 0;
}

// A texture list (u16 count, u16 extra samplers, 12-byte records) inside
// the body; lists elsewhere (the header above all) are never read or moved.
bool ListInBody(const u8* image, u64 bodyEnd, u32 offset, u32* count) {
  // The four bytes of the list head must fit before the count is read from them. The sums are
  // 64-bit so that an offset near 0xFFFFFFFF, kNoList included, cannot wrap back into range.
  if (offset < CShaderFile::kHeaderSize || u64{offset} + 4 > bodyEnd) return false;
  *count = orgl::LoadLe16(image + offset);
  // The count is already written when this test fails, so callers may use it only after true.
  return u64{offset} + 4 + u64{*count} * kTextureRecordSize <= bodyEnd;
}

// An axis without records still counts as one choice; a plain 0 would wipe out the whole
// pass-table product.
u32 Dim(const u8* header, u32 kind) { return std::max<u32>(1, orgl::LoadLe32(header + CShaderFile::kStateCounts + 4 * kind)); }

}  // namespace

// Takes a bare header because the loader needs the count before an object exists. No passes gives
// 0.
u32 CShaderFile::CountPassEntries(const u8* header) {
  u64 n = orgl::LoadLe32(header + kPassCount);
  for (u32 k = 0; k < kStateKinds && n != 0; ++k) {
    n *= Dim(header, k);
    // n is at most 32 bits wide before each multiplication, so the 64-bit product cannot wrap
    // before this test sees it.
    if (n > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return u32(n);
}

CShaderFile* CShaderFile::LoadHeaderAndBody(IInputStream* stream, IMemoryAllocator* allocator) {
  if (!stream) return nullptr;
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;

  // Words beyond a shorter stored header stay zero. An LHSV header ends at 0xB8, for example, so
  // its hull, domain, geometry and compute counts read as 0 and their tables are skipped.
  u8 header[kHeaderSize] = {};
  if (stream->Read(header, 0, kMinHeader) != kMinHeader) return nullptr;
  const u32 magic = orgl::LoadLe32(header + kMagic);
  const u32 headerSize = HeaderSizeOf(magic, orgl::LoadLe32(header + kVersion));
  if (headerSize == 0) return nullptr;
  const bool lhsv = magic == FourCC("LHSV");
  if (headerSize > kMinHeader && stream->Read(header, kMinHeader, headerSize - kMinHeader) != headerSize - kMinHeader)
    return nullptr;

  // Widening pushes the body back by this much: 72 bytes for LHSV, 36 for version 1000, 24 for
  // 2000 and none for 3000. Offset words that are zero mean absent and stay zero.
  const u32 shift = kHeaderSize - headerSize;
  if (shift != 0)
    for (u32 word : kMovedWords)
      if (const u32 v = orgl::LoadLe32(header + word)) Put32(header + word, v + shift);

  const u32 blobOffset = orgl::LoadLe32(header + kBlobOffset);
  // The body lies between the header and the blob. A blob offset inside or right at the end of the
  // header gives a size of zero or less and is refused. The total-size word was moved along with
  // the blob offset, so the sum below holds for widened headers too.
  const i32 bodySize = i32(blobOffset - kHeaderSize);
  // In 64 bits: a sum that wraps must not pass for the total.
  if (bodySize <= 0 || u64{orgl::LoadLe32(header + kTotalSize)} != u64{blobOffset} + orgl::LoadLe32(header + kBlobSize))
    return nullptr;

  // The stored pass table must fit the body before room is made for it.
  const u64 passEntries = CountPassEntries(header);
  const u64 storedEntrySize = lhsv ? kShortPassEntrySize : kPassEntrySize;
  // A saturated count cannot pass: even at 8 bytes an entry it exceeds any body size an i32 can
  // hold.
  if (passEntries * storedEntrySize > u64(bodySize)) return nullptr;
  // LHSV entries grow from 8 to 16 bytes and cannot be widened in place, so room for a new table
  // is added behind the body. A 1000-byte body with 10 entries needs 256 + 1000 + 160 = 1416
  // bytes.
  const u64 imageSize = kHeaderSize + u64(bodySize) + (lhsv ? passEntries * kPassEntrySize : 0);
  if (imageSize > 0x7FFFFFFFu) return nullptr;

  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  // Object and image share one block, with the image starting right behind the object.
  void* memory = allocator->Alloc(sizeof(CShaderFile) + imageSize, &info);
  if (!memory) return nullptr;
  CShaderFile* file = new (memory) CShaderFile();
  // Set before anything can fail, because Destroy returns the block through this allocator.
  file->m_allocator = allocator;
  file->m_imageSize = u32(imageSize);
  file->m_storedVersion = orgl::LoadLe32(header + kVersion);
  file->m_storedMagic = magic;
  u8* image = file->Image();
  std::memcpy(image, header, kHeaderSize);
  if (stream->Read(image, kHeaderSize, u64(bodySize)) != u64(bodySize)) {
    file->Destroy();
    return nullptr;
  }

  const u32 n = u32(passEntries);
  const u64 bodyEnd = kHeaderSize + u64(bodySize);
  if (shift != 0) {
    const u32 stored = orgl::LoadLe32(image + kPassTable);
    // The pass table is walked and patched before Validate runs, so its stored extent has to be
    // checked here first.
    if (n != 0 && (stored < kHeaderSize || stored + u64{n} * storedEntrySize > bodyEnd)) {
      file->Destroy();
      return nullptr;
    }
    const bool v1000 = orgl::LoadLe32(header + kVersion) == FourCC("1000");
    for (u32 i = 0; i < n; ++i) {
      u8* entry = image + stored + u64{i} * storedEntrySize;
      // List offsets inside pass entries are file offsets as well and move with the body.
      const u32 list = orgl::LoadLe32(entry + 4) + shift;
      if (lhsv) {
        // blobOffset is also the end of the body, which is where the extra room starts; the blob
        // itself is never read into this image.
        u8* wide = image + blobOffset + u64{i} * kPassEntrySize;
        std::memcpy(wide, entry, 4);
        Put32(wide + 4, list);
        // The hull, domain, geometry and compute indices become -1, no shader.
        for (u32 w = 8; w < 16; w += 2) Put16(wide + w, 0xFFFF);
      } else {
        Put32(entry + 4, list);
        // Bytes 14 and 15 are the compute index, set to -1 for version 1000 whatever was stored
        // there.
        if (v1000) Put16(entry + 14, 0xFFFF);
      }
      // Mark every name of the list; a list shared by entries is marked once
      // in effect, and moved once below.
      u32 count = 0;
      if (!ListInBody(image, bodyEnd, list, &count)) continue;  // refused by Validate
      for (u32 r = 0; r < count; ++r) {
        u8* name = image + list + 4 + r * kTextureRecordSize + 8;
        // Adding the shift right here would move a shared list once per entry. Setting the top bit
        // can be repeated without harm, and the second loop clears it as it moves the name. With a
        // shift of 72, name offset 0x500 becomes 0x80000500, then 0x548, and later visits find the
        // bit clear.
        Put32(name, orgl::LoadLe32(name) | 0x80000000u);
      }
    }
    if (lhsv) Put32(image + kPassTable, blobOffset);
    // The five list words from 0xE8 to 0xF8 lie beyond the shorter headers and would read as
    // offset 0, so they are set to the explicit no-list value.
    if (lhsv || orgl::LoadLe32(header + kVersion) != FourCC("3000"))
      for (u32 w = kExtraTextureList; w <= kComputeTextureList; w += 4) Put32(image + w, kNoList);
    // Read again because for LHSV the word now points at the rebuilt table.
    const u32 table = orgl::LoadLe32(image + kPassTable);
    for (u32 i = 0; i < n; ++i) {
      const u32 list = orgl::LoadLe32(image + table + u64{i} * kPassEntrySize + 4);
      u32 count = 0;
      if (!ListInBody(image, bodyEnd, list, &count)) continue;
      for (u32 r = 0; r < count; ++r) {
        u8* name = image + list + 4 + r * kTextureRecordSize + 8;
        const u32 v = orgl::LoadLe32(name);
        if (v & 0x80000000u) Put32(name, (v & 0x7FFFFFFFu) + shift);
      }
    }
    Put32(image + kMagic, FourCC("_S2G"));
    Put32(image + kVersion, FourCC("3000"));
  }

  // A file whose variant word is 1 is refused if bit 35 of its scene-parameter mask is set; that
  // is bit 3 of the word at 0x44.
  if ((file->GetVariantWord() == 1 && (file->GetSceneParameterMask() >> kSceneParameterWorldView & 1)) ||
      !file->Validate()) {
    file->Destroy();
    return nullptr;
  }
  // Set only on success; the failure paths above call Destroy directly instead of releasing a
  // reference.
  file->m_refCount = 1;
  return file;
}

// LoadHeaderAndBody leaves the stream at the first blob byte, so nothing may read from it in
// between.
CShaderFile* CShaderFile::Load(IInputStream* stream, IMemoryAllocator* allocator, IMemoryAllocator* blobAllocator) {
  CShaderFile* file = LoadHeaderAndBody(stream, allocator);
  if (!file) return nullptr;
  if (!blobAllocator) blobAllocator = file->m_allocator;
  const u32 size = file->Word(kBlobSize);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  // An empty blob still gets one byte, so HasBytecode is true after a successful load whatever the
  // size.
  u8* blob = static_cast<u8*>(blobAllocator->Alloc(std::max<u32>(size, 1), &info));
  if (!blob || stream->Read(blob, 0, size) != size) {
    // The file does not own the blob yet, so it is freed here and releasing the file cannot free
    // it a second time.
    if (blob) blobAllocator->Free(blob);
    ReleaseOwnedResource(file);
    return nullptr;
  }
  file->m_blob = blob;
  file->m_blobAllocator = blobAllocator;
  return file;
}

// Everything the accessors reach must lie in the file.
bool CShaderFile::Validate() const {
  const u8* image = GetHeader();
  const u64 bodyEnd = Word(kBlobOffset);
  // Compares the size with the space left instead of adding it to the offset, so a huge size
  // cannot wrap.
  auto inBody = [&](u64 offset, u64 size) { return offset >= kHeaderSize && offset <= bodyEnd && size <= bodyEnd - offset; };
  // A non-empty table needs records of some size, or its count escapes the body's bound.
  auto table = [&](u32 offsetWord, u64 count, u64 recordSize) {
    return count == 0 || (recordSize != 0 && inBody(Word(offsetWord), count * recordSize));
  };

  // A zero name offset selects the 32-byte inline field, which must then contain its own
  // terminator.
  if (Word(kNameOffset) != 0 ? !StringAt(Word(kNameOffset)) : !std::memchr(image + kInlineName, 0, 32)) return false;
  for (u32 k = 0; k < kStateKinds; ++k)
    if (!table(kStateTables + 4 * k, GetStateBlockCount(k), GetStateBlockSize(k))) return false;

  const u32 n = CountPassEntries();
  // Bounded by the image and not by the body, since a rebuilt LHSV table lies past the body's end.
  if (n != 0 && !(Word(kPassTable) >= kHeaderSize && Word(kPassTable) + u64{n} * kPassEntrySize <= m_imageSize))
    return false;
  for (u32 i = 0; i < n; ++i) {
    S_SHADER_PASS_ENTRY entry;
    GetPassEntry(i, &entry);
    if (!ValidateTextureList(entry.textureList)) return false;
  }

  const u64 blobSize = Word(kBlobSize);
  for (u32 stage = 0; stage < eSFS_COUNT; ++stage) {
    const u32 count = GetShaderCount(stage);
    if (!table(kStageTables[stage], count, 8)) return false;
    for (u32 i = 0; i < count; ++i) {
      const u8* record = image + Word(kStageTables[stage]) + u64{i} * 8;
      // A bytecode record is an offset from the start of the blob and a size. The blob need not be
      // loaded for this check.
      if (u64{orgl::LoadLe32(record)} + orgl::LoadLe32(record + 4) > blobSize) return false;
    }
  }

  const u32 accessories = GetAccessoryCount();
  if (!table(kAccessoryTable, accessories, 4)) return false;
  for (u32 i = 0; i < accessories; ++i) {
    // The table holds offsets to records of varying length: hash, flags and option count, then 8
    // bytes per option, then the name. A record at 0x400 with 3 options has them at 0x40C and its
    // name at 0x424.
    const u32 at = orgl::LoadLe32(image + Word(kAccessoryTable) + u64{i} * 4);
    if (!inBody(at, 12)) return false;
    const u64 options = orgl::LoadLe32(image + at + 8);
    // The options are checked first; once they fit in the body, the name offset fits in 32 bits
    // and the cast loses nothing.
    if (!inBody(u64{at} + 12, options * 8) || !StringAt(u32(at + 12 + options * 8))) return false;
  }
  return true;
}

bool CShaderFile::ValidateTextureList(u32 offset) const {
  u32 count = 0, extra = 0;
  if (!GetTextureList(offset, &count, &extra)) return false;
  for (u32 i = 0; i < count; ++i)
    if (!GetTextureName(offset, i)) return false;
  return true;
}

// Returns null unless a terminator occurs before the image ends, so a returned string can be
// scanned without leaving the image.
const char* CShaderFile::StringAt(u32 offset) const {
  if (offset >= m_imageSize) return nullptr;
  const u8* at = GetHeader() + offset;
  return std::memchr(at, 0, m_imageSize - offset) ? reinterpret_cast<const char*>(at) : nullptr;
}

void CShaderFile::Destroy() {
  ReleaseBytecode();
  // Copied out because the member may not be read after the destructor, and the block can be freed
  // only after that.
  IMemoryAllocator* allocator = m_allocator;
  this->~CShaderFile();
  allocator->Free(this);
}

void CShaderFile::ReleaseBytecode() {
  if (m_blob) m_blobAllocator->Free(m_blob);
  // Cleared so that a second call, such as the one from Destroy, does nothing.
  m_blob = nullptr;
  m_blobAllocator = nullptr;
}

// An offset that would read past the 256-byte header gives 0.
u32 CShaderFile::Word(u32 offset) const { return offset <= kHeaderSize - 4 ? orgl::LoadLe32(GetHeader() + offset) : 0; }
u16 CShaderFile::GetVariantWord() const { return orgl::LoadLe16(GetHeader() + kVariantWord); }
u64 CShaderFile::GetSceneParameterMask() const { return Word(kSceneMask) | u64{Word(kSceneMask + 4)} << 32; }

u32 CShaderFile::GetStateBlockSize(u32 kind) const {
  if (kind >= kStateKinds) return 0;
  return kind == 6 ? Word(kTechniqueSize) : kStateBlockSizes[kind];
}

const u8* CShaderFile::GetStateBlock(u32 kind, u32 i) const {
  // An unknown kind has a count of 0, so this also keeps the table lookup below within the seven
  // kinds.
  if (i >= GetStateBlockCount(kind)) return nullptr;
  return GetHeader() + Word(kStateTables + 4 * kind) + u64{i} * GetStateBlockSize(kind);
}

u32 CShaderFile::GetShaderCount(u32 stage) const { return stage < eSFS_COUNT ? Word(kStageCounts[stage]) : 0; }
u32 CShaderFile::GetProfile(u32 stage) const { return stage < eSFS_COUNT ? Word(kStageProfiles[stage]) : 0; }

const char* CShaderFile::GetName() const {
  const u32 offset = Word(kNameOffset);
  return offset != 0 ? StringAt(offset) : reinterpret_cast<const char*>(GetHeader() + kInlineName);
}

// Numbers the combinations like digits of a mixed-radix number, with s0 the most significant and
// the pass the least. With counts 2 and 3 on the first two axes, one choice on the others and 2
// passes, s0 = 1, s1 = 2, pass = 1 gives (1 * 3 + 2) * 2 + 1 = 11, the last of 12 entries. Each
// selection must be below its axis count, or 0 for an empty axis; this is not checked here.
u32 CShaderFile::GetPassEntryIndex(u32 s0, u32 s1, u32 s2, u32 s3, u32 s4, u32 s5, u32 s6, u32 pass) const {
  const u8* h = GetHeader();
  const u32 s[kStateKinds] = {s0, s1, s2, s3, s4, s5, s6};
  u32 index = s[0];
  for (u32 k = 1; k < kStateKinds; ++k) index = index * Dim(h, k) + s[k];
  return index * GetPassCount() + pass;
}

// The index is a weighted sum, so this part can be added to GetPassGroup(s0, s1, 0, 0, 0, 0, 0) to
// give the full index.
u32 CShaderFile::GetPassEntryIndexTail(u32 s2, u32 s3, u32 s4, u32 s5, u32 s6, u32 pass) const {
  return GetPassEntryIndex(0, 0, s2, s3, s4, s5, s6, pass);
}

u32 CShaderFile::GetPassGroup(u32 s0, u32 s1, u32 s2, u32 s3, u32 s4, u32 s5, u32 s6) const {
  return GetPassEntryIndex(s0, s1, s2, s3, s4, s5, s6, 0);
}

// Only the end of the table is checked. An entry may hold -1 or an index beyond its stage's count;
// GetBytecode answers both with null.
bool CShaderFile::GetPassEntry(u32 index, S_SHADER_PASS_ENTRY* out) const {
  if (index >= CountPassEntries()) return false;
  std::memcpy(out, GetHeader() + Word(kPassTable) + u64{index} * kPassEntrySize, sizeof(*out));
  return true;
}

bool CShaderFile::GetTextureList(u32 offset, u32* count, u32* extraSamplers) const {
  // On false, extraSamplers is left alone but count may have been overwritten.
  if (!ListInBody(GetHeader(), Word(kBlobOffset), offset, count)) return false;
  *extraSamplers = orgl::LoadLe16(GetHeader() + offset + 2);
  return true;
}

bool CShaderFile::GetTextureRecord(u32 listOffset, u32 i, S_SHADER_TEXTURE_RECORD* out) const {
  u32 count = 0, extra = 0;
  if (!GetTextureList(listOffset, &count, &extra) || i >= count) return false;
  std::memcpy(out, GetHeader() + listOffset + 4 + i * kTextureRecordSize, sizeof(*out));
  return true;
}

const char* CShaderFile::GetTextureName(u32 listOffset, u32 i) const {
  S_SHADER_TEXTURE_RECORD record;
  return GetTextureRecord(listOffset, i, &record) ? StringAt(record.nameOffset) : nullptr;
}

// Relies on Validate having checked the record, its options and its name. The name and options
// pointers lead into the image and last only as long as the file does.
bool CShaderFile::GetAccessory(u32 i, S_SHADER_ACCESSORY_DESC* out) const {
  if (i >= GetAccessoryCount()) return false;
  const u8* image = GetHeader();
  const u32 at = orgl::LoadLe32(image + Word(kAccessoryTable) + u64{i} * 4);
  out->nameHash = orgl::LoadLe32(image + at);
  out->flags = orgl::LoadLe32(image + at + 4);
  out->optionCount = orgl::LoadLe32(image + at + 8);
  out->optionsOffset = at + 12;
  out->name = StringAt(at + 12 + out->optionCount * 8);
  out->options = image + out->optionsOffset;
  return true;
}

bool CShaderFile::GetAccessoryOption(const S_SHADER_ACCESSORY_DESC& desc, u32 i, u32* nameHash, u32* value) const {
  // The description comes from the caller, so its offset is checked against the image again.
  if (i >= desc.optionCount || !InImage(u64{desc.optionsOffset} + u64{i} * 8, 8)) return false;
  const u8* option = GetHeader() + desc.optionsOffset + i * 8;
  *nameHash = orgl::LoadLe32(option);
  *value = orgl::LoadLe32(option + 4);
  return true;
}

const u8* CShaderFile::GetBytecode(u32 stage, u32 i, u32* size) const {
  // An unknown stage has a count of 0 and stops here, before kStageTables is indexed. On null,
  // size is not written.
  if (!m_blob || i >= GetShaderCount(stage)) return nullptr;
  const u8* record = GetHeader() + Word(kStageTables[stage]) + u64{i} * 8;
  *size = orgl::LoadLe32(record + 4);
  return m_blob + orgl::LoadLe32(record);
}

namespace {
// Shared path of the six functions below: the device is called only when the record has bytecode,
// otherwise the result is null.
template <class T, class F>
T* CreateStage(const CShaderFile* file, u32 stage, u32 i, F create) {
  u32 size = 0;
  const u8* code = file->GetBytecode(stage, i, &size);
  return code ? create(code, size) : nullptr;
}
}  // namespace

// An index of -1 taken from a pass entry converts to 0xFFFFFFFF, which no count exceeds, so a
// missing stage yields null without a device call.
CDX11HLVertexShader* CShaderFile::CreateVertexShader(CDX11GraphicsDevice* device, u32 i) const {
  return CreateStage<CDX11HLVertexShader>(this, eSFS_VERTEX, i,
                                          [&](const u8* c, u32 n) { return device->CreateVertexShader(c, n); });
}
CDX11HLPixelShader* CShaderFile::CreatePixelShader(CDX11GraphicsDevice* device, u32 i) const {
  return CreateStage<CDX11HLPixelShader>(this, eSFS_PIXEL, i,
                                         [&](const u8* c, u32 n) { return device->CreatePixelShader(c, n); });
}
CDX11HLHullShader* CShaderFile::CreateHullShader(CDX11GraphicsDevice* device, u32 i) const {
  return CreateStage<CDX11HLHullShader>(this, eSFS_HULL, i,
                                        [&](const u8* c, u32 n) { return device->CreateHullShader(c, n); });
}
CDX11HLDomainShader* CShaderFile::CreateDomainShader(CDX11GraphicsDevice* device, u32 i) const {
  return CreateStage<CDX11HLDomainShader>(this, eSFS_DOMAIN, i,
                                          [&](const u8* c, u32 n) { return device->CreateDomainShader(c, n); });
}
CDX11HLGeometryShader* CShaderFile::CreateGeometryShader(CDX11GraphicsDevice* device, u32 i) const {
  return CreateStage<CDX11HLGeometryShader>(this, eSFS_GEOMETRY, i,
                                            [&](const u8* c, u32 n) { return device->CreateGeometryShader(c, n); });
}
// Pass entries of files stored as LHSV or version 1000 carry -1 as their compute index, so passing
// it on gives null here.
CDX11HLComputeShader* CShaderFile::CreateComputeShader(CDX11GraphicsDevice* device, u32 i) const {
  return CreateStage<CDX11HLComputeShader>(this, eSFS_COMPUTE, i,
                                           [&](const u8* c, u32 n) { return device->CreateComputeShader(c, n); });
}

}  // namespace orgl
