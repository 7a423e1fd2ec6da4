#pragma once
// Particle operation lists: the short program each element carries (at its
// `initialisers` offset) that says which attributes a new particle has and
// how each starts. A generator's emission runs the list forward over the new
// particle; ending the particle runs it backward through the release table.
// The list is file data: `CheckParticleOps` must accept it before either run.
#include "engine/core/maths.h"
#include "platform/types.h"

namespace orgl {

struct S_EFFECT_ELEMENT;
struct S_EMIT_TARGET;
struct S_TRANSFORM_TRACKER;

constexpr u32 kParticleOpKinds = 20;
// Attribute ids the lists may name (the element's table runs from +32 to
// the split offset at +336).
constexpr u32 kListAttributeCount = 76;
constexpr u32 kElementSplitOffsetAt = 336;
constexpr u32 kElementGapSizeAt = 340;
// Element flag bits the lists read.
constexpr u32 kElementIgnoreScale = 1u << 17;
constexpr u32 kElementUnscaledOffset = 1u << 18;

struct S_PARTICLE_OP {
  i16 kind;
  i16 argument;
};

// What the element hands every entry of a forward run.
struct S_SPAWN_CONTEXT {
  S_EMIT_TARGET* generator;
  S_FLOAT_MATRIX44 frame;  // rows 0-2 axes, row 3 position
  S_FLOAT_VECTOR4 position;
  S_TRANSFORM_TRACKER* tracker;  // may be null
};

// Attribute id k's byte offset in the particle (negative: absent), for every
// id the lists use (the element header only names the first 61).
i32 ListAttributeOffset(const S_EFFECT_ELEMENT* element, u32 id);
// The attribute's default value in the description record.
const u8* AttributeDefault(S_EFFECT_ELEMENT* element, u32 id);
// Source of kinds 12-15: -1 for unmapped ids.
i32 AttributeSourceOf(u32 id);

void RunParticleInitOps(const u8* list, S_EFFECT_ELEMENT* element, void* particle, const S_SPAWN_CONTEXT* context);
void RunParticleReleaseOps(const u8* list, S_EFFECT_ELEMENT* element, void* particle);

// The element's list checked against its particle layout and description:
// kinds and arguments inside their tables (only the built render-record
// initialisers), named attributes present, inside the stride and clear of
// the slot links and the pointer attributes, defaults inside the body, and
// no fourth-table kinds in a list whose particles are released.
[[nodiscard]] bool CheckParticleOps(const u8* body, u64 size, const S_EFFECT_ELEMENT* element);

// Colours: out = b, g, r, a, each clamped to [0, 255] and truncated.
void PackColour(u8 out[4], f32 r, f32 g, f32 b, f32 a);
// The generator's colour values times `colour` (b, g, r, a bytes).
void ModulateColour(u8 out[4], const u8 colour[4], S_EMIT_TARGET* generator);
// Byte v as the fraction the second parameter table unpacks (0 -> 0, 255 -> 1).
f32 UnpackColourByte(u8 v);
// The reverse, rounding to the nearest byte.
u8 RepackColourByte(f32 fraction);

void ApplyOffsetVector(S_EFFECT_ELEMENT* element, void* particle, const S_SPAWN_CONTEXT* context, i32 argument,
                       f32 scale);
void BuildWorldMatrix(S_EFFECT_ELEMENT* element, void* particle, const S_SPAWN_CONTEXT* context);

// The encoded value of a description f32: for selecting codes (low byte of
// the code minus 150 in 0-17, bit set in 0x2F8CF) frexp splits the scaled
// value into the byte trunc((2m - 1) 255) and the word e + 128; false when
// the code does not select (the value is kept as it is).
[[nodiscard]] bool EncodeDescriptionValue(u16 code, f32 value, u8* byte, u16* word);
// The pattern pick over an element's pattern list (mode at +576, count at
// +578, self-relative list at +580) with r in [0, 1]. False when the mode
// stores nothing.
[[nodiscard]] bool PickPattern(const S_EFFECT_ELEMENT* element, f32 r, f32* out);

// Parameter tables.
void RunScaledSizeOp(S_EFFECT_ELEMENT* element, void* particle, u32 argument, f32 scale);  // first
void RunColourUnpackOp(S_EFFECT_ELEMENT* element, void* particle, u32 argument);           // second
void RunRecordResetOp(S_EFFECT_ELEMENT* element, void* particle, u32 argument);            // third
void RunWorldSizeOp(S_EFFECT_ELEMENT* element, void* particle, const S_SPAWN_CONTEXT* context,
                    u32 entry);  // fourth

}  // namespace orgl
