#include "game/stage/stage_object_drawers.h"

#include <cassert>

void DrawStageObjectLists(orgl::CDX11SynergisticGraphicsContext* c, bool greaterDepth, StageObjectDrawer drawer,
                          IStageMeshLists* lists) {
  assert(c && lists);
  switch (drawer) {
    case StageObjectDrawer::kA: DrawStageOpaqueLists(c, greaterDepth, lists); break;
    case StageObjectDrawer::kB: DrawStageList3(c, greaterDepth, lists); break;
    case StageObjectDrawer::kC: DrawStageBlendedList(c, greaterDepth, lists); break;
    case StageObjectDrawer::kShadow: DrawStageMaskedList(c, lists); break;
  }
}

StageMeshPass MakeStageObjectPass(const StageObjectDrawData& data, const StageViewDrawRecord& record,
                                  const StageObjectPassInputs& inputs) {
  StageMeshPass pass;
  pass.context = record.pass ? record.pass->context : nullptr;
  pass.manager = inputs.manager;
  pass.greaterDepth = inputs.greaterDepth;
  pass.stage = &data.part;
  pass.bank = StageObjectBank(record.passNumber);
  pass.lightView = inputs.lightView;
  pass.ambientSpecular = inputs.ambientSpecular;
  pass.multiAmbient = inputs.multiAmbient;
  pass.patternMap = inputs.patternMap;
  pass.transformSource = data.transformSource;
  pass.sharedTextureCount = data.sharedTextureCount;
  pass.lightMapSlot = data.lightMapSlot;
  pass.emissiveScale = data.emissiveScale;
  pass.partRecords = data.partRecords;
  pass.partRecordCount = data.partRecordCount;
  pass.instances = data.instances;
  pass.instanceCount = data.instanceCount;
  pass.lists = record.drawLists;
  pass.shadowMapper = inputs.shadowMapper;
  pass.fader = inputs.fader;
  return pass;
}

namespace {

// The data and pass of a record that can draw; null data when it cannot.
const StageObjectDrawData* Drawable(const StageViewDrawRecord& record, const StageObjectPassInputs& inputs) {
  const auto* data = static_cast<const StageObjectDrawData*>(record.objectDrawData);
  if (!data || !data->materials || !record.pass || !record.pass->context || !record.drawLists) return nullptr;
  if (!inputs.manager || !inputs.lightView) return nullptr;
  return data;
}

}  // namespace

bool DrawStageObjects(const StageViewDrawRecord& record, StageObjectDrawer drawer,
                      const StageObjectPassInputs& inputs) {
  const StageObjectDrawData* data = Drawable(record, inputs);
  if (!data) return false;
  const StageMeshPass pass = MakeStageObjectPass(*data, record, inputs);
  CStageMeshDraw draw(data->materials);
  CStageMeshLists lists(&draw, &pass);
  DrawStageObjectLists(pass.context, inputs.greaterDepth, drawer, &lists);
  return true;
}

bool DrawStageObjectCascade(const StageViewDrawRecord& record, u32 cascade, const StageObjectPassInputs& inputs) {
  const StageObjectDrawData* data = Drawable(record, inputs);
  if (!data || cascade >= 4) return false;
  const StageMeshPass pass = MakeStageObjectPass(*data, record, inputs);
  CStageMeshDraw draw(data->materials);
  CStageMeshLists lists(&draw, &pass);
  DrawStageShadowCascade(pass.context, cascade, &lists);
  return true;
}
