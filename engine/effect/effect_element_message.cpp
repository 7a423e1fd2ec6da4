// Element messages: the codes every kind shares, the colour messages and the
// draw parameters (codes 16 and 17) exchanged as records, with the
// conversions between those records and the element's draw state.
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/effect/effect.h"
#include "engine/effect/effect_element.h"

namespace orgl {
namespace {

// The parameter record a code-6, -16 or -17 value points at.
S_EFFECT_PARAM* ParamOf(const void* value) {
  // A message value is the address of a pointer to the record, so it takes two steps to reach it.
  // The check covers the outer address only; the pointer read from it can still be null, which
  // callers test.
  return value ? *static_cast<S_EFFECT_PARAM* const*>(value) : nullptr;
}
// The draw-parameter record in a parameter's value word.
u8* DrawParamsOf(const void* value) {
  // The value word carries the record's address as an integer. A missing value, parameter or
  // address gives null here, and DrawParamsMessage then copies nothing.
  S_EFFECT_PARAM* param = ParamOf(value);
  return param ? reinterpret_cast<u8*>(static_cast<uintptr_t>(param->value)) : nullptr;
}

// Byte offsets into the parameter block. The vertex kind and texture slot lie inside the draw
// state, 10 and 12 bytes in, so storing a whole S_DRAW_STATE at 32 rewrites both.
constexpr u32 kDrawStateAt = 32;
constexpr u32 kVertexKindAt = 42;
constexpr u32 kTextureSlotAt = 44;

// Byte of the colour word and the two float attributes of each channel.
constexpr u32 kChannelByte[4] = {2, 1, 0, 3};
// Indexed by EColourChannel like kChannelByte, so the three tables must keep one channel order.
constexpr u32 kChannelFirstAttr[4] = {36, 37, 38, 39};
constexpr u32 kChannelSecondAttr[4] = {51, 52, 53, 54};

// The parameter block goes in where SetColourChannel passes a particle, so the same hook finds the
// colour in either. The result can be null, and callers must check it.
u8* DefaultColour(S_EFFECT_ELEMENT* e) { return OperationsOf(e).getColour(e, ElementParams(e)); }

// The parameter block's fields that codes 16 and 17 copy, per kind.
struct S_PARAMS_FIELD {
  // Offsets in the record and in the parameter block, then the width to copy. All are bytes, so no
  // field can start beyond 255.
  u8 record, params, bytes;
};
// One table drives both directions, so a field listed here is written by code 16 and read back by
// code 17 without further code.
struct S_DRAW_PARAMS_LAYOUT {
  bool head;        // the record starts with S_DRAW_PARAMS_HEAD
  i8 blend;         // the record field of the blend flags; -1 none
  i8 zeroOnRead;    // a record word code 17 clears; -1 none
  u8 count;
  // Fourteen is what GPU child B fills. Shorter tables leave the tail zeroed, and only the first
  // count entries are used.
  S_PARAMS_FIELD fields[14];
};
// Record word 36 is absent from the list because it moves only when the vertex kind has the extra
// float; SetDrawParams and GetDrawParams treat it apart.
constexpr S_DRAW_PARAMS_LAYOUT kScreenQuadParams = {true, 40, -1, 3, {{24, 48, 4}, {28, 52, 4}, {32, 56, 4}}};
constexpr S_DRAW_PARAMS_LAYOUT kRotatedQuadParams = {true, 36, -1, 3, {{24, 48, 4}, {28, 52, 4}, {32, 56, 4}}};
constexpr S_DRAW_PARAMS_LAYOUT kAxisQuadParams = {true, 40, -1, 4, {{24, 48, 4}, {28, 52, 4}, {32, 56, 4}, {36, 60, 4}}};
// Words 40 and 44 are left out, since the vertex kind decides which of them pairs with P+152.
constexpr S_DRAW_PARAMS_LAYOUT kMeshParams = {true, 48, -1, 4, {{24, 48, 4}, {28, 52, 4}, {32, 56, 4}, {36, 60, 4}}};
constexpr S_DRAW_PARAMS_LAYOUT kRibbonParams = {true, 32, -1, 2, {{24, 84, 4}, {28, 92, 4}}};
constexpr S_DRAW_PARAMS_LAYOUT kBladeParams = {true, 36, -1, 3, {{24, 132, 4}, {28, 140, 4}, {32, 144, 4}}};
constexpr S_DRAW_PARAMS_LAYOUT kGroupVariantParams = {true, 32, -1, 2, {{24, 48, 4}, {28, 52, 4}}};
// Without a head the fields start at record byte 0, and the draw state in the block is not
// touched.
constexpr S_DRAW_PARAMS_LAYOUT kChainParams = {false, 8, -1, 2, {{0, 64, 4}, {4, 72, 4}}};
// No blend word here. The two-byte entry puts record +24 into the vertex kind at P+42, and word 12
// is cleared on read.
constexpr S_DRAW_PARAMS_LAYOUT kGPUChildAParams = {
    false, -1, 12, 7, {{0, 48, 4}, {4, 52, 4}, {8, 56, 4}, {16, 68, 4}, {20, 72, 4}, {24, 42, 2}, {28, 60, 4}}};
// The entries for P+42 and P+44 are two bytes wide, so a read leaves the upper halves of record
// words 40 and 48 as the caller had them. No ranges overlap, so the order of entries does not
// matter.
constexpr S_DRAW_PARAMS_LAYOUT kGPUChildBParams = {false,
                                                   -1,
                                                   28,
                                                   14,
                                                   {{0, 48, 4},
                                                    {4, 52, 4},
                                                    {8, 56, 4},
                                                    {12, 60, 4},
                                                    {16, 64, 4},
                                                    {20, 68, 4},
                                                    {24, 72, 4},
                                                    {32, 84, 4},
                                                    {36, 88, 4},
                                                    {40, 42, 2},
                                                    {48, 44, 2},
                                                    {44, 76, 4},
                                                    {52, 92, 4},
                                                    {56, 96, 4}}};

// Null means the kind has no draw parameters, which DrawParamsMessage reports as not handled.
const S_DRAW_PARAMS_LAYOUT* DrawParamsLayoutOf(u32 kind) {
  switch (kind) {
    case kElementScreenQuad: return &kScreenQuadParams;
    case kElementRotatedQuad: return &kRotatedQuadParams;
    case kElementAxisQuad: return &kAxisQuadParams;
    case kElementMesh: return &kMeshParams;
    case 4: case 5: return &kRibbonParams;
    case 6: return &kBladeParams;
    case kElementChain: return &kChainParams;
    case kElementGroupVariant: return &kGroupVariantParams;
    case kElementGPUChildA: return &kGPUChildAParams;
    case kElementGPUChildB: return &kGPUChildBParams;
    default: return nullptr;
  }
}

// Screen quads keep an extra float only with these vertex kinds.
bool HasExtraFloat(u32 vertexKind) {
  return vertexKind == 11 || vertexKind == 12 || vertexKind == 15 || vertexKind == 16;
}
// Meshes whose vertex kind's low byte is one of these take P+152 from +44.
bool MeshTakesSecondWord(u32 vertexKind) {
  // Only the low byte is compared because items of type 6 keep bits of their own in the high byte.
  switch (vertexKind & 0xFF) {
    case 150: case 151: case 152: case 153: case 156: case 157:
    case 161: case 162: case 163: case 164: case 165: case 167:
      return true;
    default:
      return false;
  }
}
constexpr u32 kMeshWordAt = 152;
constexpr u32 kExtraFloatAt = 60;

// Applies a record to the block. The head goes first, because the mesh step below reads the vertex
// kind that the head has just set.
void SetDrawParams(S_EFFECT_ELEMENT* e, const S_DRAW_PARAMS_LAYOUT& layout, const u8* record) {
  u8* params = ElementParams(e);
  if (layout.head) {
    // The stored state is loaded rather than built afresh: its item type and old vertex kind steer
    // the conversion, and whatever the head does not cover must survive.
    S_DRAW_STATE state = LoadField<S_DRAW_STATE>(params + kDrawStateAt);
    const u16 oldVertexKind = state.vertexKind;
    const S_DRAW_PARAMS_HEAD head = LoadField<S_DRAW_PARAMS_HEAD>(record);
    DrawStateFromParams(&state, &head);
    if (e->kind == kElementScreenQuad) {
      // The particle layout has no room to switch the extra float on or off.
      if (HasExtraFloat(oldVertexKind) != HasExtraFloat(state.vertexKind)) {
        // Going from kind 3 to 12 keeps 3, and from 12 to 3 keeps 12. Only the vertex kind is put
        // back; the draw kind, texture slot and extra value still come from the record.
        state.vertexKind = oldVertexKind;
      } else if (HasExtraFloat(state.vertexKind)) {
        // Reached only when both the old and new kinds have the float, as from 12 to 15, so P+60
        // already belongs to it.
        std::memcpy(params + kExtraFloatAt, record + 36, 4);
      }
    }
    StoreField(params + kDrawStateAt, state);
  }
  for (u32 i = 0; i < layout.count; ++i) {
    const S_PARAMS_FIELD& f = layout.fields[i];
    std::memcpy(params + f.params, record + f.record, f.bytes);
  }
  if (e->kind == kElementMesh) {
    // The choice follows the vertex kind now in the block. Kind 7 takes record word 40, kind 150
    // takes word 44.
    const u32 from = MeshTakesSecondWord(LoadField<u16>(params + kVertexKindAt)) ? 44 : 40;
    std::memcpy(params + kMeshWordAt, record + from, 4);
  }
  if (layout.blend >= 0) {
    // The old index is cleared before the new one is merged in, leaving the other flags alone.
    // Blend flags 5 become index 3. The index must fit kElementBlendMask, and BlendIndexFromFlags
    // gives at most 7.
    e->flags = (e->flags & ~kElementBlendMask) | BlendIndexFromFlags(LoadField<u32>(record + layout.blend));
  }
}

// The reverse of SetDrawParams, driven by the same layout. It writes into the caller's record,
// which must be large enough for the kind's layout.
void GetDrawParams(S_EFFECT_ELEMENT* e, const S_DRAW_PARAMS_LAYOUT& layout, u8* record) {
  const u8* params = ElementParams(e);
  if (layout.head) {
    const S_DRAW_STATE state = LoadField<S_DRAW_STATE>(params + kDrawStateAt);
    S_DRAW_PARAMS_HEAD head;
    ParamsFromDrawState(&head, &state);
    StoreField(record, head);
    if (e->kind == kElementScreenQuad) {
      // Kinds without the extra float report 64; the next line replaces it when the block really
      // holds one.
      StoreField(record + 36, 64.0f);
      if (HasExtraFloat(state.vertexKind)) std::memcpy(record + 36, params + kExtraFloatAt, 4);
    }
  }
  for (u32 i = 0; i < layout.count; ++i) {
    const S_PARAMS_FIELD& f = layout.fields[i];
    std::memcpy(record + f.record, params + f.params, f.bytes);
  }
  if (e->kind == kElementMesh) {
    // This fills words 40 and 44 together, so it has to come before the copy. On a little-endian
    // machine kind 150 ends with 64 in word 40 and P+152 in word 44, while kind 7 ends with P+152
    // in word 40 and zero in word 44.
    StoreField<u64>(record + 40, 64);
    const u32 to = MeshTakesSecondWord(LoadField<u16>(params + kVertexKindAt)) ? 44 : 40;
    std::memcpy(record + to, params + kMeshWordAt, 4);
  }
  if (layout.zeroOnRead >= 0) StoreField<u32>(record + layout.zeroOnRead, 0);
  if (layout.blend >= 0) StoreField(record + layout.blend, BlendFlagsFromIndex(e->flags & kElementBlendMask));
}

// Codes 16 and 17; false when the kind has no draw parameters.
bool DrawParamsMessage(S_EFFECT_ELEMENT* e, u32 code, const void* value) {
  const S_DRAW_PARAMS_LAYOUT* layout = DrawParamsLayoutOf(e->kind);
  // False lets the caller try the common handler. A null record below returns true instead: the
  // message is consumed without effect.
  if (!layout) return false;
  u8* record = DrawParamsOf(value);
  if (!record) return true;
  // Every code other than the set code is taken as a read, so callers must test IsDrawParamsCode
  // first.
  if (code == kMessageSetDrawParams) {
    SetDrawParams(e, *layout, record);
  } else {
    GetDrawParams(e, *layout, record);
  }
  return true;
}

bool IsDrawParamsCode(u32 code) { return code == kMessageSetDrawParams || code == kMessageGetDrawParams; }

// Rounds up to the next 1/4096 in integers, so 0 and 255 give exactly 0 and 1. For 128, (524288 +
// 254) / 255 is 2057, giving 2057/4096.
f32 FloatOfByte(u8 value) { return static_cast<f32>((u32{value} * 4096 + 254) / 255) / 4096.0f; }

void ScaleAttribute(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, u32 id, f32 factor) {
  // An element may carry one of a channel's two floats without the other, so each is checked by
  // itself.
  if (!HasAttribute(e, id)) return;
  u8* at = ParticleAttribute(e, p, id);
  StoreField(at, LoadField<f32>(at) * factor);
}
void SetAttribute(S_EFFECT_ELEMENT* e, S_EFFECT_PARTICLE* p, u32 id, f32 value) {
  if (HasAttribute(e, id)) StoreField(ParticleAttribute(e, p, id), value);
}

}  // namespace

// Indexed by the colour message's sub-code; -1 means no attribute. SetColour takes sub-codes 11 to
// 16 in earlier branches, so for those the entries here are not consulted.
const i8 ColourMessageAttributes[34] = {9,  7,  -1, -1, 4,  28, 29, 30, 10, 31, 32, 36, 37, 38, 39, -1, -1,
                                        -1, -1, -1, -1, -1, -1, 4,  43, 44, 45, 21, 46, 47, 51, 52, 53, 54};

// Entry i stands for a scale of i/10, from 0 to 2. The values rise strictly, so a shading byte
// matches at most one entry when ParamsFromDrawState searches backwards.
const u8 ShadingScaleTable[kScaleSteps] = {0,   12,  25,  38,  51,  64,  76,  89,  102, 115, 128,
                                           140, 153, 166, 179, 192, 204, 217, 230, 243, 255};

// Both conversions ask this with the state's full 16-bit vertex kind, so they agree on whether the
// shading byte holds a scale step or an offset index.
bool IsScaleVertexKind(u32 vertexKind) {
  switch (vertexKind) {
    case 23: case 24: case 25: case 48: case 50: case 51: case 52: case 53: case 54: case 55: case 58: case 59:
    case 60: case 146: case 147: case 148: case 149: case 158: case 161: case 162: case 163: case 166: case 167:
      return true;
    default:
      return false;
  }
}

void DrawStateFromParams(S_DRAW_STATE* state, const S_DRAW_PARAMS_HEAD* params) {
  state->drawKind = static_cast<u16>(params->drawKind);
  // For item type 6 the high byte stays with the state: 0x1234 given 0xAB56 becomes 0x1256.
  if (state->itemType == 6) {
    state->vertexKind = static_cast<u16>((state->vertexKind & 0xFF00) | (params->vertexKind & 0xFF));
  } else {
    state->vertexKind = static_cast<u16>(params->vertexKind);
  }
  state->textureSlot = static_cast<u16>(params->textureSlot);
  state->extra = static_cast<u8>(params->extra);
  // Tests the kind just stored, not the one in the record, so it must follow the assignment above.
  if (IsScaleVertexKind(state->vertexKind)) {
    // NaN and negative scales take step 0.
    const f32 step = params->scale * 10.0f;
    // The upper bound is tested first, so huge or infinite scales never reach the integer cast. A
    // scale of 0.55 gives step 5 and shading 64; 5.0 is capped at entry 20, which is 255.
    const u32 index = step >= static_cast<f32>(kScaleSteps - 1) ? kScaleSteps - 1
                      : step > 0.0f                             ? static_cast<u32>(step)
                                                                : 0;
    state->shading = ShadingScaleTable[index];
  } else {
    // The index is stored 16 higher, so 4 becomes 20; the cast keeps the low byte.
    state->shading = static_cast<u8>(params->shadingIndex + 16);
  }
}

// Undoes DrawStateFromParams as far as the state allows: a scale comes back as a whole tenth, and
// for item type 6 only the low byte of the vertex kind is reported.
void ParamsFromDrawState(S_DRAW_PARAMS_HEAD* params, const S_DRAW_STATE* state) {
  params->drawKind = state->drawKind;
  params->vertexKind = state->itemType == 6 ? state->vertexKind & 0xFFu : state->vertexKind;
  params->textureSlot = state->textureSlot;
  params->extra = state->extra;
  // This stands for kinds without a scale, and also when the shading byte matches no table entry,
  // such as 100.
  params->scale = 1.0f;
  if (IsScaleVertexKind(state->vertexKind)) {
    params->shadingIndex = 0;
    for (u32 i = 0; i < kScaleSteps; ++i) {
      if (ShadingScaleTable[i] == state->shading) {
        params->scale = static_cast<f32>(i) / 10.0f;
        break;
      }
    }
  } else {
    // A shading byte below 16 wraps to a large unsigned index. Adding 16 again and keeping the low
    // byte restores it, so a read followed by a set changes nothing.
    params->shadingIndex = static_cast<u32>(static_cast<i32>(state->shading) - 16);
  }
}

u32 BlendIndexFromFlags(u32 blendFlags) {
  // With bit 0 clear only bit 1 counts, so the index is 0 or 1 whatever the mode bits hold.
  if (!(blendFlags & 1)) return (blendFlags >> 1) & 1;
  // Bits 2 and 3 pick the mode, with 0 and 3 both giving index 2. Bit 1 then adds 3: flags 11 have
  // mode 2, so 4 becomes 7.
  const u32 mode = (blendFlags >> 2) & 3;
  const u32 index = mode == 1 ? 3 : mode == 2 ? 4 : 2;
  return blendFlags & 2 ? index + 3 : index;
}

u32 BlendFlagsFromIndex(u32 index) {
  // One flag word for each index, chosen so that BlendIndexFromFlags returns the same index. The
  // reverse does not hold: flags 13 become index 2, which reads back as 1.
  static constexpr u32 kFlags[8] = {0, 2, 1, 5, 9, 3, 7, 11};
  assert(index < 8);  // the body check refuses other indexes
  return index < 8 ? kFlags[index] : 0;
}

void ChangeParticleTextureSlot(S_EFFECT_ELEMENT* e, u16 difference) {
  // The slots are shifted rather than replaced, so each particle keeps its distance from the
  // element's slot. Arithmetic is modulo 65536: a move from 10 to 7 adds 65533, and slot 2 becomes
  // 65535.
  ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) {
    u8* slot = reinterpret_cast<u8*>(p) + kTextureSlotAt;
    StoreField(slot, static_cast<u16>(LoadField<u16>(slot) + difference));
  });
}

// Carries a changed default over to the live particles by the ratio new/old, which keeps their
// variation around the default. An old value of zero has no ratio, so they all take the new value.
void SetColourChannel(S_EFFECT_ELEMENT* e, EColourChannel channel, u8 oldValue, u8 newValue) {
  const u32 byte = kChannelByte[channel];
  const u32 first = kChannelFirstAttr[channel], second = kChannelSecondAttr[channel];
  // The first attribute decides for both floats. Without it the second is left alone, even if the
  // element has it.
  const bool floats = HasAttribute(e, first);
  const f32 factor = oldValue ? static_cast<f32>(newValue) / static_cast<f32>(oldValue) : 0.0f;
  const f32 absolute = FloatOfByte(newValue);
  ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) {
    u8* colour = OperationsOf(e).getColour(e, p);
    // A particle without a colour is skipped entirely, floats included.
    if (!colour) return;
    if (oldValue == 0) {
      colour[byte] = newValue;
      if (floats) {
        SetAttribute(e, p, first, absolute);
        SetAttribute(e, p, second, absolute);
      }
      return;
    }
    // A particle brighter than the old default saturates instead of wrapping.
    const u32 scaled = u32{colour[byte]} * newValue / oldValue;
    // The product is taken before the division to keep precision: 200 * 64 / 128 is 100, while 200
    // * 128 / 64 is 400 and stops at 255. The floats below are scaled without a limit.
    colour[byte] = static_cast<u8>(scaled < 255 ? scaled : 255);
    if (floats) {
      ScaleAttribute(e, p, first, factor);
      ScaleAttribute(e, p, second, factor);
    }
  });
}

// Changes only the parameter block; live particles keep their colour and slot. SetColour is the
// variant that moves them too.
void SetDefaultColour(S_EFFECT_ELEMENT* e, S_EFFECT_PARAM* value) {
  u8* colour = DefaultColour(e);
  // This also ends a texture slot change, although the slot is not part of the colour.
  if (!colour) return;
  const u32 sub = value->name;
  // Sub-codes 11 to 14 are the channels in EColourChannel order, so subtracting 11 gives the table
  // index.
  if (sub >= 11 && sub <= 14) {
    GetParamColorByte(value, &colour[kChannelByte[sub - 11]]);
  } else if (sub == 15) {
    u32 word;
    GetParamWord(value, &word);
    StoreField(colour, word);
  } else if (sub == 16) {
    u16 slot;
    GetParamU16(value, &slot);
    StoreField(ElementParams(e) + kTextureSlotAt, slot);
  }
}

void SetColour(S_EFFECT_ELEMENT* e, S_EFFECT_PARAM* value) {
  u8* colour = DefaultColour(e);
  if (!colour) return;
  const u32 sub = value->name;
  if (sub >= 11 && sub <= 14) {
    const auto channel = static_cast<EColourChannel>(sub - 11);
    u8& stored = colour[kChannelByte[channel]];
    // The old byte must be read before the store, as SetColourChannel divides by it.
    const u8 old = stored;
    u8 now;
    GetParamColorByte(value, &now);
    stored = now;
    SetColourChannel(e, channel, old, now);
  } else if (sub == 15) {
    u8 old[4];
    // The word store below overwrites all four bytes, so the old ones are copied out first.
    std::memcpy(old, colour, 4);
    u32 word;
    GetParamWord(value, &word);
    StoreField(colour, word);
    // Each channel is scaled by its own ratio, so one that was zero takes its new value while the
    // others keep their proportions.
    for (EColourChannel c : {kChannelRed, kChannelGreen, kChannelBlue, kChannelAlpha})
      SetColourChannel(e, c, old[kChannelByte[c]], colour[kChannelByte[c]]);
  } else if (sub == 16) {
    u8* at = ElementParams(e) + kTextureSlotAt;
    const u16 old = LoadField<u16>(at);
    u16 now;
    GetParamU16(value, &now);
    StoreField(at, now);
    ChangeParticleTextureSlot(e, static_cast<u16>(now - old));
  } else if (sub < 34 && ColourMessageAttributes[sub] >= 0 && HasAttribute(e, ColourMessageAttributes[sub])) {
    // Sub-codes with -1 or past the table's end do nothing. The value goes to particles alive now
    // and is not stored in the parameter block.
    const u32 id = static_cast<u32>(ColourMessageAttributes[sub]);
    f32 v;
    GetParamFloat(value, &v);
    ForEachLiveParticle(e, [&](S_EFFECT_PARTICLE* p, S_POOL_BLOCK*) { SetAttribute(e, p, id, v); });
  }
}

void HandleCommonMessage(S_EFFECT_ELEMENT* e, u32 command, const void* value) {
  const u32 code = command & 0xFF;
  // Reset carries no value, so it has to come before the null check.
  if (code == kMessageReset) {
    ResetElement(e);
    return;
  }
  if (!value) return;
  switch (code) {
    case kMessageRunUpdate:
      if (LoadField<u32>(value) != 0) {
        e->flags |= kElementRunsUpdate;
      } else {
        e->flags &= ~kElementRunsUpdate;
      }
      break;
    case kMessageParticleCallback: {
      const auto* pointers = static_cast<void* const*>(value);
      e->particleCallback = reinterpret_cast<ParticleCallback>(pointers[0]);
      e->particleCallbackData = pointers[1];
      // Both fields must be set before this call, because binding chooses the motion module's row
      // by whether a callback is present.
      OperationsOf(e).bindMotionModule(e);
      break;
    }
    case kMessagePointers: {
      const auto* pointers = static_cast<void* const*>(value);
      e->message9[0] = pointers[0];
      e->message9[1] = pointers[1];
      break;
    }
    case kMessageCollision: {
      // The argument is an integer. Sub-code 0 reads it as the address of a collision group, 1 and
      // 2 hand it on unchanged, and others have no effect.
      const auto message = LoadField<S_COLLISION_MESSAGE>(value);
      const auto& ops = OperationsOf(e);
      if (message.subCode == 0) ops.setCollisionGroup(e, reinterpret_cast<void*>(static_cast<uintptr_t>(message.argument)));
      if (message.subCode == 1) ops.setCollisionCallbackA(e, message.argument);
      if (message.subCode == 2) ops.setCollisionCallbackB(e, message.argument);
      break;
    }
    default:
      break;
  }
}

void HandleMessage(S_EFFECT_ELEMENT* e, u32 command, const void* value, void* /*entry*/) {
  const u32 code = command & 0xFF;
  if (code == kMessageColour) {
    S_EFFECT_PARAM* param = ParamOf(value);
    if (!param) return;
    // The second byte of the command names the target class. The defaults class changes the block
    // alone; any other class also changes live particles.
    if (((command >> 8) & 0xFF) == kClassElementDefaults) {
      SetDefaultColour(e, param);
    } else {
      SetColour(e, param);
    }
  } else if (!(IsDrawParamsCode(code) && DrawParamsMessage(e, code, value))) {
    HandleCommonMessage(e, command, value);
  }
}

// Has no colour branch, so a colour message goes to the common handler, which has no case for it.
void HandleGPUChildMessage(S_EFFECT_ELEMENT* e, u32 command, const void* value, void* /*entry*/) {
  const u32 code = command & 0xFF;
  if (!(IsDrawParamsCode(code) && DrawParamsMessage(e, code, value))) HandleCommonMessage(e, command, value);
}

// Drops codes 16 and 17 before the common handler sees them.
void HandleLightMessage(S_EFFECT_ELEMENT* e, u32 command, const void* value, void* /*entry*/) {
  if (!IsDrawParamsCode(command & 0xFF)) HandleCommonMessage(e, command, value);
}

// For callers with a handler of their own: true means the message is used up, even when its record
// was null, and false means they should go on.
bool HandleDrawParamsMessage(S_EFFECT_ELEMENT* e, u32 command, const void* value) {
  const u32 code = command & 0xFF;
  return IsDrawParamsCode(code) && DrawParamsMessage(e, code, value);
}

// A block must reach past the last field that its layout copies. Adding a field further out means
// raising the size here as well.
u32 ElementParamsSize(u32 kind) {
  switch (kind) {
    // A group's block holds a particle template up to its tracker's end.
    case kElementGroup: return 336;
    case kElementGroupVariant: return 384;
    case kElementMesh: return kMeshWordAt + 4;
    // The ribbon layout's last field is four bytes at 92, which ends at 96.
    case 4: case 5: return 96;
    case 6: return 148;
    case kElementChain:
    case kElementGPUChildA: return 76;
    case kElementGPUChildB: return 100;
    // Covers the quads, whose furthest field is the word at P+60.
    default: return 64;
  }
}

}  // namespace orgl
