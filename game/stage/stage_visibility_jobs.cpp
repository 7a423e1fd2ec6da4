/*
 * Decides which stage objects are drawn and in what order, in three jobs that hand lists to one
 * another. RunGatherJob walks grid rows and object chains and writes list A, one entry per object
 * that shows or casts. RunCullJob expands the entries into instances, adds free-standing objects
 * and writes list B. RunDrawItemJob turns list B into draw items (list C) and sort keys (list D),
 * then sorts the keys by bucket. The counts of lists A and B include records that did not fit, so
 * a reader must clamp them to the capacity.
 */
#include "game/stage/stage_visibility_jobs.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>
#include "game/data/flow_state_ids.h"

namespace {

// The jobs write their output through two banks in the work block: a full
// bank is copied to the list at once, the last part by FlushBank.
template <class Work, class Record>
void StoreBanked(Work& work, u32 capacity, void* items, const Record& r) {
  constexpr u32 kBank = std::extent_v<decltype(Work::bank), 1>;
  // stored counts the records kept, flushed is the list index of the current bank's first record,
  // and accepted also counts records past the capacity. With capacity 2 and three calls, stored
  // ends at 2 and accepted at 3.
  if (work.stored < capacity) {
    work.bank[work.currentBank][work.stored - work.flushed] = r;
    ++work.stored;
    // Records go to slot stored - flushed, so flushed must catch up as soon as a bank is full, or
    // the next write would run past the bank.
    if (work.stored - work.flushed == kBank) {
      std::memcpy(static_cast<Record*>(items) + work.flushed, work.bank[work.currentBank], sizeof work.bank[0]);
      work.flushed = work.stored;
      work.currentBank ^= 1;
    }
  }
  ++work.accepted;
}

// A partly filled bank reaches the list only through this call, which must follow the last
// StoreBanked. It leaves the counters as they are.
template <class Work>
void FlushBank(Work& work, void* items) {
  using Record = std::remove_reference_t<decltype(work.bank[0][0])>;
  const u32 pending = work.stored - work.flushed;
  if (pending != 0)
    std::memcpy(static_cast<Record*>(items) + work.flushed, work.bank[work.currentBank], pending * sizeof(Record));
}

constexpr f32 kSegmentSlack = 1.1920929e-5f;
constexpr f32 kSeeThroughFade = 0.125f;
constexpr f32 kFarOpaqueDistance = 10000.0f;
constexpr f32 kFreeFarStart = 15000.0f;

// Smallest clip w of the eight corners of a local box carried by `world`
// and then the view-projection.
f32 NearestDepth(const orgl::S_FLOAT_MATRIX44& viewProjection, const orgl::S_FLOAT_MATRIX44& world, const f32 centre[3],
                 const f32 half[3]) {
  orgl::S_FLOAT_MATRIX44 m;
  Mat44Multiply(&m, &world, &viewProjection);
  f32 nearest = 0.0f;
  for (u32 k = 0; k < 8; ++k) {
    const orgl::S_FLOAT_VECTOR4 corner = {centre[0] + ((k & 1) ? half[0] : -half[0]),
                                          centre[1] + ((k & 2) ? half[1] : -half[1]),
                                          centre[2] + ((k & 4) ? half[2] : -half[2]), 1.0f};
    orgl::S_FLOAT_VECTOR4 clip;
    Vec4Transform(&clip, &m, &corner);
    // The k == 0 case seeds the minimum; without it a box wholly in front of the camera would
    // report 0.
    if (k == 0 || clip.w < nearest) nearest = clip.w;
  }
  return nearest;
}

// The oriented box record the masked plane test takes: the matrix's rows 0-2
// as axes, the local centre through the matrix as row 3.
orgl::S_FLOAT_MATRIX44 OrientedBox(const orgl::S_FLOAT_MATRIX44& world, const f32 centre[3]) {
  orgl::S_FLOAT_MATRIX44 box = world;
  const orgl::S_FLOAT_VECTOR4 c = {centre[0], centre[1], centre[2], 1.0f};
  orgl::S_FLOAT_VECTOR4 w;
  Vec4Transform(&w, &world, &c);
  box.m[3][0] = w.x;
  box.m[3][1] = w.y;
  box.m[3][2] = w.z;
  box.m[3][3] = 1.0f;
  return box;
}

// The segment (centre m, half vector h, world) against a box: the matrix's
// frame with `centre` as origin. A singular matrix meets nothing.
bool SegmentMeetsWorldBox(const orgl::S_FLOAT_VECTOR4& m, const orgl::S_FLOAT_VECTOR4& h,
                          const orgl::S_FLOAT_MATRIX44& world, const f32 centre[3], const f32 e[3], bool strict) {
  orgl::S_FLOAT_MATRIX44 inverse;
  if (!MatrixInverseIfRegular(&inverse, &world)) return false;
  // The w of 1 lets the midpoint take the inverse's translation; the w of 0 keeps it out of the
  // half vector, which is a direction.
  const orgl::S_FLOAT_VECTOR4 mp = {m.x, m.y, m.z, 1.0f};
  const orgl::S_FLOAT_VECTOR4 hv = {h.x, h.y, h.z, 0.0f};
  orgl::S_FLOAT_VECTOR4 lm;
  orgl::S_FLOAT_VECTOR4 lh;
  Vec4Transform(&lm, &inverse, &mp);
  Vec4Transform(&lh, &inverse, &hv);
  const f32 ml[3] = {lm.x - centre[0], lm.y - centre[1], lm.z - centre[2]};
  const f32 hl[3] = {lh.x, lh.y, lh.z};
  return SegmentMeetsBox(ml, hl, e, strict);
}

// ---- kind 1 ----------------------------------------------------------------------

// clamp(floor(p x 0.0002), 0, size - 1), clamped before the conversion so a
// far or NaN eye stays inside the grid.
u32 AreaCoordinate(f32 p, u32 size) {
  // The factor 0.0002 makes an area 5000 units wide: p = 12000 gives floor(2.4) = 2, or 1 in a
  // grid of size 2. A size of 0 gives 0.
  const f32 top = size > 0 ? static_cast<f32>(size - 1) : 0.0f;
  const f32 a = std::floor(p * 0.0002f);
  if (!(a > 0.0f)) return 0;
  return static_cast<u32>(std::min(a, top));
}

struct Gatherer {
  const StageGatherInput& in;
  StageGatherWork& work;

  // An area is filtered when its low byte shares no bit with the camera's mask. Against a mask of
  // 0x0105, a low byte of 4 stays and a low byte of 2 is filtered. A zero byte or a missing grid
  // entry is never filtered.
  bool AreaFiltered(u32 areaRow, u32 areaColumn) const {
    if (in.areaFilterAndFade == 0) return false;
    const u16* v = in.areaGrid.Get((u64{areaRow} << in.areaShift) + areaColumn);
    if (v == nullptr) return false;
    const u32 a = *v & 0xFF;
    return a != 0 && (a & work.cameraAreaMask) == 0;
  }

  void Store(const StageGatheredObject& entry) { StoreBanked(work, in.listA.capacity, in.listA.items, entry); }

  // The visited bit is set before the other tests, so an object reached through several cells,
  // areas or chains is judged and stored at most once. Indexes from kStageVisitedObjects up are
  // ignored, as the bit array has no place for them.
  void Visit(u32 o) {
    if (o >= kStageVisitedObjects) return;
    u64& bits = work.visited[o / 64];
    const u64 bit = u64{1} << (o % 64);
    if ((bits & bit) != 0) return;
    bits |= bit;
    const StagePlacedObjectRecord* rec = in.objects.Get(o);
    if (rec == nullptr) return;
    const u32 p = in.playerBit & 7;
    if ((rec->playerMask & (1u << p)) == 0 || (rec->flags & StagePlacedShownTo(p)) == 0) return;
    if (rec->drawKind == kStageDrawKindNever) return;
    const StageCullingPlanes& planes = in.planes;
    bool casts = planes.cascadeCount != 0 && rec->castsShadows != 0;

    const f32 centre[3] = {rec->centre.x, rec->centre.y, rec->centre.z};
    const f32 half[3] = {rec->halfExtent.x, rec->halfExtent.y, rec->halfExtent.z};
    const f32 distance = NearestDepth(in.viewProjection, rec->world, centre, half);
    u32 mask = kCullSetMain | kCullSetSecondView | (planes.cascadeCount != 0 ? kCullSetCascades : 0);
    if (planes.secondViewPresent == 0) mask &= ~kCullSetSecondView;
    const orgl::S_FLOAT_MATRIX44 box = OrientedBox(rec->world, centre);
    mask = TestBoxAgainstPlanesMasked(work.grouped, mask, box, rec->halfExtent);

    StageGatheredObject e{};
    e.colour[0] = e.colour[1] = e.colour[2] = 1.0f;
    e.object = static_cast<u16>(o);
    e.drawValue2 = rec->drawValue[2];
    bool faded = false;
    bool secondViewOn = planes.secondViewPresent != 0;
    if (rec->drawKind == kStageDrawKindNoFade) {
      e.fade = 1.0f;
      e.secondFade = 1.0f;
    } else if ((mask & kCullSetMain) != 0) {
      const f32 d = distance * in.distanceScale + in.distanceOffset;
      // The record's distanceScale is in tenths: 10 leaves the fade and shadow distances as they
      // are, 20 doubles them.
      const f32 s = static_cast<f32>(rec->distanceScale) * 0.1f;
      f32 fade = 1.0f;
      const f32 end = rec->fadeEnd * s;
      if (in.areaFilterAndFade != 0 && end != 0.0f) {
        const f32 start = rec->fadeStart * s;
        if (d >= end) {
          fade = 0.0f;
          faded = true;
        } else if (d >= start) {
          // Reaching this branch means start <= d < end, so the divisor is positive. With start
          // 100 and end 200, d = 150 gives 0.5 and may still cast, while d = 160 gives 0.4 and
          // sets faded, which clears both cast flags below.
          fade = 1.0f - (d - start) / (end - start);
          faded = fade < 0.5f;
        }
      }
      // Replaces the fade but leaves faded alone, so an object past its end distance still loses
      // its cast flags.
      if (rec->drawKind == kStageDrawKindForcedFade) fade = 0.99f;
      e.fade = fade;
      e.secondFade = fade;
      e.distance = d;
      e.drawValue0 = rec->drawValue[0];
      e.drawKind = rec->drawKind;
      e.drawValue1 = rec->drawValue[1];
      // From the shadow distance on, a casting object gives up the cascades and the second view
      // together, except in the battle cutscene state.
      if (casts && d >= rec->shadowDistance * s && in.flowState != eSTATE_BATTLE_CUTSCENE) {
        casts = false;
        secondViewOn = false;
      }
    } else {
      // Outside the main view the fade is 0, so the entry is stored only if it casts into
      // something; a forced-fade object is kept by its 0.99.
      const f32 fade = rec->drawKind == kStageDrawKindForcedFade ? 0.99f : 0.0f;
      e.fade = fade;
      e.secondFade = fade;
    }
    e.castsIntoCascade = casts && !faded && (mask & kCullSetCascades) != 0;
    e.castsIntoSecondView = secondViewOn && !faded && (mask & kCullSetSecondView) != 0;
    if (e.fade > 0.0f || e.castsIntoCascade != 0 || e.castsIntoSecondView != 0) Store(e);
  }

  void VisitList(const StageTable<u32>& heads, u64 index) {
    const u32* head = heads.Get(index);
    if (head != nullptr) VisitChain(*head);
  }

  // The chain ends at the first index outside the node table, so an out-of-range head is an empty
  // list.
  void VisitChain(u32 node) {
    // A chain longer than the node table has a cycle.
    for (u32 steps = 0; steps < in.indexes.nodes.count; ++steps) {
      const StageObjectListNode* n = in.indexes.nodes.Get(node);
      if (n == nullptr) return;
      Visit(n->object);
      node = n->next;
    }
  }

  // Offset i is where a cell's or area's objects start and offset i + 1 where they end, so the
  // last one needs an extra entry after it. An end past the array is clamped, and a range whose
  // start is not below its end visits nothing.
  void VisitRange(const StageTable<u16>& array, const StageTable<u32>& offsets, u64 from, u64 to) {
    const u32* a = offsets.Get(from);
    const u32* b = offsets.Get(to);
    if (a == nullptr || b == nullptr) return;
    const u32 end = std::min(*b, array.count);
    for (u32 k = *a; k < end; ++k) Visit(array.items[k]);
  }

  void VisitCells(u32 row, u32 c0, u32 c1) {
    if (c0 >= c1) return;
    const u64 base = u64{row} << in.columnShift;
    VisitRange(in.indexes.cellArray, in.indexes.cellOffsets, base + c0, base + c1);
  }

  void VisitAreaLists(u32 areaRow, u32 minFirst, u32 maxEnd) {
    // maxEnd is exclusive and must be above 0, which the callers ensure by checking minFirst
    // against it. With minFirst 7 and maxEnd 21, areas 0 to 2 are visited.
    for (u32 a = minFirst / 10; a <= (maxEnd - 1) / 10; ++a) {
      if (!AreaFiltered(areaRow, a)) VisitList(in.indexes.areaHeads, (u64{areaRow} << in.areaShift) + a);
    }
  }

  // An area is ten by ten cells. In each block of ten rows, areas covered by all ten spans are
  // read from the area table in one range and the remaining columns cell by cell; rows after the
  // last full block read cell ranges only. The cell and area chains are walked as well, and the
  // global chain comes last, whatever the spans are.
  void Run() {
    const u32 rows = std::min<u32>(in.rowCount, kStageGridMaxRows);
    // Camera area mask.
    const u32 ax = AreaCoordinate(in.eye.x, in.areaWidth);
    const u32 az = AreaCoordinate(in.eye.z, in.areaHeight);
    const u16* v = in.areaGrid.Get((u64{az} << in.areaShift) + ax);
    // Must be set before the first AreaFiltered call. Both bytes of the camera's own area count:
    // 0x0104 gives 0x0105. Without a grid entry the mask is 0, which shares no bit with any area.
    work.cameraAreaMask = v != nullptr ? ((*v >> 8) | *v) & 0xFFFF : 0;

    const u32 blocks = rows / 10;
    for (u32 b = 0; b < blocks; ++b) {
      u32 minFirst = 65535, maxEnd = 0, maxFirst = 0, minEnd = 65535;
      for (u32 r = 10 * b; r < 10 * b + 10; ++r) {
        const u32 first = RowSpanFirst(work.spans[r]);
        const u32 end = first + RowSpanCount(work.spans[r]);
        if (first == end) {
          // One empty row means no area is covered by all ten rows; these two values force i0 >=
          // i1 below.
          maxFirst = 65535;
          minEnd = 0;
          continue;
        }
        for (u32 c = first; c < end; ++c) {
          if (!AreaFiltered(b, c / 10)) VisitList(in.indexes.cellHeads, (u64{r} << in.columnShift) + c);
        }
        minFirst = std::min(minFirst, first);
        maxEnd = std::max(maxEnd, end);
        maxFirst = std::max(maxFirst, first);
        minEnd = std::min(minEnd, end);
      }
      if (minFirst >= maxEnd) continue;
      // The start is rounded up and the end down, which leaves the areas inside all ten spans.
      // With maxFirst 13 and minEnd 47, i0 = 2 and i1 = 4: areas 2 and 3 are read whole, and a row
      // spanning columns 13 to 46 reads 13 to 19 and 40 to 46 by cells.
      const u32 i0 = (maxFirst + 9) / 10;
      const u32 i1 = minEnd / 10;
      if (i0 >= i1) {
        for (u32 r = 10 * b; r < 10 * b + 10; ++r) {
          const u32 first = RowSpanFirst(work.spans[r]);
          VisitCells(r, first, first + RowSpanCount(work.spans[r]));
        }
      } else {
        for (u32 r = 10 * b; r < 10 * b + 10; ++r) {
          const u32 first = RowSpanFirst(work.spans[r]);
          const u32 end = first + RowSpanCount(work.spans[r]);
          VisitCells(r, first, std::min(end, 10 * i0));
          VisitCells(r, std::max(first, 10 * i1), end);
        }
        for (u32 a = i0; a < i1; ++a) {
          if (AreaFiltered(b, a)) continue;
          const u64 index = (u64{b} << in.areaShift) + a;
          VisitRange(in.indexes.areaArray, in.indexes.areaOffsets, index, index + 1);
        }
      }
      VisitAreaLists(b, minFirst, maxEnd);
    }

    u32 minFirst = 65535, maxEnd = 0;
    for (u32 r = blocks * 10; r < rows; ++r) {
      const u32 first = RowSpanFirst(work.spans[r]);
      const u32 end = first + RowSpanCount(work.spans[r]);
      if (first == end) continue;
      VisitCells(r, first, end);
      for (u32 c = first; c < end; ++c) VisitList(in.indexes.cellHeads, (u64{r} << in.columnShift) + c);
      minFirst = std::min(minFirst, first);
      maxEnd = std::max(maxEnd, end);
    }
    if (minFirst < maxEnd) VisitAreaLists(blocks, minFirst, maxEnd);

    VisitChain(in.indexes.globalHead);
  }
};

// ---- kind 2 ----------------------------------------------------------------------

struct Culler {
  StageCullInput& in;
  StageCullWork& work;

  void Store(const StageCulledInstance& r) { StoreBanked(work, work.capacity, in.listB.items, r); }

  // Level 2 down to the lowest allowed while the distance is below the
  // level's threshold x scale; scale 0 goes all the way down.
  u32 DetailLevel(const StageDetailLevelEntry& entry, f32 s, f32 distance) const {
    // With thresholds 50 and 100 for levels 1 and 2, s = 1 and lowest level 0, a distance of 120
    // stays at 2, 70 stops at 1 and 20 reaches 0. The result is never above 2.
    u32 level = 2;
    while (level > in.lowestLevel) {
      if (s != 0.0f && distance >= entry.threshold[level] * s) break;
      --level;
    }
    return level;
  }

  static StageCulledInstance Blank(u32 instance) {
    StageCulledInstance r{};
    r.colour[0] = r.colour[1] = r.colour[2] = 1.0f;
    r.instance = static_cast<u16>(instance);
    // 0xFF marks a placed instance, and the draw job branches on it; VisitFree overwrites it
    // together with the owner.
    r.variant = 0xFF;
    r.owner = kStageInstanceOwner;
    return r;
  }

  // An instance without a model has no box, so its origin alone gives the depth and no plane test
  // is made. It serves the main view only, as no cascade or second-view bit is set.
  void VisitPoint(u32 i, const StageDrawInstanceRecord& inst, const StageGatheredObject& g) {
    if (!(g.secondFade > 0.0f) || inst.drawn == 0) return;
    if (inst.detailIndex >= work.detailCount) return;
    const orgl::S_FLOAT_VECTOR4 pos = {inst.world.m[3][0], inst.world.m[3][1], inst.world.m[3][2], 1.0f};
    orgl::S_FLOAT_VECTOR4 clip;
    Vec4Transform(&clip, &in.viewProjection, &pos);
    StageCulledInstance r = Blank(i);
    r.fade = g.secondFade;
    r.finalFade = g.secondFade;
    r.distance = clip.w * in.distanceScale + in.distanceOffset;
    r.level = static_cast<u8>(DetailLevel(work.detail[inst.detailIndex], inst.detailScale * 0.1f, clip.w));
    r.drawFlag = inst.drawFlag;
    r.seeThrough = inst.seeThrough;
    r.drawValue2 = g.drawValue2;
    Store(r);
  }

  void Visit(u32 i, const StageGatheredObject& g) {
    const StageDrawInstanceRecord& inst = in.instances.items[i];
    // Once set, the flag stays in the job's input and switches on the segment test below for this
    // and later instances.
    if (inst.seeThrough != 0) in.flags |= kStageCullInputSeeThroughMet;
    if (inst.model == kStageNoModel) return VisitPoint(i, inst, g);
    if (inst.type >= 2) return;
    const StageDrawModelRecord* model = in.models[inst.type].Get(inst.model);
    if (model == nullptr || inst.detailIndex >= work.detailCount) return;
    const StageDetailLevelEntry& detail = work.detail[inst.detailIndex];
    const StageCullingPlanes& planes = in.planes;

    // Only views the gather job left open are tested, so its shadow distance and fade decisions
    // carry over through the cast flags.
    u32 mask = (g.secondFade > 0.0f ? kCullSetMain : 0) | (g.castsIntoCascade != 0 ? kCullSetCascades : 0) |
               (g.castsIntoSecondView != 0 ? kCullSetSecondView : 0);
    if (planes.cascadeCount == 0) mask &= ~kCullSetCascades;
    if (planes.secondViewPresent == 0) mask &= ~kCullSetSecondView;
    const orgl::S_FLOAT_MATRIX44 box = OrientedBox(inst.world, model->centre);
    const orgl::S_FLOAT_VECTOR4 half = {model->halfExtent[0], model->halfExtent[1], model->halfExtent[2], 0.0f};
    mask = TestBoxAgainstPlanesMasked(work.grouped, mask, box, half);
    u8 drawFlag = inst.drawFlag;
    // Overrides the plane test: an origin-anchored instance standing at the x and z origin goes to
    // the main view and to no shadow view.
    if (g.drawKind == kStageDrawKindOriginAnchored && std::fabs(inst.world.m[3][0]) <= kSegmentSlack &&
        std::fabs(inst.world.m[3][2]) <= kSegmentSlack) {
      mask = kCullSetMain;
      drawFlag = 1;
    }

    const f32 s = static_cast<f32>(inst.detailScale) * 0.1f;
    f32 d = in.distanceOffset;
    // 4 stands for an instance that is not in the main view. DetailLevel returns at most 2, so the
    // level > 3 test below and the draw job's level < 3 test can tell the two apart.
    u32 level = 4;
    f32 seeThroughFade = 1.0f;
    u8 flags = (detail.flags & kStageDetailFlag) ? kStageCulledDetailFlag : 0;
    if ((mask & kCullSetMain) != 0) {
      const f32 distance = NearestDepth(in.viewProjection, inst.world, model->centre, model->halfExtent);
      d = distance * in.distanceScale + in.distanceOffset;
      level = DetailLevel(detail, s, distance);
      // The test is strict, so a box that holds the target end of the segment does not count as
      // being in the way.
      if (in.seeThroughOn != 0 && (in.flags & kStageCullInputSeeThroughMet) != 0 &&
          SegmentMeetsWorldBox(work.segmentCentre, work.segmentHalf, inst.world, model->centre, model->halfExtent,
                               true)) {
        seeThroughFade = kSeeThroughFade;
        flags |= kStageCulledSeeThrough;
      }
    }

    f32 fade = 1.0f;
    if (g.drawKind != kStageDrawKindNoFade) {
      fade = g.secondFade * inst.fadeFactor * seeThroughFade;
    } else if (s != 0.0f) {
      // These fade between the thresholds of levels 1 and 2: with near 100 and far 200, d = 150
      // gives 0.5.
      const f32 far = s * detail.threshold[2];
      const f32 near = s * detail.threshold[1];
      if (d >= far)
        fade = 0.0f;
      else if (d >= near)
        fade = 1.0f - (d - near) / (far - near);
    }
    // 0.99 is below 1, so the draw job treats the capped instance as translucent and picks another
    // bucket row.
    if (inst.fadeCap != 0 && inst.seeThrough == 0 && fade >= 1.0f) fade = 0.99f;

    const bool shadows = (mask & (kCullSetCascades | kCullSetSecondView)) != 0;
    if ((level > 3 && !shadows) || inst.drawn == 0) return;
    StageCulledInstance r = Blank(i);
    r.fade = fade;
    r.finalFade = fade;
    r.cascadeBits = (mask & kCullSetCascades) != 0 ? static_cast<u8>((mask >> 1) & 15) : 0;
    // Bit 7 carries the second view beside the level: level 4 with it is 0x84, which the draw job
    // splits again with 0x7F and 0x80.
    r.level = static_cast<u8>(level | ((mask & kCullSetSecondView) != 0 ? 0x80 : 0));
    r.flags = flags;
    r.distance = d;
    r.drawFlag = drawFlag;
    r.seeThrough = inst.seeThrough;
    r.drawValue2 = g.drawValue2;
    r.fadeCap = static_cast<i8>(inst.fadeCap);
    Store(r);
  }

  // The matrix rows, three axes and the centre, are taken to clip space, where the sums of their
  // absolute values weighted by the box give its extents. No shadow view is considered, so the
  // record carries no cascade or second-view bits.
  void VisitFree(const StageFreeObjectRecord& f) {
    orgl::S_FLOAT_VECTOR4 t[4];
    for (u32 i = 0; i < 4; ++i) {
      const orgl::S_FLOAT_VECTOR4 row = {f.world.m[i][0], f.world.m[i][1], f.world.m[i][2], f.world.m[i][3]};
      Vec4Transform(&t[i], &in.viewProjection, &row);
    }
    const orgl::S_FLOAT_VECTOR4& c = t[3];
    f32 ext[4] = {};
    for (u32 i = 0; i < 4; ++i) {
      ext[0] += std::fabs(f.box[i] * t[i].x);
      ext[2] += std::fabs(f.box[i] * t[i].z);
      ext[3] += std::fabs(f.box[i] * t[i].w);
    }
    // W is the centre's clip w plus the box's extent in w, and depth must overlap 0 to W. With W =
    // 10 and ext[2] = 3, a centre z of 12 passes (7 - 3 <= 5) and a z of -4 fails (9 - 3 > 5).
    // Clip y takes no part.
    const f32 W = c.w + ext[3];
    const bool always = f.alwaysDrawn != 0;
    if (!always && !(W > 0.0f && std::fabs(c.x) - ext[0] <= W && std::fabs(c.z - W * 0.5f) - ext[2] <= W * 0.5f)) return;
    const f32 d = c.w * in.distanceScale + in.distanceOffset;
    f32 r = 1.0f;
    if (f.fadeEnd > 0.0f) {
      // This comes before the alwaysDrawn case, so such an object skips the view test and the
      // gradual fade but still disappears from fadeEnd on.
      if (d >= f.fadeEnd) return;
      if (d > f.fadeStart) r = 1.0f - (d - f.fadeStart) / (f.fadeEnd - f.fadeStart);
    }
    f32 fade = f.baseFade * r;
    u8 flags = 0;
    if (always) {
      fade = 1.0f;
    } else {
      const f32 origin[3] = {0, 0, 0};
      const f32 e[3] = {f.box[0], f.box[1], f.box[2]};
      // The see-through value is a cap here, not a factor, so an object already fainter keeps its
      // fade. The test is not strict: a box around the target counts too.
      if (fade > kSeeThroughFade &&
          SegmentMeetsWorldBox(work.segmentCentre, work.segmentHalf, f.world, origin, e, false)) {
        fade = kSeeThroughFade;
        flags = kStageCulledSeeThrough;
      }
    }
    // The identifier goes into the instance field; with owner and variant it lets FindFreeObject
    // in the draw job find this record again.
    StageCulledInstance out = Blank(f.identifier);
    out.fade = fade;
    out.finalFade = fade;
    out.flags = flags;
    out.variant = f.variant;
    out.owner = f.owner;
    out.distance = d;
    out.drawFlag = f.fadeStart >= kFreeFarStart ? 1 : 0;
    out.drawValue2 = 2;
    out.fadeCap = 0;
    Store(out);
  }

  void Run() {
    const u32 gathered = std::min(in.listA.count, in.listA.capacity);
    const auto* entries = static_cast<const StageGatheredObject*>(in.listA.items);
    for (u32 k = 0; entries != nullptr && k < gathered; ++k) {
      const StageGatheredObject& g = entries[k];
      const StagePlacedObjectRecord* obj = in.objects.Get(g.object);
      if (obj == nullptr || in.instances.items == nullptr) continue;
      // List B names instances by u16: later ones cannot be drawn.
      const u64 end = std::min<u64>({u64{obj->firstInstance} + obj->instanceCount, in.instances.count, u64{1} << 16});
      // The end is summed in 64 bits, so a large firstInstance cannot wrap round to a small end.
      for (u64 i = obj->firstInstance; i < end; ++i) Visit(static_cast<u32>(i), g);
    }
    for (u32 k = 0; in.freeObjects.items != nullptr && k < in.freeObjects.count; ++k) {
      if (in.freeObjects.items[k].inUse != 0) VisitFree(in.freeObjects.items[k]);
    }
  }
};

// ---- kind 3 ----------------------------------------------------------------------

constexpr u8 kBucketE[16] = {0, 5, 5, 5, 7, 10, 8, 8, 0, 0, 5, 5, 7, 7, 8, 8};
// Indexed by 2 * row + sort3, like kBucketE. The value becomes bit 21 of the packed key and is set
// only for flagged main parts whose sort3 is 1.
constexpr u8 kBucketF[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0};
// An unflagged shadow part whose sort3 is 1 gets this value: row 2 leads to entry 5 of kBucketE,
// so no key is made.
constexpr u32 kBucketNotDrawn = 10;

enum class MeshRole : u8 { kMain, kShadow, kSecondView };

// The results 0 to 7 are the rows of the two bucket tables. The flag moves the main and shadow
// roles up by 4; for the second view translucency does so.
u32 BucketRow(MeshRole role, bool translucent, bool flagged) {
  switch (role) {
    case MeshRole::kMain:
      return (flagged ? 4 : 0) + (translucent ? 1 : 0);
    case MeshRole::kShadow:
      return flagged ? 6 : 2;
    case MeshRole::kSecondView:
      return translucent ? 7 : 3;
  }
  return 0;
}

// The in-use free-standing object a list-B record was made from.
const StageFreeObjectRecord* FindFreeObject(const StageTable<StageFreeObjectRecord>& table,
                                            const StageCulledInstance& rec) {
  for (u32 k = 0; table.items != nullptr && k < table.count; ++k) {
    const StageFreeObjectRecord& f = table.items[k];
    if (f.inUse != 0 && f.owner == rec.owner && f.identifier == rec.instance && f.variant == rec.variant) return &f;
  }
  return nullptr;
}

bool Usable(const StageMesh* mesh) { return mesh != nullptr && mesh->parts != nullptr; }

// Gives each list B record up to three items (main, shadow, second view) and each item one key per
// drawn part. Keys point at items in list C and at parts in the model data, so both must stay in
// place while list D is in use.
void BuildDrawItems(StageDrawInput& in) {
  auto* items = static_cast<StageDrawInstance*>(in.listC.items);
  auto* keys = static_cast<StageSortKey*>(in.listD.items);
  u32 itemCount = 0;
  u32 keyCount = 0;
  const u32 records = std::min(in.listB.count, in.listB.capacity);
  const auto* culled = static_cast<const StageCulledInstance*>(in.listB.items);
  for (u32 k = 0; culled != nullptr && k < records; ++k) {
    const StageCulledInstance& rec = culled[k];
    const StageDrawInstanceRecord* inst = in.instances.Get(rec.instance);
    if (inst == nullptr || inst->model == kStageNoModel || inst->type >= 2) continue;
    const StageDrawModelRecord* model = in.models[inst->type].Get(inst->model);
    if (model == nullptr) continue;

    StageDrawInstance item{};
    const orgl::S_FLOAT_MATRIX44* world = &inst->world;
    if (rec.variant != 0xFF) {
      const StageFreeObjectRecord* free = FindFreeObject(in.freeObjects, rec);
      if (free != nullptr) world = &free->world;
    }
    // The matrix is stored transposed without its fourth column, so the translation in row 3 ends
    // up in rows[r][3].
    for (u32 r = 0; r < 3; ++r)
      for (u32 c = 0; c < 4; ++c) item.rows[r][c] = world->m[c][r];
    const StageMesh* main = nullptr;
    const StageMesh* shadow = nullptr;
    const StageMesh* second = nullptr;
    bool translucent = false;
    if (rec.variant == 0xFF) {
      item.instance = rec.instance;
      item.owner = kStageInstanceOwner;
      if (in.mode == 0) {
        const u32 level = rec.level & 0x7F;
        if (level < 3) {
          main = model->mesh[level];
          translucent = rec.finalFade < 1.0f;
        }
        // An instance outside the main view has no main mesh, so its shadow comes from mesh slot
        // 3; the second view then falls back to slot 0.
        if (rec.cascadeBits != 0) shadow = main != nullptr ? main : model->mesh[3];
        if ((rec.level & 0x80) != 0) second = model->mesh[level < 3 ? level : 0];
      } else {
        // In this mode one table gives the mesh, with no shadow, second view or translucency.
        // Free-standing objects get no mesh and so no item.
        const StageMesh* const* m = in.modelMeshes.Get(inst->model);
        main = m != nullptr ? *m : nullptr;
      }
    } else {
      item.instance = 0xFFFF;
      item.owner = rec.owner;
      if (in.mode == 0) {
        const StageDrawModelRecord* const* m = in.freeMeshes.Get(inst->meshTableIndex);
        if (m != nullptr && *m != nullptr && rec.variant < 4) main = (*m)->mesh[rec.variant];
        translucent = rec.finalFade < 1.0f;
      }
    }
    item.colour[0] = rec.colour[0];
    item.colour[1] = rec.colour[1];
    item.colour[2] = rec.colour[2];
    item.colour[3] = rec.finalFade;
    item.finalFade = rec.finalFade;
    item.drawTag = in.drawTag;
    item.seeThrough = rec.flags & kStageCulledSeeThrough;
    const bool flagged = (rec.flags & kStageCulledDetailFlag) != 0;

    const StageMesh* meshes[3] = {main, shadow, second};
    for (u32 role = 0; role < 3; ++role) {
      const StageMesh* mesh = meshes[role];
      if (!Usable(mesh)) continue;
      // A full list C drops the item with its keys, while a full list D drops only the keys and
      // leaves the item placed.
      if (items == nullptr || itemCount >= in.listC.capacity) continue;
      StageDrawInstance* placed = &items[itemCount++];
      *placed = item;
      placed->meshWord0 = mesh->word0;
      placed->meshWord3 = mesh->word3;
      placed->meshByte = mesh->meshByte;
      const u32 row = BucketRow(static_cast<MeshRole>(role), translucent, flagged);
      for (u32 p = 0; p < mesh->partCount && keyCount < in.listD.capacity; ++p) {
        const StageMeshPart& part = mesh->parts[p];
        if (part.type == kStagePartNeverDrawn || part.sort3 > 1) continue;
        const u32 index = 2 * row + part.sort3;
        u32 bucket = kBucketE[index];
        // The type starts at bit 0, sort1 at 8, sort2 at 16, the bucket at 24 and a shadow key's
        // cascade bits at 28. Type 2, sort1 3 and sort2 1 in bucket 5 of an unflagged mesh give
        // 0x05010302.
        u32 packed = part.type | u32{part.sort1 & 63u} << 8 | u32{part.sort2 & 31u} << 16 | u32{kBucketF[index]} << 21;
        if (role == static_cast<u32>(MeshRole::kMain)) {
          // Bucket 0 is sorted near to far; from 10000 on a key moves to bucket 1, which sorts by
          // packed value first. A set drawFlag then overrides either choice.
          if (bucket == 0 && rec.distance >= kFarOpaqueDistance) bucket = 1;
          if (rec.drawFlag != 0) bucket = rec.fadeCap != 0 ? 5 : 3;
        } else if (role == static_cast<u32>(MeshRole::kShadow)) {
          packed |= u32{rec.cascadeBits & 15u} << 28;
        } else {
          packed |= kStageKeySecondView;
        }
        if (bucket >= kBucketNotDrawn || keys == nullptr) continue;
        packed |= bucket << 24;
        keys[keyCount++] = {placed, &part, packed, rec.distance, rec.drawValue2};
      }
    }
  }
  in.listC.count = itemCount;
  if (in.listC.ownCount != nullptr) *in.listC.ownCount = itemCount;
  in.listD.count = keyCount;
  if (in.listD.ownCount != nullptr) *in.listD.ownCount = keyCount;
}

}  // namespace

// A separating-axis test in the box's own frame. The segment misses if its projection clears the
// box on one of the three box axes or on one of their cross products with the segment. On x, m =
// 3, h = 1 and e = 1 give 3 > 2, a miss; m = 2 only touches and is not rejected.
bool SegmentMeetsBox(const f32 m[3], const f32 h[3], const f32 e[3], bool strict) {
  const f32 t = kSegmentSlack;
  for (u32 k = 0; k < 3; ++k) {
    if (std::fabs(m[k]) > e[k] + std::fabs(h[k])) return false;
  }
  const f32 ah[3] = {std::fabs(h[0]), std::fabs(h[1]), std::fabs(h[2])};
  // The slack keeps rounding from rejecting a segment nearly parallel to a box axis, where the
  // cross product is close to zero.
  if (std::fabs(m[1] * h[2] - m[2] * h[1]) > e[1] * (ah[2] + t) + e[2] * (ah[1] + t)) return false;
  if (std::fabs(m[2] * h[0] - m[0] * h[2]) > e[0] * (ah[2] + t) + e[2] * (ah[0] + t)) return false;
  if (std::fabs(m[0] * h[1] - m[1] * h[0]) > e[0] * (ah[1] + t) + e[1] * (ah[0] + t)) return false;
  if (strict) {
    bool inside = true;
    // m + h is the segment's second end, which is the target in the cull job.
    for (u32 k = 0; k < 3; ++k) inside = inside && std::fabs(m[k] + h[k]) <= e[k];
    if (inside) return false;
  }
  return true;
}

// The counters, visited bits and spans are cleared first because the work block may hold values
// from an earlier run. The planes must be grouped before Run, as Visit tests boxes against
// w.grouped.
void RunGatherJob(void* input, void* work) {
  auto& in = *static_cast<StageGatherInput*>(input);
  auto& w = *static_cast<StageGatherWork*>(work);
  assert(in.planes.planeCount <= kStageCullingPlaneCapacity);
  w.stored = w.flushed = w.accepted = w.currentBank = 0;
  w.input = &in;
  std::memset(w.visited, 0, sizeof w.visited);
  GroupPlanes(in.planes, &w.grouped);
  std::memset(w.spans, 0, sizeof w.spans);
  const u32 rows = std::min<u32>(in.rowCount, kStageGridMaxRows);
  // A span running past the row's stride would read the next row's cells.
  const u32 columns = 1u << std::min<u32>(in.columnShift, 16);
  for (u32 r = 0; in.rowSpans != nullptr && r < rows; ++r) {
    const u32 first = std::min(RowSpanFirst(in.rowSpans[r]), columns);
    const u32 end = std::min(first + RowSpanCount(in.rowSpans[r]), columns);
    // Packed in the form that RowSpanFirst and RowSpanCount read back. With columnShift 3 there
    // are 8 columns, so a span from 6 with count 5 becomes 6 with count 2.
    w.spans[r] = (first << 16) | (end - first);
  }
  // Capacity 0 makes StoreBanked count without keeping records, so a null list still gets its
  // total.
  if (in.listA.items == nullptr) in.listA.capacity = 0;
  Gatherer{in, w}.Run();
  FlushBank(w, in.listA.items);
  in.listA.count = w.accepted;
  if (in.listA.ownCount != nullptr) *in.listA.ownCount = w.accepted;
}

void RunCullJob(void* input, void* work) {
  auto& in = *static_cast<StageCullInput*>(input);
  auto& w = *static_cast<StageCullWork*>(work);
  assert(in.planes.planeCount <= kStageCullingPlaneCapacity);
  GroupPlanes(in.planes, &w.grouped);
  w.stored = w.flushed = w.accepted = w.currentBank = 0;
  w.input = &in;
  w.capacity = in.listB.items != nullptr ? in.listB.capacity : 0;
  // Visit and VisitPoint skip a detailIndex at or past this clamped count, so the copied table is
  // read only where it was filled.
  w.detailCount = in.detail.items != nullptr ? std::min(in.detail.count, kStageDetailTableCapacity) : 0;
  if (w.detailCount != 0) std::memcpy(w.detail, in.detail.items, w.detailCount * sizeof(StageDetailLevelEntry));
  // Midpoint and half vector of the line from eye to target, so centre plus half is the target
  // again.
  w.segmentCentre = {(in.eye.x + in.target.x) * 0.5f, (in.eye.y + in.target.y) * 0.5f,
                     (in.eye.z + in.target.z) * 0.5f, 1.0f};
  w.segmentHalf = {(in.target.x - in.eye.x) * 0.5f, (in.target.y - in.eye.y) * 0.5f,
                   (in.target.z - in.eye.z) * 0.5f, 0.0f};
  Culler{in, w}.Run();
  FlushBank(w, in.listB.items);
  in.listB.count = w.accepted;
  if (in.listB.ownCount != nullptr) *in.listB.ownCount = w.accepted;
}

// The bucket decides first. Bucket 0 then runs near to far, bucket 5 far to near, bucket 7 by
// packed value alone, and the rest by packed value, part and distance in turn.
bool StageKeyLess(const StageSortKey& a, const StageSortKey& b) {
  const u32 ba = StageKeyBucket(a.packed);
  const u32 bb = StageKeyBucket(b.packed);
  if (ba != bb) return ba < bb;
  // std::less orders pointers into different part arrays consistently, which a plain < does not
  // promise.
  const auto partLess = [&] { return std::less<const StageMeshPart*>()(a.part, b.part); };
  switch (ba) {
    case 0:
      if (a.distance != b.distance) return a.distance < b.distance;
      if (a.packed != b.packed) return a.packed < b.packed;
      return partLess();
    case 5:
      if (a.distance != b.distance) return a.distance > b.distance;
      return partLess();
    case 7:
      return a.packed < b.packed;
    default:
      if (a.packed != b.packed) return a.packed < b.packed;
      if (a.part != b.part) return partLess();
      return a.distance < b.distance;
  }
}

void RunDrawItemJob(void* input, void* /*work*/) {
  auto& in = *static_cast<StageDrawInput*>(input);
  BuildDrawItems(in);
  auto* keys = static_cast<StageSortKey*>(in.listD.items);
  const u32 n = keys != nullptr ? std::min(in.listD.count, in.listD.capacity) : 0;
  // NaN distances would break the order's strictness; they sort as 0.
  for (u32 k = 0; k < n; ++k)
    if (std::isnan(keys[k].distance)) keys[k].distance = 0.0f;
  std::sort(keys, keys + n, StageKeyLess);
  in.bucketStart[0] = keys;
  u32 k = 0;
  // Start b is the first key whose bucket is b or higher, so a bucket runs from its start to the
  // next one and an empty bucket has equal starts. Keys in buckets 0, 0 and 5 put starts 1 to 5 at
  // key 2 and start 6 at key 3. One pass is enough because the keys are sorted by bucket.
  for (u32 b = 1; b < kStageBucketStarts; ++b) {
    while (k < n && StageKeyBucket(keys[k].packed) < b) ++k;
    in.bucketStart[b] = keys + k;
  }
  if (in.setBucketStarts != nullptr) std::memcpy(in.setBucketStarts, in.bucketStart, sizeof in.bucketStart);
}
