// Draws and dispatches: the programs translated, the pipeline found or
// made, what the work reads bound, and the work recorded into the open
// batch.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/gpu/vulkan/executor.h"
#include "platform/gpu/vulkan_mapping.h"

namespace plat::gpu::vkexec {

// A stream-output target of a draw: it starts where its counter says.
struct XfbTarget {
  u32 slot;
  Mirror* mirror;
  XfbCounter* counter;
};

// Filled by BindInputs and read by RecordDraw within one draw. `vertexBuffers`, `offsets` and
// `bindings` run in parallel: entry i of each describes the same vertex buffer. The pointers are
// borrowed from the mirrors.
struct Executor::DrawInputs {
  std::vector<VkBuffer> vertexBuffers;
  std::vector<VkDeviceSize> offsets;
  std::vector<u32> bindings;
  bool indexed = false;
  Mirror* indexBuffer = nullptr;
  std::vector<XfbTarget> xfbTargets;
  XfbCounter* autoCounter = nullptr;  // DrawAuto: slot 0's filled size
};

// Translation and pipeline come before the batch is opened, so their failures return with nothing
// recorded. Once the batch is open, success and failure both leave through Queued.
bool Executor::Dispatch(DeviceCore& core, const PipelineState& state, const UINT groups[3]) {
  const Shader* shader = state.Of(Stage::Compute).shader.get();
  if (!shader) return Skip(core, "dispatch without a compute shader");
  std::lock_guard work(workLock_);
  const ShaderEntry* cs = pipelines_.Translated(core, *shader);
  if (!cs) return false;
  const Pipeline* pipeline = pipelines_.ComputePipeline(*cs);
  if (!pipeline) return Skip(core, "dispatch: no compute pipeline on the Vulkan device");
  Work* open = batch_.Open(core);
  if (!open) return Skip(core, "dispatch failed on the Vulkan device");
  Work& w = *open;
  VkDescriptorSet sets[kDescriptorSets] = {};
  bool ok = bindings_.BindSets(w, core, state, {{Stage::Compute, cs}}, sets, w.written);
  if (ok) {
    // Vulkan forbids a dispatch inside a render pass, and an earlier draw may have left one open
    // in this batch.
    Batch::Outside(w);
    w.dirty = true;
    vkCmdBindPipeline(w.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->pipeline);
    // The set number is the stage's enum value, here and in RecordDraw, so compute binds its one
    // set at its own index and leaves the others untouched.
    vkCmdBindDescriptorSets(w.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->layout, static_cast<u32>(Stage::Compute), 1,
                            &sets[static_cast<u32>(Stage::Compute)], 0, nullptr);
    vkCmdDispatch(w.cmd, groups[0], groups[1], groups[2]);
  }
  return batch_.Queued(w, core, ok);
}

// Each step feeds the next: the stages and targets make the key, the key finds the pipeline, and
// the pipeline's render pass makes the framebuffer. All that can fail without a command buffer
// comes before the batch is opened; from there each path ends in Queued, which is told whether the
// draw was recorded.
bool Executor::Draw(DeviceCore& core, const PipelineState& state, const DrawArgs& r) {
  VkPrimitiveTopology topology;
  if (!CanDraw(core, state, r, &topology)) return false;
  std::lock_guard work(workLock_);
  Stages stages;
  if (!TranslateStages(core, state, &stages)) return false;
  Targets t;
  if (!GatherTargets(core, state, &t)) return false;
  Key key;
  // One flag for each vertex buffer slot, handed to PipelineKey to fill; BindInputs then looks
  // only at the slots marked.
  std::vector<u8> used(INPUT_SLOT_COUNT, 0);
  if (!pipelines_.PipelineKey(core, state, stages, t, topology, &key, &used)) return false;
  const Pipeline* pipeline = pipelines_.GraphicsPipeline(core, key.Text(), state, stages, t, topology);
  if (!pipeline) return false;

  Work* open = batch_.Open(core);
  if (!open) return Skip(core, "draw failed on the Vulkan device");
  Work& w = *open;
  VkDescriptorSet sets[kDescriptorSets] = {};
  DrawInputs in;
  // The chain stops at the first failure. A draw that fails here records no draw command, but the
  // batch still learns of it through Queued.
  bool ok = bindings_.BindSets(w, core, state, stages, sets, w.written) && BindInputs(w, core, state, r, used, &in) &&
            PrepareAttachments(w, t);
  VkFramebuffer framebuffer = ok ? bindings_.FramebufferOf(pipeline->renderPass, t) : VK_NULL_HANDLE;
  ok = ok && framebuffer != VK_NULL_HANDLE;
  if (ok) RecordDraw(w, state, r, *pipeline, framebuffer, t, stages, sets, in);
  return batch_.Queued(w, core, ok);
}

// What the Vulkan device cannot draw is skipped with a message before
// anything is made for it.
bool Executor::CanDraw(DeviceCore& core, const PipelineState& state, const DrawArgs& r, VkPrimitiveTopology* topology) {
  if (r.kind == DrawKind::DrawAuto && !vk_.xfbDraw)
    return Skip(core, "DrawAuto: the Vulkan device has no transform-feedback draws");
  const Shader* vsShader = state.Of(Stage::Vertex).shader.get();
  if (!vsShader) return Skip(core, "draw without a vertex shader");
  // The cast relies on the geometry slot holding nothing but GeometryShader objects.
  const auto* gsShader = static_cast<const GeometryShader*>(state.Of(Stage::Geometry).shader.get());
  if (gsShader && gsShader->HasStreamOutput()) {
    if (!vk_.xfb) return Skip(core, "draw with stream output: the Vulkan device has no transform feedback");
    for (const GeometryShader::StreamOutEntry& e : gsShader->StreamOutEntries()) {
      if (e.stream != 0) return Skip(core, "stream output of streams other than 0: not run on the Vulkan device");
      // An entry without a semantic name is a gap in the output and carries no data, so its slot
      // may be unbound.
      if (!e.semanticName.empty() && !state.streamOut[e.outputSlot].buffer)
        return Skip(core, "stream output to an unbound target: not run on the Vulkan device");
    }
    if (gsShader->RasterizedStream() != 0 && gsShader->RasterizedStream() != SO_NO_RASTERIZED_STREAM)
      return Skip(core, "a rasterized stream other than 0: not run on the Vulkan device");
  }
  if (!vkmap::Topology(state.topology, topology)) return Skip(core, "draw with a topology the Vulkan device does not draw");
  // GatherTargets and RecordDraw read viewports[0] without a test of their own and rely on this
  // one.
  if (state.viewportCount == 0) return Skip(core, "draw without a viewport");
  // Tessellation: both stages and patches, or neither.
  const Shader* hsShader = state.Of(Stage::Hull).shader.get();
  const Shader* dsShader = state.Of(Stage::Domain).shader.get();
  const u32 controlPoints = vkmap::PatchControlPoints(state.topology);
  // Past this test `hsShader` stands for both stages: where it is set, `dsShader` may be
  // dereferenced too, here and in TranslateStages.
  if ((hsShader != nullptr) != (dsShader != nullptr)) return Skip(core, "draw with only one of the hull and domain shaders");
  // A topology that is not a patch list has 0 control points. Hull and domain shaders with a
  // triangle list fail on 0, and a list of 3-point patches without them fails on 3.
  if ((hsShader != nullptr) != (controlPoints != 0))
    return Skip(core, hsShader ? "draw with tessellation needs a patch-list topology" : "draw of patches without tessellation");
  if (hsShader) {
    if (!vk_.features.tessellationShader) return Skip(core, "the Vulkan device has no tessellation shaders");
    const dxbc::ShaderInfo& hs = hsShader->Info();
    if (hs.tessDomain != dsShader->Info().tessDomain)
      return Skip(core, "draw with hull and domain shaders of different tessellator domains");
    if (controlPoints > vk_.properties.limits.maxTessellationPatchSize)
      return Skip(core, "patches larger than the Vulkan device takes");
  }
  return true;
}

// Programs of the stages that run; the domain shader's translation takes
// the hull shader's tessellator output and partitioning.
bool Executor::TranslateStages(DeviceCore& core, const PipelineState& state, Stages* stages) {
  const Shader* hsShader = state.Of(Stage::Hull).shader.get();
  const auto* gsShader = static_cast<const GeometryShader*>(state.Of(Stage::Geometry).shader.get());
  const bool streamOut = gsShader && gsShader->HasStreamOutput();
  // Vertex comes first, as the assert below expects, and unbound stages are left out, so a plain
  // draw yields two entries, vertex and pixel.
  for (Stage s : {Stage::Vertex, Stage::Hull, Stage::Domain, Stage::Geometry, Stage::Pixel}) {
    const Shader* shader = state.Of(s).shader.get();
    if (!shader) continue;
    Tessellator tess;
    // The hull shader cannot be null here: CanDraw has refused a domain shader without one.
    if (s == Stage::Domain) tess = {hsShader->Info().tessOutputPrimitive, hsShader->Info().tessPartitioning};
    // The geometry shader is passed along only when it streams out, so its translation can take in
    // the stream-output layout; other stages pass null.
    const ShaderEntry* e = pipelines_.Translated(core, *shader, tess, s == Stage::Geometry && streamOut ? gsShader : nullptr);
    if (!e) return false;
    stages->push_back({s, e});
  }
  assert(!stages->empty() && stages->front().first == Stage::Vertex);
  return true;
}

// Targets: colour slots, then depth. Without attachments (stream output,
// UAV writes) the viewport gives the area.
bool Executor::GatherTargets(DeviceCore& core, const PipelineState& state, Targets* t) {
  // Empty slots are skipped, so a view's place in the target list need not be its slot number;
  // AddTarget is therefore given the slot as well.
  for (UINT slot = 0; slot < RENDER_TARGET_SLOTS; ++slot) {
    const RenderTargetView* v = state.renderTargets[slot].get();
    if (!v) continue;
    if (!pipelines_.AddTarget(core, *t, v, slot)) return false;
  }
  const DepthStencilView* dsv = state.depthStencil.get();
  // The slot ~0u stands for depth, which has no colour slot.
  if (dsv && !pipelines_.AddTarget(core, *t, dsv, ~0u)) return false;
  if (t->views.empty()) {
    const Viewport& vp = state.viewports[0];
    // The far edge is rounded up and kept between 1 and the device's limit, as a framebuffer may
    // not have a zero side. TopLeftX 10 and Width 100.5 give 110.5, so a width of 111.
    t->width = static_cast<u32>(std::clamp(std::ceil(vp.TopLeftX + vp.Width), 1.0f,
                                           static_cast<f32>(vk_.properties.limits.maxFramebufferWidth)));
    t->height = static_cast<u32>(std::clamp(std::ceil(vp.TopLeftY + vp.Height), 1.0f,
                                            static_cast<f32>(vk_.properties.limits.maxFramebufferHeight)));
    t->layers = 1;
  }
  return true;
}

// Vertex and index buffers, stream-output targets and DrawAuto's counter,
// each copy brought up to date.
bool Executor::BindInputs(Work& w, DeviceCore& core, const PipelineState& state, const DrawArgs& r,
                          const std::vector<u8>& used, DrawInputs* in) {
  for (UINT slot = 0; slot < INPUT_SLOT_COUNT; ++slot) {
    // A slot the pipeline does not read may be unbound or hold a stale buffer without stopping the
    // draw.
    if (!used[slot]) continue;
    const VertexBufferBinding& vb = state.vertexBuffers[slot];
    if (!vb.buffer) return Skip(core, "draw reads an unbound vertex buffer");
    Mirror* m = mirrors_.Use(w, vb.buffer.get());
    if (!m) return false;
    in->bindings.push_back(slot);
    in->vertexBuffers.push_back(m->buffer);
    in->offsets.push_back(vb.offset);
  }
  // The indirect indexed draw counts as indexed too; RecordDraw takes its counts from `r` as for
  // the others.
  in->indexed = r.kind == DrawKind::DrawIndexed || r.kind == DrawKind::DrawIndexedInstanced ||
                r.kind == DrawKind::DrawIndexedInstancedIndirect;
  if (in->indexed) {
    if (!state.indexBuffer) return Skip(core, "indexed draw without an index buffer");
    if (!(in->indexBuffer = mirrors_.Use(w, state.indexBuffer.get()))) return false;
  }
  // Stream-output targets: a binding's first draw sets the counter to the
  // offset it was bound at (~0: append).
  const auto* gsShader = static_cast<const GeometryShader*>(state.Of(Stage::Geometry).shader.get());
  const bool streamOut = gsShader && gsShader->HasStreamOutput();
  for (UINT slot = 0; streamOut && slot < SO_TARGET_SLOTS; ++slot) {
    const StreamOutBinding& so = state.streamOut[slot];
    if (!so.buffer) continue;
    Mirror* m = mirrors_.Use(w, so.buffer.get());
    XfbCounter* c = mirrors_.CounterOf(so.buffer.get());
    if (!m || !c) return Skip(core, "stream-output target without a Vulkan copy");
    // A serial that differs means the target was bound anew since the counter was last used. Bound
    // at offset 64, the first draw sets the counter to 64; if it writes 96 bytes, the counter ends
    // at 160, and the next draw under the same serial goes on from there.
    if (c->serial != so.serial && so.offset != ~0u) {
      // A buffer fill is not allowed inside a render pass.
      Batch::Outside(w);
      // The start is held within the buffer and rounded down to the 4 bytes transform feedback
      // needs: in a 256-byte buffer 70 becomes 68, and 300 becomes 256, which leaves no room to
      // write.
      vkCmdFillBuffer(w.cmd, c->buffer, 0, 4, std::min<u64>(so.offset, so.buffer->ByteWidth()) & ~u64{3});
      // Without this barrier the draw could read the counter before the fill has reached it.
      VkMemoryBarrier mb{};
      mb.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
      mb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
      mb.dstAccessMask = VK_ACCESS_TRANSFORM_FEEDBACK_COUNTER_READ_BIT_EXT | VK_ACCESS_TRANSFORM_FEEDBACK_COUNTER_WRITE_BIT_EXT;
      vkCmdPipelineBarrier(w.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFORM_FEEDBACK_BIT_EXT, 0, 1, &mb, 0,
                           nullptr, 0, nullptr);
    }
    // An append binding takes the serial too, while its counter keeps the value earlier draws
    // left.
    c->serial = so.serial;
    in->xfbTargets.push_back({slot, m, c});
  }
  // The vertex count comes from the counter of the buffer in slot 0, as stream output left it; the
  // buffer itself is bound by the loop above if the pipeline reads it.
  if (r.kind == DrawKind::DrawAuto) {
    const VertexBufferBinding& vb = state.vertexBuffers[0];
    if (!vb.buffer || !(in->autoCounter = mirrors_.CounterOf(vb.buffer.get())))
      return Skip(core, "DrawAuto without a vertex buffer in slot 0");
  }
  return true;
}

// Attachments: device copies current, in their layouts.
bool Executor::PrepareAttachments(Work& w, const Targets& t) {
  for (size_t i = 0; i < t.views.size(); ++i) {
    const View* v = t.views[i];
    Mirror* m = mirrors_.Use(w, v->GetResourcePtr());
    if (!m) return false;
    const ViewRange& range = v->Range();
    // A 3-D image has a single array layer, and the view's slices are depth slices inside it. A
    // view of slices 4 and 5 thus transitions layer 0, count 1, where an array image would take
    // layers 4 and 5.
    mirrors_.Transition(w, *m, range.firstMip, 1, m->volume ? 0 : range.firstSlice, m->volume ? 1 : range.sliceCount,
                        t.IsDepth(i) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                     : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  }
  return true;
}

void Executor::RecordDraw(Work& w, const PipelineState& state, const DrawArgs& r, const Pipeline& pipeline,
                          VkFramebuffer framebuffer, const Targets& t, const Stages& stages,
                          const VkDescriptorSet sets[kDescriptorSets], const DrawInputs& in) {
  // Draws into the same attachments with nothing recorded between them
  // share one render pass (the framebuffer names views and extent).
  if (w.pass != pipeline.renderPass || w.framebuffer != framebuffer) {
    // Render passes do not nest, so one left open by an earlier draw has to end before the next
    // begins.
    Batch::Outside(w);
    VkRenderPassBeginInfo rbi{};
    rbi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    rbi.renderPass = pipeline.renderPass;
    rbi.framebuffer = framebuffer;
    rbi.renderArea = {{0, 0}, {t.width, t.height}};
    vkCmdBeginRenderPass(w.cmd, &rbi, VK_SUBPASS_CONTENTS_INLINE);
    // Remembered so that the next draw can compare against them and stay in this pass.
    w.pass = pipeline.renderPass;
    w.framebuffer = framebuffer;
  }
  vkCmdBindPipeline(w.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.pipeline);
  // Sets of stages that do not run are not bound, as the pipeline has no use for them.
  for (const auto& [s, e] : stages)
    vkCmdBindDescriptorSets(w.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.layout, static_cast<u32>(s), 1,
                            &sets[static_cast<u32>(s)], 0, nullptr);
  for (size_t i = 0; i < in.vertexBuffers.size(); ++i)
    vkCmdBindVertexBuffers(w.cmd, in.bindings[i], 1, &in.vertexBuffers[i], &in.offsets[i]);
  if (in.indexBuffer)
    vkCmdBindIndexBuffer(w.cmd, in.indexBuffer->buffer, state.indexOffset,
                         state.indexFormat == Format::R16_UINT ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
  // Direct3D's clip space is y-up: a viewport of negative height flips it.
  const Viewport& vp = state.viewports[0];
  // Y starts at the bottom edge and runs upwards. With TopLeftY 0 and Height 600 this gives y 600
  // and height -600, so clip y +1 lands on row 0 and -1 on row 600.
  VkViewport viewport{vp.TopLeftX, vp.TopLeftY + vp.Height, vp.Width, -vp.Height, vp.MinDepth, vp.MaxDepth};
  vkCmdSetViewport(w.cmd, 0, 1, &viewport);
  // The scissor is set for each draw, since the command buffer keeps the last one: without
  // ScissorEnable it covers the whole target.
  VkRect2D scissor{{0, 0}, {t.width, t.height}};
  const RasterizerDesc rs = state.rasterizer ? state.rasterizer->Description() : RasterizerDesc{};
  if (rs.ScissorEnable) {
    // With the test enabled but no rectangle set, the empty rectangle lets nothing through.
    const Rect& s = state.scissorCount ? state.scissors[0] : Rect{};
    // Vulkan takes no negative scissor offset. Right and bottom are clamped from left and top
    // upwards, so the unsigned sizes below cannot wrap: on a target 800 wide, -10 to 50 becomes 0
    // to 50, and 900 to 1000 becomes an empty span at 800.
    i32 left = std::clamp<i32>(s.left, 0, static_cast<i32>(t.width));
    i32 top = std::clamp<i32>(s.top, 0, static_cast<i32>(t.height));
    i32 right = std::clamp<i32>(s.right, left, static_cast<i32>(t.width));
    i32 bottom = std::clamp<i32>(s.bottom, top, static_cast<i32>(t.height));
    scissor = {{left, top}, {static_cast<u32>(right - left), static_cast<u32>(bottom - top)}};
  }
  vkCmdSetScissor(w.cmd, 0, 1, &scissor);
  vkCmdSetBlendConstants(w.cmd, state.blendFactor.data());
  // Stencil values have 8 bits, so the higher bits of the reference are dropped.
  vkCmdSetStencilReference(w.cmd, VK_STENCIL_FACE_FRONT_AND_BACK, state.stencilRef & 0xFF);
  std::vector<VkBuffer> counterBuffers;
  for (const XfbTarget& x : in.xfbTargets) {
    const VkDeviceSize offset = 0, size = VK_WHOLE_SIZE;
    vk_.bindXfb(w.cmd, x.slot, 1, &x.mirror->buffer, &offset, &size);
    // BindInputs adds targets in rising slot order, so this only grows the list. Targets in slots
    // 0 and 2 give three entries with a null one between.
    counterBuffers.resize(x.slot + 1, VK_NULL_HANDLE);
    counterBuffers[x.slot] = x.counter->buffer;
  }
  // Slots without a target keep a null counter: the draw never writes them.
  std::vector<VkDeviceSize> counterOffsets(counterBuffers.size(), 0);
  if (!in.xfbTargets.empty())
    vk_.beginXfb(w.cmd, 0, static_cast<u32>(counterBuffers.size()), counterBuffers.data(), counterOffsets.data());
  if (r.kind == DrawKind::DrawAuto) {
    assert(in.autoCounter);
    // The device works out the vertex count as (counter - offset) / stride: 160 bytes filled,
    // offset 64 and stride 16 draw 6 vertices.
    vk_.drawXfb(w.cmd, 1, 0, in.autoCounter->buffer, 0, state.vertexBuffers[0].offset, state.vertexBuffers[0].stride);
  } else if (in.indexed) {
    vkCmdDrawIndexed(w.cmd, r.indexCount, r.instanceCount, r.startIndex, r.baseVertex, r.startInstance);
  } else {
    vkCmdDraw(w.cmd, r.vertexCount, r.instanceCount, r.startVertex, r.startInstance);
  }
  // Ending with the same counters stores how far each target was filled, which the next draw into
  // it or a DrawAuto reads.
  if (!in.xfbTargets.empty())
    vk_.endXfb(w.cmd, 0, static_cast<u32>(counterBuffers.size()), counterBuffers.data(), counterOffsets.data());
  // Writes through UAVs and stream output are seen by the next work: it
  // begins after a barrier, outside this pass.
  if (!w.written.empty() || !in.xfbTargets.empty()) Batch::EndPass(w);
  // Added after the test above, as are the attachments below: attachment writes of this draw alone
  // do not end the pass, so the next draw can share it.
  for (const XfbTarget& x : in.xfbTargets) w.written.push_back(state.streamOut[x.slot].buffer.get());
  // What the draw wrote stays on the device until the bytes are next used.
  for (size_t i = 0; i < t.views.size(); ++i)
    if (!t.IsDepth(i) || t.depthWrites) w.written.push_back(t.views[i]->GetResourcePtr());
}

}  // namespace plat::gpu::vkexec
