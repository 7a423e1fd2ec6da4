// The recording context's mirror: render-state recorders that skip unchanged
// state, shader and resource bindings, constants, stage samplers, markers,
// and the replay of the mirror onto a fresh executing context.
#include <cstring>

#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"

namespace orgl {

using namespace plat::gpu;

namespace {

constexpr u32 kDefaultGameBlendWord = 0x554400;  // source alpha, inverse source alpha
// Largest value for a field that gets sixteen bits. SetShaderConstantArray packs two of them,
// first and count, into one word, so anything larger would spill into its neighbour.
constexpr u32 kMaxOperand = 0xFFFF;

// Commands 56-61 and 62-67 by stage.
u32 ConstantCommandIndex(u32 stage) {
  // The result is the stage's position in the table, not the stage number. Callers add it to a
  // base opcode, so the order of kConstantCommandStage decides which command a stage gets.
  for (u32 i = 0; i < kStageCount; ++i)
    if (kConstantCommandStage[i] == stage) return i;
  return 0;
}

}  // namespace

// ---- mirror --------------------------------------------------------------------------------

void CDX11SynergisticGraphicsContext::ResetMirror() {
  // Only the mirror is written here and no command is recorded. The values become true of an
  // executing context once ReplayMirror sends them there.
  S_MIRROR& m = m_mirror;
  m.fillMode = 3;
  m.cullMode = kCullBack;
  m.scissorEnable = m.multisample = m.depthBiasEnable = false;
  m.slopeBias = m.constantBias = 0.0f;
  // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so 0xF writes all four channels.
  std::fill(std::begin(m.colourMask), std::end(m.colourMask), u8{0xF});
  std::fill(std::begin(m.blendEnable), std::end(m.blendEnable), false);
  std::fill(std::begin(m.blendWord), std::end(m.blendWord), kDefaultBlendWord);
  m.depthTest = m.depthWrite = true;
  m.depthFunc = kCompareLess;
  m.stencilEnable = false;
  m.stencilFunc = kCompareAlways;
  m.stencilRef = 0;
  m.stencilReadMask = m.stencilWriteMask = 255;
  m.stencilFail = m.stencilDepthFail = m.stencilPass = kStencilKeep;
  m.alphaTest = false;
  m.alphaFunc = kCompareAlways;
  m.alphaRef = 0;
  m.passFlag = false;
  m.clipPlaneMask = 0;
  std::memset(m.clipPlanes, 0, sizeof m.clipPlanes);
  m.variant2D = 4;
  m.custom2D = nullptr;
  m.vertexOverride2D = nullptr;
  // Bindings are part of the reset too. They have their own method because they can be dropped
  // while the render state above is kept.
  ForgetBindings();
}

// Empties the mirror's binding entries without recording anything, so the next real bind differs
// from the mirror and is recorded again. A null bind straight afterwards matches the emptied entry
// and is skipped.
void CDX11SynergisticGraphicsContext::ForgetBindings() {
  S_MIRROR& m = m_mirror;
  std::fill(std::begin(m.shaders), std::end(m.shaders), nullptr);
  std::fill(std::begin(m.streams), std::end(m.streams), S_STREAM{});
  m.indexStream = nullptr;
  m.declaration = nullptr;
  std::memset(m.views, 0, sizeof m.views);
  std::memset(m.bound, 0, sizeof m.bound);
  // An empty slot is marked by kNoSamplerKey, not by zero, so a memset would not do here.
  // ChangeSamplerKeys relies on the marker to leave empty slots alone.
  for (auto& stage : m.samplerKeys) std::fill(std::begin(stage), std::end(stage), kNoSamplerKey);
}

// Sends the mirrored render state straight to the executing context by direct calls, with no
// commands recorded. Textures, streams, index stream and declaration are not sent.
void CDX11SynergisticGraphicsContext::ReplayMirror() {
  CDX11GraphicsContext* c = m_executing;
  // Without an executing context the method leaves before it touches the mirror, so the remembered
  // shaders survive.
  if (!c) return;
  // The list starts over: every shader is set again (the old ones may be gone).
  std::fill(std::begin(m_mirror.shaders), std::end(m_mirror.shaders), nullptr);
  const S_MIRROR& m = m_mirror;
  // The scope object lives until the method returns, so every call below is made inside it.
  CDX11GraphicsContext::CExecutionScope scope(c);
  // Matches the clearing of the mirror's shaders above: both sides now hold no shader, and the
  // next SetShader with a non-null shader is recorded even if the pointer is the same as before.
  c->ForgetShaders();
  c->SetFillMode(m.fillMode);
  c->SetCullMode(m.cullMode);
  c->SetScissorEnable(m.scissorEnable);
  c->SetMultisample(m.multisample);
  c->SetDepthBiasEnable(m.depthBiasEnable);
  c->SetDepthBias(m.slopeBias, m.constantBias);
  // The mask is split back into its channels. A mask of 9, for example, passes non-zero for red (9
  // & 1) and alpha (9 & 8) and zero for green and blue.
  for (u32 t = 0; t < 8; ++t) {
    const u8 mask = m.colourMask[t];
    c->SetColorWriteMask(t, mask & 1, mask & 2, mask & 4, mask & 8);
    c->SetBlendEnable(t, m.blendEnable[t]);
    c->SetBlendFunction(t, m.blendWord[t]);
  }
  c->SetDepthTest(m.depthTest);
  c->SetDepthWrite(m.depthWrite);
  c->SetDepthFunc(m.depthFunc);
  c->SetStencilEnable(m.stencilEnable);
  c->SetStencilFunc(m.stencilFunc, m.stencilRef, m.stencilReadMask);
  c->SetStencilOps(m.stencilFail, m.stencilDepthFail, m.stencilPass);
  c->SetStencilWriteMask(m.stencilWriteMask);
  c->SetAlphaTest(m.alphaTest);
  c->SetAlphaFunc(m.alphaFunc, m.alphaRef);
  c->SetPassFlag(m.passFlag);
  c->Set2DPixelShader(m.variant2D, m.custom2D);
  c->SetClipPlaneMask(m.clipPlaneMask);
  // All eight planes are sent, whatever the mask says. SetClipPlane skips unchanged planes, so one
  // left out here would stay wrong when a later mask turned it on.
  for (u32 i = 0; i < 8; ++i) c->SetClipPlane(i, m.clipPlanes[i]);
}

// An index out of range gives the same answer as an empty slot, so a caller cannot tell the two
// apart.
u64 CDX11SynergisticGraphicsContext::GetMirroredSamplerKey(u32 stage, u32 slot) const {
  return stage < kStageCount && slot < CDX11GraphicsContext::kSamplerSlots ? m_mirror.samplerKeys[stage][slot]
                                                                           : kNoSamplerKey;
}

// ---- render state ------------------------------------------------------------------------

void CDX11SynergisticGraphicsContext::Switch(bool* mirror, bool on, u32 opcode) {
  // The mirror changes only after Record succeeds. If it fails, the old value stays, so the same
  // request is tried again next time instead of being taken for a repeat. The other mirrored
  // setters keep the same order.
  if (*mirror != on && Record(CommandHeader(opcode, on ? 1 : 0))) *mirror = on;
}

void CDX11SynergisticGraphicsContext::SetDepthWrite(bool on) { Switch(&m_mirror.depthWrite, on, kCmdDepthWrite); }
void CDX11SynergisticGraphicsContext::SetMultisample(bool on) { Switch(&m_mirror.multisample, on, kCmdMultisample); }
void CDX11SynergisticGraphicsContext::SetScissorEnable(bool on) {
  Switch(&m_mirror.scissorEnable, on, kCmdScissorEnable);
}
void CDX11SynergisticGraphicsContext::SetDepthTest(bool on) { Switch(&m_mirror.depthTest, on, kCmdDepthTest); }
void CDX11SynergisticGraphicsContext::SetAlphaTest(bool on) { Switch(&m_mirror.alphaTest, on, kCmdAlphaTest); }
void CDX11SynergisticGraphicsContext::SetStencilEnable(bool on) {
  Switch(&m_mirror.stencilEnable, on, kCmdStencilEnable);
}
void CDX11SynergisticGraphicsContext::SetDepthBiasEnable(bool on) {
  Switch(&m_mirror.depthBiasEnable, on, kCmdDepthBiasEnable);
}

void CDX11SynergisticGraphicsContext::SetColorWriteMask(u32 target, bool colour, bool alpha) {
  // One flag covers the three colour channels: 7 is red, green and blue together.
  SetColorWriteBits(target, colour ? 7 : 0, alpha);
}

void CDX11SynergisticGraphicsContext::SetColorWriteBits(u32 target, u32 rgb, bool alpha) {
  // Builds the form the mirror stores. With rgb 5 and alpha on this is 5 | 8 = 13: red, blue and
  // alpha.
  const u8 mask = static_cast<u8>((rgb & 7) | (alpha ? 8 : 0));
  if (target >= 8 || m_mirror.colourMask[target] == mask) return;
  // The command uses its own flag for each channel, placed in the header beside the target, so it
  // needs no payload. RecordStateCommand turns these flags back into the rgb bits.
  const u32 header = CommandHeader(kCmdColorWriteMask, target) | (rgb & 1 ? kWriteRed : 0) |
                     (rgb & 2 ? kWriteGreen : 0) | (rgb & 4 ? kWriteBlue : 0) | (alpha ? kWriteAlpha : 0);
  if (Record(header)) m_mirror.colourMask[target] = mask;
}

void CDX11SynergisticGraphicsContext::SetAntialiasedLines(bool on) {
  // There is no mirror entry for this state, so each call is recorded and ReplayMirror does not
  // restore it.
  Record(CommandHeader(kCmdAntialiasedLines, on ? 1 : 0));
}

void CDX11SynergisticGraphicsContext::SetBlendFunction(u32 word) {
  // The top byte is dropped before the comparison, so 0xFF554400 and 0x554400 count as the same
  // word.
  word &= 0x00FFFFFF;
  // The call is a repeat only when all targets already hold the word. A single target that differs
  // is enough to record the command for all of them.
  if (!IsValidBlendWord(word) ||
      std::all_of(std::begin(m_mirror.blendWord), std::end(m_mirror.blendWord), [&](u32 w) { return w == word; }))
    return;
  // Operand 255 addresses all targets at once, and so the whole mirror array is filled after it.
  if (Record(CommandHeader(kCmdBlendFunction, 255), word))
    std::fill(std::begin(m_mirror.blendWord), std::end(m_mirror.blendWord), word);
}

void CDX11SynergisticGraphicsContext::SetBlendFunction(u32 target, u32 word) {
  // Has to come before the range check, which would reject 255 as a target.
  if (target == 255) return SetBlendFunction(word);
  word &= 0x00FFFFFF;
  if (target >= 8 || !IsValidBlendWord(word) || m_mirror.blendWord[target] == word) return;
  if (Record(CommandHeader(kCmdBlendFunction, target), word)) m_mirror.blendWord[target] = word;
}

void CDX11SynergisticGraphicsContext::SetBlendEnable(u32 target, bool on) {
  if (target < 8 && m_mirror.blendEnable[target] != on && Record(CommandHeader(kCmdBlendEnable, target, on ? 1 : 0)))
    m_mirror.blendEnable[target] = on;
}

void CDX11SynergisticGraphicsContext::SetFillMode(u32 code) {
  // Only codes 0, 2 and 3 are accepted. Any other code is dropped without a command and leaves the
  // mode as it was.
  if ((code == 0 || code == 2 || code == 3) && code != m_mirror.fillMode && Record(CommandHeader(kCmdFillMode, code)))
    m_mirror.fillMode = code;
}

void CDX11SynergisticGraphicsContext::SetDepthFunc(u32 compare) {
  if (compare <= kCompareAlways && compare != m_mirror.depthFunc && Record(CommandHeader(kCmdDepthFunc, compare)))
    m_mirror.depthFunc = compare;
}

void CDX11SynergisticGraphicsContext::SetAlphaTestFunc(u32 compare, u32 reference) {
  // The reference is cut to eight bits before it is compared, so 300 is handled as 44 and a second
  // call with 300 is seen as a repeat.
  reference &= 0xFF;
  // Function and reference travel in one command, so a change in either of them sends both.
  if (compare > kCompareAlways || (compare == m_mirror.alphaFunc && reference == m_mirror.alphaRef)) return;
  if (!Record(CommandHeader(kCmdAlphaFunc, compare, reference))) return;
  m_mirror.alphaFunc = compare;
  m_mirror.alphaRef = reference;
}

void CDX11SynergisticGraphicsContext::SetStencilFunc(u32 compare, u32 reference, u32 readMask) {
  // Both values are cut to a byte first, so that they cannot run into each other when packed
  // below.
  reference &= 0xFF;
  readMask &= 0xFF;
  S_MIRROR& m = m_mirror;
  if (compare > kCompareAlways ||
      (compare == m.stencilFunc && reference == m.stencilRef && readMask == m.stencilReadMask))
    return;
  // Compare goes in the low byte, the reference in the next and the read mask in the third.
  // Reference 0x80 with read mask 0xFF gives 0x00FF8000 plus the compare code.
  if (!Record(kCmdStencilFunc, compare | reference << 8 | readMask << 16)) return;
  m.stencilFunc = compare;
  m.stencilRef = reference;
  m.stencilReadMask = readMask;
}

void CDX11SynergisticGraphicsContext::SetStencilOps(u32 fail, u32 depthFail, u32 pass) {
  S_MIRROR& m = m_mirror;
  // One operation out of range rejects the whole call, so the three are never changed in part.
  if (fail >= kStencilOpCount || depthFail >= kStencilOpCount || pass >= kStencilOpCount ||
      (fail == m.stencilFail && depthFail == m.stencilDepthFail && pass == m.stencilPass))
    return;
  if (!Record(kCmdStencilOps, fail | depthFail << 8 | pass << 16)) return;
  m.stencilFail = fail;
  m.stencilDepthFail = depthFail;
  m.stencilPass = pass;
}

void CDX11SynergisticGraphicsContext::SetStencilWriteMask(u32 mask) {
  mask &= 0xFF;
  if (mask != m_mirror.stencilWriteMask && Record(CommandHeader(kCmdStencilWriteMask, mask)))
    m_mirror.stencilWriteMask = mask;
}

void CDX11SynergisticGraphicsContext::SetCullMode(u32 mode) {
  // Modes outside kCullNone to kCullFront are ignored, and the current mode stays.
  if (mode >= kCullNone && mode <= kCullFront && mode != m_mirror.cullMode && Record(CommandHeader(kCmdCullMode, mode)))
    m_mirror.cullMode = mode;
}

void CDX11SynergisticGraphicsContext::SetDepthBias(f32 slopeScaled, f32 constant) {
  S_MIRROR& m = m_mirror;
  // The values are compared as the words that would be recorded, so a call is skipped exactly when
  // the command would carry the same payload.
  const u32 slope = FloatWord(slopeScaled), bias = FloatWord(constant);
  if (slope == FloatWord(m.slopeBias) && bias == FloatWord(m.constantBias)) return;
  if (!Record(kCmdDepthBias, slope, bias)) return;
  m.slopeBias = slopeScaled;
  m.constantBias = constant;
}

void CDX11SynergisticGraphicsContext::SetClipPlaneMask(u32 mask) {
  if (mask != m_mirror.clipPlaneMask && Record(kCmdClipPlaneMask, mask)) m_mirror.clipPlaneMask = mask;
}

void CDX11SynergisticGraphicsContext::SetClipPlane(u32 index, const f32 plane[4]) {
  // Sixteen bytes are the four floats of the plane. They are compared bit by bit, so 0.0 against
  // -0.0 counts as a change and is recorded.
  if (index >= 8 || std::memcmp(m_mirror.clipPlanes[index], plane, 16) == 0) return;
  if (Record(CommandHeader(kCmdClipPlane, index), FloatWord(plane[0]), FloatWord(plane[1]), FloatWord(plane[2]),
             FloatWord(plane[3])))
    std::memcpy(m_mirror.clipPlanes[index], plane, 16);
}

// Point sprite, point size and alpha to coverage have no mirror entry: each call is recorded, and
// ReplayMirror has nothing to restore for them.
void CDX11SynergisticGraphicsContext::SetPointSprite(u32 value) { Record(CommandHeader(kCmdPointSprite, value)); }
void CDX11SynergisticGraphicsContext::SetPointSize(f32 size) { Record(kCmdPointSize, FloatWord(size)); }
void CDX11SynergisticGraphicsContext::SetAlphaToCoverage(bool on) {
  Record(CommandHeader(kCmdAlphaToCoverage, on ? 1 : 0));
}
void CDX11SynergisticGraphicsContext::SetPassFlag(bool on) {
  // On and off are two separate opcodes without an operand. The flag is recorded even when it has
  // not changed; the mirror keeps it for ReplayMirror.
  if (Record(on ? kCmdSetPassFlag : kCmdClearPassFlag)) m_mirror.passFlag = on;
}

// Goes through the ordinary setters, so only real differences are recorded. Straight after
// ResetMirror, depth test and depth write cost nothing, while the cull mode does, since it moves
// from kCullBack to kCullNone.
void CDX11SynergisticGraphicsContext::ResetRenderStates() {
  SetBlendEnable(0, true);
  // This form sets the blend word of all targets, whereas blend enable and the write mask in this
  // method touch target 0 only.
  SetBlendFunction(kDefaultGameBlendWord);
  SetAlphaTest(false);
  // Function and reference are set although the test was just turned off, so that a later
  // SetAlphaTest(true) finds them ready.
  SetAlphaTestFunc(kCompareGreater, 100);
  SetDepthTest(true);
  SetDepthFunc(kCompareLessEqual);
  SetStencilEnable(false);
  SetFillMode(3);
  SetCullMode(kCullNone);
  SetColorWriteMask(0, true, true);
  SetDepthWrite(true);
  Set2DPixelShader(4, nullptr);
}

// Takes a ready-made command header apart and calls the matching setter. Going through the setter
// rather than recording the header as it stands keeps the mirror in step and drops repeats.
void CDX11SynergisticGraphicsContext::RecordStateCommand(u32 header) {
  const u32 s = OperandOf(header);
  const bool on = s != 0;
  switch (OpcodeOf(header)) {
    case kCmdDepthWrite: return SetDepthWrite(on);
    case kCmdColorWriteMask:
      return SetColorWriteBits(
          OperandLow(header),
          (header & kWriteRed ? 1 : 0) | (header & kWriteGreen ? 2 : 0) | (header & kWriteBlue ? 4 : 0),
          (header & kWriteAlpha) != 0);
    case kCmdMultisample: return SetMultisample(on);
    case kCmdAntialiasedLines: return SetAntialiasedLines(on);
    case kCmdBlendEnable: return SetBlendEnable(OperandLow(header), OperandHigh(header) != 0);
    case kCmdFillMode: return SetFillMode(s);
    case kCmdScissorEnable: return SetScissorEnable(on);
    case kCmdDepthTest: return SetDepthTest(on);
    // Only the low three bits are used, so an operand of 9 is read as 1.
    case kCmdDepthFunc: return SetDepthFunc(s & 7);
    case kCmdAlphaTest: return SetAlphaTest(on);
    case kCmdAlphaFunc: return SetAlphaTestFunc(OperandLow(header), OperandHigh(header));
    case kCmdStencilEnable: return SetStencilEnable(on);
    case kCmdStencilWriteMask: return SetStencilWriteMask(s);
    case kCmdCullMode: return SetCullMode(s);
    case kCmdDepthBiasEnable: return SetDepthBiasEnable(on);
    case kCmdPointSprite: return SetPointSprite(s);
    case kCmdSetPassFlag: return SetPassFlag(true);
    case kCmdClearPassFlag: return SetPassFlag(false);
    case kCmdAlphaToCoverage: return SetAlphaToCoverage(on);
    default: return;  // not a one-word state command
  }
}

// ---- shaders ----------------------------------------------------------------------------------

bool CDX11SynergisticGraphicsContext::SetShader(u32 stage, u32 opcode, CDX11ShaderConstTable* shader) {
  // Returns true only when a command was recorded. Shaders are compared by address, so a new
  // shader at the address of a deleted one would look like a repeat; clearing the mirror's shaders
  // avoids that. The stage is not checked here, and the callers pass constants.
  if (m_mirror.shaders[stage] == shader || !RecordPointer(opcode, shader)) return false;
  m_mirror.shaders[stage] = shader;
  return true;
}

void CDX11SynergisticGraphicsContext::SetVertexShader(CDX11HLVertexShader* shader) {
  SetShader(kStageVertex, kCmdVertexShader, shader);
}
void CDX11SynergisticGraphicsContext::SetPixelShader(CDX11HLPixelShader* shader) {
  SetShader(kStagePixel, kCmdPixelShader, shader);
}
void CDX11SynergisticGraphicsContext::SetGeometryShader(CDX11HLGeometryShader* shader) {
  SetShader(kStageGeometry, kCmdGeometryShader, shader);
}
void CDX11SynergisticGraphicsContext::SetHullShader(CDX11HLHullShader* shader) {
  SetShader(kStageHull, kCmdHullShader, shader);
}
void CDX11SynergisticGraphicsContext::SetDomainShader(CDX11HLDomainShader* shader) {
  SetShader(kStageDomain, kCmdDomainShader, shader);
}
void CDX11SynergisticGraphicsContext::SetComputeShader(CDX11HLComputeShader* shader) {
  SetShader(kStageCompute, kCmdComputeShader, shader);
}

// ---- textures ------------------------------------------------------------------------------------

void CDX11SynergisticGraphicsContext::BindTexture(u32 stage, u32 slot, u64 key, ShaderResourceView* view,
                                                  const Resource* resource) {
  if (stage >= kStageCount || slot >= CDX11GraphicsContext::kSamplerSlots) return;
  // The executing side forgets the key of an unbound slot.
  if (!view) {
    // With key and resource brought to fixed values, two unbinds of a slot compare equal whatever
    // key came with them.
    key = kNoSamplerKey;
    resource = nullptr;
  }
  S_MIRROR& m = m_mirror;
  if (m.views[stage][slot] == view && m.samplerKeys[stage][slot] == key) {
    // The view and key are already bound, so nothing is recorded, but the resource is still noted
    // because UnbindResource searches by it.
    m.bound[stage][slot] = resource;
    return;
  }
  // Five words: the header, two for the 64-bit key and two for the view pointer. If the space
  // cannot be had, the mirror stays as it was and the bind can be repeated later.
  u32* at = Reserve(5);
  if (!at) return;
  at[0] = CommandHeader(kCmdTextureSampler, stage, slot);
  PutU64(at + 1, key);
  PutPointer(at + 3, view);
  m.views[stage][slot] = view;
  m.samplerKeys[stage][slot] = key;
  // The resource is not part of the command. It is kept only so that UnbindResource can find the
  // slots that use it.
  m.bound[stage][slot] = resource;
}

void CDX11SynergisticGraphicsContext::SetTextureSampler(u32 stage, u32 slot, const S_TEXTURE_BINDING* texture) {
  if (texture)
    BindTexture(stage, slot, texture->samplerKey, texture->SelectedView(), texture->resource.get());
  else
    BindTexture(stage, slot, kNoSamplerKey, nullptr, nullptr);
}

void CDX11SynergisticGraphicsContext::SetTextureSamplerAsFormat(u32 stage, u32 slot, S_TEXTURE_BINDING* texture,
                                                                u32 format) {
  // A missing texture, or one that already has the wanted format, needs no special view. With null
  // the plain bind empties the slot.
  if (!texture || texture->FormatCode() == format) return SetTextureSampler(stage, slot, texture);
  // The texture keeps one override view and reuses it while the format stays the same. Asking in
  // turn for two formats therefore creates a view each time.
  if (texture->overrideFormat != format || !texture->overrideView) {
    // View and format code are dropped together before the new view is made, so a failure below
    // cannot leave an old view paired with a format. The early returns also leave the slot bound
    // as it was.
    texture->overrideView.Reset();
    texture->overrideFormat = kNoFormatCode;
    S_FORMAT_SET formats;
    if (!m_pDevice || !m_pDevice->GetFormats(format, &formats)) return;
    // The sRGB format is used only when the texture has sRGB selected and the wanted format has
    // such a variant; otherwise the plain view format is taken.
    const Format viewFormat =
        texture->SrgbSelected() && formats.srgbView != Format::UNKNOWN ? formats.srgbView : formats.view;
    Resource* resource = texture->resource.get();
    const u32 mips = texture->MipCount();
    ShaderResourceView* view = nullptr;
    // The view has to suit the shape of the texture. A kind not listed leaves view null, and the
    // call then ends without binding.
    switch (texture->Kind()) {
      case kTextureKind2D:
      case kTextureKindArray: view = m_pDevice->CreateShaderView(resource, viewFormat, 0, mips); break;
      case kTextureKindCube:
      case kTextureKindCubeArray: view = m_pDevice->CreateCubeShaderView(resource, viewFormat, 0, mips); break;
      case kTextureKindVolume: view = m_pDevice->CreateVolumeShaderView(resource, viewFormat, 0, mips); break;
      default: break;
    }
    if (!view) return;
    // The texture holds the view from here on, and the format code is stored only now that a view
    // exists. Together they make the next call with this format skip the creation.
    texture->overrideView = Ref<ShaderResourceView>::Adopt(view);
    texture->overrideFormat = static_cast<u8>(format);
  }
  // Bound like any texture, so that a later plain bind is not taken for a
  // repeat of the override.
  BindTexture(stage, slot, texture->samplerKey, texture->overrideView.get(), texture->resource.get());
}

void CDX11SynergisticGraphicsContext::SetTextureSamplerSubView(u32 stage, u32 slot, CDX11Texture* texture,
                                                               u32 surface) {
  // If the texture, the surface or its own shader view is missing, nothing is recorded and the
  // slot keeps its earlier binding. The sampler key is that of the whole texture.
  const CDX11Surface* s = texture ? texture->GetSurface(surface) : nullptr;
  if (s && s->m_shaderView)
    BindTexture(stage, slot, texture->m_binding.samplerKey, s->m_shaderView.get(), texture->m_binding.resource.get());
}

void CDX11SynergisticGraphicsContext::UnbindResource(const Resource* resource) {
  // Empty slots hold a null resource, so a null argument would match every one of them.
  if (!resource) return;
  S_MIRROR& m = m_mirror;
  for (u32 stage = 0; stage < kStageCount; ++stage)
    for (u32 slot = 0; slot < CDX11GraphicsContext::kSamplerSlots; ++slot) {
      // The search is by resource and not by view, so slots that hold a sub-view or a format
      // override of the resource are found too.
      if (m.bound[stage][slot] != resource) continue;
      if (m.views[stage][slot] || m.samplerKeys[stage][slot] != kNoSamplerKey)
        BindTexture(stage, slot, kNoSamplerKey, nullptr, nullptr);
      m.bound[stage][slot] = nullptr;
    }
}

// ---- other bindings -------------------------------------------------------------------------------

void CDX11SynergisticGraphicsContext::SetPixelUav(u32 slot, UnorderedAccessView* uav) {
  // Unordered access views and shader resource buffers are not mirrored. Each call within range is
  // recorded, even when it repeats the last one.
  if (slot < CDX11GraphicsContext::kUavSlots) RecordPointer(CommandHeader(kCmdPixelUav, slot), uav);
}

void CDX11SynergisticGraphicsContext::SetComputeUav(u32 slot, UnorderedAccessView* uav) {
  if (slot < CDX11GraphicsContext::kUavSlots) RecordPointer(CommandHeader(kCmdComputeUav, slot), uav);
}

void CDX11SynergisticGraphicsContext::SetShaderResource(u32 stage, u32 slot, CDX11Buffer* buffer) {
  if (stage < kStageCount && slot < CDX11GraphicsContext::kResourceSlots)
    RecordPointer(CommandHeader(kCmdShaderResource, stage, slot), buffer);
}

void CDX11SynergisticGraphicsContext::SetVertexStream(u32 slot, CDX11VertexStream* stream, u32 stride, u32 offset,
                                                      u32 step) {
  // The stride shares the header with the slot and the instance flag and has one byte, hence the
  // limit of 255. A larger stride drops the whole call.
  if (slot >= CDX11GraphicsContext::kVertexStreamSlots || stride > 255) return;
  S_STREAM& mirror = m_mirror.streams[slot];
  if (mirror.stream == stream && mirror.stride == stride && mirror.offset == offset) return;
  u32* at = Reserve(4);
  if (!at) return;
  // A step of zero sets the per-instance flag. For other steps the flag stays clear, and the step
  // value itself is not sent.
  at[0] = CommandHeader(kCmdVertexStream, 0, stride) | slot << 16 | (step == 0 ? kStreamPerInstance : 0);
  at[1] = offset;
  PutPointer(at + 2, stream);
  mirror = {stream, stride, offset, step};
}

void CDX11SynergisticGraphicsContext::SetIndexStream(CDX11IndexStream* stream) {
  if (m_mirror.indexStream != stream && RecordPointer(kCmdIndexStream, stream)) m_mirror.indexStream = stream;
}

void CDX11SynergisticGraphicsContext::SetVertexDeclaration(CDX11VertexDeclaration* declaration) {
  if (m_mirror.declaration != declaration && RecordPointer(kCmdVertexDeclaration, declaration))
    m_mirror.declaration = declaration;
}

void CDX11SynergisticGraphicsContext::SetStreamOutTarget(u32 target, Buffer* buffer, u32 offset) {
  // Four targets can be set. They have no mirror entry, so repeats are recorded as well.
  if (target >= 4) return;
  if (u32* at = Reserve(4)) {
    at[0] = CommandHeader(kCmdStreamOutTarget, target);
    at[1] = offset;
    PutPointer(at + 2, buffer);
  }
}

void CDX11SynergisticGraphicsContext::SetConstantBuffer(u32 stage, u32 slot, CDX11ConstantBuffer* buffer) {
  if (stage >= kStageCount || slot >= kConstantBufferSlotCount) return;
  // The data goes along only when it changed since it was last sent.
  const bool data = buffer && buffer->m_modificationCount != buffer->m_sentCount && buffer->m_data.Data();
  // The buffer pointer takes two words and is sent on each call, with or without data. A null
  // buffer never has data, so only its null pointer goes out.
  u32 fixed[2];
  PutPointer(fixed, buffer);
  // The flag tells the reader of the command whether a data block comes after the pointer.
  const u32 header = CommandHeader(kCmdConstantBuffer, slot) | stage << 24 | (data ? kConstantDataFollows : 0);
  // The sent count moves up only when the data was really recorded. With modification count 5 and
  // sent count 4 the data goes along and the sent count becomes 5; the next call then sends just
  // the pointer. After a failure it stays 4 and the data is tried again.
  if (RecordInline(header, fixed, 2, data ? buffer->m_data.Data() : nullptr, data ? buffer->m_size : 0) && data)
    buffer->m_sentCount = buffer->m_modificationCount;
}

void CDX11SynergisticGraphicsContext::SetShaderConstants(u32 stage, u32 location, const void* data, u32 bytes) {
  // The length in words is stored in the header operand, so a block of more than 65535 words is
  // rejected whole.
  const u32 words = WordsFor(bytes);
  if (stage >= kStageCount || words > kMaxOperand) return;
  RecordInline(CommandHeader(kCmdShaderConstants + ConstantCommandIndex(stage), words), &location, 1, data, bytes);
}

void CDX11SynergisticGraphicsContext::SetShaderConstantArray(u32 stage, u32 location, u32 first, u32 count,
                                                             u32 elementSize, const void* data) {
  if (stage >= kStageCount || first > kMaxOperand || count > kMaxOperand || elementSize > kMaxOperand) return;
  // First takes the low half and count the high half: first 2 and count 3 give 0x00030002.
  const u32 fixed[2] = {location, first | count << 16};
  // The element size goes in the header and the data length is count times that size, so 3
  // elements of 16 bytes carry 48 bytes.
  RecordInline(CommandHeader(kCmdShaderConstantArray + ConstantCommandIndex(stage), elementSize), fixed, 2, data,
               u64{count} * elementSize);
}

// ---- stage samplers ---------------------------------------------------------------------------------

template <class F>
void CDX11SynergisticGraphicsContext::ChangeSamplerKeys(u32 stage, F change) {
  // The executing side changes every slot that has a sampler; so does the
  // mirror, so that later binds compare with what is bound there.
  for (u64& key : m_mirror.samplerKeys[stage])
    if (key != kNoSamplerKey) key = change(key);
}

void CDX11SynergisticGraphicsContext::BeginSamplerBatch(u32 stage) {
  // The batch commands leave the mirror alone. Sampler setters called between begin and end still
  // update the mirrored keys at once.
  if (stage < kStageCount) Record(CommandHeader(kCmdBeginSamplerBatch, stage));
}

void CDX11SynergisticGraphicsContext::EndSamplerBatch(u32 stage) {
  if (stage < kStageCount) Record(CommandHeader(kCmdEndSamplerBatch, stage));
}

void CDX11SynergisticGraphicsContext::SetSamplerAddress(u32 stage, u32 u, u32 v, u32 w) {
  // Each address mode gets four bits of one word, so u 1, v 2 and w 3 become 0x321. One command
  // covers the whole stage.
  if (stage < kStageCount && Record(CommandHeader(kCmdSamplerAddress, stage), (u & 15) | (v & 15) << 4 | (w & 15) << 8))
    ChangeSamplerKeys(stage, [&](u64 key) { return WithSamplerAddress(key, u, v, w); });
}

void CDX11SynergisticGraphicsContext::SetSamplerFilter(u32 stage, u32 magnification, u32 minification, u32 mip) {
  // The mirrored keys must change along with the command. Otherwise, binding a texture again with
  // its original key would look like a repeat and be skipped, and the slot would keep the changed
  // filter.
  if (stage < kStageCount && Record(CommandHeader(kCmdSamplerFilter, stage),
                                    (magnification & 15) | (minification & 15) << 4 | (mip & 15) << 8))
    ChangeSamplerKeys(stage, [&](u64 key) { return WithSamplerFilter(key, magnification, minification, mip); });
}

void CDX11SynergisticGraphicsContext::SetSamplerLodBias(u32 stage, f32 bias) {
  if (stage < kStageCount && Record(CommandHeader(kCmdSamplerLodBias, stage), FloatWord(bias)))
    ChangeSamplerKeys(stage, [&](u64 key) { return WithSamplerLodBias(key, bias); });
}

void CDX11SynergisticGraphicsContext::SetSamplerMinLod(u32 stage, u32 level) {
  // The level fills a payload word of its own and is recorded unmasked. Repeats are not filtered
  // out here, nor in the other stage sampler setters.
  if (stage < kStageCount && Record(CommandHeader(kCmdSamplerMinLod, stage), level))
    ChangeSamplerKeys(stage, [&](u64 key) { return WithSamplerMinLod(key, level); });
}

void CDX11SynergisticGraphicsContext::SetSamplerAnisotropy(u32 stage, u32 code) {
  if (stage < kStageCount && Record(CommandHeader(kCmdSamplerAnisotropy, stage), code))
    ChangeSamplerKeys(stage, [&](u64 key) { return WithSamplerAnisotropy(key, code); });
}

// ---- markers, calls and padding ---------------------------------------------------------------------

void CDX11SynergisticGraphicsContext::EnableGpuMarkers(bool on) {
  Record(CommandHeader(kCmdEnableGpuMarkers, on ? 1 : 0));
}

void CDX11SynergisticGraphicsContext::BeginGpuMarker(u32 colour, const char* text) {
  // Text is cut, not rejected, at one byte less than the buffer, which leaves room for the closing
  // zero. Null text is treated as an empty marker.
  const u64 length = text ? strnlen(text, kMaxMarkerWords * 4 - 1) : 0;
  char bytes[kMaxMarkerWords * 4];
  if (length) std::memcpy(bytes, text, length);
  bytes[length] = 0;
  // The length includes the closing zero: "abc" has length 3 and is recorded as 4 bytes. The
  // colour goes in front of the text as the one fixed word.
  RecordInline(CommandHeader(kCmdBeginGpuMarker, WordsFor(length + 1)), &colour, 1, bytes, length + 1);
}

void CDX11SynergisticGraphicsContext::EndGpuMarker() { Record(kCmdEndGpuMarker); }

void CDX11SynergisticGraphicsContext::CallFunction(CommandFunction function, void* argument) {
  // Five words: the header, two for the function and two for the argument. Only the argument's
  // address is stored, not what it points to.
  if (u32* at = Reserve(5)) {
    at[0] = kCmdCallFunction;
    PutPointer(at + 1, reinterpret_cast<void*>(function));
    PutPointer(at + 3, argument);
  }
}

void CDX11SynergisticGraphicsContext::RecordNop(u32 words) {
  // The payload length stands in the header, so more than 65535 words are ignored. A count of 3
  // takes up 12 bytes after the header.
  if (words <= kMaxOperand) RecordInline(CommandHeader(kCmdNop, words), nullptr, 0, nullptr, u64{words} * 4);
}

// Only the command is recorded; the mirror keeps its state and bindings, and setters go on
// skipping what it already holds.
void CDX11SynergisticGraphicsContext::RebindAllState() { Record(kCmdRebindAllState); }

void CDX11SynergisticGraphicsContext::EndQuery(Query* query) { RecordPointer(kCmdEndQuery, query); }

}  // namespace orgl
