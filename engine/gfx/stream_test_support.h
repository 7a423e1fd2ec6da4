/*
 * Turns a recorded command stream into text that a test can compare. A fixture remembers the
 * device's write pointer, records, and asks for the log; the words from there to the current write
 * pointer are copied and run through the decoder, which calls the log target. Scalar and pointer
 * arguments go through one formatter, while arrays and raw memory are written out by value, so the
 * lines outlive the decoded words. Teardown runs through nested release hooks, so that objects
 * kept by a fixture go before the device resources behind them.
 */
#pragma once
// Support of the command-stream tests: a logging target that takes every
// operation the decoder calls and writes it as one line ("Name arg arg"),
// and a device reset onto a 64 x 32 back buffer of a stand-in window.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/gfx/command_decoder.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/texture.h"

namespace talv::testing {

// The decoder takes its target as a template argument, so there is no base class: names and
// parameter lists here must match the calls it makes. Arguments are separated by one space, with
// no space at the end of a line, so SetBlendEnable(0, true) logs "SetBlendEnable 0 1".
class CLogTarget {
 public:
  // One entry per call, in call order; a test that compares the whole vector checks the order of
  // operations as well.
  std::vector<std::string> lines;

  void PrepareFrame() { Add("PrepareFrame"); }
  // Reports success every time, as no device stands behind the log.
  bool BeginFrame(u32 flags, u32 colour, f32 depth, u32 stencil) {
    Add("BeginFrame", flags, colour, depth, stencil);
    return true;
  }
  void EndFrame(u32 flags) { Add("EndFrame", flags); }
  bool PushAndClearRenderTargets(orgl::CDX11Surface* const* colour, orgl::CDX11Surface* depth, u32 count,
                                 const orgl::S_SURFACE_RECT* viewport, const orgl::S_SURFACE_RECT* scissor, u32 flags,
                                 u32 clearColour, f32 clearDepth, u32 stencil) {
    // The line is named PushRenderTargets, and the depth surface and the count come before the
    // colour surfaces. One colour surface at address 4096 with no depth, no rectangles, a clear
    // depth of 1 and zeros elsewhere logs "PushRenderTargets null 1 p4096 whole whole 0 0 1 0".
    std::string line = "PushRenderTargets " + Str(depth) + " " + Str(count);
    for (u32 i = 0; i < count; ++i) line += " " + Str(colour[i]);
    // The viewport comes first, then the scissor; a null rectangle still writes a word, so the
    // fields after it keep their places.
    for (const orgl::S_SURFACE_RECT* r : {viewport, scissor})
      line += r ? " " + Str(r->x) + "," + Str(r->y) + "," + Str(r->width) + "," + Str(r->height) : " whole";
    lines.push_back(line + " " + Str(flags) + " " + Str(clearColour) + " " + Str(clearDepth) + " " + Str(stencil));
    return true;
  }
  void PopRenderTargets(u32 flags) { Add("PopRenderTargets", flags); }
  void Clear(u32 flags, u32 colour, f32 depth, u32 stencil) { Add("Clear", flags, colour, depth, stencil); }
  void SetViewports(u32 count, const orgl::S_VIEWPORT* v) {
    std::string line = "SetViewports " + Str(count);
    // Commas join the fields of one viewport and spaces part the viewports. One that covers 64 x
    // 32 with depth 0 to 1 logs "SetViewports 1 0,0,64,32,0,1".
    for (u32 i = 0; i < count; ++i)
      line += " " + Str(v[i].x) + "," + Str(v[i].y) + "," + Str(v[i].width) + "," + Str(v[i].height) + "," +
              Str(v[i].minDepth) + "," + Str(v[i].maxDepth);
    lines.push_back(line);
  }
  void SetScissorRects(u32 count, const orgl::S_SURFACE_RECT* r) {
    std::string line = "SetScissorRects " + Str(count);
    for (u32 i = 0; i < count; ++i)
      line += " " + Str(r[i].x) + "," + Str(r[i].y) + "," + Str(r[i].width) + "," + Str(r[i].height);
    lines.push_back(line);
  }
  void SetDepthWrite(bool on) { Add("SetDepthWrite", on); }
  void SetColorWriteMask(u32 target, bool r, bool g, bool b, bool a) { Add("SetColorWriteMask", target, r, g, b, a); }
  void SetMultisample(bool on) { Add("SetMultisample", on); }
  void SetAntialiasedLines(bool on) { Add("SetAntialiasedLines", on); }
  void SetBlendFunction(u32 target, u32 word) { Add("SetBlendFunction", target, word); }
  void SetBlendEnable(u32 target, bool on) { Add("SetBlendEnable", target, on); }
  void SetFillMode(u32 code) { Add("SetFillMode", code); }
  void SetVertexShader(orgl::CDX11HLVertexShader* s) { Add("SetVertexShader", s); }
  void SetPixelShader(orgl::CDX11HLPixelShader* s) { Add("SetPixelShader", s); }
  void SetGeometryShader(orgl::CDX11HLGeometryShader* s) { Add("SetGeometryShader", s); }
  void SetHullShader(orgl::CDX11HLHullShader* s) { Add("SetHullShader", s); }
  void SetDomainShader(orgl::CDX11HLDomainShader* s) { Add("SetDomainShader", s); }
  void SetComputeShader(orgl::CDX11HLComputeShader* s) { Add("SetComputeShader", s); }
  void SetScissorEnable(bool on) { Add("SetScissorEnable", on); }
  void SetDepthTest(bool on) { Add("SetDepthTest", on); }
  void SetDepthFunc(u32 compare) { Add("SetDepthFunc", compare); }
  void SetAlphaTest(bool on) { Add("SetAlphaTest", on); }
  void SetAlphaFunc(u32 compare, u32 reference) { Add("SetAlphaFunc", compare, reference); }
  void SetStencilEnable(bool on) { Add("SetStencilEnable", on); }
  void SetStencilFunc(u32 compare, u32 reference, u32 mask) { Add("SetStencilFunc", compare, reference, mask); }
  void SetStencilOps(u32 fail, u32 depthFail, u32 pass) { Add("SetStencilOps", fail, depthFail, pass); }
  void SetStencilWriteMask(u32 mask) { Add("SetStencilWriteMask", mask); }
  void SetCullMode(u32 mode) { Add("SetCullMode", mode); }
  // The key is logged as one decimal number, so kNoSamplerKey appears as 18446744073709551615.
  void SetTextureSampler(u32 stage, u32 slot, u64 key, plat::gpu::ShaderResourceView* view) {
    Add("SetTextureSampler", stage, slot, key, view);
  }
  void SetPixelUav(u32 slot, plat::gpu::UnorderedAccessView* uav) { Add("SetPixelUav", slot, uav); }
  void SetComputeUav(u32 slot, plat::gpu::UnorderedAccessView* uav) { Add("SetComputeUav", slot, uav); }
  void SetShaderResource(u32 stage, u32 slot, orgl::CDX11Buffer* buffer) {
    Add("SetShaderResource", stage, slot, buffer);
  }
  void SetDepthBiasEnable(bool on) { Add("SetDepthBiasEnable", on); }
  void SetDepthBias(f32 slope, f32 constant) { Add("SetDepthBias", slope, constant); }
  void SetClipPlaneMask(u32 mask) { Add("SetClipPlaneMask", mask); }
  // Reads exactly four floats from p.
  void SetClipPlane(u32 index, const f32* p) { Add("SetClipPlane", index, p[0], p[1], p[2], p[3]); }
  void SetPointSprite(u32 value) { Add("SetPointSprite", value); }
  void SetPointSize(f32 size) { Add("SetPointSize", size); }
  void SetVertexStream(u32 slot, orgl::CDX11VertexStream* s, u32 stride, u32 offset, u32 step) {
    Add("SetVertexStream", slot, s, stride, offset, step);
  }
  void SetIndexStream(orgl::CDX11IndexStream* s) { Add("SetIndexStream", s); }
  void SetVertexDeclaration(orgl::CDX11VertexDeclaration* d) { Add("SetVertexDeclaration", d); }
  void SetStreamOutTarget(u32 target, plat::gpu::Buffer* b, u32 offset) {
    Add("SetStreamOutTarget", target, b, offset);
  }
  void SetConstantBuffer(u32 stage, u32 slot, orgl::CDX11ConstantBuffer* b, const void* data) {
    std::string line = "SetConstantBuffer " + Str(stage) + " " + Str(slot) + " " + Str(b);
    // The byte count comes from the buffer, so b must not be null when data is given. Without data
    // the line ends after the buffer's address.
    if (data) line += " data " + Bytes(data, b->m_size);
    lines.push_back(line);
  }
  void Draw(u32 kind, u32 a, u32 b) { Add("Draw", kind, a, b); }
  void DrawIndexed(u32 kind, u32 a, u32 b) { Add("DrawIndexed", kind, a, b); }
  void DrawAllIndexedInstanced(u32 kind, u32 a) { Add("DrawAllIndexedInstanced", kind, a); }
  void DrawIndexedInstanced(u32 kind, u32 a, u32 b, u32 c) { Add("DrawIndexedInstanced", kind, a, b, c); }
  void DrawInstanced(u32 kind, u32 a, u32 b, u32 c, u32 d) { Add("DrawInstanced", kind, a, b, c, d); }
  void DrawInstancedIndirect(u32 kind, orgl::CDX11Buffer* b, u32 offset) {
    Add("DrawInstancedIndirect", kind, b, offset);
  }
  void DrawAuto(u32 kind) { Add("DrawAuto", kind); }
  void DrawInlineVertices(u32 kind, u32 count, const void* data, u32 stride) {
    // The count is widened before the multiplication, so a large product does not wrap at 32 bits.
    // Three vertices with a stride of 8 log 24 bytes.
    lines.push_back("DrawInlineVertices " + Str(kind) + " " + Str(count) + " " + Str(stride) + " " +
                    Bytes(data, u64{count} * stride));
  }
  void SetPassFlag(bool on) { Add("SetPassFlag", on); }
  void Dispatch(u32 x, u32 y, u32 z) { Add("Dispatch", x, y, z); }
  void SetShaderConstants(u32 stage, u32 location, const void* data, u32 bytes) {
    lines.push_back("SetShaderConstants " + Str(stage) + " " + Str(location) + " " + Bytes(data, bytes));
  }
  void SetShaderConstantArray(u32 stage, u32 location, u32 first, u32 count, u32 size, const void* data) {
    // The first index is only logged: data points at the first element passed, and count x size
    // bytes are read from there.
    lines.push_back("SetShaderConstantArray " + Str(stage) + " " + Str(location) + " " + Str(first) + " " + Str(count) +
                    " " + Str(size) + " " + Bytes(data, u64{count} * size));
  }
  void Begin2D() { Add("Begin2D"); }
  void End2D() { Add("End2D"); }
  void Set2DPixelShader(u32 variant, orgl::CDX11HLPixelShader* s) { Add("Set2DPixelShader", variant, s); }
  void Set2DVertexShader(orgl::CDX11HLVertexShader* s) { Add("Set2DVertexShader", s); }
  void Draw2DStreamset(orgl::CDX112DStreamset* set, u32 start, u32 count) { Add("Draw2DStreamset", set, start, count); }
  void DrawRect2D(const f32* r, const f32* t, u32 colour, f32 depth) {
    // Floats leaves a space after each number, which is why the colour follows without a separator
    // of its own.
    lines.push_back("DrawRect2D " + Floats(r, 4) + Floats(t, 4) + Str(colour) + " " + Str(depth));
  }
  void DrawQuad2D(const f32* p, const f32* t, u32 colour, f32 depth) {
    // Eight floats in each array make two per corner; the triangle calls read six.
    lines.push_back("DrawQuad2D " + Floats(p, 8) + Floats(t, 8) + Str(colour) + " " + Str(depth));
  }
  void DrawColoredQuad2D(const f32* p, const f32* t, const u32* c, f32 depth) {
    // One colour per corner, in corner order, where DrawQuad2D has a single one.
    lines.push_back("DrawColoredQuad2D " + Floats(p, 8) + Floats(t, 8) + Str(c[0]) + " " + Str(c[1]) + " " + Str(c[2]) +
                    " " + Str(c[3]) + " " + Str(depth));
  }
  void DrawTriangle2D(const f32* p, const f32* t, u32 colour, f32 depth) {
    lines.push_back("DrawTriangle2D " + Floats(p, 6) + Floats(t, 6) + Str(colour) + " " + Str(depth));
  }
  void DrawColoredTriangle2D(const f32* p, const f32* t, const u32* c, f32 depth) {
    lines.push_back("DrawColoredTriangle2D " + Floats(p, 6) + Floats(t, 6) + Str(c[0]) + " " + Str(c[1]) + " " +
                    Str(c[2]) + " " + Str(depth));
  }
  void DrawLine2D(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour, f32 depth) {
    Add("DrawLine2D", x0, y0, x1, y1, colour, depth);
  }
  void CopyTargetRect(u32 index, const i32* s, orgl::CDX11Surface* d, const i32* r) {
    // Both rectangles are read as four integers each, and the destination surface stands between
    // them in the line.
    Add("CopyTargetRect", index, s[0], s[1], s[2], s[3], d, r[0], r[1], r[2], r[3]);
  }
  void CopyResource(plat::gpu::Resource* d, plat::gpu::Resource* s) { Add("CopyResource", d, s); }
  void EnableGpuMarkers(bool on) { Add("EnableGpuMarkers", on); }
  // The text is appended as it is, without quotes, and must not be null.
  void BeginGpuMarker(u32 colour, const char* text) { lines.push_back("BeginGpuMarker " + Str(colour) + " " + text); }
  void EndGpuMarker() { Add("EndGpuMarker"); }
  void RebindAllState() { Add("RebindAllState"); }
  void CallFunction(orgl::CommandFunction f, void* argument) {
    // The function is logged and not called, so decoding a stream has no side effects from it. The
    // cast is needed because a function pointer does not convert to const void*; it would pick the
    // bool overload and log "1".
    Add("CallFunction", reinterpret_cast<void*>(f), argument);
  }
  void SetAlphaToCoverage(bool on) { Add("SetAlphaToCoverage", on); }
  void BeginSamplerBatch(u32 stage) { Add("BeginSamplerBatch", stage); }
  void EndSamplerBatch(u32 stage) { Add("EndSamplerBatch", stage); }
  void SetSamplerAddress(u32 stage, u32 u, u32 v, u32 w) { Add("SetSamplerAddress", stage, u, v, w); }
  void SetSamplerFilter(u32 stage, u32 a, u32 b, u32 c) { Add("SetSamplerFilter", stage, a, b, c); }
  void SetSamplerLodBias(u32 stage, f32 bias) { Add("SetSamplerLodBias", stage, bias); }
  void SetSamplerMinLod(u32 stage, u32 level) { Add("SetSamplerMinLod", stage, level); }
  void SetSamplerAnisotropy(u32 stage, u32 code) { Add("SetSamplerAnisotropy", stage, code); }
  void EndQuery(plat::gpu::Query* q) { Add("EndQuery", q); }

  static std::string Str(u64 v) { return std::to_string(v); }
  static std::string Str(u32 v) { return std::to_string(v); }
  static std::string Str(i32 v) { return std::to_string(v); }
  static std::string Str(bool v) { return v ? "1" : "0"; }
  // "%g" keeps six significant digits and drops trailing zeros: 1.0f logs "1" and a third logs
  // "0.333333". Floats that differ only beyond the sixth digit give the same text.
  static std::string Str(f32 v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<f64>(v));
    return text;
  }
  // Overload resolution prefers const void* to bool for an object pointer, so surfaces, shaders
  // and buffers log their address. Addresses change between runs, so expected lines must be built
  // with Str from the same pointer.
  static std::string Str(const void* p) { return p ? "p" + std::to_string(reinterpret_cast<uptr>(p)) : "null"; }
  // Ends with a space unless n is 0: the values 0, 0, 64, 32 give "0 0 64 32 ".
  static std::string Floats(const f32* f, u32 n) {
    std::string s;
    for (u32 i = 0; i < n; ++i) s += Str(f[i]) + " ";
    return s;
  }
  // Bytes are written in memory order as decimals, so a u32 of 1 appears as "1,0,0,0" on a
  // little-endian machine. With n at 0 the result is empty and data is not read.
  static std::string Bytes(const void* data, u64 n) {
    std::string s;
    const auto* b = static_cast<const u8*>(data);
    for (u64 i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(b[i]);
    return s;
  }

 private:
  // Each argument picks its Str overload by its own type, so a new parameter type may need a new
  // overload. With no arguments the line is just the name.
  template <class... A>
  void Add(const char* name, A... args) {
    std::string line = name;
    ((line += " " + Str(args)), ...);
    lines.push_back(line);
  }
};

// Decodes a copy of the words; `exact` tells whether the last command
// ended at the end of the words.
inline std::vector<std::string> DecodeLog(std::vector<u32> words, bool* exact = nullptr) {
  CLogTarget log;
  // The payloads are turned into text during this call, while the local copy of the words is still
  // alive.
  const bool ended = orgl::TCommandDecoder<CLogTarget>::Decode(log, words.data(), words.data() + words.size());
  // The log is returned even when the result is false, so a test can still see what was decoded;
  // only `exact` reveals the difference.
  if (exact) *exact = ended;
  return log.lines;
}

// A device reset onto a 64 x 32 back buffer of a stand-in window.
class StreamTest : public GfxTest {
 protected:
  static constexpr u32 kWidth = 64, kHeight = 32;

  // A fatal failure in the base SetUp returns only from that function, so it is checked here
  // before the device is used. If the assertion on the reset fails, the test body does not run.
  void SetUp() override {
    GfxTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(device->Reset(Presentation(), nullptr));
  }
  orgl::S_GRAPHICS_DEVICE_DESC Desc() override {
    orgl::S_GRAPHICS_DEVICE_DESC desc;
    desc.window.presentationWindow = Window();
    desc.window.settings = Settings();
    // Follows the context settings, so a fixture that overrides Settings changes both together.
    desc.multithreaded = desc.window.settings.immediateExecution;
    return desc;
  }
  // A fixture overrides this to change the context settings, and Presentation to change the back
  // buffer; Desc and SetUp pick the results up.
  virtual orgl::S_CONTEXT_SETTINGS Settings() { return {}; }
  virtual orgl::S_PRESENTATION_DESC Presentation() {
    orgl::S_PRESENTATION_DESC present;
    present.width = kWidth;
    present.height = kHeight;
    return present;
  }
  // The address of a member serves as a handle that is not null and stays the same for the
  // fixture's life. It names no real window, so it must not reach calls that need one.
  plat::HWND Window() { return reinterpret_cast<plat::HWND>(&m_windowObject); }

  // Derived fixtures should override ReleaseStreamObjects rather than this, or the frame resources
  // are no longer released after their objects.
  void ReleaseObjects() override {
    ReleaseStreamObjects();
    device->ReleaseFrameResources();
  }
  // Fixtures that keep objects drop them here (before the frame resources).
  virtual void ReleaseStreamObjects() {}

  // The words recorded since `from`.
  std::vector<u32> WordsSince(const u32* from) const { return {from, device->GetWritePointer()}; }
  // `from` must be a write pointer taken earlier in the same unbroken run of words, since the
  // range ends at the current one. The result of the end check is dropped here; a test that needs
  // it passes WordsSince to DecodeLog itself.
  std::vector<std::string> LogSince(const u32* from) const { return DecodeLog(WordsSince(from)); }

 private:
  int m_windowObject = 0;
};

// Everything recorded into one display list that is never submitted on its
// own, thrown away at the end.
class OneListStreamTest : public StreamTest {
 protected:
  orgl::S_CONTEXT_SETTINGS Settings() override {
    orgl::S_CONTEXT_SETTINGS s;
    // A fixture that overrides Settings again should start from this result, or it loses the
    // raised count.
    s.autoSubmitCount = 100000;
    return s;
  }
  // Together with the base class the order is: the fixture's objects, the list reset, then the
  // frame resources. Overriding ReleaseListObjects keeps that order.
  void ReleaseStreamObjects() override {
    ReleaseListObjects();
    device->ResetList();
  }
  // Fixtures that keep objects drop them here (before the list is reset).
  virtual void ReleaseListObjects() {}
};

}  // namespace talv::testing
