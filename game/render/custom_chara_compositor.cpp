/*
 * Draws the layered textures of custom characters into render targets that are created once per
 * slot and reused. A character's record is registered to a slot, each slot owning four texture
 * sets, and compose requests are drawn at once or queued per set for UpdateCustomCharaCompositor.
 * Both ways go through MakeRequest and Compose, where CComposer draws set 1 with ComposeB and the
 * others with ComposeFive. Records must be registered first, since requests for an unknown record
 * are dropped.
 */
#include "game/render/custom_chara_compositor.h"

#include <algorithm>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/texture_set.h"
#include "game/data/game_data_files.h"

CCustomCharaCompositor* g_pCustomCharaCompositor = nullptr;

namespace {

using orgl::CDX11GraphicsDevice;
using orgl::CDX11TexContext;
using orgl::CDX11Texture;
using orgl::S_TEXTURE_BINDING;
using Compositor = CCustomCharaCompositor;

// Both callbacks may be null: characters then count as ready, and BindShared does nothing.
S_CUSTOM_CHARA_COMPOSITOR_SERVICES s_services{};

// One-word state commands of the compose (opcode in bits 0-15).
constexpr u32 kBlendOff = 0x0000000B, kBlendOn = 0x0100000B;
// The argument sits above the opcode: 0xFE040018 is opcode 0x18 with function 4 and, in the top
// byte, the reference 0xFE = 254.
constexpr u32 kAlphaFunc4 = 0x00040018, kAlphaFunc7 = 0x00070018, kAlphaFunc4Ref254 = 0xFE040018;
constexpr u32 kDepthWriteOn = 0x00010006, kDepthTestOn = 0x00010015, kDepthFunc3 = 0x00030016;
constexpr u32 kStencilOff = 0x00000019, kFillMode3 = 0x0003000C, kAlphaTestOn = 0x00010017, kScissorOff = 0x00000013;
constexpr u32 kWriteRgb = 0x07000007, kWriteAll = 0x17000007;
// Blend words: the compose's own and the overlay's.
constexpr u32 kBlendCompose = 0x554400, kBlendOverlay = 0x550400;
constexpr u32 kCopyVariant = 3;  // the 2-D pixel-shader variant of plain copies
constexpr u32 kClearAll = 15;

struct STargetShape {
  u32 width, height;
};
// Set B: p1, p2, q1, q2 (128 x 128), then w1-w5 (512 x 128).
constexpr STargetShape kSetShapes[kCompositorSets] = {{1024, 512}, {512, 128}, {256, 256}, {512, 128}};
constexpr u32 kTargetCounts[kCompositorSets] = {5, 9, 5, 5};
// Context slot of each target in drawing order.
constexpr u32 kFiveSlots[5] = {0, 2, 4, 1, 3};        // t1, t2, t3, t4, t5
// A w target's context slot equals the number of the base texture copied into it: w2 is target 5,
// takes base 6 and sits in slot 6.
constexpr u32 kSetBSlots[9] = {0, 1, 2, 3, 4, 6, 8, 5, 7};  // p1, p2, q1, q2, w1, w2, w3, w4, w5

STargetShape TargetShape(u32 set, u32 target) {
  return set == 1 && target < 4 ? STargetShape{128, 128} : kSetShapes[set];
}
u32 ContextSlot(u32 set, u32 target) { return set == 1 ? kSetBSlots[target] : kFiveSlots[target]; }

void ClearRequest(Compositor::SRequest& r) { r = {nullptr, kNoComposeMode, nullptr, nullptr, nullptr, {}, 0}; }

// The null tests and resets let this run on a slot whose creation stopped half-way.
void ReleaseSlotTargets(Compositor::SSlot& slot) {
  for (u32 s = 0; s < kCompositorSets; ++s) {
    if (slot.sets[s]) orgl::ReleaseResourceRef(slot.sets[s]);
    slot.sets[s] = nullptr;
    for (CDX11Texture*& t : slot.targets[s]) {
      if (t) orgl::ReleaseResourceRef(t);
      t = nullptr;
    }
  }
}

// On failure the targets made so far stay in the slot, and the caller has to release them.
bool CreateSlotTargets(CDX11GraphicsDevice* device, Compositor::SSlot& slot) {
  for (u32 s = 0; s < kCompositorSets; ++s) {
    slot.sets[s] = device->CreateTexContext(kTargetCounts[s]);
    if (!slot.sets[s]) return false;
    for (u32 t = 0; t < kTargetCounts[s]; ++t) {
      const STargetShape shape = TargetShape(s, t);
      // The first target of a five-texture set takes the last creation flag
      // (its sRGB view).
      const u32 viewSelect = s != 1 && t == 0 ? 1 : 0;
      slot.targets[s][t] = device->CreateTexture(shape.width, shape.height, 1, 1, 0, viewSelect);
      if (!slot.targets[s][t] || !slot.sets[s]->SetSlot(static_cast<i32>(ContextSlot(s, t)), &slot.targets[s][t]->m_binding))
        return false;
    }
    orgl::ApplyTexFilterSetting(slot.sets[s]);
  }
  return true;
}

Compositor::SSlot* FindSlot(Compositor* c, const SCustomChara* record) {
  // A free slot has a null owner, so a null record would otherwise match the first free slot.
  if (!c || !record) return nullptr;
  for (Compositor::SSlot& slot : c->slots)
    if (slot.owner == record) return &slot;
  return nullptr;
}

// ---- drawing

class CComposer {
 public:
  explicit CComposer(CDX11GraphicsDevice* device) : m_d(device) {}

  void SetComposeState() {
    // The reset comes first, as it would undo the words recorded after it.
    m_d->ResetRenderStates();
    for (u32 word : {kBlendOn, kAlphaFunc4, kDepthWriteOn, kDepthTestOn, kStencilOff, kFillMode3, kAlphaTestOn,
                     kScissorOff})
      m_d->RecordStateCommand(word);
    m_d->SetBlendFunction(kBlendCompose);
    for (u32 word : {kDepthFunc3, kWriteAll}) m_d->RecordStateCommand(word);
    m_d->Set2DPixelShader(kCopyVariant, nullptr);
  }

  // Draws sets 0, 2 and 3. Without a base the targets are not cleared and Copy draws nothing, so
  // the tones and the overlay go over what the targets already hold.
  void ComposeFive(const Compositor::SSlot& slot, u32 set, const Compositor::SRequest& r) {
    const u32 m = r.mode;
    // The overlay belongs to set 3; MakeRequest drops the layers of sets 0 and 2.
    CDX11TexContext* overlay = m == 3 && r.layerCount > 0 ? r.layers[0] : nullptr;
    const bool clear = r.base != nullptr;
    // t1: base 0, the first tone layers, the overlay.
    if (Begin(slot, set, 0, clear)) {
      Copy(r.base, 0);
      for (CDX11TexContext* tone : {r.tone1, r.tone2}) {
        if (!tone) continue;
        // Tones write colour only, so the target keeps the alpha that the base copy gave it. The
        // full mask is put back after each tone for the draws that follow.
        State(kWriteRgb);
        m_d->Set2DPixelShader(kCopyVariant, nullptr);
        // Tone sets hold four textures per mode: mode 2 uses 8 here and 9 for t2, mode 3 uses 12
        // and 13.
        Draw(tone, 4 * m);
        State(kWriteAll);
      }
      if (overlay) {
        State(kAlphaFunc7);
        m_d->SetBlendFunction(kBlendOverlay);
        Draw(overlay, 0);
        // The compose's own alpha and blend functions must return here, because the later targets
        // do not set them again before drawing.
        State(kAlphaFunc4);
        m_d->SetBlendFunction(kBlendCompose);
      }
      End();
    }
    // t2: base 2 and the second tone layers.
    if (Begin(slot, set, 1, clear)) {
      Copy(r.base, 2);
      for (CDX11TexContext* tone : {r.tone1, r.tone2}) {
        if (!tone) continue;
        // Copy has switched blending off, so it is switched on again for the tones.
        for (u32 word : {kWriteRgb, kBlendOn, kAlphaFunc4Ref254}) State(word);
        BindShared(1);
        Draw(tone, 4 * m + 1);
        for (u32 word : {kWriteAll, kAlphaFunc4}) State(word);
      }
      End();
    }
    // t3-t5: base 4, 1 and 3.
    constexpr u32 kBaseOf[5] = {0, 2, 4, 1, 3};
    // kBaseOf repeats kFiveSlots, so base texture n ends up in context slot n: target 3 copies
    // base 1 and sits in slot 1.
    for (u32 t = 2; t < 5; ++t) {
      if (!Begin(slot, set, t, clear)) continue;
      Copy(r.base, kBaseOf[t]);
      End();
    }
  }

  void ComposeB(const Compositor::SSlot& slot, const Compositor::SRequest& r) {
    CDX11TexContext* layer[4] = {};
    // Entries past layerCount stay null, and the draws below skip them.
    for (u32 i = 0; i < 4 && i < r.layerCount; ++i) layer[i] = r.layers[i];
    // p1, p2, q1, q2: the first two textures of layers 0 and 1.
    for (u32 t = 0; t < 4; ++t) {
      if (!Begin(slot, 1, t, true)) continue;
      // Targets 0 to 3 take layer 0 texture 0, layer 0 texture 1, layer 1 texture 0 and layer 1
      // texture 1. A missing layer leaves its target cleared.
      Copy(layer[t / 2], t % 2);
      End();
    }
    // w1: base 4, the tone layers, layers 2 and 3 blended over.
    if (Begin(slot, 1, 4, true)) {
      Copy(r.base, 4);
      for (CDX11TexContext* tone : {r.tone1, r.tone2}) {
        if (!tone) continue;
        // This loop leaves the mask at RGB; the layer loop and the tail of w1 both set it back to
        // all.
        State(kWriteRgb);
        m_d->Set2DPixelShader(kCopyVariant, nullptr);
        Draw(tone, 4);
      }
      // Layer 3 is drawn only together with layer 2; without layer 2 it is passed over.
      if (layer[2]) {
        for (CDX11TexContext* l : {layer[2], r.layerCount > 3 ? layer[3] : nullptr}) {
          if (!l) continue;
          for (u32 word : {kAlphaFunc7, kWriteAll, kBlendOn}) State(word);
          m_d->SetBlendFunction(kBlendOverlay);
          Draw(l, 0);
        }
      }
      // Runs whether or not a layer was drawn, so w2 to w5 start from the compose's own functions.
      m_d->SetBlendFunction(kBlendCompose);
      for (u32 word : {kAlphaFunc4, kWriteAll}) State(word);
      End();
    }
    // w2 and w5: base 6 and 7 with tone textures 5 and 6 and layer 2's
    // second and third textures.
    for (u32 i = 0; i < 2; ++i) {
      // i = 0 is w2 (target 5) with base 6, tone texture 5 and layer texture 1; i = 1 is w5
      // (target 8) with base 7, tone texture 6 and layer texture 2.
      const u32 target = i == 0 ? 5 : 8;
      if (!Begin(slot, 1, target, true)) continue;
      Copy(r.base, 6 + i);
      ToneOverCopy(r.tone1, 5 + i, kAlphaFunc4);
      ToneOverCopy(r.tone2, 5 + i, i == 0 ? kAlphaFunc4Ref254 : kAlphaFunc4);
      ToneOverCopy(layer[2], 1 + i, kAlphaFunc4);
      End();
    }
    // w3 and w4: base 8 and 5.
    for (auto [target, base] : {std::pair<u32, u32>{6, 8}, {7, 5}}) {
      if (!Begin(slot, 1, target, true)) continue;
      Copy(r.base, base);
      End();
    }
  }

 private:
  void State(u32 word) { m_d->RecordStateCommand(word); }
  void BindShared(u32 index) {
    // Without the service the pixel shader bound before stays in use.
    if (s_services.bindShared2DPixelShader) s_services.bindShared2DPixelShader(index);
  }

  // True means a target and a 2-D pass are open and End must follow; false leaves nothing open.
  // Draw relies on the width and height stored here, so it must not run outside a Begin and End
  // pair.
  bool Begin(const Compositor::SSlot& slot, u32 set, u32 target, bool clear) {
    orgl::CDX11Surface* surface = slot.targets[set][target]->GetSurface(0);
    if (!m_d->PushRenderTargets(&surface, nullptr, 1, true, clear ? kClearAll : 0, 0, 1.0f, 0)) return false;
    m_width = static_cast<f32>(surface->m_width);
    m_height = static_cast<f32>(surface->m_height);
    if (m_d->Begin2D()) return true;
    // The target is already pushed when Begin2D fails, so it has to be taken off again.
    m_d->EndRenderTarget(0);
    return false;
  }
  void End() {
    m_d->End2D();
    m_d->EndRenderTarget(0);
  }
  // One rectangle over the whole target with the whole source, in white; a
  // texture the set lacks is drawn as none.
  void Draw(CDX11TexContext* source, u32 texture) {
    const S_TEXTURE_BINDING* binding = source->GetSlot(static_cast<i32>(texture));
    m_d->SetTextureSampler(orgl::kStagePixel, 0, binding);
    const f32 rect[4] = {0, 0, m_width, m_height};
    constexpr f32 kWhole[4] = {0, 0, 1, 1};
    m_d->DrawRect2D(rect, kWhole, 0xFFFFFFFFu, 0.0f);
  }
  // A plain copy, blending off (nothing without a source set).
  void Copy(CDX11TexContext* source, u32 texture) {
    if (!source) return;
    State(kBlendOff);
    // A draw before this may have bound the shared shader, so the copy variant is set each time.
    m_d->Set2DPixelShader(kCopyVariant, nullptr);
    Draw(source, texture);
  }
  // Draws without blending: the alpha function alone decides which source pixels replace the
  // colour below, and the target's alpha stays as it was. The states are put back afterwards, but
  // the shader is not; the next Copy sets it.
  void ToneOverCopy(CDX11TexContext* source, u32 texture, u32 alpha) {
    if (!source) return;
    for (u32 word : {kWriteRgb, kBlendOff, alpha}) State(word);
    BindShared(1);
    Draw(source, texture);
    for (u32 word : {kWriteAll, kBlendOn, kAlphaFunc4}) State(word);
  }

  CDX11GraphicsDevice* m_d;
  f32 m_width = 0, m_height = 0;
};

void Compose(const Compositor::SSlot& slot, const Compositor::SRequest& r) {
  CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  // The mode indexes the slot's target sets, so one out of range is turned away before anything is
  // drawn.
  if (!device || r.mode >= kCompositorSets) return;
  CComposer composer(device);
  composer.SetComposeState();
  if (r.mode == 1) {
    composer.ComposeB(slot, r);
  } else {
    composer.ComposeFive(slot, r.mode, r);
  }
}

// The request keeps plain pointers and takes no references, so for a queued compose the texture
// sets must stay alive until it is drawn or dropped. The list of layers is copied, and the
// caller's array may go at once.
Compositor::SRequest MakeRequest(const SCustomChara* record, u32 set, CDX11TexContext* base, CDX11TexContext* tone1,
                                 CDX11TexContext* tone2, CDX11TexContext* const* layers, u32 layerCount) {
  Compositor::SRequest r;
  ClearRequest(r);
  r.owner = record;
  r.mode = set;
  r.base = base;
  r.tone1 = tone1;
  r.tone2 = tone2;
  // Sets 0 and 2 use no layers, so theirs are ignored; a longer list is cut to
  // kCompositorMaxLayers.
  if (layers && (set == 1 || set == 3)) {
    r.layerCount = std::min(layerCount, kCompositorMaxLayers);
    std::copy_n(layers, r.layerCount, r.layers);
  }
  return r;
}

}  // namespace

void SetCustomCharaCompositorServices(const S_CUSTOM_CHARA_COMPOSITOR_SERVICES& services) { s_services = services; }

CCustomCharaCompositor* CreateCustomCharaCompositor(orgl::IMemoryAllocator* allocator) {
  orgl::IMemoryAllocator* heap = allocator ? allocator : GetGameDataMainHeap();
  CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!heap || !device) return nullptr;
  Compositor* c = orgl::NewObject<Compositor>(heap, orgl::kAllocTagGame);
  if (!c) return nullptr;
  c->allocator = heap;
  // The instance is published before its targets exist because DestroyCustomCharaCompositor works
  // on the global, and it does the cleaning up when a target cannot be made.
  g_pCustomCharaCompositor = c;
  for (Compositor::SSlot& slot : c->slots) {
    for (Compositor::SRequest& r : slot.pending) ClearRequest(r);
    if (!CreateSlotTargets(device, slot)) {
      DestroyCustomCharaCompositor();
      return nullptr;
    }
  }
  return c;
}

CCustomCharaCompositor* GetCustomCharaCompositor() { return g_pCustomCharaCompositor; }

void DestroyCustomCharaCompositor() {
  Compositor* c = g_pCustomCharaCompositor;
  if (!c) return;
  for (Compositor::SSlot& slot : c->slots) ReleaseSlotTargets(slot);
  orgl::DeleteObject(c->allocator, c);
  g_pCustomCharaCompositor = nullptr;
}

// Registrations are counted per record: two calls need two of UnregisterCustomChara. When all
// slots are taken the record is silently left out, which IsCustomCharaRegistered can tell.
void RegisterCustomChara(Compositor* c, const SCustomChara* record) {
  if (!c || !record) return;
  if (Compositor::SSlot* slot = FindSlot(c, record)) {
    ++slot->count;
    return;
  }
  for (Compositor::SSlot& slot : c->slots) {
    if (slot.owner) continue;
    slot.owner = record;
    slot.count = 1;
    // The slot's textures are not cleared here, so they hold the last owner's picture until
    // something is composed.
    for (Compositor::SRequest& r : slot.pending) ClearRequest(r);
    return;
  }
}

void UnregisterCustomChara(Compositor* c, const SCustomChara* record) {
  // While hold is set the count does not fall either, so a call made in that time is lost and not
  // made up later.
  if (!c || c->hold) return;
  Compositor::SSlot* slot = FindSlot(c, record);
  if (!slot || --slot->count != 0) return;
  // Only the owner and the requests go; the render targets stay for the next character.
  slot->owner = nullptr;
  for (Compositor::SRequest& r : slot->pending) ClearRequest(r);
}

bool IsCustomCharaRegistered(Compositor* c, const SCustomChara* record) { return FindSlot(c, record) != nullptr; }

// Gives the slot's own set without adding a reference, even before anything has been composed into
// it. It is null for an unknown record or a set past the last.
CDX11TexContext* GetCustomCharaTexture(Compositor* c, const SCustomChara* record, u32 set) {
  Compositor::SSlot* slot = set < kCompositorSets ? FindSlot(c, record) : nullptr;
  return slot ? slot->sets[set] : nullptr;
}

void ComposeCustomCharaNow(Compositor* c, const SCustomChara* record, u32 set, CDX11TexContext* base,
                           CDX11TexContext* tone1, CDX11TexContext* tone2, CDX11TexContext* const* layers,
                           u32 layerCount) {
  const Compositor::SSlot* slot = set < kCompositorSets ? FindSlot(c, record) : nullptr;
  // A request already queued for the same set is left in place and will still be drawn over this
  // result later.
  if (slot) Compose(*slot, MakeRequest(record, set, base, tone1, tone2, layers, layerCount));
}

void QueueCustomCharaCompose(Compositor* c, const SCustomChara* record, u32 set, CDX11TexContext* base,
                             CDX11TexContext* tone1, CDX11TexContext* tone2, CDX11TexContext* const* layers,
                             u32 layerCount) {
  Compositor::SSlot* slot = set < kCompositorSets ? FindSlot(c, record) : nullptr;
  // There is one place per set, so a newer request replaces one that has not been drawn yet.
  if (slot) slot->pending[set] = MakeRequest(record, set, base, tone1, tone2, layers, layerCount);
}

void UpdateCustomCharaCompositor(Compositor* c) {
  if (!c) return;
  for (Compositor::SSlot& slot : c->slots) {
    // Requests of a character that is not ready are dropped, not put off; they have to be queued
    // again once it is.
    if (slot.owner && s_services.isCharacterReady && !s_services.isCharacterReady(slot.owner)) {
      for (Compositor::SRequest& r : slot.pending) ClearRequest(r);
      continue;
    }
    bool composed = false;
    for (Compositor::SRequest& r : slot.pending) {
      // A cleared request has a null owner and so never equals the owner of a used slot.
      if (!slot.owner || r.owner != slot.owner) continue;
      Compose(slot, r);
      ClearRequest(r);
      composed = true;
    }
    // At most one character is composed per call, though with all its queued sets. If slots 0 and
    // 2 both have requests, slot 2 waits for a later call.
    if (composed) return;
  }
}
