/*
 * Walks a list of command words and replays each command as a call on a target object. The low
 * half of a command's header picks a handler; fixed-length commands go through a shared wrapper
 * that checks and advances, while commands with counts or inline data work out their own length.
 * The decoder keeps no state between commands: all that persists lives in the target. Commands
 * carry raw object pointers, and some operations receive pointers into the list itself, so the
 * list and the objects it names must stay alive and unchanged by others while it is decoded.
 */
#pragma once
// The decoder of the command stream: a table of 98 handlers, one per opcode,
// each turning one command into one operation of a target (the executing
// context, or a test's logging target with the same operations) and
// returning where the next command starts.
//
// Every handler checks that its command lies inside the list before it
// reads an operand; operands that index fixed arrays (stages, slots,
// targets, counts of inline records) are checked here, and a command that
// fails such a check is skipped whole. A command that runs past the end or
// an unknown opcode stops the list.
#include <algorithm>
#include <atomic>

#include "engine/gfx/command.h"
#include "engine/gfx/context.h"
#include "engine/gfx/shader.h"

namespace orgl {

// Stateless and all static. T is bound at compile time, so a target needs no common base class,
// only member functions with the names and parameters used below.
template <class T>
class TCommandDecoder {
 public:
  // Decodes [begin, end) on the target; true when the last command ended
  // exactly at `end`.
  static bool Decode(T& t, u32* begin, const u32* end) {
    // A null from a handler ends the loop and makes the final comparison false. Handlers never
    // return a position beyond the end, and each successful one advances at least one word, so the
    // loop terminates. Clamping the opcode to kCommandCount sends every unlisted opcode, say 500,
    // to entry 98, which is Unknown.
    u32* p = begin;
    while (p && p < end) p = kTable[std::min<u32>(OpcodeOf(*p), kCommandCount)](t, p, end);
    // An empty list also counts as fully decoded, since the loop never runs and p still equals
    // end.
    return p == end;
  }

 private:
  using Handler = u32* (*)(T& t, u32* p, const u32* end);

  // Compares word counts rather than forming p + words, which could point far outside the list for
  // a large count. It needs p <= end: a negative difference would turn into a huge unsigned number
  // and let everything fit.
  static bool Fits(const u32* p, const u32* end, u64 words) { return words <= static_cast<u64>(end - p); }
  static f32 F(const u32* p, u32 i) { return WordFloat(p[i]); }
  // Copies the raw words, so every float keeps its exact bits; count is in floats, not bytes.
  static void Floats(const u32* from, u32 count, f32* out) { std::memcpy(out, from, count * 4u); }

  // Fixed-length commands: the handler body runs once the command fits.
  template <u32 N, void (*Body)(T&, u32*)>
  static u32* Fixed(T& t, u32* p, const u32* end) {
    // N counts the header too. The body returns nothing, so when it rejects an operand and does no
    // work, the list still moves on by the full N words.
    if (!Fits(p, end, N)) return nullptr;
    Body(t, p);
    return p + N;
  }

  // No length can be derived for an opcode without a handler, so there is no next command to go
  // to.
  static u32* Unknown(T&, u32*, const u32*) { return nullptr; }

  // ---- frames and targets
  static void BeginFrame(T& t, u32* p) {
    // The target is prepared before the frame begins on every such command; the pair is one
    // command, so a recorder cannot separate them.
    t.PrepareFrame();
    t.BeginFrame(OperandLow(p[0]), p[1], F(p, 2), OperandHigh(p[0]));
  }
  static void EndFrame(T& t, u32* p) { t.EndFrame(p[1]); }
  static u32* PushRenderTargets(T& t, u32* p, const u32* end) {
    // The six fixed words must fit before p[1] is read, because the full length depends on the
    // count and the flag in it.
    if (!Fits(p, end, 6)) return nullptr;
    const u32 count = p[1] & 0xFF;
    const bool whole = ((p[1] >> 8) & 0xFF) != 0;
    // Two words per colour pointer, plus eight for two rectangles unless the whole flag is set.
    // With two colours and rectangles: 6 + 4 + 8 = 18 words, the rectangles starting at word 10.
    const u64 length = 6 + 2 * u64{count} + (whole ? 0 : 8);
    if (!Fits(p, end, length)) return nullptr;
    // The count byte can reach 255 but the local array holds eight. A larger count drops the
    // operation, while the length computed from it still leads to the next command.
    if (count <= 8) {
      CDX11Surface* colour[8] = {};
      for (u32 i = 0; i < count; ++i) colour[i] = GetPointer<CDX11Surface>(p + 6 + 2 * i);
      // Left unfilled when the whole flag is set; the target then gets null for both rectangles
      // and never sees this array.
      S_SURFACE_RECT rects[2];
      const u32* r = p + 6 + 2 * count;
      if (!whole)
        for (u32 i = 0; i < 2; ++i)
          rects[i] = {static_cast<i32>(r[4 * i]), static_cast<i32>(r[4 * i + 1]), static_cast<i32>(r[4 * i + 2]),
                      static_cast<i32>(r[4 * i + 3])};
      t.PushAndClearRenderTargets(colour, GetPointer<CDX11Surface>(p + 4), count, whole ? nullptr : &rects[0],
                                  whole ? nullptr : &rects[1], (p[1] >> 16) & 0xFF, p[2], F(p, 3), p[1] >> 24);
    }
    return p + length;
  }
  static void PopRenderTargets(T& t, u32* p) { t.PopRenderTargets(p[1]); }
  static void Clear(T& t, u32* p) { t.Clear(OperandLow(p[0]), p[1], F(p, 2), OperandHigh(p[0])); }
  static u32* SetViewports(T& t, u32* p, const u32* end) {
    const u32 count = OperandOf(p[0]);
    // The count comes from the header, which the decode loop has already shown to be inside the
    // list, so it may be read before the length check.
    const u64 length = 1 + 6 * u64{count};
    if (!Fits(p, end, length)) return nullptr;
    if (count >= 1 && count <= CDX11GraphicsContext::kViewportSlots) {
      S_VIEWPORT viewports[CDX11GraphicsContext::kViewportSlots];
      for (u32 i = 0; i < count; ++i) {
        const u32* v = p + 1 + 6 * i;
        // The order differs between stream and structure: words 2 and 3 fill the first two
        // members, and the signed words 0 and 1 the next two.
        viewports[i] = {v[2], v[3], static_cast<i32>(v[0]), static_cast<i32>(v[1]), WordFloat(v[4]), WordFloat(v[5])};
      }
      t.SetViewports(count, viewports);
    }
    return p + length;
  }
  static u32* SetScissorRects(T& t, u32* p, const u32* end) {
    const u32 count = OperandOf(p[0]);
    const u64 length = 1 + 4 * u64{count};
    if (!Fits(p, end, length)) return nullptr;
    // The upper bound protects the fixed array; a count of zero is a valid one-word command that
    // leaves the target's rectangles as they were.
    if (count >= 1 && count <= CDX11GraphicsContext::kViewportSlots) {
      S_SURFACE_RECT rects[CDX11GraphicsContext::kViewportSlots];
      for (u32 i = 0; i < count; ++i) {
        const u32* r = p + 1 + 4 * i;
        rects[i] = {static_cast<i32>(r[0]), static_cast<i32>(r[1]), static_cast<i32>(r[2]), static_cast<i32>(r[3])};
      }
      t.SetScissorRects(count, rects);
    }
    return p + length;
  }

  // ---- render state
  static bool On(const u32* p) { return OperandOf(p[0]) != 0; }
  static void DepthWrite(T& t, u32* p) { t.SetDepthWrite(On(p)); }
  static void ColorWriteMask(T& t, u32* p) {
    // The target index takes the low operand byte and the write flags lie in the high one, at bits
    // 24, 25, 26 and 28, so neither disturbs the other.
    if (OperandLow(p[0]) < 8)
      t.SetColorWriteMask(OperandLow(p[0]), (p[0] & kWriteRed) != 0, (p[0] & kWriteGreen) != 0,
                          (p[0] & kWriteBlue) != 0, (p[0] & kWriteAlpha) != 0);
  }
  static void Multisample(T& t, u32* p) { t.SetMultisample(On(p)); }
  static void AntialiasedLines(T& t, u32* p) { t.SetAntialiasedLines(On(p)); }
  static void BlendFunction(T& t, u32* p) {
    const u32 target = OperandOf(p[0]);
    // Besides the eight single targets, 255 is let through as a special index for the target
    // object to interpret; 8 to 254 and anything above 255 are dropped.
    if (target < 8 || target == 255) t.SetBlendFunction(target, p[1]);
  }
  static void BlendEnable(T& t, u32* p) {
    if (OperandLow(p[0]) < 8) t.SetBlendEnable(OperandLow(p[0]), OperandHigh(p[0]) != 0);
  }
  static void FillMode(T& t, u32* p) { t.SetFillMode(OperandOf(p[0])); }
  static void ScissorEnable(T& t, u32* p) { t.SetScissorEnable(On(p)); }
  static void DepthTest(T& t, u32* p) { t.SetDepthTest(On(p)); }
  // The mask folds the operand into 0 to 7 instead of rejecting it, so 9 arrives as 1.
  static void DepthFunc(T& t, u32* p) { t.SetDepthFunc(OperandOf(p[0]) & 7); }
  static void AlphaTest(T& t, u32* p) { t.SetAlphaTest(On(p)); }
  static void AlphaFunc(T& t, u32* p) { t.SetAlphaFunc(OperandLow(p[0]), OperandHigh(p[0])); }
  static void StencilEnable(T& t, u32* p) { t.SetStencilEnable(On(p)); }
  static void StencilFunc(T& t, u32* p) { t.SetStencilFunc(p[1] & 0xFF, (p[1] >> 8) & 0xFF, (p[1] >> 16) & 0xFF); }
  // The first two values are one byte each; the third is the entire upper half of the word, so it
  // can be wider than a byte.
  static void StencilOps(T& t, u32* p) { t.SetStencilOps(p[1] & 0xFF, (p[1] >> 8) & 0xFF, p[1] >> 16); }
  static void StencilWriteMask(T& t, u32* p) { t.SetStencilWriteMask(OperandOf(p[0]) & 0xFF); }
  static void CullMode(T& t, u32* p) { t.SetCullMode(OperandOf(p[0])); }
  static void DepthBiasEnable(T& t, u32* p) { t.SetDepthBiasEnable(On(p)); }
  static void DepthBias(T& t, u32* p) { t.SetDepthBias(F(p, 1), F(p, 2)); }
  static void ClipPlaneMask(T& t, u32* p) { t.SetClipPlaneMask(p[1]); }
  static void ClipPlane(T& t, u32* p) {
    f32 plane[4];
    Floats(p + 1, 4, plane);
    // The plane is copied first, which is harmless for a bad index because Fixed has already
    // checked all five words.
    if (OperandOf(p[0]) < 8) t.SetClipPlane(OperandOf(p[0]), plane);
  }
  static void PointSprite(T& t, u32* p) { t.SetPointSprite(OperandOf(p[0])); }
  static void PointSize(T& t, u32* p) { t.SetPointSize(F(p, 1)); }
  static void AlphaToCoverage(T& t, u32* p) { t.SetAlphaToCoverage(On(p)); }

  // ---- shaders and bindings
  template <class S, void (T::*Set)(S*)>
  static void Shader(T& t, u32* p) {
    (t.*Set)(GetPointer<S>(p + 1));
  }
  // Words 1 and 2 form one 64-bit value handed on as a number; words 3 and 4 hold the view
  // pointer. Stage and slot are both checked because together they select an entry in the target.
  static void TextureSampler(T& t, u32* p) {
    if (OperandLow(p[0]) < kStageCount && OperandHigh(p[0]) < CDX11GraphicsContext::kSamplerSlots)
      t.SetTextureSampler(OperandLow(p[0]), OperandHigh(p[0]), GetU64(p + 1),
                          GetPointer<plat::gpu::ShaderResourceView>(p + 3));
  }
  static void PixelUav(T& t, u32* p) {
    if (OperandOf(p[0]) < CDX11GraphicsContext::kUavSlots)
      t.SetPixelUav(OperandOf(p[0]), GetPointer<plat::gpu::UnorderedAccessView>(p + 1));
  }
  static void ComputeUav(T& t, u32* p) {
    if (OperandOf(p[0]) < CDX11GraphicsContext::kUavSlots)
      t.SetComputeUav(OperandOf(p[0]), GetPointer<plat::gpu::UnorderedAccessView>(p + 1));
  }
  static void ShaderResource(T& t, u32* p) {
    if (OperandLow(p[0]) < kStageCount && OperandHigh(p[0]) < CDX11GraphicsContext::kResourceSlots)
      t.SetShaderResource(OperandLow(p[0]), OperandHigh(p[0]), GetPointer<CDX11Buffer>(p + 1));
  }
  static void VertexStream(T& t, u32* p) {
    // The slot has only five bits, 16 to 20, because bit 21 is the per-instance flag. Header
    // 0x18230028 gives opcode 40, slot 3, a high byte of 24 and the flag set, so the last argument
    // is 0; without the flag it is 1.
    t.SetVertexStream((p[0] >> 16) & 31, GetPointer<CDX11VertexStream>(p + 2), OperandHigh(p[0]), p[1],
                      (p[0] & kStreamPerInstance) ? 0 : 1);
  }
  static void IndexStream(T& t, u32* p) { t.SetIndexStream(GetPointer<CDX11IndexStream>(p + 1)); }
  static void VertexDeclaration(T& t, u32* p) { t.SetVertexDeclaration(GetPointer<CDX11VertexDeclaration>(p + 1)); }
  static void StreamOutTarget(T& t, u32* p) {
    if (OperandOf(p[0]) < 4) t.SetStreamOutTarget(OperandOf(p[0]), GetPointer<plat::gpu::Buffer>(p + 2), p[1]);
  }
  static u32* ConstantBuffer(T& t, u32* p, const u32* end) {
    if (!Fits(p, end, 3)) return nullptr;
    // Unlike most handlers, this one may read the object itself: with inline data the buffer's
    // m_size sets the command's length. The buffer must therefore be alive at decode time and have
    // the size it was recorded with, or the next command would be looked for in the wrong place.
    auto* buffer = GetPointer<CDX11ConstantBuffer>(p + 1);
    const bool data = (p[0] & kConstantDataFollows) != 0;
    // Data without a buffer has no length: the list cannot go on.
    if (data && !buffer) return nullptr;
    // A buffer of 20 bytes takes 5 data words, so the command is 8 words long; without data it is
    // 3.
    const u64 length = 3 + (data ? WordsFor(buffer->m_size) : 0);
    if (!Fits(p, end, length)) return nullptr;
    // The stage uses only bits 24 to 27, since bit 28 is the flag for inline data.
    const u32 slot = OperandLow(p[0]), stage = (p[0] >> 24) & 0xF;
    // A null buffer without data reaches the target like any other. With data, the target gets a
    // pointer into the list, not a copy.
    if (slot < kConstantBufferSlotCount && stage < kStageCount)
      t.SetConstantBuffer(stage, slot, buffer, data ? p + 3 : nullptr);
    return p + length;
  }

  // ---- work
  static void Draw(T& t, u32* p) { t.Draw(OperandOf(p[0]), p[1], p[2]); }
  static void DrawIndexed(T& t, u32* p) { t.DrawIndexed(OperandOf(p[0]), p[1], p[2]); }
  static void DrawAllIndexedInstanced(T& t, u32* p) { t.DrawAllIndexedInstanced(OperandOf(p[0]), p[1]); }
  static void DrawIndexedInstanced(T& t, u32* p) { t.DrawIndexedInstanced(OperandOf(p[0]), p[1], p[2], p[3]); }
  static void DrawInstanced(T& t, u32* p) { t.DrawInstanced(OperandOf(p[0]), p[1], p[2], p[3], p[4]); }
  static void DrawInstancedIndirect(T& t, u32* p) {
    // The stream holds the plain number in word 1 ahead of the buffer pointer, while the operation
    // takes them the other way round.
    t.DrawInstancedIndirect(OperandOf(p[0]), GetPointer<CDX11Buffer>(p + 2), p[1]);
  }
  static void DrawAuto(T& t, u32* p) { t.DrawAuto(OperandOf(p[0])); }
  static u32* DrawInlineVertices(T& t, u32* p, const u32* end) {
    if (!Fits(p, end, 2)) return nullptr;
    const u32 stride = OperandHigh(p[0]);
    // The product is formed in 64 bits, so a huge vertex count cannot wrap to a short length.
    // Three vertices of 10 bytes are 30 bytes, rounded up to 8 words, for a length of 10.
    const u64 length = 2 + (u64{p[1]} * stride + 3) / 4;
    if (!Fits(p, end, length)) return nullptr;
    t.DrawInlineVertices(OperandLow(p[0]), p[1], p + 2, stride);
    return p + length;
  }
  // Two opcodes share one operation of the target; the choice of opcode carries the value, so
  // neither command has an operand.
  static void SetPassFlag(T& t, u32*) { t.SetPassFlag(true); }
  static void ClearPassFlag(T& t, u32*) { t.SetPassFlag(false); }
  static void Dispatch(T& t, u32* p) { t.Dispatch(p[1], p[2], p[3]); }

  // ---- constants
  template <u32 Index>
  static u32* ShaderConstants(T& t, u32* p, const u32* end) {
    const u64 length = 2 + u64{OperandOf(p[0])};
    if (!Fits(p, end, length)) return nullptr;
    // The header counts words but the target takes bytes, hence the factor 4. Only the slot
    // encoded in the location is checked here; the rest of the location goes on unchanged.
    if (ConstantSlot(p[1]) < kConstantBufferSlotCount)
      t.SetShaderConstants(kConstantCommandStage[Index], p[1], p + 2, OperandOf(p[0]) * 4);
    return p + length;
  }
  template <u32 Index>
  static u32* ShaderConstantArray(T& t, u32* p, const u32* end) {
    if (!Fits(p, end, 3)) return nullptr;
    // The element size is in bytes and the elements are packed back to back; only the total is
    // padded. Three elements of 6 bytes make 18 bytes, so 5 data words and a length of 8.
    const u32 size = OperandOf(p[0]), first = p[2] & 0xFFFF, count = p[2] >> 16;
    const u64 length = 3 + (u64{count} * size + 3) / 4;
    if (!Fits(p, end, length)) return nullptr;
    // Elements of size zero carry no data, so such a command does nothing and advances by its
    // three fixed words.
    if (ConstantSlot(p[1]) < kConstantBufferSlotCount && size)
      t.SetShaderConstantArray(kConstantCommandStage[Index], p[1], first, count, size, p + 3);
    return p + length;
  }

  // ---- 2-D
  static void Begin2D(T& t, u32*) { t.Begin2D(); }
  static void End2D(T& t, u32*) { t.End2D(); }
  static void PixelShader2D(T& t, u32* p) {
    // Indices 0 to 6 match the range that CreateBuiltInResources walks through. Index 5 is
    // accepted too, although no built-in shader is made for it; the pointer in the command goes
    // along in every case.
    if (OperandOf(p[0]) <= 6) t.Set2DPixelShader(OperandOf(p[0]), GetPointer<CDX11HLPixelShader>(p + 1));
  }
  static void VertexShader2D(T& t, u32* p) { t.Set2DVertexShader(GetPointer<CDX11HLVertexShader>(p + 1)); }
  static void Draw2DStreamset(T& t, u32* p) { t.Draw2DStreamset(GetPointer<CDX112DStreamset>(p + 3), p[1], p[2]); }
  static void DrawRect2D(T& t, u32* p) {
    f32 rect[4], texture[4];
    Floats(p + 1, 4, rect);
    Floats(p + 5, 4, texture);
    t.DrawRect2D(rect, texture, p[9], F(p, 10));
  }
  static void DrawQuad2D(T& t, u32* p) {
    f32 positions[8], texture[8];
    Floats(p + 1, 8, positions);
    Floats(p + 9, 8, texture);
    t.DrawQuad2D(positions, texture, p[17], F(p, 18));
  }
  static void DrawColoredQuad2D(T& t, u32* p) {
    f32 positions[8], texture[8];
    Floats(p + 1, 8, positions);
    Floats(p + 9, 8, texture);
    // One colour word for each corner, where DrawQuad2D has a single word for the whole quad; that
    // is why the closing float sits at word 21 here and at word 18 there.
    const u32 colours[4] = {p[17], p[18], p[19], p[20]};
    t.DrawColoredQuad2D(positions, texture, colours, F(p, 21));
  }
  static void DrawTriangle2D(T& t, u32* p) {
    f32 positions[6], texture[6];
    Floats(p + 1, 6, positions);
    Floats(p + 7, 6, texture);
    t.DrawTriangle2D(positions, texture, p[13], F(p, 14));
  }
  static void DrawColoredTriangle2D(T& t, u32* p) {
    f32 positions[6], texture[6];
    Floats(p + 1, 6, positions);
    Floats(p + 7, 6, texture);
    const u32 colours[3] = {p[13], p[14], p[15]};
    t.DrawColoredTriangle2D(positions, texture, colours, F(p, 16));
  }
  static void DrawLine2D(T& t, u32* p) { t.DrawLine2D(F(p, 1), F(p, 2), F(p, 3), F(p, 4), p[5], F(p, 6)); }
  static void CopyTargetRect(T& t, u32* p) {
    i32 source[4], destination[4];
    // Copying bytes keeps the sign of coordinates stored as unsigned words; 16 bytes are the four
    // values of one rectangle.
    std::memcpy(source, p + 1, 16);
    std::memcpy(destination, p + 5, 16);
    if (OperandOf(p[0]) < 8) t.CopyTargetRect(OperandOf(p[0]), source, GetPointer<CDX11Surface>(p + 9), destination);
  }
  static void CopyResource(T& t, u32* p) {
    t.CopyResource(GetPointer<plat::gpu::Resource>(p + 1), GetPointer<plat::gpu::Resource>(p + 3));
  }

  // ---- markers, fences and the rest
  static void EnableGpuMarkers(T& t, u32* p) { t.EnableGpuMarkers(On(p)); }
  static u32* BeginGpuMarker(T& t, u32* p, const u32* end) {
    const u32 words = OperandOf(p[0]);
    const u64 length = 2 + u64{words};
    if (!Fits(p, end, length)) return nullptr;
    // Bounds the copy into the stack buffer. A longer text loses its marker but not its place in
    // the list, so a matching EndGpuMarker still reaches the target.
    if (words <= kMaxMarkerWords) {
      // The text ends at its NUL or at the end of its words.
      char text[kMaxMarkerWords * 4 + 1];
      std::memcpy(text, p + 2, words * 4u);
      // The extra byte in the array guarantees a terminator even when the text fills all 256
      // words; with zero words the marker gets an empty string.
      text[words * 4] = 0;
      t.BeginGpuMarker(p[1], text);
    }
    return p + length;
  }
  static void EndGpuMarker(T& t, u32*) { t.EndGpuMarker(); }
  // Writes into the list itself, which is why handlers take a mutable p. The release order lets a
  // thread that reads kFencePassed with acquire order also see what this thread wrote before. It
  // tells that decoding got this far, not that the GPU has finished the work.
  static void Fence(T&, u32* p) { std::atomic_ref<u32>(p[1]).store(kFencePassed, std::memory_order_release); }
  static void RebindAllState(T& t, u32*) { t.RebindAllState(); }
  static void CallFunction(T& t, u32* p) {
    // A null function is skipped. Otherwise the target makes the call, as it can supply the
    // contexts that S_COMMAND_CALL holds.
    if (auto* function = reinterpret_cast<CommandFunction>(static_cast<uptr>(GetU64(p + 1))))
      t.CallFunction(function, GetPointer<void>(p + 3));
  }
  static u32* Nop(T&, u32* p, const u32* end) {
    // The operand is the number of words to jump over after the header, so zero gives a one-word
    // filler.
    const u64 length = 1 + u64{OperandOf(p[0])};
    return Fits(p, end, length) ? p + length : nullptr;
  }
  // Serves both batch opcodes: the operation is a template argument, and its only parameter is the
  // checked stage.
  template <void (T::*Op)(u32)>
  static void SamplerStage(T& t, u32* p) {
    if (OperandOf(p[0]) < kStageCount) (t.*Op)(OperandOf(p[0]));
  }
  static bool SamplerStageValid(const u32* p) { return OperandOf(p[0]) < kStageCount; }
  static void SamplerAddress(T& t, u32* p) {
    // Three 4-bit fields packed from the low end: 0x321 hands over 1, 2 and 3 in that order.
    if (SamplerStageValid(p)) t.SetSamplerAddress(OperandOf(p[0]), p[1] & 15, (p[1] >> 4) & 15, (p[1] >> 8) & 15);
  }
  static void SamplerFilter(T& t, u32* p) {
    if (SamplerStageValid(p)) t.SetSamplerFilter(OperandOf(p[0]), p[1] & 15, (p[1] >> 4) & 15, (p[1] >> 8) & 15);
  }
  static void SamplerLodBias(T& t, u32* p) {
    if (SamplerStageValid(p)) t.SetSamplerLodBias(OperandOf(p[0]), F(p, 1));
  }
  static void SamplerMinLod(T& t, u32* p) {
    if (SamplerStageValid(p)) t.SetSamplerMinLod(OperandOf(p[0]), p[1]);
  }
  static void SamplerAnisotropy(T& t, u32* p) {
    if (SamplerStageValid(p)) t.SetSamplerAnisotropy(OperandOf(p[0]), p[1]);
  }
  // Listed twice in the table, for opcodes 96 and 97, so both act identically.
  static void EndQuery(T& t, u32* p) { t.EndQuery(GetPointer<plat::gpu::Query>(p + 1)); }

  // Gives one-word commands a short name in the table; all their operands sit in the header.
  template <void (*Body)(T&, u32*)>
  static u32* One(T& t, u32* p, const u32* end) {
    return Fixed<1, Body>(t, p, end);
  }

  // Position is the only link to ECommand, so entries must follow its numbering exactly, with
  // Unknown last at index kCommandCount. A missing entry would still compile: later handlers would
  // shift to the wrong opcodes and the final element would be null. The number given to Fixed must
  // cover the highest word its body reads, for example 11 for DrawRect2D, which reads up to p[10].
  static constexpr Handler kTable[kCommandCount + 1] = {
      &Fixed<3, BeginFrame>,
      &Fixed<2, EndFrame>,
      &PushRenderTargets,
      &Fixed<2, PopRenderTargets>,
      &Fixed<3, Clear>,
      &SetViewports,
      &One<DepthWrite>,
      &One<ColorWriteMask>,
      &One<Multisample>,
      &One<AntialiasedLines>,
      &Fixed<2, BlendFunction>,
      &One<BlendEnable>,
      &One<FillMode>,
      &Fixed<3, Shader<CDX11HLVertexShader, &T::SetVertexShader>>,
      &Fixed<3, Shader<CDX11HLPixelShader, &T::SetPixelShader>>,
      &Fixed<3, Shader<CDX11HLGeometryShader, &T::SetGeometryShader>>,
      &Fixed<3, Shader<CDX11HLHullShader, &T::SetHullShader>>,
      &Fixed<3, Shader<CDX11HLDomainShader, &T::SetDomainShader>>,
      &Fixed<3, Shader<CDX11HLComputeShader, &T::SetComputeShader>>,
      &One<ScissorEnable>,
      &SetScissorRects,
      &One<DepthTest>,
      &One<DepthFunc>,
      &One<AlphaTest>,
      &One<AlphaFunc>,
      &One<StencilEnable>,
      &Fixed<2, StencilFunc>,
      &Fixed<2, StencilOps>,
      &One<StencilWriteMask>,
      &One<CullMode>,
      &Fixed<5, TextureSampler>,
      &Fixed<3, PixelUav>,
      &Fixed<3, ComputeUav>,
      &Fixed<3, ShaderResource>,
      &One<DepthBiasEnable>,
      &Fixed<3, DepthBias>,
      &Fixed<2, ClipPlaneMask>,
      &Fixed<5, ClipPlane>,
      &One<PointSprite>,
      &Fixed<2, PointSize>,
      &Fixed<4, VertexStream>,
      &Fixed<3, IndexStream>,
      &Fixed<3, VertexDeclaration>,
      &Fixed<4, StreamOutTarget>,
      &ConstantBuffer,
      &Fixed<3, Draw>,
      &Fixed<3, DrawIndexed>,
      &Fixed<2, DrawAllIndexedInstanced>,
      &Fixed<4, DrawIndexedInstanced>,
      &Fixed<5, DrawInstanced>,
      &Fixed<4, DrawInstancedIndirect>,
      &One<DrawAuto>,
      &DrawInlineVertices,
      &One<SetPassFlag>,
      &One<ClearPassFlag>,
      &Fixed<4, Dispatch>,
      &ShaderConstants<0>,
      &ShaderConstants<1>,
      &ShaderConstants<2>,
      &ShaderConstants<3>,
      &ShaderConstants<4>,
      &ShaderConstants<5>,
      &ShaderConstantArray<0>,
      &ShaderConstantArray<1>,
      &ShaderConstantArray<2>,
      &ShaderConstantArray<3>,
      &ShaderConstantArray<4>,
      &ShaderConstantArray<5>,
      &One<Begin2D>,
      &One<End2D>,
      &Fixed<3, PixelShader2D>,
      &Fixed<3, VertexShader2D>,
      &Fixed<5, Draw2DStreamset>,
      &Fixed<11, DrawRect2D>,
      &Fixed<19, DrawQuad2D>,
      &Fixed<22, DrawColoredQuad2D>,
      &Fixed<15, DrawTriangle2D>,
      &Fixed<17, DrawColoredTriangle2D>,
      &Fixed<7, DrawLine2D>,
      &Fixed<11, CopyTargetRect>,
      &Fixed<5, CopyResource>,
      &One<EnableGpuMarkers>,
      &BeginGpuMarker,
      &One<EndGpuMarker>,
      &Fixed<2, Fence>,
      &One<RebindAllState>,
      &Fixed<5, CallFunction>,
      &Nop,
      &One<AlphaToCoverage>,
      &One<SamplerStage<&T::BeginSamplerBatch>>,
      &One<SamplerStage<&T::EndSamplerBatch>>,
      &Fixed<2, SamplerAddress>,
      &Fixed<2, SamplerFilter>,
      &Fixed<2, SamplerLodBias>,
      &Fixed<2, SamplerMinLod>,
      &Fixed<2, SamplerAnisotropy>,
      &Fixed<3, EndQuery>,
      &Fixed<3, EndQuery>,
      &Unknown,
  };
};

}  // namespace orgl
