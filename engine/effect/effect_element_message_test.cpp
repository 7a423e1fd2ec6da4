// Element messages: colour changes over live particles, draw parameters in
// and out of the parameter block, the shared codes, orphaned particles and
// the emitter's live count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_element_test_support.h"

namespace orgl {
namespace {

using talv::fixtures::XfElement;
using test::ElementBody;
using test::FloatAt;
using test::LiveCount;

// Byte offsets inside the particle. Both floats end by 120, within the 128-byte stride MsgQuad
// gives a screen quad.
constexpr u32 kMsgAlphaAttr = 112;
constexpr u32 kMsgAlphaSecond = 116;

S_EFFECT_PARAM MsgIntParam(u32 name, u64 value) { return S_EFFECT_PARAM{name, 4, 0, value, nullptr}; }

// Sends `code` with a parameter record to the element, as the effect does.
void MsgSend(S_EFFECT_ELEMENT* e, u32 code, u32 targetClass, S_EFFECT_PARAM param) {
  // Handlers expect the address of a pointer to the record. The parameter is a local copy, so it
  // is valid only until the call returns.
  S_EFFECT_PARAM* pointer = &param;
  OperationsOf(e).handleMessage(e, MessageCommand(code, targetClass), &pointer, nullptr);
}
// Codes 16 and 17: the record's address goes in the parameter's value word.
void MsgDrawParams(S_EFFECT_ELEMENT* e, u32 code, void* record) {
  // Draw-parameter codes do not look at the target class. For colour messages 149 matters: it is
  // not the defaults class, so it reaches live particles.
  MsgSend(e, code, 149, MsgIntParam(0, reinterpret_cast<uintptr_t>(record)));
}

XfElement MsgQuad(u32 kind = kElementScreenQuad) {
  XfElement el;
  el.kind = kind;
  // Tests put attributes at fixed offsets, so the stride must leave room for them; kinds without
  // an entry get 128.
  el.stride = kind == kElementMesh ? 176 : kind == kElementChain ? 224 : kind == kElementAxisQuad ? 160 : 128;
  el.flags = kElementGrowFromMemory;
  return el;
}

// Covers both ways a channel changes: an old default of zero sets the particles to the new value,
// any other scales them.
TEST(EffectElementMessages, ColourChannelRescalesBytesAndBothFloats) {
  struct Case {
    u8 oldDefault, now, byteBefore;
    f32 floatBefore;
    u8 byteAfter;
    f32 floatAfter;
  } cases[] = {
      {0, 255, 7, 0.3f, 255, 1.0f},
      {0, 128, 7, 0.3f, 128, 2057.0f / 4096.0f},
      {128, 64, 200, 0.5f, 100, 0.25f},
      {64, 128, 200, 0.5f, 255, 1.0f},  // saturates instead of wrapping to 144
  };
  for (const Case& c : cases) {
    XfElement el = MsgQuad();
    // Attribute 54 is the second alpha float. Both are present so that the test sees them change
    // together with the byte.
    el.attributes = {{kAttrAlpha, kMsgAlphaAttr}, {54, kMsgAlphaSecond}};
    ElementBody body({el});
    S_EFFECT_ELEMENT* e = body.Element();
    // The default colour sits at P+48 and alpha is its byte 3. This is the old value that the
    // message divides by.
    ElementParams(e)[48 + 3] = c.oldDefault;
    S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
    ASSERT_NE(p, nullptr);
    // Written after the particle is emitted, so the message meets exactly the case's values
    // whatever emission put there.
    reinterpret_cast<u8*>(&p->colour)[3] = c.byteBefore;
    FloatAt(p, kMsgAlphaAttr) = c.floatBefore;
    FloatAt(p, kMsgAlphaSecond) = c.floatBefore;
    // Sub-code 14 is alpha, the last of the four channel codes that start at 11.
    MsgSend(e, kMessageColour, 149, MsgIntParam(14, c.now));
    EXPECT_EQ(ElementParams(e)[48 + 3], c.now);
    EXPECT_EQ(reinterpret_cast<u8*>(&p->colour)[3], c.byteAfter) << int(c.oldDefault) << "->" << int(c.now);
    EXPECT_FLOAT_EQ(FloatAt(p, kMsgAlphaAttr), c.floatAfter);
    EXPECT_FLOAT_EQ(FloatAt(p, kMsgAlphaSecond), c.floatAfter);
  }
}

TEST(EffectElementMessages, WholeColourWordRescalesEveryChannel) {
  ElementBody body({MsgQuad()});
  S_EFFECT_ELEMENT* e = body.Element();
  // Each byte is twice its counterpart in the word sent below, so all channels share the factor
  // one half and 0x64 must become 0x32.
  StoreField<u32>(ElementParams(e) + 48, 0x10804020);
  S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
  p->colour = 0x64646464;
  MsgSend(e, kMessageColour, 149, MsgIntParam(15, 0x08402010));
  EXPECT_EQ(LoadField<u32>(ElementParams(e) + 48), 0x08402010u);
  EXPECT_EQ(p->colour, 0x32323232u);
}

TEST(EffectElementMessages, TextureSlotMovesLiveParticlesOnlyOutsideTheDefaultsClass) {
  // The same message goes to both classes. The block's slot changes either way, and only class 149
  // moves the particle.
  for (u32 targetClass : {kClassElementDefaults, 149u}) {
    ElementBody body({MsgQuad()});
    S_EFFECT_ELEMENT* e = body.Element();
    StoreField<u16>(ElementParams(e) + 44, 10);
    S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
    // The slot is 12 bytes into the draw state. Moving the default from 10 to 7 takes 3 away, so 2
    // wraps to 65535.
    StoreField<u16>(p->drawState + 12, 2);
    MsgSend(e, kMessageColour, targetClass, MsgIntParam(16, 7));
    EXPECT_EQ(LoadField<u16>(ElementParams(e) + 44), 7);
    EXPECT_EQ(LoadField<u16>(p->drawState + 12), targetClass == kClassElementDefaults ? 2 : 65535) << targetClass;
  }
}

// Only attributes 28 and 51 exist here, so each case shows either a write to one of them or no
// write at all.
TEST(EffectElementMessages, AttributeSubCodesWriteTheirAttributeWhenTheElementHasIt) {
  constexpr u32 kMass = 28;
  struct Case {
    u32 subCode;
    f32 mass, red;
  } cases[] = {
      {5, 2.5f, 0.0f},   // mass
      {11, 0.0f, 0.0f},  // red: without its first float only the bytes change
      {30, 0.0f, 2.5f},  // red's second float, attribute 51
      {2, 0.0f, 0.0f},   // no attribute for this sub-code
      {40, 0.0f, 0.0f},  // outside the table
  };
  for (const Case& c : cases) {
    XfElement el = MsgQuad();
    // Attribute 36 is deliberately absent: sub-code 11 must then leave red's second float alone,
    // although the element has it.
    el.attributes = {{kMass, 112}, {51, 116}};
    ElementBody body({el});
    S_EFFECT_ELEMENT* e = body.Element();
    S_EFFECT_PARTICLE* p = EmitParticle(e, 0.0f);
    // Zeroed so that a stray write of 2.5 shows up.
    FloatAt(p, 112) = 0.0f;
    FloatAt(p, 116) = 0.0f;
    const f32 value = 2.5f;
    MsgSend(e, kMessageColour, 149, MakeFloatParam(c.subCode, value));
    EXPECT_EQ(FloatAt(p, 112), c.mass) << c.subCode;
    EXPECT_EQ(FloatAt(p, 116), c.red) << c.subCode;
  }
}

// Codes 16 and 17 differ only by direction: what 16 writes, 17 reads back.
TEST(EffectElementMessages, DrawParametersRoundTripThroughTheParameterBlock) {
  // A separate list of offsets, so a wrong entry in the layout tables fails here instead of
  // agreeing with itself.
  struct Field {
    u32 record, params;
  };
  // A blend of -1 marks kinds whose record has no blend word.
  struct Case {
    u32 kind;
    u32 recordSize;
    bool head;
    i32 blend;
    std::vector<Field> fields;
  };
  const Case cases[] = {
      {kElementScreenQuad, 44, true, 40, {{24, 48}, {28, 52}, {32, 56}}},
      {kElementRotatedQuad, 40, true, 36, {{24, 48}, {28, 52}, {32, 56}}},
      {kElementAxisQuad, 44, true, 40, {{24, 48}, {28, 52}, {32, 56}, {36, 60}}},
      {kElementMesh, 52, true, 48, {{24, 48}, {28, 52}, {32, 56}, {36, 60}, {40, 152}}},
      {kElementChain, 12, false, 8, {{0, 64}, {4, 72}}},
      {kElementGPUChildA, 32, false, -1, {{0, 48}, {4, 52}, {8, 56}, {16, 68}, {20, 72}, {28, 60}}},
      {kElementGPUChildB,
       60,
       false,
       -1,
       {{0, 48}, {12, 60}, {16, 64}, {24, 72}, {32, 84}, {36, 88}, {44, 76}, {52, 92}, {56, 96}}},
  };
  for (const Case& c : cases) {
    XfElement el = MsgQuad(c.kind);
    el.patternKind = c.kind == kElementChain || c.kind >= kElementGPUChildA ? std::nullopt : std::optional<u32>(0);
    ElementBody body({el});
    S_EFFECT_ELEMENT* e = body.Element();
    ASSERT_TRUE(body.Created()) << c.kind;
    std::vector<u8> in(c.recordSize, 0);
    // Each word carries its own record offset, so two swapped fields cannot pass unnoticed.
    for (const Field& f : c.fields) StoreField<u32>(in.data() + f.record, 0x1000 + f.record);
    if (c.head) {
      // Vertex kind 7 holds no scale, so the shading index 4 is stored as 20 and the scale must
      // read back as 1.0, the value given here. For the mesh it also selects record word 40.
      const S_DRAW_PARAMS_HEAD head = {4, 1.0f, 3, 7, 9, 21};
      StoreField(in.data(), head);
    }
    // Blend flags 5 become index 3 in the element's flags and return as 5.
    if (c.blend >= 0) StoreField<u32>(in.data() + c.blend, 5);
    MsgDrawParams(e, kMessageSetDrawParams, in.data());
    for (const Field& f : c.fields)
      EXPECT_EQ(LoadField<u32>(ElementParams(e) + f.params), 0x1000 + f.record) << c.kind << " P+" << f.params;
    if (c.head) {
      const auto state = LoadField<S_DRAW_STATE>(ElementParams(e) + 32);
      EXPECT_EQ(state.shading, 20);
      EXPECT_EQ(state.drawKind, 3);
      EXPECT_EQ(state.vertexKind, 7);
      EXPECT_EQ(state.extra, 9);
      EXPECT_EQ(state.textureSlot, 21);
    }
    if (c.blend >= 0) {
      EXPECT_EQ(e->flags & kElementBlendMask, 3u) << c.kind;
    }

    // Filled with a pattern unlike the input, so a word that code 17 fails to write is noticed.
    std::vector<u8> out(c.recordSize, 0xEE);
    MsgDrawParams(e, kMessageGetDrawParams, out.data());
    for (const Field& f : c.fields) EXPECT_EQ(LoadField<u32>(out.data() + f.record), 0x1000 + f.record) << c.kind;
    if (c.head) {
      // A bytewise comparison works because every head value sent survives the conversion
      // unchanged.
      EXPECT_EQ(std::memcmp(out.data(), in.data(), sizeof(S_DRAW_PARAMS_HEAD)), 0) << c.kind;
    }
    if (c.blend >= 0) {
      EXPECT_EQ(LoadField<u32>(out.data() + c.blend), 5u) << c.kind;
    }
  }
}

// The two GPU kinds each clear one record word when read, and a light must leave its block
// unchanged on a set.
TEST(EffectElementMessages, GPUChildrenClearTheirUnusedWordOnReadAndLightsIgnoreDrawParameters) {
  for (u32 kind : {kElementGPUChildA, kElementGPUChildB}) {
    XfElement el = MsgQuad(kind);
    el.patternKind.reset();
    ElementBody body({el});
    // Sixty bytes fit the larger record, child B's, and the pattern proves that the zero was
    // written.
    std::vector<u8> out(60, 0xEE);
    MsgDrawParams(body.Element(), kMessageGetDrawParams, out.data());
    EXPECT_EQ(LoadField<u32>(out.data() + (kind == kElementGPUChildA ? 12 : 28)), 0u) << kind;
  }
  XfElement light = MsgQuad(kElementLight);
  light.stride = 200;
  ElementBody body({light});
  std::vector<u8> record(44, 0x5A);
  // A copy, not a pointer, since the message would change the block itself.
  std::vector<u8> before(ElementParams(body.Element()), ElementParams(body.Element()) + 64);
  MsgDrawParams(body.Element(), kMessageSetDrawParams, record.data());
  EXPECT_EQ(std::memcmp(before.data(), ElementParams(body.Element()), 64), 0);
}

// The extra float may not appear or vanish through a message, so a kind change across that line is
// refused while others go through.
TEST(EffectElementMessages, ScreenQuadKeepsItsVertexKindWhenTheExtraFloatWouldComeOrGo) {
  struct Case {
    u16 oldKind;
    u32 newKind;
    u16 kept;
    bool extraTaken;
    f32 readBack;  // code 17's +36: P+60 while the kind has the extra float
  } cases[] = {
      {3, 12, 3, false, 64.0f},
      {12, 3, 12, false, -1.0f},
      {12, 15, 15, true, 3.5f},
      {3, 5, 5, false, 64.0f},
  };
  for (const Case& c : cases) {
    ElementBody body({MsgQuad()});
    S_EFFECT_ELEMENT* e = body.Element();
    StoreField<u16>(ElementParams(e) + 42, c.oldKind);
    // A marker that differs from both the record's 3.5 and the 64 reported without the float, so
    // the source of each value is clear.
    StoreField<f32>(ElementParams(e) + 60, -1.0f);
    std::vector<u8> record(44, 0);
    StoreField(record.data(), S_DRAW_PARAMS_HEAD{0, 1.0f, 0, c.newKind, 0, 0});
    StoreField<f32>(record.data() + 36, 3.5f);
    MsgDrawParams(e, kMessageSetDrawParams, record.data());
    EXPECT_EQ(LoadField<u16>(ElementParams(e) + 42), c.kept) << c.oldKind << "->" << c.newKind;
    EXPECT_EQ(LoadField<f32>(ElementParams(e) + 60), c.extraTaken ? 3.5f : -1.0f);
    // The record is reused and still holds 3.5 at +36, so reading 64 or -1 shows that code 17
    // wrote the word.
    MsgDrawParams(e, kMessageGetDrawParams, record.data());
    EXPECT_EQ(LoadField<f32>(record.data() + 36), c.readBack);
  }
}

// Kinds 23 and 167 store a scale step in the shading byte. The index 99 in the head must therefore
// be ignored.
TEST(EffectElementDrawState, ScaleVertexKindsQuantiseTheScale) {
  struct Case {
    // 0.55 falls to step 5, which is 64; 5.0 stops at the top entry; negative and NaN scales take
    // step 0.
    f32 scale;
    u8 shading;
  } cases[] = {{1.0f, 128}, {0.55f, 64}, {5.0f, 255}, {-1.0f, 0}, {NAN, 0}, {0.0f, 0}};
  for (const Case& c : cases) {
    S_DRAW_STATE state{};
    const S_DRAW_PARAMS_HEAD head = {99, c.scale, 0, 23, 0, 0};
    DrawStateFromParams(&state, &head);
    EXPECT_EQ(state.shading, c.shading) << c.scale;
  }
  struct Back {
    u8 shading;
    f32 scale;
  } backs[] = {{128, 1.0f}, {100, 1.0f}, {255, 2.0f}, {0, 0.0f}};
  for (const Back& b : backs) {
    S_DRAW_STATE state{};
    state.vertexKind = 167;
    state.shading = b.shading;
    S_DRAW_PARAMS_HEAD head;
    ParamsFromDrawState(&head, &state);
    EXPECT_FLOAT_EQ(head.scale, b.scale) << int(b.shading);
    EXPECT_EQ(head.shadingIndex, 0u);
  }
}

// The scale of 7.0 is lost because this kind stores an index: it comes back as 1.0, while index 4
// returns as 4.
TEST(EffectElementDrawState, OtherKindsKeepTheShadingIndexAndItemSixOnlyTheLowByte) {
  S_DRAW_STATE state{};
  state.itemType = 6;
  // The high byte 0x12 must outlive the 0xAB sent, and the reverse conversion reports only 0x56.
  state.vertexKind = 0x1234;
  const S_DRAW_PARAMS_HEAD head = {4, 7.0f, 2, 0xAB56, 1, 9};
  DrawStateFromParams(&state, &head);
  EXPECT_EQ(state.vertexKind, 0x1256);
  EXPECT_EQ(state.shading, 20);
  S_DRAW_PARAMS_HEAD back;
  ParamsFromDrawState(&back, &state);
  EXPECT_EQ(back.vertexKind, 0x56u);
  EXPECT_EQ(back.shadingIndex, 4u);
  EXPECT_EQ(back.scale, 1.0f);
}

TEST(EffectElementDrawState, BlendFlagsAndIndexes) {
  // Looked up only for flags with bit 0 set; the even ones are checked against bit 1 directly.
  // Mode 3 acts as mode 0, so flags 13 give 2 and 15 give 5.
  const u32 expected[16] = {0, 2, 0, 5, 0, 3, 0, 6, 1, 4, 1, 7, 0, 2, 0, 5};
  for (u32 flags = 0; flags < 16; ++flags) {
    const u32 index = BlendIndexFromFlags(flags);
    EXPECT_EQ(index, (flags & 1) ? expected[flags] : (flags >> 1) & 1) << flags;
  }
  // Every index must survive the trip through flags, which is what lets code 17 return a blend
  // that code 16 accepts as the same.
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(BlendIndexFromFlags(BlendFlagsFromIndex(i)), i);
}

u32 g_msgCallbackCalls = 0;
void MsgCountingCallback(S_EFFECT_ELEMENT*, void*, f32) { ++g_msgCallbackCalls; }

TEST(EffectElementMessages, SharedCodes) {
  XfElement el = MsgQuad();
  el.motionKind = 2;
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  // These codes take the address of their data directly, without a parameter record, and the
  // command has no class byte set.
  const auto send = [e](u32 code, const void* value) { OperationsOf(e).handleMessage(e, code, value, nullptr); };

  const u32 on = 1, off = 0;
  send(kMessageRunUpdate, &on);
  EXPECT_TRUE(e->flags & kElementRunsUpdate);
  send(kMessageRunUpdate, &off);
  EXPECT_FALSE(e->flags & kElementRunsUpdate);

  // Code 8 binds the motion module to the callback row, which calls it.
  void* pointers[2] = {reinterpret_cast<void*>(&MsgCountingCallback), &body};
  send(kMessageParticleCallback, pointers);
  EXPECT_EQ(e->particleCallbackData, &body);
  auto* motion = ResolveOffset<S_MODULE_HEAD>(&e->motionModule);
  // The callback's row comes right after those of the ordinary motion kinds, so kMotionModuleKinds
  // is its index.
  EXPECT_EQ(motion->boundRow, &MotionModuleOperations[kMotionModuleKinds]);
  g_msgCallbackCalls = 0;
  ASSERT_NE(EmitParticle(e, 0.1f), nullptr);
  EXPECT_EQ(g_msgCallbackCalls, 1u);
  // A null callback must bring back the row of the element's own motion kind, 2.
  void* none[2] = {nullptr, nullptr};
  send(kMessageParticleCallback, none);
  EXPECT_EQ(motion->boundRow, &MotionModuleOperations[2]);
  // Before the element's first reset the row stays.
  e->flags &= ~kElementWasReset;
  send(kMessageParticleCallback, pointers);
  EXPECT_EQ(motion->boundRow, &MotionModuleOperations[2]);

  u32 nineA = 0, nineB = 0;
  void* nine[2] = {&nineA, &nineB};
  send(kMessagePointers, nine);
  EXPECT_EQ(e->message9[1], &nineB);
  // Sub-code, then argument. Code 7 matches no setter, so the two values checked below must stay
  // as the first messages left them.
  const S_COLLISION_MESSAGE a = {1, 0xA1}, b = {2, 0xB2}, other = {7, 0x77};
  send(kMessageCollision, &a);
  send(kMessageCollision, &b);
  send(kMessageCollision, &other);
  EXPECT_EQ(e->collisionCallbackA, reinterpret_cast<void*>(0xA1));
  EXPECT_EQ(e->collisionCallbackB, reinterpret_cast<void*>(0xB2));

  // The particle emitted above must still be alive, which also gives the reset below something to
  // remove.
  send(42, &on);  // unknown: ignored
  EXPECT_EQ(LiveCount(e), 1u);
  // Reset is the one shared code that works without a value. The flag was cleared above, so
  // finding it set proves that the reset ran.
  send(kMessageReset, nullptr);
  EXPECT_EQ(LiveCount(e), 0u);
  EXPECT_TRUE(e->flags & kElementWasReset);
}

// First the ended owner's particle goes, then the remaining two reach the end of their life; each
// removal must lower the owner's count.
TEST(EffectElementOrphans, EndedEmittersLoseTheirParticlesAndCountsFallAsParticlesEnd) {
  XfElement el = MsgQuad();
  el.flags2 = kEndOrphans;
  el.attributes = {{kAttrOwningEmitter, 112}};
  ElementBody body({el});
  S_EFFECT_ELEMENT* e = body.Element();
  // The last number is the live count. It is set by hand to match the particles assigned below,
  // two for the running owner and one for the ended.
  S_PARTICLE_OWNER running = {0, 1, 0, 2}, ended = {0, kOwnerEnding, 0, 1};
  S_EFFECT_PARTICLE* particles[3];
  for (S_EFFECT_PARTICLE*& p : particles) {
    p = EmitParticle(e, 0.0f);
    ASSERT_NE(p, nullptr);
    FloatAt(p, 104) = 1.0f;  // life
  }
  // The attribute holds the owner's address, not a copy, so the counts change in these local
  // variables.
  StoreField(ParticleAttribute(e, particles[0], kAttrOwningEmitter), &running);
  StoreField(ParticleAttribute(e, particles[1], kAttrOwningEmitter), &running);
  StoreField(ParticleAttribute(e, particles[2], kAttrOwningEmitter), &ended);
  OperationsOf(e).endOrphans(e);
  // Set only after the orphans are gone, so the first loss can be traced to the owner alone. The
  // update of 1.0 then uses up the life of 1.0.
  e->flags2 |= kEndAtLife;
  EXPECT_EQ(LiveCount(e), 2u);
  EXPECT_EQ(ended.liveCount, 0u);
  EXPECT_EQ(running.liveCount, 2u);
  OperationsOf(e).updateParticles(e, 1.0f, true);
  EXPECT_EQ(LiveCount(e), 0u);
  EXPECT_EQ(running.liveCount, 0u);
  // A reused slot does not keep the pointer its last particle left.
  S_EFFECT_PARTICLE* again = EmitParticle(e, 0.0f);
  EXPECT_EQ(LoadField<void*>(ParticleAttribute(e, again, kAttrOwningEmitter)), nullptr);
}

}  // namespace
}  // namespace orgl
