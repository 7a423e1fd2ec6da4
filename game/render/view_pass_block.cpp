/*
 * Builds a view's pass block with its default settings, hands its contents to the frame record and
 * releases what it holds. Create allocates and constructs the block, then Init readies the draw
 * lists and the arena; Destroy undoes this through Term. Settings are kept as raw 32-bit words,
 * with floats stored by their bits, so whole numbers and floats share one array. Groups and blocks
 * read the shared defaults while they are constructed, so those must be set beforehand.
 */
#include "game/render/view_pass_block.h"

#include <bit>
#include <cstring>
#include <new>

#include "engine/core/resource.h"
#include "engine/scene/cascade_shadow_mapper.h"

namespace {

// Replacing these does not change an existing block's records; a light group picks up new values
// at its next Reset.
SPassBlockDefaults g_passBlockDefaults;

constexpr u32 W(f32 f) { return std::bit_cast<u32>(f); }

// The array must have room for the whole list; words past the list keep their value.
void Fill(u32* words, std::initializer_list<u32> values) {
  u32 i = 0;
  for (u32 v : values) words[i++] = v;
}

}  // namespace

void SetPassBlockDefaults(const SPassBlockDefaults& defaults) { g_passBlockDefaults = defaults; }
const SPassBlockDefaults& GetPassBlockDefaults() { return g_passBlockDefaults; }

void InitGroupParameterBlock(u8* block) {
  const SPassBlockDefaults& d = g_passBlockDefaults;
  // Starts zeroed, so the words not written below reach the block as zero.
  u32 w[kGroupParameterBytes / 4] = {};
  u32 i = 2;  // a zero pointer-sized word
  w[i++] = W(d.occlusionFader[0]);
  w[i++] = W(d.occlusionFader[1]);
  w[i++] = d.groupWords[0];
  w[i++] = d.groupWords[1];
  w[i++] = 0;
  for (u32 k = 0; k < 12; ++k) w[i++] = W(1.0f);
  w[i++] = W(d.groupPair[0]);
  w[i++] = W(d.groupPair[1]);
  for (u32 m = 0; m < 2; ++m) {
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this writes an identity.
    for (u32 k = 0; k < 16; ++k) w[i++] = W(k % 5 == 0 ? 1.0f : 0.0f);
    w[i++] = 0;
  }
  std::memcpy(block, w, sizeof(w));
}

f32 SShadowSettings::F(u32 i) const { return std::bit_cast<f32>(words[i]); }
void SShadowSettings::SetF(u32 i, f32 value) { words[i] = W(value); }

// Word 1 of each decal entry gets its 1.0 only here, since Reset leaves it alone. Reset then
// zeroes word 0, so a new group starts with both decals disabled.
LightGroup::LightGroup() {
  std::memset(decals, 0, sizeof(decals));
  for (SDecalEntry& e : decals) {
    e.words[0] = W(1.0f);
    e.words[1] = W(1.0f);
  }
  Reset();
}

LightGroup::~LightGroup() { SetTextures(nullptr, nullptr); }

// The new reference is added before the old one is released, so setting the same texture again
// cannot free it in between.
void LightGroup::SetTextures(orgl::CResource* a, orgl::CResource* b) {
  orgl::CResource* next[2] = {a, b};
  for (u32 k = 0; k < 2; ++k) {
    if (next[k]) orgl::AddResourceRef(next[k]);
    if (textures[k]) orgl::ReleaseResourceRef(textures[k]);
    textures[k] = next[k];
  }
}

void LightGroup::Reset() {
  context = nullptr;
  InitGroupParameterBlock(parameters);
  for (auto& s : stencil) {
    s[0] = 0;
    s[1] = 7;
    s[2] = 255;
    s[3] = 255;
  }
  features = 0;
  SetTextures(nullptr, nullptr);
  patternTexture = nullptr;
  stencilWord = 1;
  for (u32 c = 0; c < 2; ++c) {
    decals[c].words[0] = 0;  // word 1 keeps its value
    // Words 18 to 33 are not touched and survive a reset.
    for (u32 k = 2; k < 18; ++k) decals[c].words[k] = 0;
    decalWords[c] = 1;
  }
}

CViewPassBlock::CViewPassBlock() {
  const SPassBlockDefaults& d = g_passBlockDefaults;
  std::memcpy(ambientOcclusion, d.ambientOcclusion, sizeof(ambientOcclusion));
  std::memcpy(reflection, d.reflection, sizeof(reflection));
  Fill(ripple, {W(10000.0f), W(50000.0f), W(90.0f), W(0.01f), 0, W(0.002f), 0, W(200.0f), W(1.0f), W(0.02f), W(1.0f),
                W(32000.0f), W(32000.0f), W(16000.0f), W(16000.0f), W(100.0f), 0, 0, 0, 0});
  std::memset(snow, 0, sizeof(snow));
  // Gives 28 of the 36 words; the last eight stay zero from the memset. 1920 and 1080 are stored
  // as whole numbers, not as float bits.
  Fill(snow, {0, W(-1.0f), 0, 0, W(0.9f), W(0.9f), W(0.9f), W(1.0f), W(0.07f), W(0.3f), W(-1.0f), W(-0.2f), W(1.0f), 0,
              W(1.0f), W(1.0f), W(1.0f), W(1.0f), 0, 0, W(32000.0f), W(32000.0f), W(16000.0f), W(16000.0f),
              W(100.0f), 1920, 1080, W(100.0f)});
  std::memset(subsurface, 0, sizeof(subsurface));
  std::memset(lightVolume, 0, sizeof(lightVolume));
  // The size is that of the defaults, six words, because the record itself has 22; the lines below
  // fill in later words.
  std::memcpy(lightVolume, d.lightVolume, sizeof(d.lightVolume));
  lightVolume[6] = W(3.8f);
  for (u32 k = 7; k <= 11; ++k) lightVolume[k] = W(1.0f);
  lightVolume[13] = W(0.98f);
  lightVolume[15] = 4;
  lightVolume[17] = W(500.0f);
  for (u32 k = 18; k <= 20; ++k) lightVolume[k] = W(16.0f);
  std::memset(fog, 0, sizeof(fog));
  fog[0] = fog[1] = fog[4] = W(1.0f);
  fog[12] = W(0.6f);
  fog[13] = 1;  // a one-byte flag
  fog[16] = fog[17] = fog[18] = 0x3CB60B55u;
  fog[19] = W(1.0f);
  fog[20] = W(12000.0f);
  fog[24] = W(1.0f);
  fog[25] = W(0.5f);
  SetCascadeDefaults();
}

CViewPassBlock::~CViewPassBlock() { Term(); }

// Writes all 19 words, so calling it again discards any setting changed since. The limit and the
// flag are whole numbers, the rest float bits.
void CViewPassBlock::SetCascadeDefaults() {
  for (u32 k = 0; k < 4; ++k) {
    shadow.SetF(eSHADOW_SCALE + k, 1.0f);
    shadow.SetF(eSHADOW_BIAS + k, 0.0005f);
  }
  shadow.SetF(eSHADOW_BIAS_W, 0.0f);
  shadow.SetF(eSHADOW_OFFSET, 0.01f);
  shadow.SetF(eSHADOW_SUBMIT, 1000.0f);
  shadow.words[eSHADOW_LIMIT] = 4;
  // The splits ascend, and the last one equals the shadow distance set below.
  const f32 splits[4] = {1000.0f, 3000.0f, 7000.0f, 15000.0f};
  for (u32 k = 0; k < 4; ++k) shadow.SetF(eSHADOW_SPLITS + k, splits[k]);
  shadow.words[eSHADOW_FLAG] = 1;
  shadow.SetF(eSHADOW_RANGE, 10000.0f);
  shadow.SetF(eSHADOW_DISTANCE, 15000.0f);
}

CViewPassBlock* CViewPassBlock::Create(FrameRecord* frame, orgl::IMemoryAllocator* allocator) {
  if (!allocator) return nullptr;
  void* memory = allocator->AllocAligned(sizeof(CViewPassBlock), alignof(CViewPassBlock), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* block = new (memory) CViewPassBlock();
  // Set before Init, which allocates from it, and before Destroy, which frees the block through
  // it.
  block->allocator = allocator;
  if (!block->Init(frame)) {
    // The destructor, and so Term, also runs on a block whose lists were only partly initialised.
    Destroy(block);
    return nullptr;
  }
  return block;
}

void CViewPassBlock::Destroy(CViewPassBlock* block) {
  if (!block) return;
  // Read before the destructor ends the lifetime of the block's fields.
  orgl::IMemoryAllocator* a = block->allocator;
  block->~CViewPassBlock();
  a->Free(block);
}

bool CViewPassBlock::Init(FrameRecord* f) {
  frame = f;
  for (u32 i = 0; i < eLIST_COUNT; ++i) {
    const bool cluster = i == eLIST_CLUSTER;
    if (!lists[i].Init(allocator, cluster ? 1 : 4, cluster ? 8 : 32)) return false;
  }
  return arena.Init(allocator);
}

// Takes over the caller's reference without adding one, unlike LightGroup::SetTextures. Null just
// detaches. The old reference is released first, so passing the mapper already attached needs a
// further reference from the caller.
void CViewPassBlock::AttachCascadeMapper(orgl::CCascadeShadowMapper* mapper) {
  if (cascadeMapper) orgl::ReleaseResourceRef(cascadeMapper);
  cascadeMapper = mapper;
}

void CViewPassBlock::AttachSingleMapper(orgl::CShadowMapper* mapper) {
  if (singleMapper) {
    // The mapper may live on through other references, so its targets are cleared before this one
    // is given up.
    singleMapper->SetShadowTargets(nullptr, nullptr);
    singleMapper->SetExtraTargets(nullptr, 0, -1);
    orgl::ReleaseResourceRef(singleMapper);
  }
  singleMapper = mapper;
}

// Groups, records, lists and shadow settings are published as pointers into this block, so later
// changes show through and the block must outlive the frame's use of them. Masks, flags, contexts
// and mapper pointers are copied and need another Publish after a change. The scene, camera and
// cluster lights are left to the frame.
void CViewPassBlock::Publish() const {
  if (!frame) return;
  FrameRecord& f = *frame;
  f.vectorBlockA = vectorBlockA;
  f.vectorBlockB = vectorBlockB;
  f.defaultContext = defaultContext;
  f.extraContextA = extraContextA;
  f.extraContextB = extraContextB;
  for (u32 i = 0; i < 4; ++i) f.contexts[i] = contexts[i];
  f.cascadeMapper = cascadeMapper;
  f.singleMapper = singleMapper;
  f.shadowSettings = &shadow;
  f.shadowStatus = &status;
  f.defaultGroup = &defaultGroup;
  for (u32 r = 0; r < 12; ++r) f.groups[r] = &groups[r];
  for (u32 s = 0; s < 3; ++s) f.groupMasks[s] = groupMasks[s];
  f.decalMasks[0] = decalMasks[0];
  f.decalMasks[1] = decalMasks[1];
  f.groupMaskA = groupMaskA;
  f.groupMaskB = groupMaskB;
  f.rippleFlag = rippleFlag;
  f.snowFlag = snowFlag;
  f.alternateDepth = alternateDepth;
  // The order must follow EPassRecord, whose values index the frame's records.
  const u32* records[ePASS_RECORDS] = {ambientOcclusion, reflection, ripple, snow, subsurface, lightVolume, fog};
  for (u32 i = 0; i < ePASS_RECORDS; ++i) f.records[i] = records[i];
  for (u32 i = 0; i < eLIST_COUNT; ++i) f.lists[i] = &lists[i];
  f.clusterPrepare = &clusterPrepare;
}

void CViewPassBlock::ResetLists() {
  // List items live in the arena, so the lists let go of them before it is reset.
  for (CDrawCallbackList& l : lists) l.Reset();
  clusterPrepare.function = nullptr;
  clusterPrepare.argument = 0;
  arena.Reset();
}

// The destructor calls this again after an explicit call; the mapper pointers are null by then, so
// each reference is released once.
void CViewPassBlock::Term() {
  AttachSingleMapper(nullptr);
  AttachCascadeMapper(nullptr);
  arena.Free();
  for (CDrawCallbackList& l : lists) l.Free();
  clusterPrepare.function = nullptr;
  clusterPrepare.argument = 0;
}
