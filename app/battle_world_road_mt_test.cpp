// The story battle's bodies on the program's own start-up, main loop and
// shut-down over the boot folder: a new campaign from the title into its
// story battle, run once for the suites below. Each character on the
// fixture body wears the sheet and the Verlet grid of its model file,
// bound to the body's collider group (a sphere, a cylinder and a plane),
// which the battle steps each frame. Each character's rig poses its
// support joints. Each shown character's body stands in the battle's collision world as a
// sphere of its own at its body centre, and each step of the world finds
// the pairs whose bounds meet and, of those, the spheres in contact.
// The stage's river runs its water and draws in the river pass; the
// stage's objects sway in player 1's view's gusts; the stage's effect
// placement plays its falling drops, which fall from rest under the
// effect's gravity, its curved sparks, whose values follow their envelopes,
// its streamers, whose trails fill their sample rings, and its drifting
// motes, which rise and drift as their force terms and fields push them,
// and its penned drops, which the regions about their emitter wrap, end,
// tag and draw, and drops of emitters paced by their shapes' measures, and
// its coded emitters, whose modules' byte code writes their records; its
// lanterns' and beacons' chains are drawn, turned as their modes say; its
// GPU sparks' counts go into their GPU elements' rings on the render side.
// The characters' weapons are figure-plane models whose two planes the
// standing characters span between their joints every frame.
// Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/testing/effect_particles.h"
#include "app/testing/game_start_run.h"
#include "app/testing/road_script.h"
#include "engine/cloth/cloth_object.h"
#include "engine/cloth/cloth_object_set.h"
#include "engine/cloth/ponytail_object.h"
#include "engine/cloth/skinned_cloth_object.h"
#include "engine/cloth/verlet_cloth_object.h"
#include "engine/collision/collision_bodies.h"
#include "engine/environment/river.h"
#include "game/battle/attachment_list.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/player/player_data.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/unit_manager.h"
#include "game/data/flow_state_ids.h"
#include "game/rig/rig_frame.h"
#include "game/session/adapters/stage_battle.h"
#include "game/session/adapters/stage_views.h"
#include "engine/effect/effect_chain.h"
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_mesh.h"
#include "engine/effect/effect_ribbon.h"
#include "engine/effect/effect_display_list.h"
#include "engine/effect/effect_vertex.h"
#include "engine/effect/force_field.h"
#include "engine/effect/gpu_emission.h"
#include "engine/effect/particle_controller.h"
#include "engine/effect/particle_emitter.h"
#include "engine/effect/effect_object.h"
#include "engine/gfx/buffer.h"
#include "engine/effect/transform_tracker.h"
#include "game/effect/effect_controller.h"
#include "game/effect/effect_frame_target.h"
#include "game/effect/effect_manager.h"
#include "game/effect/figure_beam.h"
#include "game/render/battle_view.h"
#include "game/stage/stage.h"
#include "game/stage/stage_grass.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object.h"
#include "game/stage/stage_object_data.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_records.h"
#include "game/stage/stb_sections.h"
#include "game/session/shell_data.h"
#include "game/session/states/in_battle_state.h"
#include "tools/fixtures/battle_stage.h"
#include "tools/fixtures/effect_archive.h"
#include "tools/fixtures/game_folder.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/stage_file.h"


namespace battle_world_road_test {
namespace {

namespace fx = talv::fixtures;

// A value of a particle or emitter record at byte `at` (records are packed).
template <class T>
T ReadAt(const u8* p, i32 at) {
  T v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}
using talv::testing::Current;
using talv::testing::g_road;
using talv::testing::S_ROAD_STEP;
using talv::testing::S_RUN;
using talv::testing::Settled;
using talv::testing::When;

constexpr u32 kClothFrames = 120;  // battle frames the cloth runs before it is looked at
constexpr u32 kPoints = fx::kFixtureClothWidth * fx::kFixtureClothHeight;
constexpr u32 kBodyFrames = 120;
constexpr u32 kTiltFrames = 30;  // frames the right stick is held up after them      // battle frames the bodies are looked at on, after the cloth
constexpr f32 kOneFramesMove = 40.0f;  // farther than a character moves between two passes
constexpr f32 kRiverRisePerFrame = 200.0f / 60.0f;  // a timeline's river rate over one battle frame (60 a second)

struct S_V3 {
  f32 x = 0, y = 0, z = 0;
};
S_V3 Sub(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
f32 Dot(const S_V3& a, const S_V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
f32 Length(const S_V3& a) { return std::sqrt(Dot(a, a)); }

// The shortest and longest horizontal and vertical link of a w x h grid of
// points, row by row, widening *min and *max.
void LinkSpan(const orgl::S_FLOAT_VECTOR4* p, u32 w, u32 h, f32* min, f32* max) {
  for (u32 r = 0; r < h; ++r)
    for (u32 c = 0; c < w; ++c) {
      const u32 i = r * w + c;
      for (u32 j : {c + 1 < w ? i + 1 : i, r + 1 < h ? i + w : i}) {
        if (j == i) continue;
        const f32 link = Length(Sub(p[j], p[i]));
        *min = std::min(*min, link);
        *max = std::max(*max, link);
      }
    }
}

// What one cloth's points show, in the frame of its fixed row: x along the
// row, y up, z out of the rest plane.
struct S_CLOTH_LOOK {
  u32 colliders = 0;
  bool stepped = false;
  bool finite = true;
  f32 linkMin = 1e30f, linkMax = 0.0f;  // over the horizontal and vertical links
  f32 drop = 0.0f;                      // the fixed row's height over the bottom row's
  f32 sphereClearance = 1e30f;          // the nearest free point's distance from the sphere's centre
  f32 outOfPlane = 0.0f;                // the farthest free point from the rest plane
  f32 secondRowOff = 0.0f;              // the second row's farthest point from a spacing below the fixed row
  f32 leanMax = 0.0f;                   // the largest lean of a column link along the row (radians)
};

S_CLOTH_LOOK Look(const orgl::S_FLOAT_VECTOR4* p, u32 colliders, bool stepped) {
  S_CLOTH_LOOK look;
  look.colliders = colliders;
  look.stepped = stepped;
  constexpr u32 w = fx::kFixtureClothWidth, h = fx::kFixtureClothHeight;
  for (u32 i = 0; i < kPoints; ++i)
    look.finite = look.finite && std::isfinite(p[i].x) && std::isfinite(p[i].y) && std::isfinite(p[i].z);
  if (!look.finite) return look;
  LinkSpan(p, w, h, &look.linkMin, &look.linkMax);
  // The fixed row lies along the root joint's x; the characters stand upright.
  S_V3 x = Sub(p[w - 1], p[0]);
  const f32 span = Length(x);
  if (span <= 0.0f) return look;
  x = {x.x / span, x.y / span, x.z / span};
  const S_V3 y = {0, 1, 0};
  const S_V3 z = {x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
  f32 top = 0.0f, bottom = 0.0f;
  for (u32 c = 0; c < w; ++c) {
    top += p[c].y / w;
    bottom += p[(h - 1) * w + c].y / w;
  }
  look.drop = top - bottom;
  for (u32 i = w; i < kPoints; ++i) {
    const S_V3 d = Sub(p[i], p[0]);
    const S_V3 local = {Dot(d, x), Dot(d, y), Dot(d, z)};
    const S_V3 fromCentre = {local.x - fx::kFixtureClothSphere[0], local.y - fx::kFixtureClothSphere[1],
                             local.z - fx::kFixtureClothSphere[2]};
    look.sphereClearance = std::min(look.sphereClearance, Length(fromCentre));
    look.outOfPlane = std::max(look.outOfPlane, std::fabs(local.z));
    const S_V3 link = Sub(p[i], p[i - w]);
    const f32 length = Length(link);
    if (length > 0.0f)
      look.leanMax = std::max(look.leanMax, std::fabs(std::asin(std::clamp(Dot(link, x) / length, -1.0f, 1.0f))));
    if (i < 2 * w) {
      const S_V3 below = {Dot(link, x), Dot(link, y) + fx::kFixtureClothSpacing, Dot(link, z)};
      look.secondRowOff = std::max(look.secondRowOff, Length(below));
    }
  }
  return look;
}

// What a ponytail's nodes show, in its root's frame.
struct S_TAIL_LOOK {
  u32 colliders = 0;
  u32 subSteps = 0;
  bool finite = true;
  f32 segmentMin = 1e30f, segmentMax = 0.0f;  // base to next base, the last base to the tip
  f32 firstBaseOff = 0.0f;                     // the first node's base from its joint's rest place
  f32 drop = 0.0f;                             // the first base's height over the tip's
  u32 endUpdates = 0;                          // steps that re-read the end joint
  f32 tipOff = 0.0f;                           // the tip from its end joint's rest place
};

S_TAIL_LOOK LookAtTail(const orgl::CPonytailObject& tail) {
  S_TAIL_LOOK look;
  look.colliders = tail.GetColliderCount();
  look.subSteps = tail.GetSubSteps();
  const u32 n = tail.GetNodeCount();
  std::vector<orgl::S_FLOAT_VECTOR4> points;
  for (u32 i = 0; i < n; ++i) {
    const auto& m = tail.GetNodes()[i].matrix.m;
    points.push_back({m[3][0], m[3][1], m[3][2], 1});
  }
  points.push_back(tail.TipPoint());
  for (const orgl::S_FLOAT_VECTOR4& p : points)
    look.finite = look.finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  if (!look.finite) return look;
  for (u32 i = 0; i < n; ++i) {
    const f32 segment = Length(Sub(points[i + 1], points[i]));
    look.segmentMin = std::min(look.segmentMin, segment);
    look.segmentMax = std::max(look.segmentMax, segment);
  }
  look.firstBaseOff = Length({points[0].x - fx::kFixturePonytailBase[0], points[0].y - fx::kFixturePonytailBase[1],
                              points[0].z - fx::kFixturePonytailBase[2]});
  look.drop = points[0].y - points[n].y;
  look.endUpdates = tail.GetEndUpdates();
  look.tipOff = Length({points[n].x - fx::kFixturePonytailTip[0], points[n].y - fx::kFixturePonytailTip[1],
                        points[n].z - fx::kFixturePonytailTip[2]});
  return look;
}

// What a skinned cloth's points show, in its root's frame.
struct S_SKINNED_LOOK {
  u32 colliders = 0;
  u32 subSteps = 0;
  bool finite = true;
  f32 drivenOff = 0.0f;  // the farthest top-row point from its driver joint's rest place
  f32 linkMin = 1e30f, linkMax = 0.0f;
  f32 drop = 0.0f;       // the top row's height over the bottom row's
  f32 innerFarthest = 0.0f;  // the farthest point from the inner sphere's centre
};

S_SKINNED_LOOK LookAtSkinned(const orgl::CSkinnedClothObject& cloth) {
  S_SKINNED_LOOK look;
  look.colliders = cloth.GetColliderCount();
  look.subSteps = cloth.GetSubSteps();
  constexpr u32 w = fx::kFixtureSkinnedWidth, h = fx::kFixtureSkinnedHeight;
  const orgl::S_FLOAT_VECTOR4* p = cloth.GetCurrent();
  for (u32 i = 0; i < w * h; ++i)
    look.finite = look.finite && std::isfinite(p[i].x) && std::isfinite(p[i].y) && std::isfinite(p[i].z);
  if (!look.finite) return look;
  for (u32 c = 0; c < w; ++c)
    look.drivenOff = std::max(look.drivenOff,
                              Length({p[c].x - fx::kFixtureSkinnedBase[0] - fx::kFixtureClothSpacing * static_cast<f32>(c),
                                      p[c].y - fx::kFixtureSkinnedBase[1], p[c].z - fx::kFixtureSkinnedBase[2]}));
  LinkSpan(p, w, h, &look.linkMin, &look.linkMax);
  for (u32 c = 0; c < w; ++c) look.drop += (p[c].y - p[(h - 1) * w + c].y) / w;
  for (u32 i = 0; i < w * h; ++i)
    look.innerFarthest =
        std::max(look.innerFarthest, Length({p[i].x - fx::kFixtureSkinnedInnerCentre[0],
                                             p[i].y - fx::kFixtureSkinnedInnerCentre[1],
                                             p[i].z - fx::kFixtureSkinnedInnerCentre[2]}));
  return look;
}

// What the collision world held and found over the frames looked at.
struct S_BODIES_LOOK {
  u32 frames = 0;
  u32 bodies = 0;            // character frames with a shown model, summed over the frames
  u32 inWorld = 0;           // of those: a sphere of the world in the character's slot
  u32 owned = 0;             // of those: the slot names the character
  u32 sized = 0;             // of those: the sphere's radius is the proxy's height
  f32 farthestFromCentre = 0.0f;  // the largest distance of a sphere from its character's body centre
  u32 strayShapeFrames = 0;       // frames whose world held a shape no character owns
  u32 changedSinceTheStep = 0;    // frames a body left the world after its step (not compared)
  u64 boundPairs = 0;             // pairs of spheres whose bounds meet, over the frames
  u64 jobs = 0, jobsRun = 0;      // the world's narrow-phase jobs of its last step, and those it ran
  u32 jobsOffBoundsFrames = 0;    // frames whose jobs were not the pairs whose bounds meet
  u64 touching = 0;               // pairs of spheres that meet, over the frames
  u64 hits = 0;                   // jobs that found their pair in contact
  u32 hitsOffTouchingFrames = 0;  // frames whose hits were not the pairs that meet
  f32 leastNormalAlongCentres = 1.0f;  // a hit's normal against its centres' line (1: along it)
};

// What the rigged characters' poses showed as the cloth was looked at.
struct S_RIG_LOOK {
  u32 rigged = 0;           // characters whose model set holds a rig and its parameters
  u32 posed = 0;            // of those: a pose of every support joint
  u32 supportMoved = 0;     // support joints away from their bind pose, over the characters
  u32 supportInvalid = 0;   // support joints not finite or not of a unit rotation
  u32 othersMoved = 0;      // joints between the legs and the support joints away from their bind pose
  // Characters with a model set, and of those the ones whose set chose its
  // second instances' level from its first drawn part as it was built.
  u32 modelSets = 0;
  u32 secondLevelChosen = 0;
  // The pool's last character, which no spawn took: its effect record as the
  // battle start left it.
  bool lastTaken = true;
  bool lastRecordReset = false;
  // Active characters, and of those the ones whose auxiliary block holds
  // the set-up's two words (32-bit 0, 16-bit 192; construction sets no 192).
  u32 characters = 0;
  u32 auxReset = 0;
  // The story's field walker (fx::kFixtureWalkerModel): whether its set
  // holds the rig of entry fx::kFixtureWalkerRigEntry, and of its support
  // joints those away from the bind pose and those not finite or not of a
  // unit rotation.
  bool walkerSeen = false, walkerAltRig = false;
  u32 walkerSupportMoved = 0, walkerSupportInvalid = 0;
  // Its type, model scale and height ratio.
  u32 walkerClass = 0;
  f32 walkerModelScale = 0.0f, walkerHeightRatio = 0.0f;
};

// What the stage's river did over the frames looked at.
struct S_RIVER_LOOK {
  u32 rivers = 0;        // rivers of the stage's set
  u32 points = 0;        // the engine river's spline points
  f32 level = 0.0f;      // the engine river's water level
  f32 firstPoint[4] = {};  // its first spline point (x, y, z, width)
  u32 frames = 0;          // frames the river was looked at on
  u32 timeAdvanced = 0;    // of those: its water's time went on since the frame before
  u32 onSurface = 0;       // of those: the probe point lies on its water
  f32 lowest = 1e30f, highest = -1e30f;  // the water's height at the probe point
  f32 amplitude = 0.0f;    // the largest wave amplitude the water reported
  f32 wind[2] = {};        // the wind its water's tile blows with (x, z)
  f32 waveHeight = 0.0f;   // and the tile's wave height
  u64 drawn = 0;           // river draws of the river pass over the frames
};

// What the stage's start timeline that raises the rivers did: river 1's
// water (its engine river's level) as the battle starts and over the
// frames looked at, and the raised group's crate.
struct S_RISE_LOOK {
  u32 frames = 0;
  f32 base = 0.0f;          // river 1's base level (its record's)
  f32 atStart = -1e30f;     // its water's level as the battle starts
  f32 afterCloth = -1e30f;  // after the cloth's frames
  f32 last = -1e30f;        // and at the last frame looked at
  f32 mostInAFrame = 0.0f;  // the most it rose between two frames looked at
  u32 rising = 0;           // frames on which it rose
  u32 fell = 0;             // frames on which it fell
  u32 past = 0;             // frames on which it stood past base + the rise
  f32 firstLevel = 0.0f;    // river 0's level (the timeline leaves river 0)
  f32 crateBase = -1e30f;   // the raised group's crate: its placed height
  f32 crateHeight = -1e30f; // and the height its world matrix stands at
};

// What the stage's objects took as their wind, against the gusts of player
// 1's view, over the frames looked at.
struct S_SWAY_LOOK {
  u32 frames = 0;
  u32 blowing = 0;          // frames with a wind on the objects
  u32 offDirection = 0;     // frames whose wind was not along the view's gust direction
  f32 weakest = 1e30f, strongest = 0.0f;  // the wind's strength on the objects
  f32 leastGust = 1e30f, mostGust = 0.0f;  // the view's gust power
};

// Player 1's follow camera while the road holds its right stick up (after
// the bodies' frames): its pitch each frame, and whether the pitch's target
// was the pitch itself (the stick sets every pitch the camera keeps).
struct S_TILT_LOOK {
  std::vector<f32> pitches;
  u32 targetsAtPitch = 0;
  f32 pitchMin = 0.0f, pitchMax = 0.0f;
};

// What the world's per-view array held between frames: the entry of view 0
// against that view's camera 1 and environment.
struct S_VIEW_PARAMS_LOOK {
  u32 frames = 0;
  u32 matrixMatches = 0;  // rows 0-3 the camera's view-projection matrix
  u32 eyeMatches = 0;     // row 4 its eye
  u32 unitDirection = 0;  // row 6 the environment's direction made unit length
  f32 directionLength = 0.0f;  // that direction's own length
  u32 eyeMoves = 0;       // frames whose exported eye differs from the last one's
  f32 lastEye[4] = {};
};

// What the placed falling drops did over the frames looked at.
struct S_DROPS_LOOK {
  u32 framesPlaying = 0;    // frames an instance of the drops played
  f32 nearestPlacement = 1e30f;  // the instance's distance from the placement
  u64 drops = 0;            // live drops seen, over the frames
  u64 falling = 0;          // of those: at rest or moving straight down
  u64 fallen = 0;           // of those: as far below the emitter as a fall from rest at that speed
  f32 fastest = 0.0f;       // the fastest drop's speed
  u64 emitters = 0;         // the instances' emitters seen, over the frames
  u64 emittersWithParams = 0;  // of those: P8-P10 the record's parameters 8-10
};

// The curved sparks' particles: per element kind (1, 2, 12) the live
// particles seen over the frames, and of the quads' those whose moduled
// values lie on their envelopes at the particle's age.
struct S_CURVES_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  u64 particles[3] = {};  // rotated quads, axis quads, lights
  u64 widthOnCurve = 0, redOnCurve = 0, heightOnCurve = 0;  // of the rotated quads
  u64 spinOnCurve = 0, constants = 0, scaledOnCurve = 0;    // of the rotated quads
  f32 leastSpin = 1e30f, mostSpin = -1e30f;
  u64 axisWidthOnCurve = 0;                                 // of the axis quads
  u64 lightsAgeing = 0;                                     // lights whose age grew past 0
  f32 leastWrappedAge = 1e30f, mostWrappedAge = -1.0f;      // of the rotated quads
};

// What the streamers' particles and their display list showed.
struct S_STREAMERS_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  // By element kind: screen, rotated and axis quads, ribbons, ribbon
  // lines, blades, meshes, lights.
  u64 particles[13] = {};
  u64 drawn[13] = {};     // particles whose draw item the list's last frame holds
  u64 lightsInReach = 0;  // lights within the shapes' reach of the placement
  u64 validRings = 0;     // trail particles whose ring's head and tail lie in it
  // The ribbon's and the blade's trail frames: particles looked at, those
  // showing the frame their trail pattern gives at their age, and the
  // frames the blades were seen on.
  u64 trailsLooked[5] = {}, trailsOnPattern[5] = {};  // by trail pattern kind
  u32 bladeFramesSeen = 0;  // a bit a frame
  u32 leastSamples = 1u << 30, mostSamples = 0;  // samples in use of a trail
  // The smoothed falling ribbon [0] and blade [1]: particles looked at,
  // those that fell below the placement, the samples' points between two
  // keys, those of them on the spline through the keys and on the keys'
  // vertical line, and the most keys a ring held.
  u64 smoothLooked[2] = {}, smoothFell[2] = {}, smoothBetween[2] = {}, smoothOnSpline[2] = {};
  u32 smoothMostKeys[2] = {};
  // The frame of the streamers' display list each battle frame: frames the
  // renderer's passes drew (taken and handed back), their batches and the
  // vertices those draw, the fewest batches a frame, the opaque pass's
  // batches, batches on another texture slot than the items' 0, and the
  // blend kinds and techniques the batches were drawn with.
  u32 framesDrawn = 0;
  u64 batches = 0, vertices = 0, opaqueBatches = 0;
  u32 leastBatches = 1u << 30;
  u64 batchesOffTheSlot = 0;
  u32 blendKinds = 0;  // bit k: a batch of blend kind k
  std::set<u32> techniques;
};

// The drifting motes, by case of kDriftCases: live motes seen over the
// frames, those whose emitter-space position and velocity are finite, those
// above the emitter, those off the lift's line (x or z not 0), the fastest;
// of case 0 those as high as a rise from rest at their speed, of the drag
// cases those no faster than the drag allows, of the constant field's cases
// those whose velocity and position lean across the lift as the field and
// the lift stand to each other; of the curve cases those where the curve
// put them (or still at rest where they spawned).
struct S_DRIFT_CASE_LOOK {
  u64 seen = 0, finite = 0, risen = 0, offTheLine = 0;
  f32 fastest = 0.0f;
  u64 onTheRise = 0, withinTheDrag = 0, leaningWithTheField = 0, onTheCurve = 0;
};
// Case 0's moduled floats, by module of kDriftModules: those on their
// curve at the mote's age, and of the keys' those a sum of key values the
// step passed, and those not 0.
struct S_DRIFT_MODULE_LOOK {
  u64 onTheCurve = 0, keySums = 0, keysPassed = 0;
};
struct S_DRIFT_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  S_DRIFT_CASE_LOOK cases[fx::kDriftCaseCount];
  S_DRIFT_MODULE_LOOK modules[fx::kDriftModuleCount];
};

// The lanterns, over the frames: frames with a live lantern, live lanterns,
// those above their emitter and the deepest sunk, the oldest, and the
// lanterns seen younger than their slot's lantern the frame before (a new
// one in the slot of one that ended); links and glows seen; links led by a lantern live
// that frame, and of those the ones placed on their lantern's path (beside
// it by the spawner's point, no lower than it, finite); the links the
// chain's draw registration numbered as the start of a segment of a chain of
// all of them, and the segments due (one fewer than the links); frames with
// a chain of two links and more; the keys of
// the group's spline, those at the link of their index, and the spline's
// segments that run from their link to the next; the lanterns old enough for a link and of those the ones that
// lead one, and the lanterns whose count of links is the one their age and
// rate give (one more or less for the step the count falls on); glows owned by a
// live lantern, and of those the ones that stand beside it as it moves.
struct S_LANTERN_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  u32 framesLit = 0;
  u64 lanterns = 0, above = 0, links = 0, led = 0, onThePath = 0;
  f32 oldest = 0.0f;
  u32 renewed = 0;
  std::map<const u8*, f32> ageOfSlot;
  u64 segmentStarts = 0, segmentsDue = 0;
  u64 framesWithAChain = 0, splineKeys = 0, keysOnLinks = 0, segmentsThroughLinks = 0;
  u64 lanternsDue = 0, lanternsLinked = 0, onTheCount = 0;
  u64 glows = 0, owned = 0, beside = 0;
  f32 deepest = 0.0f;
  u32 mostLinks = 0;
  // Frames on which the group's composite field and its child were
  // restarted, ran for as long as each other, and the child held its
  // authored x and the rise its module added over its time.
  u32 fieldFrames = 0, fieldsOnRule = 0;
  f32 fieldTime = 0.0f;
  // The chain as the display list drew it: frames whose list was drawn
  // with a chain of links standing then, the links whose segment the list
  // held, the quads of those frames that run from one point of the spline
  // to its next (a link, the halfway point of the segment after it, the
  // next link), and of them the ones the lantern's width across on both
  // rails.
  u32 framesDrawn = 0;
  u64 segmentsListed = 0, segmentsOfDrawnFrames = 0, quadsAlongTheSpline = 0, quadsOfTheWidth = 0;
  // The chain's draw: links whose segment item the list's last chain holds
  // (every link leads one but the last, all in view), and the list's drawn
  // frames: their batches' vertices and the quads of the chain's and the
  // glows' items (a segment is drawn along its spline in subdivisions
  // quads, a glow in one).
  u64 linksChained = 0, glowsChained = 0;
  u32 listFramesDrawn = 0;
  u64 drawnVertices = 0, drawnQuads = 0;
};

// The penned drops, over the frames (PenLayout): of each wrapping element,
// the drops seen, those whose position in the shape's frame is where the
// kind's wrap puts their simulated one (a finite position beside the axis),
// and those it moved; of the ending, tagging, drawing and tag-or-refresh
// elements, the drops seen, those whose state is the one the region's rule
// gives their simulated height, and those in the marked state (the ending
// element: those below its floor and the lowest); of the measured drops,
// each kind's count at the last frame, the drops inside the kind's shape,
// and the shell's drops off its equator.
struct S_PEN_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  static constexpr u32 kWraps = fx::PenLayout{}.wrapElements;
  static constexpr u32 kMeasured = fx::PenLayout{}.measuredKinds + 2;  // and the box without volume, the point
  u64 wrapSeen[kWraps] = {}, wrapOnRule[kWraps] = {}, wrapMoved[kWraps] = {};
  u64 endSeen = 0, belowFloor = 0;
  f32 lowest = 0.0f;
  u64 ruleSeen[3] = {}, onRule[3] = {}, marked[3] = {};  // tag, draw, tag or refresh
  u32 measuredCount[kMeasured] = {};
  u64 measuredSeen[kMeasured] = {}, inShape[kMeasured] = {};
  u64 offTheEquator = 0;
  // Of the measured drops with patterns (kinds 1-4): those whose rectangle
  // is the frame (and scroll) their pattern gives at their age, and, for
  // the loop and the step, those past their start frame.
  u64 patternSeen[4] = {}, patternOnRule[4] = {}, patternMoved[4] = {};
  // Of the measured drops with decaying curves (PenLayout's decayRamps):
  // those whose value lies within the curve's bounds at their age.
  u64 decaySeen[6] = {}, decayOnRule[6] = {};
};

// The coded emitter, over the frames: frames on which its record was read,
// frames on which each module's value was the one its code gives
// (CodedEmitterLayout, in order: P1-P6, the four vectors, the second
// emitter's matrix), and
// the frames on which the elapsed time its modules read had grown.
struct S_CODED_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  static constexpr u32 kValues = 16;
  u32 framesRead = 0, onRule[kValues] = {}, grown = 0;
  f32 lastElapsed = -1.0f;
  // The third emitter's floats (kCodedScalars): frames on which each was
  // what its code gives, and the noises' distinct values.
  u32 scalarsOnRule[fx::kCodedScalarCount] = {};
  std::set<f32> noises[2];
  // The fifth emitter's random P0: frames within its spread, and its values.
  u32 randomWithin = 0;
  std::set<f32> randoms;
};

// What the stamped sparks' spawn list gave each live spark: sparks on each
// rule of StampedSparkLayout, over the frames.
struct S_STAMPED_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  u32 mostAlive = 0;  // the most live sparks of one frame
  static constexpr u32 kRules = 18;
  u64 sparks = 0, onRule[kRules] = {};
};

// The puff at the battle's start (emitting, its sparks within their life)
// and on the bodies' frames (ended by itself).
struct S_PUFF_LOOK {
  bool seenAtStart = false;
  f32 nearestPlacement = 1e30f;
  f32 startElapsed = -1.0f;
  bool rateOnCurve = false;
  u32 sparksAtStart = 0, sparksWithinLife = 0;
  u32 lanternsAtStart = 0, lanternsWithinLife = 0;  // its group's lanterns
  u32 bodyFramesPlaying = 0;
};

// The GPU sparks, over the frames: frames playing, and of those the ones on
// which the effect's object is flagged GPU-updated, every element's buffers
// are of its size (particle records and a count word; the quad's draw
// buffer six vertices of 32 bytes a particle, none for the children) and
// no buffer waits for its clear pass. Per element: frames on which the
// ring's start and the counts not yet spawned (pending, committed, to
// spawn) add up, over the ring (the quad's particle count), to what the
// emitter emitted (its rate over its elapsed time less its remainder), the
// frames its ring wrapped, and how far it moved.
struct S_GPU_SPARK_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  u32 flagged = 0, buffersOnRule = 0, cleared = 0;
  u32 onTheCount[3] = {}, wraps[3] = {};
  u64 moved[3] = {};
  u32 lastRing[3] = {~0u, ~0u, ~0u};
  // Frames on which the controller's time is the emitter's (both run with
  // the effect's steps from 0) and its parameters are its initial ones.
  u32 controllerOnRule = 0;
};

// The beacons, over the frames, for each of their chains (BeaconLayout:
// towards the eye, along the camera's down): frames with a chain of two
// links and more, the segments due (one fewer than the links) and those in
// the list's last chain; the segments whose sides were looked at (for the
// chain towards the eye every one whose sides are not degenerate, for the
// other the chained ones) and of those the ones whose sides are the ones the
// chain's mode gives from the list's camera.
struct S_BEACON_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  u32 framesWithAChain[2] = {};
  u64 segmentsDue[2] = {}, segmentsChained[2] = {}, sidesLooked[2] = {}, sidesOnRule[2] = {};
  // The beacons of each group, the oldest, and the fading group's beacons
  // whose alpha byte is the one its module gives at their age.
  u64 beacons[2] = {}, fadingOnRule = 0;
  f32 oldest[2] = {};
};

// Player 1's character on the splashing ground, over the bodies' frames:
// frames it stood on the stage map, and of those the ones on which each set
// bit's effect rode its model at attach index 1 and the drops at index 12
// (one instance each), the ripple and the splash rode the map's anchor
// (index 0), which stood at the character's x and z on the ground; the
// farthest the anchor stood off that point; instances of the records no bit
// under it names (the small splash, wading, the other bits); the large
// splash's sound timer at its least and most, and the frames it counted
// down or restarted on.
struct S_SPLASH_LOOK {
  u32 frames = 0, bitsOnModel = 0, dropsOnModel = 0, onAnchor = 0;
  f32 anchorFarthest = 0.0f;
  u32 strays = 0;
  f32 timerLeast = 1e30f, timerMost = -1e30f, lastTimer = -1.0f;
  u32 timerFalling = 0, timerRestarts = 0;
};

// The stage's terrain normal where its grass asks it (the grass scene's
// normal callback), on the raised corner's slope and on the flat, beside the
// ground query's normal there and the terrain's height steps around the
// slope's point.
struct S_GROUND_NORMAL_LOOK {
  bool looked = false;
  orgl::S_FLOAT_VECTOR4 slope{}, flat{}, groundSlope{};
  f32 rightRise = 0.0f, forwardRise = 0.0f;  // over one unit along x and along z
};

// The stage's object data's light-map pairs as its parts took them: the
// table's count, its first pair and its two extra maps, and the slots of the
// first three parts that have a model resource (65535: none).
struct S_LIGHT_MAP_LOOK {
  bool looked = false;
  u32 count = 0;
  u16 first[2] = {0, 0}, extra[2] = {0, 0};
  std::vector<u16> resourceSlots;
};

// The embers, over the frames: frames playing; sources seen, and of those
// the ones of their life that were still within their ramp and their last
// spark's life, whose spawn rate was the one their module gives at their
// age, and whose live count was one more than their live sparks; sources
// seen past their ramp, and of those the ones a live spark held; those seen
// past their ramp with no spark that were still there a frame later, while
// their key lay ahead and once it had passed; the oldest source; sparks
// seen, and of those the ones within their life.
struct S_EMBER_LOOK {
  u32 framesPlaying = 0;
  f32 nearestPlacement = 1e30f;
  u64 sources = 0, sourcesWithinRule = 0, ratesOnRule = 0, countsOnRule = 0, spent = 0, spentHeld = 0;
  u64 keptByKey = 0, keptPastKey = 0;
  std::map<const u8*, f32> finished;  // the last frame's spent sources without a spark, by age
  f32 oldest = 0.0f;
  u64 sparks = 0, sparksWithinLife = 0;
  // The parents seen, and their kids: seen, of those the ones whose parent
  // was live, and the oldest.
  u64 parents = 0, kids = 0, kidsWithParent = 0;
  f32 oldestKid = 0.0f;
};

// The characters' weapon planes, over the frames: characters seen whose
// weapon holds two figure planes, and of those the ones whose planes were
// both shown, each placed as a beam from joint 19 to joint 21 (plane 0) and
// 22 (plane 1) of the body's matrices: centred between them, its long axis
// along them at the joints' distance over the beam's height, the texture's
// far v a quarter of that distance, in both bottom corners.
struct S_PLANES_LOOK {
  u64 characters = 0, shown = 0, placed = 0, extents = 0;
  f32 longest = 0.0f;  // the longest span seen
};

// The streamers' emitters as the effect channel left them each frame: phase
// 1 (as the update was posted) refreshed each tracker from its container,
// phase 2 (on the channel's worker) grew the emitter's time by the frame
// step, the container's own time by the same steps.
struct S_PHASES_LOOK {
  u32 frames = 0;
  u64 emitters = 0;
  u64 trackersOnContainer = 0;  // tracker translation at the container's placement
  u64 timesOnContainer = 0;     // emitter time = the container's since it started
  // Containers whose start gate the channel stepped (its emitter record at
  // the container's time, reached, its particle systems the bodies).
  u64 containers = 0, gatesStepped = 0;
  f32 mostTime = 0.0f;          // the latest emitter time seen
};

struct S_WORLD_RUN {
  bool ran = false;
  i32 status = -1;
  std::string err;
  bool done = false;
  std::string waiting;
  u32 characters = 0;  // active as the cloth was looked at
  u32 charactersWithCloth = 0;
  std::vector<S_CLOTH_LOOK> sheets, grids;
  // At the first battle frame on which a body wears cloth (before its first step).
  std::vector<S_CLOTH_LOOK> firstSheets, firstGrids;
  std::vector<S_TAIL_LOOK> tails;
  std::vector<S_SKINNED_LOOK> skinned;
  S_RIG_LOOK rig;
  S_BODIES_LOOK bodies;
  S_RIVER_LOOK river;
  S_RISE_LOOK rise;
  S_SWAY_LOOK sway;
  S_TILT_LOOK tilt;
  S_VIEW_PARAMS_LOOK viewParams;
  S_DROPS_LOOK drops;
  S_CURVES_LOOK curves;
  S_STREAMERS_LOOK streamers;
  S_DRIFT_LOOK drift;
  S_LANTERN_LOOK lanterns;
  S_PEN_LOOK pens;
  S_CODED_LOOK coded;
  S_STAMPED_LOOK stamped;
  S_PUFF_LOOK puff;
  S_GPU_SPARK_LOOK gpuSparks;
  S_BEACON_LOOK beacons;
  S_SPLASH_LOOK splash;
  S_GROUND_NORMAL_LOOK groundNormal;
  S_LIGHT_MAP_LOOK lightMaps;
  S_EMBER_LOOK embers;
  S_PLANES_LOOK planes;
  S_PHASES_LOOK phases;
};
S_WORLD_RUN g_run;

const CCharacter* ActiveHead() {
  return g_pBattleWorld && g_pBattleWorld->m_unitManager ? g_pBattleWorld->m_unitManager->GetActiveHead() : nullptr;
}

void LookAtTheCloth(std::vector<S_CLOTH_LOOK>* sheets, std::vector<S_CLOTH_LOOK>* grids, bool count) {
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    g_run.characters += count ? 1 : 0;
    const CCharaModelSet* model = c->GetModel();
    bool cloth = false;
    for (u32 i = 0; model && i < model->partCount; ++i) {
      const orgl::CClothObjectSet* set = model->parts[i] ? model->parts[i]->GetClothSet() : nullptr;
      if (!set) continue;
      for (u32 k = 0; k < set->GetClothCount(); ++k)
        if (const orgl::CClothObject* sheet = set->GetCloth(k); sheet && sheet->GetPointCount() == kPoints) {
          orgl::CClothBaseObject::Guard guard(sheet);
          sheets->push_back(Look(sheet->GetCurrent(), sheet->GetColliderCount(), sheet->GetSimulatedTime() > 0.0f));
          cloth = true;
        }
      for (u32 k = 0; k < set->GetVerletCount(); ++k)
        if (const orgl::CVerletClothObject* grid = set->GetVerlet(k); grid && grid->GetPointCount() == kPoints) {
          orgl::CClothBaseObject::Guard guard(grid);
          grids->push_back(Look(grid->GetCurrent(), grid->GetColliderCount(), grid->GetFullSteps() > 0));
          cloth = true;
        }
      for (u32 k = 0; count && k < set->GetPonytailCount(); ++k)
        if (const orgl::CPonytailObject* tail = set->GetPonytail(k);
            tail && tail->GetNodeCount() == fx::kFixturePonytailNodes) {
          orgl::CClothBaseObject::Guard guard(tail);
          g_run.tails.push_back(LookAtTail(*tail));
        }
      for (u32 k = 0; count && k < set->GetSkinnedCount(); ++k)
        if (const orgl::CSkinnedClothObject* skinned = set->GetSkinned(k);
            skinned && skinned->GetPointCount() == fx::kFixtureSkinnedWidth * fx::kFixtureSkinnedHeight) {
          orgl::CClothBaseObject::Guard guard(skinned);
          g_run.skinned.push_back(LookAtSkinned(*skinned));
        }
    }
    g_run.charactersWithCloth += count && cloth ? 1 : 0;
  }
}

bool WearsCloth() {
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext)
    for (u32 i = 0; c->GetModel() && i < c->GetModel()->partCount; ++i)
      if (c->GetModel()->parts[i] && c->GetModel()->parts[i]->GetClothSet()) return true;
  return false;
}

bool SamePose(const PoseJoint& a, const PoseJoint& b) {
  f32 d = 0.0f;
  for (u32 k = 0; k < 4; ++k) d = std::max(d, std::fabs(a.rotation[k] - b.rotation[k]));
  for (u32 k = 0; k < 3; ++k) d = std::max({d, std::fabs(a.position[k] - b.position[k]), std::fabs(a.scale[k] - b.scale[k])});
  return d < 1e-4f;
}

// The motion poses no joint (each keeps its bind pose) and the legs stand
// on flat ground: what moves a support joint is the rig.
void LookAtTheRig() {
  S_RIG_LOOK& look = g_run.rig;
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    ++look.characters;
    look.auxReset += c->m_auxBlock.m_word == 0 && c->m_auxBlock.m_halfWord == 192 ? 1 : 0;
    if (const CCharaModelSet* set = c->GetModel()) {
      ++look.modelSets;
      const CGameCharaModel* first = nullptr;
      for (u32 i = set->firstDrawnPart; i < CCharaModelSet::kMaxParts && !first; ++i) first = set->parts[i];
      const bool high = first && GetSecondaryLevelCount(first->modelData) >= 3;
      const u32 bits = set->stateBits & (kModelSetStateSecondLevel0 | kModelSetStateSecondLevel1);
      const u32 want = !first ? 0u : high ? kModelSetStateSecondLevel0 | kModelSetStateSecondLevel1 : kModelSetStateSecondLevel0;
      look.secondLevelChosen += first && bits == want && set->secondLevel == (high ? 1u : 0u) ? 1 : 0;
    }
    const CCharaModelSet* set = c->GetModel();
    const bool walker = c->m_bodyVisual.modelId == static_cast<i16>(fx::kFixtureWalkerModel);
    if (walker) {
      look.walkerSeen = true;
      look.walkerAltRig = set && set->rig == GetSupportJointRig(fx::kFixtureWalkerRigEntry) && set->rigParams;
      look.walkerClass = c->m_spawnParams.model.modelClass;
      look.walkerModelScale = c->m_modelScale;
      look.walkerHeightRatio = c->m_heightRatio;
    }
    if (!set || !set->rig || !set->rigParams) continue;
    ++look.rigged;
    const SCharaPoseView& view = set->poseView;
    const SPoseBuffer* record = view.poseRecord;
    if (!record || !record->working || !view.bindPose || view.jointCount < fx::kFixtureBodyJointCount ||
        record->capacity < fx::kFixtureBodyJointCount)
      continue;
    ++look.posed;
    for (u32 j = fx::kFixtureLeggedJointCount; j < fx::kFixtureBodyJointCount; ++j) {
      const PoseJoint& pose = record->working[j];
      if (j < kRigFirstSecondaryJoint) {
        look.othersMoved += SamePose(pose, view.bindPose[j]) ? 0 : 1;
        continue;
      }
      f32 norm = 0.0f;
      bool finite = true;
      for (u32 k = 0; k < 4; ++k) {
        norm += pose.rotation[k] * pose.rotation[k];
        finite = finite && std::isfinite(pose.rotation[k]);
      }
      for (u32 k = 0; k < 3; ++k) finite = finite && std::isfinite(pose.position[k]) && std::isfinite(pose.scale[k]);
      look.supportInvalid += finite && std::fabs(norm - 1.0f) < 1e-3f ? 0 : 1;
      look.supportMoved += SamePose(pose, view.bindPose[j]) ? 0 : 1;
      if (walker) {
        look.walkerSupportInvalid += finite && std::fabs(norm - 1.0f) < 1e-3f ? 0 : 1;
        look.walkerSupportMoved += SamePose(pose, view.bindPose[j]) ? 0 : 1;
      }
    }
  }
}

// The battle start cleared every character's effect record and marked it
// for a fresh choice; the pool's last character is taken by no spawn here.
void LookAtTheLastPoolRecord() {
  CUnitManager* units = g_pBattleWorld ? g_pBattleWorld->m_unitManager : nullptr;
  if (!units || units->GetCapacity() == 0) return;
  CCharacter& last = units->CharacterAt(units->GetCapacity() - 1);
  g_run.rig.lastTaken = false;
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) g_run.rig.lastTaken |= c == &last;
  const auto* record = static_cast<const CCharaEffectState*>(last.m_effectStateRecord);
  g_run.rig.lastRecordReset = record && record->dirty == 1 && record->conditionA == 0 && record->conditionB == 0 &&
                              record->groupWord == 0 && record->actionWord == 0;
}

// A hidden character gives its body up.
bool Hidden(const CCharacter& c) {
  const CCharaModelSet* model = c.GetModel();
  return model && ((model->blocks[0].state | model->blocks[1].state) & 1u);
}

bool BoundsMeet(const orgl::CCollisionShape& a, const orgl::CCollisionShape& b) {
  orgl::SBoundingBox p, q;
  a.GetBounds(&p);
  b.GetBounds(&q);
  return p.min.x <= q.max.x && q.min.x <= p.max.x && p.min.y <= q.max.y && q.min.y <= p.max.y &&
         p.min.z <= q.max.z && q.min.z <= p.max.z;
}
bool SpheresMeet(const orgl::CCollisionShape& a, const orgl::CCollisionShape& b) {
  return Length(Sub(a.GetCenter(), b.GetCenter())) < a.GetExtents().x + b.GetExtents().x;
}

// Looked at before the frame's battle step: the world as its last step left it.
void LookAtTheBodies() {
  S_BODIES_LOOK& look = g_run.bodies;
  orgl::CCollisionBodyTable* table = orgl::g_pCollisionBodyTable;
  const orgl::CCollisionWorld* world = table && table->m_holder ? table->m_holder->m_world : nullptr;
  if (!world) return;
  ++look.frames;
  u64 owned = 0;
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    if (!c->GetModel() || Hidden(*c) || (c->m_kindFlags & kCharaKindNoGroundStep)) continue;
    ++look.bodies;
    const SCharaCollisionProxy& p = c->m_collisionProxy;
    const orgl::CCollisionShape* shape = table->GetShape(p.handle);
    if (!shape || shape->m_world != world || shape->Kind() != orgl::eSHAPE_SPHERE) continue;
    ++look.inWorld;
    ++owned;
    const orgl::SCollisionBodySlot* slot = table->GetSlot(p.handle);
    look.owned += slot && slot->owner == static_cast<u16>(p.characterNumber) ? 1 : 0;
    look.sized += shape->GetExtents().x == p.height && p.height == p.radius + 130.0f ? 1 : 0;
    look.farthestFromCentre = std::max(look.farthestFromCentre, Length(Sub(shape->GetCenter(), c->m_bodyCentre)));
  }
  look.strayShapeFrames += world->ShapeCount() != owned ? 1 : 0;

  // The pairs the world should have found, from its own shapes.
  u64 boundPairs = 0, touching = 0;
  for (u64 i = 0; i < world->ShapeCount(); ++i)
    for (u64 j = i + 1; j < world->ShapeCount(); ++j) {
      boundPairs += BoundsMeet(*world->Shape(i), *world->Shape(j)) ? 1 : 0;
      touching += SpheresMeet(*world->Shape(i), *world->Shape(j)) ? 1 : 0;
    }
  const orgl::CCollisionJobList& jobs = world->m_penetrationJobs;
  // A body given back since the step leaves jobs naming a freed shape.
  for (u64 i = 0; i < jobs.Count(); ++i) {
    const auto* job = reinterpret_cast<const orgl::SPenetrationJobEntry*>(jobs.Entry(i));
    bool a = false, b = false;
    for (u64 k = 0; k < world->ShapeCount(); ++k) {
      a = a || world->Shape(k) == job->input.a;
      b = b || world->Shape(k) == job->input.b;
    }
    if (!a || !b) {
      ++look.changedSinceTheStep;
      return;
    }
  }
  u64 hits = 0;
  bool offBounds = jobs.Count() != boundPairs, offTouching = false;
  for (u64 i = 0; i < jobs.Count(); ++i) {
    const auto* job = reinterpret_cast<const orgl::SPenetrationJobEntry*>(jobs.Entry(i));
    const orgl::CCollisionShape& a = *job->input.a;
    const orgl::CCollisionShape& b = *job->input.b;
    offBounds = offBounds || !BoundsMeet(a, b);
    const bool hit = job->output.result == 1;
    offTouching = offTouching || hit != SpheresMeet(a, b);
    if (!hit) continue;
    ++hits;
    S_V3 line = Sub(b.GetCenter(), a.GetCenter());
    const f32 length = Length(line);
    if (length <= 0.0f) continue;
    const S_V3 normal = {job->output.normal[0], job->output.normal[1], job->output.normal[2]};
    look.leastNormalAlongCentres = std::min(look.leastNormalAlongCentres, Dot(normal, line) / length);
  }
  look.boundPairs += boundPairs;
  look.touching += touching;
  look.jobs += jobs.Count();
  look.jobsRun += jobs.Executed();
  look.hits += hits;
  look.jobsOffBoundsFrames += offBounds ? 1 : 0;
  look.hitsOffTouchingFrames += offTouching || hits != touching ? 1 : 0;
}

orgl::CRiver* StageRiver(u32* rivers) {
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  const CStageRiverSet* set = stage ? stage->GetActiveRivers() : nullptr;
  *rivers = set ? set->GetRiverCount() : 0;
  const auto* object = set ? dynamic_cast<const adapters::CStageRiverObject*>(set->GetRiver(0)) : nullptr;
  return object ? object->GetRiver() : nullptr;
}

// Halfway along the river's first stretch, on its middle line.
constexpr orgl::S_FLOAT_VECTOR4 kRiverProbe{fx::kFixtureRiverStartX + 0.5f * fx::kFixtureRiverPointStep, 0.0f,
                                            fx::kFixtureRiverZ, 1.0f};

f64 g_riverTime = -1.0;
u64 g_riversDrawnAtStart = 0;

void LookAtTheRiver() {
  S_RIVER_LOOK& look = g_run.river;
  orgl::CRiver* river = StageRiver(&look.rivers);
  if (!river) return;
  if (look.frames++ == 0) {
    look.points = river->GetPointCount();
    look.level = river->fWaterLevel;
    const orgl::S_FLOAT_VECTOR4 first = river->Evaluate(0, 0.0f);
    const f32 at[4] = {first.x, first.y, first.z, river->Width(0, 0.0f)};
    std::copy(at, at + 4, look.firstPoint);
    g_riversDrawnAtStart = adapters::RiversDrawn();
  }
  look.timeAdvanced += g_riverTime >= 0.0 && river->m_time > g_riverTime ? 1 : 0;
  g_riverTime = river->m_time;
  orgl::S_FLOAT_VECTOR4 probe = kRiverProbe;
  if (river->GetSurfaceHeight(&probe)) {
    ++look.onSurface;
    look.lowest = std::min(look.lowest, probe.y);
    look.highest = std::max(look.highest, probe.y);
  }
  look.amplitude = std::max(look.amplitude, river->GetMaxWaveAmplitude());
  look.wind[0] = river->GetTileWind().x;
  look.wind[1] = river->GetTileWind().z;
  look.waveHeight = river->GetTile()->fWaveHeight;
  look.drawn = adapters::RiversDrawn() - g_riversDrawnAtStart;
}

const adapters::CStageRiverObject* StageRiverObject(u32 i) {
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  const CStageRiverSet* set = stage ? stage->GetActiveRivers() : nullptr;
  return set ? dynamic_cast<const adapters::CStageRiverObject*>(set->GetRiver(i)) : nullptr;
}

void LookAtTheRise() {
  S_RISE_LOOK& look = g_run.rise;
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  const CStageRiverSet* set = stage ? stage->GetActiveRivers() : nullptr;
  const adapters::CStageRiverObject* river = StageRiverObject(1);
  const adapters::CStageRiverObject* first = StageRiverObject(0);
  if (!river || !river->GetRiver() || !first || !first->GetRiver()) return;
  const f32 level = river->GetRiver()->fWaterLevel;
  if (look.frames++ == 0) {
    look.base = set->GetBaseLevel(1);
    look.atStart = level;
    look.firstLevel = first->GetRiver()->fWaterLevel;
    CStageObjectSet* objects = stage->GetActiveObjectSet();
    for (u32 i = 0; objects && i < objects->GetObjectCount(); ++i)
      if (const CStageObject* o = objects->GetObject(i); o && o->m_groupId == fx::kFixtureCrateGroup && o->Record()) {
        look.crateBase = o->m_baseHeight;
        look.crateHeight = o->Record()->world.m[3][1];
      }
  } else if (look.frames == 2) {
    look.afterCloth = level;
  } else {
    look.mostInAFrame = std::max(look.mostInAFrame, level - look.last);
    look.rising += level > look.last ? 1 : 0;
    look.fell += level < look.last ? 1 : 0;
  }
  look.past += level > look.base + fx::kFixtureRiseHeight ? 1 : 0;
  look.firstLevel = std::max(look.firstLevel, first->GetRiver()->fWaterLevel);
  look.last = level;
}

// Looked at between frames: the wind the last frame's stage feed gave the
// objects, and the gusts it was made of (the view steps them later in the
// frame, so the power is compared over the run).
void LookAtTheSway() {
  S_SWAY_LOOK& look = g_run.sway;
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  const CStageObjectData* data = stage ? stage->GetCurrentObjectList() : nullptr;
  const CBattleView* view = g_pBattleMain ? g_pBattleMain->m_views[0] : nullptr;
  if (!data || !view) return;
  ++look.frames;
  const orgl::S_FLOAT_VECTOR4& wind = data->GetClothWind();
  const orgl::CWindController& gusts = view->GetGustController();
  look.leastGust = std::min(look.leastGust, gusts.GetPower());
  look.mostGust = std::max(look.mostGust, gusts.GetPower());
  const f32 strength = std::sqrt(wind.x * wind.x + wind.y * wind.y + wind.z * wind.z + wind.w * wind.w);
  if (strength == 0.0f) return;
  ++look.blowing;
  look.weakest = std::min(look.weakest, strength);
  look.strongest = std::max(look.strongest, strength);
  const orgl::S_FLOAT_VECTOR4& d = gusts.GetOutputDirection();
  const f32 along = (wind.x * d.x + wind.y * d.y + wind.z * d.z + wind.w * d.w) /
                    std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w);
  look.offDirection += std::fabs(along - strength) > 1e-3f * strength ? 1 : 0;
}

// The entry the world's character pass had view 0's battle view write.
void LookAtTheViewParams() {
  S_VIEW_PARAMS_LOOK& look = g_run.viewParams;
  const CBattleView* view = g_pBattleMain ? g_pBattleMain->m_views[0] : nullptr;
  if (!view || !g_pBattleWorld) return;
  ++look.frames;
  const f32* w = g_pBattleWorld->m_viewParams[0].words;
  const CSceneCamera& camera = view->GetCamera(1);
  look.matrixMatches += std::memcmp(w, &camera.viewProjection, 16 * sizeof(f32)) == 0 ? 1 : 0;
  look.eyeMatches += std::memcmp(w + 16, &camera.eye, 4 * sizeof(f32)) == 0 ? 1 : 0;
  // Row 6: the environment block's floats 4-6 made unit length.
  const f32* e = view->GetEnvironment();
  const f32 length = std::sqrt(e[4] * e[4] + e[5] * e[5] + e[6] * e[6]);
  look.directionLength = length;
  // (A zero direction, as the fixture stage's, is handed on as it stands.)
  bool along = w[27] == 0.0f;
  for (u32 a = 0; along && a < 3; ++a)
    along = std::fabs(w[24 + a] - (length > 0.0f ? e[4 + a] / length : 0.0f)) < 1e-5f;
  look.unitDirection += along ? 1 : 0;
  if (look.frames > 1 && std::memcmp(look.lastEye, w + 16, sizeof look.lastEye) != 0) ++look.eyeMoves;
  std::memcpy(look.lastEye, w + 16, sizeof look.lastEye);
}

// Calls visit(object) for each playing instance of `effect`, after the
// effect worker is idle, noting the nearest instance's distance from its
// placement at `place` (x, z) as deep as the drops'; false when none plays.
template <typename Visit>
bool ForEachPlacedInstance(u16 effect, const f32 (&place)[2], f32* nearest, Visit&& visit,
                           f32 depth = fx::kFixtureFallingDropDepth) {
  CEffectManager* m = CEffectManager::Get();
  CEffectController* c = m ? m->Controller() : nullptr;
  if (!c) return false;
  m->WaitForWorkerIdle();
  bool playing = false;
  for (u32 n = 0; n < kEffectInstanceCount; ++n) {
    const EffectInstance* i = c->GetSlot(n);
    if (!i || !i->inUse || !i->record || i->record->effectNumber != effect) continue;
    playing = true;
    const f32 dx = i->world.m[3][0] - place[0],
              dy = i->world.m[3][1] - (fx::kFixtureGroundHeight - depth),
              dz = i->world.m[3][2] - place[1];
    *nearest = std::min(*nearest, std::sqrt(dx * dx + dy * dy + dz * dz));
    visit(i->Object());
  }
  return playing;
}

// The drops of each instance of the falling drops: each spawned at rest at
// the emitter, so a drop at speed v has fallen v^2 / 2g, and the frame-step
// integration (velocity first) adds half a step's travel (a step taken as
// at most 1/30 s).
void LookAtTheDrops() {
  S_DROPS_LOOK& look = g_run.drops;
  constexpr fx::FallingDropLayout kLayout;
  constexpr f32 g = fx::kFixtureFallingDropGravity, kStep = 1.0f / 30.0f;
  const bool playing = ForEachPlacedInstance(fx::kFixtureFallingDropEffect, fx::kFixtureFallingDropPlace,
                                             &look.nearestPlacement, [&](orgl::CEffectObject* object) {
    talv::testing::ForEachLiveEffectParticle(object, [&](const u8* p) {
      f32 at[3], v[3];
      std::memcpy(at, p + kLayout.emitterPosition, sizeof at);
      std::memcpy(v, p + kLayout.velocity, sizeof v);
      ++look.drops;
      if (v[0] != 0.0f || v[2] != 0.0f || !(v[1] <= 0.0f) || at[0] != 0.0f || at[2] != 0.0f) return;
      ++look.falling;
      const f32 speed = -v[1], fall = -at[1];
      look.fastest = std::max(look.fastest, speed);
      const f32 fromRest = speed * speed / (2.0f * g);
      const f32 slack = 1e-4f * fall + 1e-2f;
      look.fallen += fall >= fromRest - slack && fall <= fromRest + 0.5f * speed * kStep + slack ? 1 : 0;
    });
    talv::testing::ForEachParticleEffect(object, [&](orgl::CParticleEffect* effect) {
      for (u32 n = 0; n < effect->Count(orgl::kTableEmitters); ++n) {
        f32 params[3];
        std::memcpy(params, effect->Record(orgl::kTableEmitters, n) + orgl::kEmitterParams + 8 * 4, sizeof params);
        ++look.emitters;
        look.emittersWithParams += std::memcmp(params, fx::kFixtureFallingDropRecordParams, sizeof params) == 0 ? 1 : 0;
      }
    });
  });
  look.framesPlaying += playing ? 1 : 0;
}

// An envelope at time t as its kind's ramps define it (kinds 0, 2, 3, 5).
f32 EnvelopeAt(const fx::PfEnvelope& e, f32 t) {
  auto clamp01 = [](f32 x) { return std::clamp(x, 0.0f, 1.0f); };
  auto smooth = [](f32 u) { return (3.0f - 2.0f * u) * u * u; };
  const auto& f = e.f;
  switch (e.kind) {
    case 0: return f[2] + f[3] * clamp01(f[0] + f[1] * t);
    case 2: return f[2] + f[3] * smooth(clamp01(f[0] + f[1] * t));
    case 3: return f[4] + f[5] * clamp01(f[0] + f[1] * t) + f[6] * clamp01(f[2] + f[3] * t);
    case 5: return f[4] + f[5] * clamp01(f[0] + f[1] * t) + f[6] * smooth(clamp01(f[2] + f[3] * t));
    default: ADD_FAILURE() << "envelope kind " << e.kind; return 0.0f;
  }
}

void LookAtTheCurves() {
  S_CURVES_LOOK& look = g_run.curves;
  constexpr fx::CurvedSparkLayout kLayout;
  auto f32At = [](const u8* p, i32 at) { return ReadAt<f32>(p, at); };
  auto near = [](f32 got, f32 want) { return std::fabs(got - want) <= 1e-4f * (1.0f + std::fabs(want)); };
  const bool playing = ForEachPlacedInstance(fx::kFixtureCurvedSparkEffect, fx::kFixtureCurvedSparkPlace,
                                             &look.nearestPlacement, [&](orgl::CEffectObject* object) {
    talv::testing::ForEachLiveElementParticle(object, [&](const orgl::S_EFFECT_ELEMENT* e, const u8* p) {
      if (e->kind == orgl::kElementRotatedQuad) {
        ++look.particles[0];
        const f32 age = f32At(p, kLayout.quadAge);
        const f32 u = age - std::floor(age / kLayout.period) * kLayout.period;
        look.leastWrappedAge = std::min(look.leastWrappedAge, u);
        look.mostWrappedAge = std::max(look.mostWrappedAge, u);
        look.widthOnCurve += near(f32At(p, kLayout.width), EnvelopeAt(kLayout.widthRamp, u)) ? 1 : 0;
        const i32 red = static_cast<i32>(255.0f * EnvelopeAt(kLayout.redRamp, u));
        look.redOnCurve += std::abs(static_cast<i32>(p[kLayout.colour]) - red) <= 1 ? 1 : 0;
        look.heightOnCurve += near(f32At(p, kLayout.height), EnvelopeAt(kLayout.heightRamps, age)) ? 1 : 0;
        constexpr f32 kTwoPi = 6.2831855f;
        const f32 turns = EnvelopeAt(kLayout.spinRamp, age) / kTwoPi + 0.5f;
        const f32 spin = (turns - std::floor(turns)) * kTwoPi - kTwoPi / 2.0f;
        look.spinOnCurve += std::fabs(f32At(p, kLayout.spin) - spin) <= 1e-4f ? 1 : 0;
        look.leastSpin = std::min(look.leastSpin, f32At(p, kLayout.spin));
        look.mostSpin = std::max(look.mostSpin, f32At(p, kLayout.spin));
        look.constants += f32At(p, kLayout.quadConstant) == kLayout.constant ? 1 : 0;
        const f32 width = f32At(p, kLayout.width);
        look.scaledOnCurve += near(f32At(p, kLayout.scaledHeight), width * EnvelopeAt(kLayout.heightRamps, age)) &&
                                      near(f32At(p, kLayout.scaledWidth), width * EnvelopeAt(kLayout.widthRamp, u))
                                  ? 1
                                  : 0;
      } else if (e->kind == orgl::kElementAxisQuad) {
        ++look.particles[1];
        const f32 age = f32At(p, kLayout.axisAge);
        const f32 u = age - std::floor(age / kLayout.period) * kLayout.period;
        look.axisWidthOnCurve += near(f32At(p, kLayout.width), EnvelopeAt(kLayout.axisWidthRamps, u)) ? 1 : 0;
      } else if (e->kind == orgl::kElementLight) {
        ++look.particles[2];
        look.lightsAgeing += f32At(p, kLayout.lightAge) > 0.0f ? 1 : 0;
      }
    });
  });
  look.framesPlaying += playing ? 1 : 0;
}

// The list's current frame once the renderer's passes are through with it:
// a frame they drew is free again (one left unread stays recorded).
void LookAtTheDrawnFrame(const orgl::CDX11EffectDisplayList& list, S_STREAMERS_LOOK* look) {
  constexpr u32 kFrameFree = 0;
  const u32 index = list.GetCurrentFrameIndex();
  const orgl::S_EFFECT_FRAME* frame = list.GetFrame(index);
  if (!frame || list.GetFrameState(index) != kFrameFree) return;
  ++look->framesDrawn;
  const u32 count = frame->frontCount + frame->backCount;
  look->batches += count;
  look->leastBatches = std::min(look->leastBatches, count);
  auto note = [&](const orgl::S_EFFECT_BATCH& b) {
    look->vertices += b.VertexCount();
    look->batchesOffTheSlot += b.TextureSlot() != 0 ? 1 : 0;
    look->blendKinds |= 1u << b.DrawKind();
    look->techniques.insert(b.technique);
  };
  for (u32 n = 0; n < frame->frontCount; ++n) note(frame->batches[n]);
  for (u32 n = 0; n < frame->backCount; ++n) note(frame->batches[frame->batchCapacity - 1 - n]);
  look->opaqueBatches += frame->backCount;
}

// The display list of the effect instance showing `object`, and the draw
// items of the chain its last frame built.
orgl::CDX11EffectDisplayList* InstanceList(const orgl::CEffectObject* object, std::vector<const void*>* chained) {
  CEffectManager* m = CEffectManager::Get();
  CEffectFrameTarget* target = m ? m->FrameTarget() : nullptr;
  CEffectController* c = m ? m->Controller() : nullptr;
  for (u32 n = 0; c && target && n < kEffectInstanceCount; ++n) {
    const EffectInstance* i = c->GetSlot(n);
    if (!i || !i->inUse || i->Object() != object) continue;
    orgl::CDX11EffectDisplayList* list = target->List(i->displayList);
    for (const orgl::S_EFFECT_DRAW_ENTRY* e = list ? list->GetLastChain() : nullptr; e; e = e->next)
      chained->push_back(e->item);
    return list;
  }
  return nullptr;
}

// The smoothed ribbon and blade fall straight down. Each frame's newest
// sample is a key (the first of them the particle's current points); each
// sample between two keys lies on the spline through the keys at its age's
// place between them, on the keys' vertical line.
void LookAtTheSmoothedTrail(const orgl::S_RIBBON_LAYOUT& layout, const u8* p, u32 ring, u32 used,
                            S_STREAMERS_LOOK* look) {
  const bool blade = layout.points == 2;
  ++look->smoothLooked[blade];
  const i32 position = blade ? static_cast<i32>(orgl::kBladeMatrixAt) + 48 : static_cast<i32>(orgl::kRibbonPositionAt);
  const f32 placed = fx::kFixtureGroundHeight - fx::kFixtureStreamerDepth;
  look->smoothFell[blade] += ReadAt<f32>(p, position + 4) < placed - 0.1f ? 1 : 0;
  auto vecAt = [p](i32 at) {
    return orgl::S_FLOAT_VECTOR4{ReadAt<f32>(p, at), ReadAt<f32>(p, at + 4), ReadAt<f32>(p, at + 8), 0.0f};
  };
  // The current points: the position, and the blade's second edge a width
  // along its edge axis.
  orgl::S_FLOAT_VECTOR4 current[2] = {vecAt(position), {}};
  if (blade) {
    const f32 width = ReadAt<f32>(p, static_cast<i32>(layout.width));
    const orgl::S_FLOAT_VECTOR4 axis = vecAt(static_cast<i32>(orgl::kBladeMatrixAt) + 16);
    current[1] = {current[0].x + width * axis.x, current[0].y + width * axis.y, current[0].z + width * axis.z, 0.0f};
  }
  struct S_SAMPLE {
    orgl::S_FLOAT_VECTOR4 at[2];
    f32 age;
    bool key;
  };
  std::vector<S_SAMPLE> samples;
  for (u32 i = 0, slot = p[layout.head]; i < used; ++i, slot = (slot + 1) % ring) {
    const i32 at = static_cast<i32>(layout.ring + layout.sampleSize * slot);
    samples.push_back({{vecAt(at), vecAt(at + 16)}, ReadAt<f32>(p, at + static_cast<i32>(layout.sampleAge)),
                       p[at + layout.sampleKey] != 0});
  }
  std::vector<size_t> keyAt;
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i].key) keyAt.push_back(i);
  const u32 keys = static_cast<u32>(keyAt.size());
  look->smoothMostKeys[blade] = std::max(look->smoothMostKeys[blade], keys);
  if (keys < 2 || keys == samples.size()) return;
  std::vector<u64> block(static_cast<size_t>((orgl::SplineBlockSize(keys) + 7) / 8));
  for (u32 point = 0; point < layout.points; ++point) {
    orgl::S_CUBIC_SPLINE* spline = orgl::SplineInit(block.data(), keys);
    for (u32 k = 0; k < keys; ++k) orgl::SplineSetKey(spline, k, k == 0 ? current[point] : samples[keyAt[k]].at[point]);
    orgl::SplineSolve(spline);
    for (u32 k = 0; k + 1 < keys; ++k) {
      const S_SAMPLE &a = samples[keyAt[k]], &b = samples[keyAt[k + 1]];
      for (size_t i = keyAt[k] + 1; i < keyAt[k + 1]; ++i) {
        ++look->smoothBetween[blade];
        const orgl::S_FLOAT_VECTOR4& s = samples[i].at[point];
        const f32 from = k == 0 ? 0.0f : a.age;
        orgl::S_FLOAT_VECTOR4 want;
        orgl::SplineEvaluate(spline, &want, static_cast<f32>(k) + (samples[i].age - from) / (b.age - from));
        constexpr f32 kSlack = 1e-3f;
        const bool onSpline =
            std::fabs(s.x - want.x) <= kSlack && std::fabs(s.y - want.y) <= kSlack && std::fabs(s.z - want.z) <= kSlack;
        const orgl::S_FLOAT_VECTOR4 &ka = a.at[point], &kb = b.at[point];
        const bool onLine = std::fabs(s.x - ka.x) <= kSlack && std::fabs(s.z - ka.z) <= kSlack &&
                            std::fabs(s.x - kb.x) <= kSlack && std::fabs(s.z - kb.z) <= kSlack;
        look->smoothOnSpline[blade] += onSpline && onLine ? 1 : 0;
      }
    }
  }
}

// The streamers' trails sample their paths into their rings and hand their
// callback draw items to the instance's display list, whose last frame's
// chain holds them; the mesh element's particles live beside them.
void LookAtTheStreamers() {
  S_STREAMERS_LOOK& look = g_run.streamers;
  CEffectManager* m = CEffectManager::Get();
  CEffectFrameTarget* target = m ? m->FrameTarget() : nullptr;
  CEffectController* c = m ? m->Controller() : nullptr;
  const bool playing = ForEachPlacedInstance(
      fx::kFixtureStreamerEffect, fx::kFixtureStreamerPlace, &look.nearestPlacement,
      [&](orgl::CEffectObject* object) {
        // The draw items of the frame the list built last.
        std::vector<const void*> chained;
        for (u32 n = 0; c && target && n < kEffectInstanceCount; ++n) {
          const EffectInstance* i = c->GetSlot(n);
          if (!i || !i->inUse || i->Object() != object) continue;
          const orgl::CDX11EffectDisplayList* list = target->List(i->displayList);
          for (const orgl::S_EFFECT_DRAW_ENTRY* e = list ? list->GetLastChain() : nullptr; e; e = e->next)
            chained.push_back(e->item);
          if (list) LookAtTheDrawnFrame(*list, &look);
        }
        talv::testing::ForEachLiveElementParticle(object, [&](const orgl::S_EFFECT_ELEMENT* e, const u8* p) {
          const u32 k = e->kind;
          if (k > orgl::kElementLight) return;
          ++look.particles[k];
          if (k == orgl::kElementLight) {
            f32 at[3];
            std::memcpy(at, p + fx::StreamerLayout{}.lightPosition, sizeof at);
            const f32 dx = at[0] - fx::kFixtureStreamerPlace[0],
                      dy = at[1] - (fx::kFixtureGroundHeight - fx::kFixtureStreamerDepth),
                      dz = at[2] - fx::kFixtureStreamerPlace[1];
            look.lightsInReach += std::sqrt(dx * dx + dy * dy + dz * dz) <= fx::StreamerLayout{}.shapeReach ? 1 : 0;
            return;
          }
          // A particle's draw item is its draw state at 32.
          look.drawn[k] += std::find(chained.begin(), chained.end(), p + 32) != chained.end() ? 1 : 0;
          if (k < orgl::kElementRibbon || k > orgl::kElementBlade) return;
          const orgl::S_RIBBON_LAYOUT& layout = orgl::RibbonLayoutOf(e->kind);
          const u32 ring = orgl::RibbonSampleCount(e);
          if (k == orgl::kElementRibbon || k == orgl::kElementBlade) {
            constexpr fx::StreamerLayout kLayout;
            const bool blade = k == orgl::kElementBlade;
            const u32 trail = static_cast<u32>(orgl::RibbonTrailPattern(const_cast<orgl::S_EFFECT_ELEMENT*>(e))->kind);
            const f32 age = ReadAt<f32>(p, static_cast<i32>(layout.age));
            const f32 frames = static_cast<f32>(kLayout.trailFrames);
            const f32 first = static_cast<f32>(p[layout.firstFrame]);
            // Kind 0 keeps the age as its position; kind 1 loops by time from
            // the first frame; kind 2 over a life of 0 stays at the first
            // frame; kind 3 steps over frames x speed positions, at the age
            // plus one.
            f32 position = first;
            if (trail == 0) position = age;
            if (trail == 1) position = std::fmod(age * kLayout.trailSpeed + first, frames);
            if (trail == 3) position = std::fmod(age + 1.0f, frames * kLayout.trailSpeed);
            const u8 shown = p[layout.currentFrame];
            if (trail < 5) {
              ++look.trailsLooked[trail];
              look.trailsOnPattern[trail] += shown == static_cast<u8>(static_cast<i32>(position)) ? 1 : 0;
            }
            if (blade && shown < 32) look.bladeFramesSeen |= 1u << shown;
          }
          if (!orgl::RibbonRingValid(layout, p, ring)) return;
          ++look.validRings;
          const u32 used = orgl::RibbonSampleCountInUse(layout, p, ring);
          if (orgl::RibbonFlags(e) & orgl::kRibbonSmooth) LookAtTheSmoothedTrail(layout, p, ring, used, &look);
          look.leastSamples = std::min(look.leastSamples, used);
          look.mostSamples = std::max(look.mostSamples, used);
        });
      },
      fx::kFixtureStreamerDepth);
  look.framesPlaying += playing ? 1 : 0;
}

// Case 0's modules: the curves at the age in lives of 1, wrapped into the
// period and scaled by the drag where their kind says so; the keys a sum of
// the values of some of their keys, times the drag where scaled.
void LookAtTheMotesModules(const u8* p, S_DRIFT_LOOK* look) {
  constexpr fx::DriftingMoteLayout kLayout;
  auto f32At = [p](i32 at) { return ReadAt<f32>(p, at); };
  auto near = [](f32 got, f32 want) { return std::fabs(got - want) <= 1e-4f * (1.0f + std::fabs(want)); };
  const f32 age = f32At(kLayout.age), s = kLayout.dragValue;
  const f32 wrapped = age - std::floor(age / kLayout.period) * kLayout.period;
  for (u32 n = 0; n < fx::kDriftModuleCount; ++n) {
    S_DRIFT_MODULE_LOOK& m = look->modules[n];
    const i32 kind = fx::kDriftModules[n];
    const f32 v = f32At(kLayout.moduled + static_cast<i32>(4 * n));
    const bool scaled = kind == 3 || kind == 12 || kind == 14 || kind == 16;
    const f32 unscaled = scaled ? v / s : v;
    switch (kind) {
      case 1: case 3: m.onTheCurve += near(unscaled, EnvelopeAt(kLayout.ramp, age)) ? 1 : 0; break;
      case 10: case 12: m.onTheCurve += near(unscaled, EnvelopeAt(kLayout.ramp, wrapped)) ? 1 : 0; break;
      default: {
        // Keys 1, 2 and 4 (wrapped: 1 and 2) sum to each whole number up to 7 (3).
        const f32 most = kind == 5 || kind == 14 ? 7.0f : 3.0f;
        m.keySums += unscaled >= 0.0f && unscaled <= most && unscaled == std::floor(unscaled) ? 1 : 0;
        m.keysPassed += v != 0.0f ? 1 : 0;
        break;
      }
    }
  }
}

// Case 0 rises from rest under the lift alone, as the drops fall (v^2 / 2a
// high, plus half a step's travel); the drag cases (1 linear, 2 implicit,
// whose step keeps a step's lift past the terminal speed) stay below their
// terminal speed; the constant field (case 3 and each field force that
// reaches it) pushes across the lift as hard as the field's x stands to the
// lift.
void LookAtTheMotes() {
  S_DRIFT_LOOK& look = g_run.drift;
  constexpr fx::DriftingMoteLayout kLayout;
  constexpr f32 kStep = 1.0f / 30.0f;
  const bool playing = ForEachPlacedInstance(fx::kFixtureDriftEffect, fx::kFixtureDriftPlace, &look.nearestPlacement,
                                             [&](orgl::CEffectObject* object) {
    talv::testing::ForEachLiveIndexedParticle(object, [&](u32 index, const orgl::S_EFFECT_ELEMENT*, const u8* p) {
      if (index >= fx::kDriftCaseCount) return;
      S_DRIFT_CASE_LOOK& c = look.cases[index];
      f32 at[3], v[3];
      std::memcpy(at, p + kLayout.emitterPosition, sizeof at);
      std::memcpy(v, p + kLayout.velocity, sizeof v);
      ++c.seen;
      bool finite = true;
      for (u32 k = 0; k < 3; ++k) finite = finite && std::isfinite(at[k]) && std::isfinite(v[k]);
      if (!finite) return;
      ++c.finite;
      c.risen += at[1] > 0.0f ? 1 : 0;
      c.offTheLine += at[0] != 0.0f || at[2] != 0.0f ? 1 : 0;
      const f32 speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      c.fastest = std::max(c.fastest, speed);
      const f32 a = kLayout.lift, k = kLayout.dragValue;
      if (index == 0 && v[0] == 0.0f && v[2] == 0.0f && v[1] >= 0.0f) {
        const f32 fromRest = v[1] * v[1] / (2.0f * a), slack = 1e-4f * at[1] + 1e-2f;
        c.onTheRise += at[1] >= fromRest - slack && at[1] <= fromRest + 0.5f * v[1] * kStep + slack ? 1 : 0;
      }
      if (index == 0) LookAtTheMotesModules(p, &look);
      if (index == 1) c.withinTheDrag += speed <= a / k * (1.0f + 1e-4f) ? 1 : 0;
      if (index == 2) c.withinTheDrag += speed <= (a / k + a * kStep) * (1.0f + 1e-4f) ? 1 : 0;
      if (fx::DriftsWithTheConstantField(fx::kDriftCases[index])) {
        auto leans = [&](f32 across, f32 up) {
          return std::fabs(across * a - up * kLayout.side) <= 1e-4f * (std::fabs(across * a) + std::fabs(up * kLayout.side));
        };
        const bool atRest = v[0] == 0.0f && v[1] == 0.0f && at[0] == 0.0f && at[1] == 0.0f;
        c.leaningWithTheField += atRest || (v[1] > 0.0f && leans(v[0], v[1]) && leans(at[0], at[1]) && v[2] == 0.0f) ? 1 : 0;
      }
      // The velocity curve: the velocity its literal, the way from the
      // emitter along it; the position curve: the mote at its literal.
      const i32 motion = fx::kDriftCases[index].motion;
      const bool unmoved = v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && at[0] == 0.0f && at[1] == 0.0f &&
                           at[2] == 0.0f;
      if (motion == 4) {
        const f32* w = kLayout.curveVelocity;
        const f32 t = at[1] / w[1];
        bool on = t >= 0.0f;
        for (u32 k = 0; k < 3; ++k)
          on = on && std::fabs(v[k] - w[k]) <= 1e-4f * std::fabs(w[k]) && std::fabs(at[k] - w[k] * t) <= 1e-4f * (1.0f + std::fabs(at[k]));
        c.onTheCurve += on || unmoved ? 1 : 0;
      } else if (motion == 2) {
        const f32* w = kLayout.curvePoint;
        c.onTheCurve += (at[0] == w[0] && at[1] == w[1] && at[2] == w[2]) || unmoved ? 1 : 0;
      }
    });
  });
  look.framesPlaying += playing ? 1 : 0;
}

// The lanterns' group's field (LanternLayout): its child's vector at 32.
void LookAtTheLanternField(orgl::S_GROUP_PART* part, S_LANTERN_LOOK* look) {
  constexpr fx::LanternLayout kLayout;
  i32* entries = orgl::ResolveOffset<i32>(&part->fields);
  if (!entries || part->fieldCount != 1) return;
  const orgl::S_FORCE_FIELD* top = orgl::ResolveOffset<orgl::S_FORCE_FIELD>(&entries[0]);
  const auto* child = reinterpret_cast<const orgl::S_FORCE_FIELD*>(reinterpret_cast<const u8*>(top) + kLayout.fieldChild);
  f32 v[4];
  std::memcpy(v, reinterpret_cast<const u8*>(child) + 32, sizeof v);
  ++look->fieldFrames;
  look->fieldTime = top->time;
  look->fieldsOnRule += top->restarted == 1 && child->restarted == 1 && top->time > 0.0f &&
                                std::fabs(child->time - top->time) <= 1e-4f * top->time && v[0] == kLayout.fieldAuthored[0] &&
                                std::fabs(v[1] - child->time) <= 1e-4f * (1.0f + child->time) && v[2] == 0.0f && v[3] == 0.0f
                            ? 1
                            : 0;
}

// The chain's segments in the lanterns' display list: the items its last
// build held, and the quads of its frame once drawn, each from a point of
// the group's spline to its next (two to a segment: the chain's flags ask
// for two steps), a rail either side of that line.
void LookAtTheDrawnChain(orgl::CEffectObject* object, orgl::S_EFFECT_ELEMENT* lanterns,
                         orgl::S_EFFECT_ELEMENT* links, const std::vector<orgl::S_FLOAT_VECTOR4>& at,
                         S_LANTERN_LOOK* look) {
  constexpr fx::LanternLayout kLayout;
  CEffectManager* m = CEffectManager::Get();
  CEffectFrameTarget* target = m ? m->FrameTarget() : nullptr;
  CEffectController* c = m ? m->Controller() : nullptr;
  const orgl::S_CUBIC_SPLINE* spline = orgl::GroupSpline(lanterns);
  if (!target || !c || !spline) return;
  std::vector<orgl::S_FLOAT_VECTOR4> points;  // the spline at each link and halfway to the next
  for (u32 i = 0; i + 1 < at.size() && i + 1 < spline->count; ++i) {
    orgl::S_FLOAT_VECTOR4 half;
    orgl::SplineEvaluateSegment(spline, &half, i, 0.5f);
    points.push_back(at[i]);
    points.push_back(half);
  }
  if (points.empty()) return;
  points.push_back(at[points.size() / 2]);
  for (u32 n = 0; n < kEffectInstanceCount; ++n) {
    const EffectInstance* i = c->GetSlot(n);
    if (!i || !i->inUse || i->Object() != object) continue;
    const orgl::CDX11EffectDisplayList* list = target->List(i->displayList);
    if (!list) continue;
    std::vector<const void*> items;  // the links' draw items
    orgl::ForEachLiveParticle(links, [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
      items.push_back(reinterpret_cast<const u8*>(p) + orgl::kChainItemAt);
    });
    std::sort(items.begin(), items.end());
    u64 listed = 0;
    for (const orgl::S_EFFECT_DRAW_ENTRY* e = list->GetLastChain(); e; e = e->next)
      listed += std::binary_search(items.begin(), items.end(), static_cast<const void*>(e->item)) ? 1 : 0;
    look->segmentsListed += listed;
    const u32 index = list->GetCurrentFrameIndex();
    const orgl::S_EFFECT_FRAME* frame = list->GetFrame(index);
    if (!frame || list->GetFrameState(index) != 0 || !frame->vertexMemory) continue;
    ++look->framesDrawn;
    look->segmentsOfDrawnFrames += listed;
    auto close = [](const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
      auto one = [](f32 x, f32 y) { return std::fabs(x - y) <= 1e-3f * (1.0f + std::fabs(y)); };
      return one(a.x, b.x) && one(a.y, b.y) && one(a.z, b.z);
    };
    auto quad = [&](const orgl::S_EFFECT_BATCH& b) {
      if (b.Primitive() != orgl::kPrimitiveQuads || b.VertexCount() != 4) return;
      const auto* v = reinterpret_cast<const orgl::S_EFFECT_VERTEX*>(frame->vertexMemory) + b.firstVertex;
      auto mid = [&](u32 a, u32 z) {
        return orgl::S_FLOAT_VECTOR4{(v[a].x + v[z].x) * 0.5f, (v[a].y + v[z].y) * 0.5f, (v[a].z + v[z].z) * 0.5f, 1.0f};
      };
      auto across = [&](u32 a, u32 z) {
        const f32 dx = v[a].x - v[z].x, dy = v[a].y - v[z].y, dz = v[a].z - v[z].z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
      };
      const orgl::S_FLOAT_VECTOR4 from = mid(0, 1), to = mid(2, 3);
      for (size_t k = 0; k + 1 < points.size(); ++k) {
        if (!close(from, points[k]) || !close(to, points[k + 1])) continue;
        ++look->quadsAlongTheSpline;
        const f32 near = 1e-3f * kLayout.width;
        look->quadsOfTheWidth +=
            std::fabs(across(0, 1) - kLayout.width) <= near && std::fabs(across(2, 3) - kLayout.width) <= near ? 1 : 0;
        break;
      }
    };
    for (u32 k = 0; k < frame->frontCount; ++k) quad(frame->batches[k]);
    for (u32 k = 0; k < frame->backCount; ++k) quad(frame->batches[frame->batchCapacity - 1 - k]);
  }
}

// The lanterns' group is its body's only table element; its links and glows
// are its children.
void LookAtTheLanterns() {
  S_LANTERN_LOOK& look = g_run.lanterns;
  constexpr fx::LanternLayout kLayout;
  const orgl::S_GROUP_PARTICLE_LAYOUT& group = orgl::kGroupVariantParticleLayout;
  auto v4At = [](const u8* p, i32 at) { return ReadAt<orgl::S_FLOAT_VECTOR4>(p, at); };
  auto finite = [](const orgl::S_FLOAT_VECTOR4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  auto near = [](f32 got, f32 want) { return std::fabs(got - want) <= 1e-5f * (1.0f + std::fabs(want)); };
  const bool playing = ForEachPlacedInstance(fx::kFixtureLanternEffect, fx::kFixtureLanternPlace,
                                             &look.nearestPlacement, [&](orgl::CEffectObject* object) {
    std::vector<const void*> chained;
    const orgl::CDX11EffectDisplayList* list = InstanceList(object, &chained);
    u64 itemsChained = 0;
    talv::testing::ForEachParticleEffect(object, [&](orgl::CParticleEffect* effect) {
      if (effect->Count(orgl::kTableElements) != 1) return;
      orgl::S_EFFECT_ELEMENT* lanterns = effect->Element(0);
      if (lanterns->kind != orgl::kElementGroupVariant) return;
      orgl::S_GROUP_PART* part = orgl::GroupPart(lanterns);
      i32* children = orgl::ResolveOffset<i32>(&part->children);
      if (!children || part->childCount != 2) return;
      orgl::S_EFFECT_ELEMENT* glows = orgl::ResolveOffset<orgl::S_EFFECT_ELEMENT>(&children[0]);
      orgl::S_EFFECT_ELEMENT* links = orgl::ResolveOffset<orgl::S_EFFECT_ELEMENT>(&children[1]);
      if (links->kind != orgl::kElementChain) return;
      std::vector<const u8*> live;
      orgl::ForEachLiveParticle(lanterns, [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
        live.push_back(reinterpret_cast<const u8*>(p));
      });
      look.lanterns += live.size();
      LookAtTheLanternField(part, &look);
      std::vector<u32> ledBy(live.size(), 0);
      auto lanternOf = [&](const u8* leader) {
        return static_cast<size_t>(std::find(live.begin(), live.end(), leader) - live.begin());
      };
      look.framesLit += live.empty() ? 0 : 1;
      for (const u8* lantern : live) {
        const f32 y = v4At(lantern, kLayout.lanternSimPosition).y;
        look.above += y > 0.0f ? 1 : 0;
        look.deepest = std::max(look.deepest, -y);
        f32 age;
        std::memcpy(&age, lantern + group.age, sizeof age);
        look.oldest = std::max(look.oldest, age);
        const auto seen = look.ageOfSlot.find(lantern);
        look.renewed += seen != look.ageOfSlot.end() && age < seen->second ? 1 : 0;
        look.ageOfSlot[lantern] = age;
      }
      orgl::ForEachLiveParticle(links, [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
        const u8* b = reinterpret_cast<const u8*>(p);
        ++look.links;
        const u8* leader;
        std::memcpy(&leader, b + kLayout.linkLeader, sizeof leader);
        const size_t n = lanternOf(leader);
        if (n == live.size()) return;
        ++look.led;
        ++ledBy[n];
        const orgl::S_FLOAT_VECTOR4 at = v4At(b, kLayout.linkPosition), by = v4At(leader, kLayout.lanternMatrix + 48);
        look.onThePath += finite(at) && near(at.x, by.x + kLayout.side[0]) && near(at.z, by.z + kLayout.side[2]) &&
                                  at.y >= by.y + kLayout.side[1]
                              ? 1
                              : 0;
      });
      auto inChain = [&](orgl::S_EFFECT_PARTICLE* p) {
        return std::find(chained.begin(), chained.end(), reinterpret_cast<const u8*>(p) + 32) != chained.end() ? 1u : 0u;
      };
      orgl::ForEachLiveParticle(links, [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
        look.linksChained += inChain(p);
        itemsChained += inChain(p) * kLayout.subdivisions;
      });
      orgl::ForEachLiveParticle(glows, [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
        look.glowsChained += inChain(p);
        itemsChained += inChain(p);
      });
      orgl::ForEachLiveParticle(glows, [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
        const u8* b = reinterpret_cast<const u8*>(p);
        ++look.glows;
        const u8* owner;
        std::memcpy(&owner, b + ::talv::fixtures::FallingDropLayout{}.owningEmitter, sizeof owner);
        const size_t n = lanternOf(owner - group.tracker);
        if (n == live.size()) return;
        ++look.owned;
        const orgl::S_FLOAT_VECTOR4 at = v4At(b, ::talv::fixtures::FallingDropLayout{}.worldPosition), by = v4At(live[n], kLayout.lanternMatrix + 48);
        look.beside += finite(at) && near(at.x, by.x + kLayout.side[0]) && near(at.y, by.y + kLayout.side[1]) &&
                               near(at.z, by.z + kLayout.side[2])
                           ? 1
                           : 0;
      });
      for (size_t n = 0; n < live.size(); ++n) {
        f32 age;
        std::memcpy(&age, live[n] + group.age, sizeof age);
        const f32 due = std::floor(kLayout.linkRate * age);
        look.lanternsDue += due >= 1.0f ? 1 : 0;
        look.lanternsLinked += due >= 1.0f && ledBy[n] > 0 ? 1 : 0;
        look.onTheCount += std::fabs(static_cast<f32>(ledBy[n]) - due) <= 1.0f ? 1 : 0;
        look.mostLinks = std::max(look.mostLinks, ledBy[n]);
      }
      // Registration numbers every link but the last as a segment's start,
      // with the count of them all; the spline's keys are the links in
      // order, and each of its segments runs from one link to the next.
      std::vector<orgl::S_FLOAT_VECTOR4> at;
      orgl::ForEachLiveParticle(links, [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
        at.push_back(v4At(reinterpret_cast<const u8*>(p), kLayout.linkPosition));
      });
      const u32 count = static_cast<u32>(at.size());
      orgl::ForEachLiveParticle(links, [&](orgl::S_EFFECT_PARTICLE* p, orgl::S_POOL_BLOCK*) {
        u16 segments;
        std::memcpy(&segments, reinterpret_cast<const u8*>(p) + orgl::kChainSegmentCount, sizeof segments);
        look.segmentStarts += segments == count ? 1 : 0;
      });
      look.segmentsDue += count > 1 ? count - 1 : 0;
      if (count < 2) return;
      ++look.framesWithAChain;
      const orgl::S_CUBIC_SPLINE* spline = orgl::GroupSpline(lanterns);
      if (!spline) return;
      look.splineKeys += spline->count;
      for (u32 i = 0; i < count && i < spline->count; ++i) {
        const orgl::S_FLOAT_VECTOR4& k = spline->keys[i];
        look.keysOnLinks += k.x == at[i].x && k.y == at[i].y && k.z == at[i].z ? 1 : 0;
      }
      LookAtTheDrawnChain(object, lanterns, links, at, &look);
      for (u32 i = 0; i + 1 < spline->count && i + 1 < count; ++i) {
        orgl::S_FLOAT_VECTOR4 from, to;
        orgl::SplineEvaluateSegment(spline, &from, i, 0.0f);
        orgl::SplineEvaluateSegment(spline, &to, i, 1.0f);
        auto close = [](f32 a, f32 b) { return std::fabs(a - b) <= 1e-3f * (1.0f + std::fabs(b)); };
        const orgl::S_FLOAT_VECTOR4& a = at[i];
        const orgl::S_FLOAT_VECTOR4& b = at[i + 1];
        look.segmentsThroughLinks += finite(from) && finite(to) && close(from.x, a.x) && close(from.y, a.y) &&
                                             close(from.z, a.z) && close(to.x, b.x) && close(to.y, b.y) &&
                                             close(to.z, b.z)
                                         ? 1
                                         : 0;
      }
    });
    S_STREAMERS_LOOK frame;
    if (list) LookAtTheDrawnFrame(*list, &frame);
    if (frame.framesDrawn == 0) return;
    look.listFramesDrawn += frame.framesDrawn;
    look.drawnVertices += frame.vertices;
    look.drawnQuads += itemsChained;
  }, fx::kFixtureStreamerDepth);
  look.framesPlaying += playing ? 1 : 0;
}

// The GPU sparks' elements (GpuSparkLayout): their particles are GPU
// buffers the render side's passes clear and spawn into.
void LookAtTheGpuSparks() {
  S_GPU_SPARK_LOOK& look = g_run.gpuSparks;
  constexpr fx::GpuSparkLayout k;
  auto sizeOf = [](void* buffer) { return buffer ? static_cast<const orgl::CDX11Buffer*>(buffer)->GetSize() : 0u; };
  const bool playing = ForEachPlacedInstance(fx::kFixtureGpuSparkEffect, fx::kFixtureGpuSparkPlace,
                                             &look.nearestPlacement, [&](orgl::CEffectObject* object) {
    look.flagged += (object->GetFlags() & orgl::kEffectObjectGPU) ? 1 : 0;
    talv::testing::ForEachParticleEffect(object, [&](orgl::CParticleEffect* effect) {
      if (effect->Count(orgl::kTableElements) != 3 || effect->Count(orgl::kTableEmitters) != 1 ||
          effect->Count(orgl::kTableControllers) != 1)
        return;
      orgl::S_EFFECT_ELEMENT* elements[3] = {effect->Element(k.quad), effect->Element(k.childA), effect->Element(k.childB)};
      const u32 counts[3] = {k.particles, k.children, k.children};
      bool sized = true, clear = true;
      for (u32 i = 0; i < 3; ++i) {
        orgl::S_EFFECT_ELEMENT* e = elements[i];
        sized = sized && e->particleCount == counts[i] && sizeOf(e->gpuParticleBuffer) == k.stride * counts[i] + 20 &&
                sizeOf(e->gpuDrawBuffer) == (i == 0 ? counts[i] * 192 : 0u);
        clear = clear && !(e->flags & orgl::kElementClearGPUBuffer);
      }
      look.buffersOnRule += sized ? 1 : 0;
      look.cleared += clear ? 1 : 0;
      const u8* emitter = effect->Record(orgl::kTableEmitters, 0);
      const f32 elapsed = ReadAt<f32>(emitter, orgl::kEmitterElapsed), remainder = ReadAt<f32>(emitter, orgl::kEmitterRemainder);
      const i64 emitted = std::lround(k.rate * elapsed - remainder);
      const u8* controller = effect->Record(orgl::kTableControllers, 0);
      bool initial = true;
      for (u32 n = 0; n < 4; ++n)
        initial = initial && ReadAt<f32>(controller, static_cast<i32>(orgl::kControllerParams + 4 * n)) == k.controller[n] &&
                  ReadAt<f32>(controller, static_cast<i32>(orgl::kControllerInitialParams + 4 * n)) == k.controller[n];
      look.controllerOnRule +=
          initial && elapsed > 0.0f && ReadAt<f32>(controller, static_cast<i32>(orgl::kControllerElapsed)) == elapsed ? 1 : 0;
      for (u32 i = 0; i < 3; ++i) {
        const orgl::S_GPU_EMISSION g = orgl::LoadGpuEmission(elements[i]);
        const u64 unspawned = u64{g.pending} + g.committed + g.spawn;
        look.onTheCount[i] += emitted >= 0 && (g.ringStart + unspawned) % k.particles == static_cast<u64>(emitted) % k.particles ? 1 : 0;
        if (look.lastRing[i] != ~0u) {
          look.wraps[i] += g.ringStart < look.lastRing[i] ? 1 : 0;
          look.moved[i] += (g.ringStart + k.particles - look.lastRing[i]) % k.particles;
        }
        look.lastRing[i] = g.ringStart;
      }
    });
  }, fx::kFixtureStreamerDepth);
  look.framesPlaying += playing ? 1 : 0;
}

// The beacons' chains (BeaconLayout): each group's only child. The sides
// are read where the chain's registration left them (at 160 and 176), the
// links in the order of their block's live list, as the registration walks
// them.
void LookAtTheBeacons() {
  S_BEACON_LOOK& look = g_run.beacons;
  constexpr fx::BeaconLayout k;
  auto v4At = [](const u8* p, i32 at) { return ReadAt<orgl::S_FLOAT_VECTOR4>(p, at); };
  auto sub = [](const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
    return orgl::S_FLOAT_VECTOR4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
  };
  auto unit = [](const orgl::S_FLOAT_VECTOR4& v, orgl::S_FLOAT_VECTOR4* out) {
    const f32 l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(l > 1e-3f)) return false;
    *out = {v.x / l, v.y / l, v.z / l, 0.0f};
    return true;
  };
  auto near = [](const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
    return std::fabs(a.x - b.x) <= 1e-3f && std::fabs(a.y - b.y) <= 1e-3f && std::fabs(a.z - b.z) <= 1e-3f;
  };
  // The side at x of the strip to y seen from the eye (mode 0).
  auto sideAt = [&](const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& x, const orgl::S_FLOAT_VECTOR4& y,
                    orgl::S_FLOAT_VECTOR4* out) {
    const orgl::S_FLOAT_VECTOR4 a = sub(eye, x), b = sub(y, x);
    return unit({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f}, out);
  };
  const bool playing = ForEachPlacedInstance(fx::kFixtureBeaconEffect, fx::kFixtureBeaconPlace, &look.nearestPlacement,
                                             [&](orgl::CEffectObject* object) {
    std::vector<const void*> chained;
    orgl::CDX11EffectDisplayList* list = InstanceList(object, &chained);
    if (!list) return;
    const orgl::CEffectCamera* camera = list->GetEffectCamera();
    orgl::S_FLOAT_MATRIX44 world;
    Mat44InverseOrthonormal(&world, &camera->view);
    const orgl::S_FLOAT_VECTOR4 down{-world.m[1][0], -world.m[1][1], -world.m[1][2], 0.0f};
    talv::testing::ForEachParticleEffect(object, [&](orgl::CParticleEffect* effect) {
      if (effect->Count(orgl::kTableElements) != 2) return;
      for (u32 c = 0; c < 2; ++c) {
        orgl::S_EFFECT_ELEMENT* group = effect->Element(c == 0 ? k.eyeGroup : k.downGroup);
        if (group->kind != orgl::kElementGroupVariant) return;
        orgl::ForEachLiveParticle(group, [&](orgl::S_EFFECT_PARTICLE* particle, orgl::S_POOL_BLOCK*) {
          const u8* b = reinterpret_cast<const u8*>(particle);
          const f32 age = ReadAt<f32>(b, k.age);
          ++look.beacons[c];
          look.oldest[c] = std::max(look.oldest[c], age);
          if (c == 0) return;
          // The module ran before the step moved the age on: within a
          // step's fade of the byte at the age.
          const f32 want = 255.0f * (1.0f - std::clamp(age / k.fadeTime, 0.0f, 1.0f));
          look.fadingOnRule += std::fabs(static_cast<f32>(b[k.alphaByte]) - want) <= 255.0f / (30.0f * k.fadeTime) + 1.0f ? 1 : 0;
        });
        orgl::S_GROUP_PART* part = orgl::GroupPart(group);
        i32* children = orgl::ResolveOffset<i32>(&part->children);
        if (!children || part->childCount != 1) return;
        orgl::S_EFFECT_ELEMENT* chain = orgl::ResolveOffset<orgl::S_EFFECT_ELEMENT>(&children[0]);
        if (chain->kind != orgl::kElementChain || !chain->firstBlock) continue;
        std::vector<const u8*> links;
        for (auto* p = reinterpret_cast<orgl::S_EFFECT_PARTICLE*>(chain->firstBlock->firstLive); p; p = p->next)
          links.push_back(reinterpret_cast<const u8*>(p));
        if (links.size() < 2) continue;
        ++look.framesWithAChain[c];
        look.segmentsDue[c] += links.size() - 1;
        for (size_t i = 0; i + 1 < links.size(); ++i) {
          const u8* p = links[i];
          const bool inChain = std::find(chained.begin(), chained.end(), p + 32) != chained.end();
          look.segmentsChained[c] += inChain ? 1 : 0;
          const orgl::S_FLOAT_VECTOR4 start = v4At(p, orgl::kChainSideStart), end = v4At(p, orgl::kChainSideEnd);
          if (c == 1) {
            if (!inChain) continue;
            ++look.sidesLooked[c];
            look.sidesOnRule[c] += near(start, down) && near(end, down) ? 1 : 0;
            continue;
          }
          // Towards the eye: the side at each link from it to the next, the
          // start carried from the end before it, the last end its start.
          const orgl::S_FLOAT_VECTOR4 a = v4At(p, 128), b = v4At(links[i + 1], 128);
          orgl::S_FLOAT_VECTOR4 wantStart, wantEnd;
          if (!sideAt(camera->eye, a, b, &wantStart)) continue;
          if (i + 2 < links.size()) {
            if (!sideAt(camera->eye, b, v4At(links[i + 2], 128), &wantEnd)) continue;
          } else {
            wantEnd = wantStart;
          }
          if (i > 0) wantStart = v4At(links[i - 1], orgl::kChainSideEnd);
          ++look.sidesLooked[c];
          look.sidesOnRule[c] += near(start, wantStart) && near(end, wantEnd) ? 1 : 0;
        }
      }
    });
  }, fx::kFixtureStreamerDepth);
  look.framesPlaying += playing ? 1 : 0;
}

// Whether a measured drop at p (its simulated position) lies in the shape
// of kind `kind` the pen's emitter placed it from.
bool InsideMeasuredShape(u32 kind, const orgl::S_FLOAT_VECTOR4& p) {
  constexpr fx::PenLayout k;
  constexpr f32 kSlack = 1e-3f;
  const f32 rho = std::sqrt(p.x * p.x + p.z * p.z), r = std::sqrt(rho * rho + p.y * p.y);
  auto within = [&](f32 v, f32 lo, f32 hi) { return v >= lo - kSlack && v <= hi + kSlack; };
  auto on = [&](f32 v, f32 want) { return std::fabs(v - want) <= kSlack * (1.0f + std::fabs(want)); };
  const f32 h = k.side / 2.0f;
  switch (kind) {
    case 0: return within(r, k.r0, k.r1);
    case 1: return within(p.x, -h, h) && within(p.y, -h, h) && within(p.z, -h, h);
    case 2: return within(rho, k.r0, k.r1) && within(p.y, -h, h);
    case 3: return on(r, k.r1);
    case 4: return on(p.y, 0.0f) && within(rho, k.r0, k.r1);
    case 5: return on(p.y, 0.0f) && within(p.x, -h, h) && within(p.z, -h, h);
    case 6: return on(rho, k.r1) && within(p.y, -h, h);
    case 7: return within(r, k.r0, k.r1) && on(p.y, r * std::cos(k.coneAngle));
    case 8: return on(p.y, 0.0f) && on(rho, k.r1);
    case 9: return on(p.x, 0.0f) && on(p.z, 0.0f) && within(p.y, -h, h);
    case 11: return on(p.x, 0.0f) && on(p.y, 0.0f) && on(p.z, 0.0f);  // the point
    default: return false;
  }
}

// Where the wrap of region shape `kind` (PenLayout's pens, reaching `half`
// up and down) puts a drop on the axis at height y: the shell sends it
// through its centre to the mirrored distance inside, the box, cylinder and
// segment bring it back through the opposite face, the others keep it.
f32 WrappedHeight(u32 kind, f32 y, f32 half) {
  const f32 d = std::fabs(y);
  if (d <= half) return y;
  switch (kind) {
    case 0: return -y * (2.0f * half - d) / d;
    case 1: case 2: case 9: return y < 0.0f ? y + 2.0f * half : y - 2.0f * half;
    default: return y;
  }
}

// A quad's pattern state (start frame, position, life, time) lies at 96,
// its rectangle at 64; frame i of the pens' sheets is its i-th quarter.
void LookAtThePattern(u32 kind, const u8* p, S_PEN_LOOK* look) {
  constexpr fx::PenLayout k;
  u32 start;
  f32 position, age, uv[4];
  std::memcpy(&start, p + 96, sizeof start);
  std::memcpy(&position, p + 100, sizeof position);
  std::memcpy(&age, p + 108, sizeof age);
  std::memcpy(uv, p + 64, sizeof uv);
  const f32 frames = static_cast<f32>(k.patternFrames);
  auto shows = [&](f32 frame, f32 shift) {
    return std::fabs(uv[0] - (0.25f * frame + shift)) < 1e-4f && std::fabs(uv[2] - (0.25f * (frame + 1.0f) + shift)) < 1e-4f &&
           uv[1] == 0.0f && uv[3] == 1.0f;
  };
  bool onRule = false;
  switch (kind) {
    case 1: {
      const f32 at = std::fmod(age * k.loopSpeed + static_cast<f32>(start), frames);
      // A position on a frame's edge may go either way.
      onRule = std::fabs(at - std::round(at)) < 1e-3f || (std::fabs(position - at) < 1e-3f && shows(std::floor(at), 0.0f));
      look->patternMoved[0] += std::floor(position) != static_cast<f32>(start) ? 1 : 0;
      break;
    }
    case 2: onRule = position == static_cast<f32>(start) && shows(static_cast<f32>(start), 0.0f); break;
    case 3:
      onRule = position >= 0.0f && position < frames * k.stepSpeed && position == std::floor(position) &&
               shows(std::floor(position / k.stepSpeed), 0.0f);
      look->patternMoved[2] += std::floor(position / k.stepSpeed) != static_cast<f32>(start) ? 1 : 0;
      break;
    case 4: onRule = shows(static_cast<f32>(start), std::fmod(static_cast<f32>(k.scroll) * age / 1024.0f, 1.0f)); break;
    default: break;
  }
  ++look->patternSeen[kind - 1];
  look->patternOnRule[kind - 1] += onRule ? 1 : 0;
}

// A decaying curve's value at the drop's age: exact where the curve is a
// ramp, else within the bounds its decays keep (a decay of rate 1 from v
// over steps summing to d leaves v / (1 + d) at most and v e^-d at least).
void LookAtTheDecay(u32 n, const u8* p, S_PEN_LOOK* look) {
  constexpr fx::PenLayout k;
  f32 age, v;
  std::memcpy(&age, p + 108, sizeof age);
  std::memcpy(&v, p + k.decayed, sizeof v);
  auto smooth = [](f32 u) { return (3.0f - 2.0f * u) * u * u; };
  auto near = [](f32 got, f32 want) { return std::fabs(got - want) <= 1e-3f * (1.0f + std::fabs(want)); };
  const bool within = v >= -1e-4f && v <= 10.0f + 1e-4f;
  bool onRule = within;
  switch (n) {
    case 0: onRule = within && v <= 10.0f / (1.0f + age) + 1e-3f && v >= 10.0f * std::exp(-age) - 1e-3f; break;
    case 1: case 2:
      if (age < 1.0f) onRule = near(v, 10.0f * (n == 1 ? age : smooth(age)));
      break;
    case 3: case 4:
      if (age > 1.0f) onRule = near(v, 10.0f * (n == 3 ? std::min(age - 1.0f, 1.0f) : smooth(std::min(age - 1.0f, 1.0f))));
      break;
    default: break;
  }
  ++look->decaySeen[n];
  look->decayOnRule[n] += onRule ? 1 : 0;
}

// The penned drops: each element's region acts on its drops after their
// step, in the frame of the shape placed at their emitter.
void LookAtThePens() {
  S_PEN_LOOK& look = g_run.pens;
  constexpr fx::PenLayout k;
  auto v4At = [](const u8* p, i32 at) { return ReadAt<orgl::S_FLOAT_VECTOR4>(p, at); };
  constexpr f32 kSlack = 1e-2f;
  const bool playing = ForEachPlacedInstance(fx::kFixturePenEffect, fx::kFixturePenPlace, &look.nearestPlacement,
                                             [&](orgl::CEffectObject* object) {
    talv::testing::ForEachParticleEffect(object, [&](orgl::CParticleEffect* effect) {
      if (effect->Count(orgl::kTableElements) != k.pointElement + 1) return;
      for (u32 n = 0; n <= k.pointElement; ++n) {
        orgl::S_EFFECT_ELEMENT* e = effect->Element(n);
        const auto* region = orgl::ResolveOffset<orgl::S_REGION_ACTION>(&e->regionAction);
        orgl::S_FLOAT_MATRIX44 toShape;
        if (region) std::memcpy(&toShape, region->combined, sizeof toShape);
        u32 count = 0;
        orgl::ForEachLiveParticle(e, [&](orgl::S_EFFECT_PARTICLE* particle, orgl::S_POOL_BLOCK*) {
          const u8* p = reinterpret_cast<const u8*>(particle);
          ++count;
          const orgl::S_FLOAT_VECTOR4 sim = v4At(p, k.drop.emitterPosition), world = v4At(p, k.drop.worldPosition);
          if (n >= k.firstMeasured) {
            const u32 kind = n - k.firstMeasured;
            ++look.measuredSeen[kind];
            look.inShape[kind] += InsideMeasuredShape(kind, sim) ? 1 : 0;
            look.offTheEquator += kind == 0 && std::fabs(sim.y) > k.r0 / 2.0f ? 1 : 0;
            if (kind < 4) LookAtThePattern(kind + 1, p, &look);
            if (kind >= 4 && kind < k.measuredKinds) LookAtTheDecay(kind - 4, p, &look);
            return;
          }
          if (!region) return;
          orgl::S_FLOAT_VECTOR4 q;
          Vec4Transform(&q, &toShape, &world);
          const f32 y = sim.y, d = std::fabs(y);
          // Drops on a boundary may go either way.
          const bool onABoundary = std::fabs(d - k.half) < kSlack || std::fabs(d - k.innerRadius) < kSlack;
          if (n < k.wrapElements) {
            ++look.wrapSeen[n];
            const bool beside = std::isfinite(q.x) && std::fabs(q.x) < kSlack && std::fabs(q.z) < kSlack;
            look.wrapOnRule[n] += onABoundary || (beside && std::fabs(q.y - WrappedHeight(n, y, k.half)) < kSlack) ? 1 : 0;
            look.wrapMoved[n] += std::fabs(q.y - y) > 1.0f ? 1 : 0;
            return;
          }
          if (n == k.endElement) {
            ++look.endSeen;
            look.belowFloor += y < -k.half - kSlack ? 1 : 0;
            look.lowest = std::min(look.lowest, y);
            return;
          }
          const u32 rule = n - k.tagElement;
          const bool inside = rule == 0 ? d >= k.innerRadius && d <= k.half : d <= k.half;
          const bool state = (particle->flags & (rule == 1 ? orgl::kParticleDrawn : orgl::kParticleTagged)) != 0;
          ++look.ruleSeen[rule];
          look.onRule[rule] += onABoundary || state == inside ? 1 : 0;
          look.marked[rule] += state ? 1 : 0;
        });
        if (n >= k.firstMeasured) look.measuredCount[n - k.firstMeasured] = count;
      }
    });
  });
  look.framesPlaying += playing ? 1 : 0;
}

// The third coded emitter's floats, in the order of kCodedScalars, as its
// E (its P0) gives them; the noises only within their range.
void LookAtTheCodedScalars(const u8* e, S_CODED_LOOK* look) {
  constexpr fx::CodedEmitterLayout k;
  auto f = [e](i32 at) { return ReadAt<f32>(e, at); };
  const f32 E = f(k.params);
  const f32 wrapped = E - std::floor(E);
  const f32 want[fx::kCodedScalarCount] = {
      0.0f, 0.0f, wrapped, wrapped, std::sin(E) + 0.5f * std::sin(2.0f * E), 1.0f + 2.0f * E + 3.0f * E * E,
      4.0f, 6.0f, E * E, 1.0f / (E + 1.0f), 6.0f, 24.0f, std::sqrt(8.0f), std::sin(E), std::cos(E), std::tan(0.5f),
      std::exp(1.0f), 0.0f, 1.0f + 2.0f * E, std::max(E, 2.5f), std::min(E, 2.5f), 32.0f, std::sqrt(27.0f)};
  for (u32 n = 0; n < fx::kCodedScalarCount; ++n) {
    const f32 v = f(k.scalars + 4 * static_cast<i32>(n));
    bool onRule;
    if (n < 2) {
      onRule = v >= (n == 0 ? 0.0f : -1.5f) && v <= 1.5f;
      look->noises[n].insert(v);
    } else {
      // The sine and cosine are the engine's fast ones.
      const f32 slack = n == 13 || n == 14 ? 2e-3f : 1e-4f * (1.0f + std::fabs(want[n]));
      onRule = std::fabs(v - want[n]) <= slack;
    }
    look->scalarsOnRule[n] += onRule ? 1 : 0;
  }
}

// The coded emitter's modules run before its elapsed time moves on: what
// they read (E, kept in P0) and what the rates summed (the elapsed time T).
void LookAtTheCodedEmitter() {
  S_CODED_LOOK& look = g_run.coded;
  constexpr fx::CodedEmitterLayout k;
  const bool playing = ForEachPlacedInstance(fx::kFixtureCodedEffect, fx::kFixtureCodedPlace, &look.nearestPlacement,
                                             [&](orgl::CEffectObject* object) {
    talv::testing::ForEachParticleEffect(object, [&](orgl::CParticleEffect* effect) {
      if (effect->Count(orgl::kTableEmitters) != 5) return;
      const f32 random = ReadAt<f32>(effect->Record(orgl::kTableEmitters, 4), k.params);
      look.randomWithin += std::fabs(random - fx::kCodedRandomMiddle) <= fx::kCodedRandomSpread ? 1 : 0;
      look.randoms.insert(random);
      LookAtTheCodedScalars(effect->Record(orgl::kTableEmitters, 2), &look);
      const u8* e = effect->Record(orgl::kTableEmitters, 0);
      const u8* turned = effect->Record(orgl::kTableEmitters, 1);
      const u8* linked = effect->Record(orgl::kTableEmitters, 3);
      auto linkedIs = [&](i32 at, std::initializer_list<f32> want) {
        i32 n = 0;
        for (f32 w : want)
          if (ReadAt<f32>(linked, at + 4 * n++) != w) return false;
        return true;
      };
      auto fOf = [](const u8* record, i32 at) { return ReadAt<f32>(record, at); };
      auto f = [&](i32 at) { return fOf(e, at); };
      auto g = [&](i32 at) { return fOf(turned, at); };
      auto near = [](f32 got, f32 want) { return std::fabs(got - want) <= 1e-3f * (1.0f + std::fabs(want)); };
      auto vectorIs = [&](i32 at, f32 x, f32 y, f32 z, f32 w) {
        return near(f(at), x) && near(f(at + 4), y) && near(f(at + 8), z) && near(f(at + 12), w);
      };
      ++look.framesRead;
      const f32 elapsed = f(8), E = f(k.params), T = elapsed;
      look.grown += elapsed > look.lastElapsed && E < elapsed ? 1 : 0;
      look.lastElapsed = elapsed;
      auto p = [&](i32 n) { return f(k.params + 4 * n); };
      const i32 v = k.vectors, m = k.matrix;
      const f32 c = std::cos(E), s = std::sin(E), Et = g(k.params), ct = std::cos(Et);
      const bool rules[S_CODED_LOOK::kValues] = {
          near(p(1), E < 1.0f ? 10.0f * E : 10.0f),
          near(p(2), 5.0f),
          near(p(3), E * E),
          near(p(4), std::max(E, 1.5f)),
          p(5) == (E < 1.0f ? 5.0f : 7.0f),
          near(p(6), 3.0f * T),
          vectorIs(v, E + 0.5f, 2.0f * E + 0.5f, 1.5f, 0.5f),
          near(f(v + 16), 0.0f) && near(f(v + 20), 0.0f) && near(f(v + 24), E),
          near(f(v + 32), c) && near(f(v + 36), 0.0f) && near(f(v + 40), -s),
          vectorIs(v + 48, T, 2.0f * T, 0.0f, 0.0f),
          // A turn about y: row 1 kept, rows 0 and 2 of unit length and
          // square to each other, row 0 at the angle; then the translation.
          near(g(m + 16), 0.0f) && near(g(m + 20), 1.0f) && near(g(m + 24), 0.0f) && near(g(m + 48), 1.0f) &&
              near(g(m + 52), 2.0f) && near(g(m + 56), 3.0f) && near(g(m + 60), 1.0f) && near(g(m), ct) &&
              near(g(m) * g(m) + g(m + 8) * g(m + 8), 1.0f) && near(g(m + 32) * g(m + 32) + g(m + 40) * g(m + 40), 1.0f) &&
              near(g(m) * g(m + 32) + g(m + 8) * g(m + 40), 0.0f),
          // The fourth through its body link: the body's fade level (1:
          // the coded effect does not fade), and 0 through an address
          // outside the data.
          fOf(linked, k.params) == 1.0f,
          fOf(linked, k.params + 4) == 0.0f,
          // An unknown code writes nothing; the selects by E; the source
          // whose table no source registered gives zero.
          fOf(linked, k.params + 8) == fx::kCodedLinkedStart &&
              linkedIs(k.linkedVector, {E < 1.0f ? 5.0f : 7.0f, 0.0f, 0.0f, 0.0f}),
          linkedIs(k.linkedMatrix, E < 1.0f ? std::initializer_list<f32>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}
                                            : std::initializer_list<f32>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}),
          linkedIs(k.linkedSource, {0.0f, 0.0f, 0.0f, 0.0f}),
      };
      for (u32 n = 0; n < S_CODED_LOOK::kValues; ++n) look.onRule[n] += rules[n] ? 1 : 0;
    });
  });
  look.framesPlaying += playing ? 1 : 0;
}

// The stamped sparks: each live spark's values against what its spawn list
// makes of the generator's shapes and curves and the element's defaults.
void LookAtTheStampedSparks() {
  S_STAMPED_LOOK& look = g_run.stamped;
  constexpr fx::StampedSparkLayout k;
  const f32 world[3] = {fx::kFixtureStampedPlace[0] + k.emitterAt[0],
                        fx::kFixtureGroundHeight - fx::kFixtureFallingDropDepth + k.emitterAt[1],
                        fx::kFixtureStampedPlace[1] + k.emitterAt[2]};
  u32 alive = 0;
  const bool playing = ForEachPlacedInstance(fx::kFixtureStampedEffect, fx::kFixtureStampedPlace,
                                             &look.nearestPlacement, [&](orgl::CEffectObject* object) {
    // The effect camera the containers hold as attachment 1.
    const orgl::CEffectContainer* container = object->GetContainerCount() ? object->GetContainer(0) : nullptr;
    const auto* camera = container ? dynamic_cast<const orgl::CCamera*>(container->GetAttachment(1)) : nullptr;
    talv::testing::ForEachLiveEffectParticle(object, [&](const u8* p) {
      ++alive;
      ++look.sparks;
      auto f = [p](i32 at) { return ReadAt<f32>(p, at); };
      auto near = [](f32 got, f32 want) { return std::fabs(got - want) <= 1e-3f * (1.0f + std::fabs(want)); };
      auto is = [&](i32 at, std::initializer_list<f32> want) {
        i32 n = 0;
        for (f32 w : want)
          if (!near(f(at + 4 * n++), w)) return false;
        return true;
      };
      auto matrixIs = [&](i32 at, f32 x, f32 y, f32 z) {
        return is(at, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
      };
      const auto& d = k.sizeDefaults;
      const f32 s = k.scale, sk = k.spreadScale, m = k.massValue;
      // The rates add dt a step, as the age does: at most a step apart.
      const f32 age = f(k.age);
      auto withinAStep = [age](f32 got) { return std::fabs(got - age) <= 1.0f / 30.0f + 1e-3f; };
      const f32 travel = f(k.travel), moved = travel - s * d[1];
      const auto& sv = k.sizeVectorDefault;
      const auto& o = k.offsetDefault;
      const auto& dir = k.directionDefault;
      const f32 a = s * s * m;
      // Row 3 of the world matrix: the spawn point moved by the scaled offset through the rows.
      const f32 off[3] = {s * o[0], s * o[1], s * o[2]};
      bool row3 = near(f(k.matrix + 60), 1.0f);
      for (i32 c = 0; c < 3; ++c) {
        const f32 want = f(k.position + 4 * c) + off[0] * f(k.matrix + 4 * c) +
                         (off[1] + moved) * f(k.matrix + 16 + 4 * c) + off[2] * f(k.matrix + 32 + 4 * c);
        row3 = row3 && near(f(k.matrix + 48 + 4 * c), want);
      }
      // The colour's bytes (blue, green, red, alpha) scaled by the curves
      // (red, green, blue, alpha), and their fractions (red, green, blue, alpha).
      const u8 bytes[4] = {static_cast<u8>(k.colourBytes[0] * k.colourCurves[2]),
                           static_cast<u8>(k.colourBytes[1] * k.colourCurves[1]),
                           static_cast<u8>(k.colourBytes[2] * k.colourCurves[0]),
                           static_cast<u8>(k.colourBytes[3] * k.colourCurves[3])};
      auto fraction = [](u8 v) { return static_cast<f32>((4096u * v + 254u) / 255u) / 4096.0f; };
      // The world position's distance in front of the camera, on the ramp.
      f32 onRamp = -1.0f;
      if (camera) {
        const auto& v = camera->view.m;
        const f32 depth = -(f(k.position) * v[0][2] + f(k.position + 4) * v[1][2] + f(k.position + 8) * v[2][2] +
                            f(k.position + 12) * v[3][2]);
        onRamp = EnvelopeAt(k.depthRamp, depth);
      }
      const bool rules[S_STAMPED_LOOK::kRules] = {
          is(k.position, {world[0], world[1], world[2]}),
          f(k.simPosition) == 0.0f && withinAStep(f(k.simPosition + 4)) && f(k.simPosition + 8) == 0.0f &&
              f(k.simPosition + 12) == 1.0f && withinAStep(f(k.frame + 48) - world[0]) &&
              matrixIs(k.frame, f(k.frame + 48), world[1], world[2]),
          matrixIs(k.inverse, -world[0], -world[1], -world[2]),
          is(k.velocity, {k.velocityPoint[0], k.velocityPoint[1], k.velocityPoint[2], 0.0f}),
          is(k.second, {sk * k.spreadPoint[0], sk * k.spreadPoint[1], sk * k.spreadPoint[2], sk}),
          near(f(k.mass), m) && near(f(k.massCopy), m),
          is(k.sizes, {s * d[0], s * d[1], s * d[2]}) && near(f(k.sizeCopy), s * d[0]),
          is(k.sizeVector, {s * sv[0], s * sv[1], s * sv[2], sv[3]}),
          is(k.offset, {off[0], off[1], off[2], o[3]}) && row3 && near(travel, EnvelopeAt(k.travelRamp, age)),
          is(k.direction, {a * dir[0], a * dir[1], a * dir[2], dir[3]}),
          std::memcmp(p + k.colour, bytes, 4) == 0,
          is(k.fractions, {fraction(bytes[2]), fraction(bytes[1]), fraction(bytes[0]), fraction(bytes[3])}),
          std::memcmp(p + k.velocityCopy, p + k.velocity, 16) == 0,
          p[k.fadedAlpha] == static_cast<u8>(255.0f * fraction(bytes[3])),
          camera && near(f(k.depth), onRamp),
          camera && std::abs(p[k.depthAlpha] - static_cast<i32>(255.0f * onRamp * fraction(bytes[3]))) <= 1,
          camera && near(f(k.depthScaled), onRamp * k.massValue),
          camera && std::abs(p[k.fadedDepthAlpha] - static_cast<i32>(255.0f * onRamp * fraction(bytes[3]))) <= 1,
      };
      for (u32 n = 0; n < S_STAMPED_LOOK::kRules; ++n) look.onRule[n] += rules[n] ? 1 : 0;
    });
  });
  look.mostAlive = std::max(look.mostAlive, alive);
  look.framesPlaying += playing ? 1 : 0;
}

// The puff as the battle starts: its emitter's rate where its module puts
// it for the elapsed time before the step (the module reads the time before
// it moves on), and its sparks, none older than their life.
void LookAtThePuffStart() {
  S_PUFF_LOOK& look = g_run.puff;
  constexpr fx::PuffLayout k;
  // Its record keeps it on the ground: the placement's x and z at the ground's height.
  look.seenAtStart = ForEachPlacedInstance(fx::kFixturePuffEffect, fx::kFixturePuffPlace, &look.nearestPlacement,
                                           [&](orgl::CEffectObject* object) {
    talv::testing::ForEachParticleEffect(object, [&](orgl::CParticleEffect* effect) {
      const u8* e = effect->Record(orgl::kTableEmitters, 0);
      const f32 E = ReadAt<f32>(e, 8), rate = ReadAt<f32>(e, k.rate);
      auto at = [&](f32 t) { return k.startRate * std::clamp(1.0f - t / k.emitting, 0.0f, 1.0f); };
      look.startElapsed = E;
      look.rateOnCurve = rate >= at(E) - 1e-3f && rate <= at(E - 1.0f / 30.0f) + 1e-3f;
    });
    talv::testing::ForEachLiveIndexedParticle(object, [&](u32 index, const orgl::S_EFFECT_ELEMENT*, const u8* p) {
      if (index == k.lanterns) {
        const orgl::S_GROUP_PARTICLE_LAYOUT& group = orgl::kGroupVariantParticleLayout;
        ++look.lanternsAtStart;
        look.lanternsWithinLife += ReadAt<f32>(p, static_cast<i32>(group.life)) == k.life &&
                                           ReadAt<f32>(p, static_cast<i32>(group.age)) <= k.life
                                       ? 1
                                       : 0;
        return;
      }
      ++look.sparksAtStart;
      look.sparksWithinLife += ReadAt<f32>(p, k.lifeAt) == k.life && ReadAt<f32>(p, k.age) <= k.life ? 1 : 0;
    });
  }, 0.0f);
}

void LookAtThePuff() {
  f32 nearest = 1e30f;
  g_run.puff.bodyFramesPlaying +=
      ForEachPlacedInstance(fx::kFixturePuffEffect, fx::kFixturePuffPlace, &nearest, [](orgl::CEffectObject*) {}) ? 1
                                                                                                                 : 0;
}

// The live instances of `record` on layer 1, visited with their attachment.
template <class Visit>
u32 ForEachRecordInstance(i32 record, Visit&& visit) {
  CEffectManager* m = CEffectManager::Get();
  CEffectController* c = m ? m->Controller() : nullptr;
  const CEffectRecordTable* records = c ? c->GetRecordTable(0) : nullptr;
  const EffectRecord* wanted = records ? records->Get(record) : nullptr;
  if (!wanted) return 0;
  u32 count = 0;
  for (u32 n = 0; n < kEffectInstanceCount; ++n) {
    const EffectInstance* i = c->GetSlot(n);
    if (!i || !i->inUse || i->record != wanted || !(i->stateFlags & kEffectStateAlive)) continue;
    ++count;
    visit(*i);
  }
  return count;
}

// On the cell below the raised corner (column 2, row 0 of the height map's
// 1000-unit cells) and on a flat cell.
constexpr f32 kSlopeX = 1700.0f, kSlopeZ = 100.0f, kFlatX = 500.0f, kFlatZ = 1500.0f;

void LookAtTheGroundNormal() {
  S_GROUND_NORMAL_LOOK& look = g_run.groundNormal;
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  if (!stage) return;
  look.looked = true;
  void* user = const_cast<CStage*>(stage);
  GrassGroundNormal(&look.slope, kSlopeX, kSlopeZ, user);
  GrassGroundNormal(&look.flat, kFlatX, kFlatZ, user);
  u32 kind = 0, onTerrain = 0;
  (void)GetGroundHeightImpl(stage, {kSlopeX, 0.0f, kSlopeZ, 1.0f}, &kind, &onTerrain, 0.0f, &look.groundSlope, 0);
  const f32 here = stage->GetTerrainHeight(kSlopeX, kSlopeZ);
  look.rightRise = stage->GetTerrainHeight(kSlopeX + 1.0f, kSlopeZ) - here;
  look.forwardRise = stage->GetTerrainHeight(kSlopeX, kSlopeZ + 1.0f) - here;
}

// The story stage's light-map pairs: a first pair, one whose intact map is
// missing, then the two entries whose first maps are the extra two.
const std::vector<std::pair<u16, u16>> kStoryLightMapPairs = {{2, 4}, {0xFFFF, 6}, {9, 0}, {10, 0}};

void LookAtTheLightMaps() {
  S_LIGHT_MAP_LOOK& look = g_run.lightMaps;
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  const CStageObjectData* data = stage ? stage->GetCurrentObjectList() : nullptr;
  const CStageObjectSet* set = stage ? stage->GetActiveObjectSet() : nullptr;
  if (!data || !set) return;
  look.looked = true;
  look.count = data->GetLightMapSlotCount();
  (void)data->GetLightMapSlot(0, &look.first[0], &look.first[1]);
  look.extra[0] = data->GetExtraLightMapA();
  look.extra[1] = data->GetExtraLightMapB();
  const StagePartRecord* parts = set->GetPartRecords();
  for (u32 p = 0; p < set->GetPartCount() && look.resourceSlots.size() < 3; ++p)
    if (parts[p].resource != kNoStageResource) look.resourceSlots.push_back(parts[p].slot);
}

void LookAtTheSplash() {
  S_SPLASH_LOOK& look = g_run.splash;
  CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  const CCharacter* c = g_pBattleWorld && g_pBattleWorld->m_playerCharacters[0] ? g_pBattleWorld->m_playerCharacters[0]
                        : force                                               ? force->character
                                                                              : nullptr;
  const CCharaModelSet* set = c ? c->GetModel() : nullptr;
  if (!map || !set || !set->parts[0] || !map->IsPlayerReady(0)) return;
  CEffectManager::Get()->WaitForWorkerIdle();
  ++look.frames;
  const orgl::IModelAttachment* model = set->parts[0];
  auto onModel = [&](i32 record, u32 index) {
    u32 riding = 0;
    const u32 n = ForEachRecordInstance(record, [&](const EffectInstance& i) {
      riding += i.attachPoint == model && i.attachIndex == index ? 1 : 0;
    });
    return n == 1 && riding == 1;
  };
  // Bits 1 and 6: records 582 and 587.
  look.bitsOnModel += onModel(582, 1) && onModel(587, 1) ? 1 : 0;
  look.dropsOnModel += onModel(659, 12) ? 1 : 0;
  u32 anchored = 0;
  for (i32 record : {617, 611}) {
    const u32 n = ForEachRecordInstance(record, [&](const EffectInstance& i) {
      const orgl::S_FLOAT_MATRIX44* m = i.attachPoint ? i.attachPoint->GetMatrixPointer(0) : nullptr;
      if (!m || i.attachPoint == model || i.attachIndex != 0) return;
      ++anchored;
      const f32 dx = m->m[3][0] - c->m_position.x, dy = m->m[3][1] - fx::kFixtureGroundHeight,
                dz = m->m[3][2] - c->m_position.z;
      look.anchorFarthest = std::max(look.anchorFarthest, std::sqrt(dx * dx + dy * dy + dz * dz));
    });
    if (n != 1) anchored = 0;
  }
  look.onAnchor += anchored == 2 ? 1 : 0;
  for (i32 record : {581, 583, 584, 588, 589, 590, 591, 592, 593, 594, 595, 616, 638, 639})
    look.strays += ForEachRecordInstance(record, [](const EffectInstance&) {});
  const f32 timer = map->GetSoundTimer();
  look.timerLeast = std::min(look.timerLeast, timer);
  look.timerMost = std::max(look.timerMost, timer);
  if (look.frames > 1) {
    look.timerFalling += timer < look.lastTimer ? 1 : 0;
    look.timerRestarts += timer > look.lastTimer ? 1 : 0;
  }
  look.lastTimer = timer;
}

void LookAtTheEmbers() {
  S_EMBER_LOOK& look = g_run.embers;
  constexpr fx::EmberLayout k;
  constexpr f32 kFrame = 1.0f / 30.0f;
  const orgl::S_GROUP_PARTICLE_LAYOUT& group = orgl::kGroupVariantParticleLayout;
  auto rateAt = [&](f32 age) { return k.sparkRate * std::clamp(1.0f - age / k.rampTime, 0.0f, 1.0f); };
  std::map<const u8*, f32> finished;
  const bool playing = ForEachPlacedInstance(fx::kFixtureEmberEffect, fx::kFixtureEmberPlace, &look.nearestPlacement,
                                             [&](orgl::CEffectObject* object) {
    talv::testing::ForEachParticleEffect(object, [&](orgl::CParticleEffect* effect) {
      if (effect->Count(orgl::kTableElements) != 2) return;
      orgl::S_EFFECT_ELEMENT* sources = effect->Element(0);
      orgl::S_EFFECT_ELEMENT* parents = effect->Element(k.parent);
      if (sources->kind != orgl::kElementGroupVariant || parents->kind != orgl::kElementGroupVariant) return;
      orgl::S_GROUP_PART* brood = orgl::GroupPart(parents);
      i32* kidList = orgl::ResolveOffset<i32>(&brood->children);
      if (!kidList || brood->childCount != 1) return;
      std::set<const u8*> live;
      orgl::ForEachLiveParticle(parents, [&](orgl::S_EFFECT_PARTICLE* particle, orgl::S_POOL_BLOCK*) {
        ++look.parents;
        live.insert(reinterpret_cast<const u8*>(particle) + group.tracker);
      });
      orgl::ForEachLiveParticle(orgl::ResolveOffset<orgl::S_EFFECT_ELEMENT>(&kidList[0]),
                                [&](orgl::S_EFFECT_PARTICLE* particle, orgl::S_POOL_BLOCK*) {
        const u8* p = reinterpret_cast<const u8*>(particle);
        ++look.kids;
        look.kidsWithParent += live.count(ReadAt<const u8*>(p, k.kidOwner)) ? 1 : 0;
        look.oldestKid = std::max(look.oldestKid, ReadAt<f32>(p, static_cast<i32>(group.age)));
      });
      orgl::S_GROUP_PART* part = orgl::GroupPart(sources);
      i32* children = orgl::ResolveOffset<i32>(&part->children);
      if (!children || part->childCount != 1) return;
      orgl::S_EFFECT_ELEMENT* sparks = orgl::ResolveOffset<orgl::S_EFFECT_ELEMENT>(&children[0]);
      // The sparks by their owning source's tracker.
      std::map<const u8*, u32> owned;
      orgl::ForEachLiveParticle(sparks, [&](orgl::S_EFFECT_PARTICLE* particle, orgl::S_POOL_BLOCK*) {
        const u8* p = reinterpret_cast<const u8*>(particle);
        ++look.sparks;
        look.sparksWithinLife += ReadAt<f32>(p, k.sparkLifeAt) == k.sparkLife && ReadAt<f32>(p, k.sparkAge) <= k.sparkLife ? 1 : 0;
        ++owned[ReadAt<const u8*>(p, k.sparkOwner)];
      });
      orgl::ForEachLiveParticle(sources, [&](orgl::S_EFFECT_PARTICLE* particle, orgl::S_POOL_BLOCK*) {
        const u8* p = reinterpret_cast<const u8*>(particle);
        const f32 age = ReadAt<f32>(p, static_cast<i32>(group.age)), rate = ReadAt<f32>(p, k.rate);
        const u8* tracker = p + group.tracker;
        const u32 count = ReadAt<u32>(tracker, static_cast<i32>(offsetof(orgl::S_PARTICLE_OWNER, liveCount)));
        const u32 mine = owned.count(tracker) ? owned[tracker] : 0;
        ++look.sources;
        look.oldest = std::max(look.oldest, age);
        look.sourcesWithinRule += ReadAt<f32>(p, static_cast<i32>(group.life)) == k.sourceLife &&
                                          age <= k.hold + kFrame
                                      ? 1
                                      : 0;
        look.ratesOnRule += rate >= rateAt(age) - 1e-3f && rate <= rateAt(age - kFrame) + 1e-3f ? 1 : 0;
        look.countsOnRule += count == 1 + mine ? 1 : 0;
        // The same source a frame on (a slot taken again starts younger).
        if (auto was = look.finished.find(p); was != look.finished.end() && was->second < age)
          ++(was->second < k.hold ? look.keptByKey : look.keptPastKey);
        if (age > k.rampTime + kFrame) {
          ++look.spent;
          look.spentHeld += mine > 0 ? 1 : 0;
          if (mine == 0) finished[p] = age;
        }
      });
    });
  });
  look.finished = std::move(finished);
  look.framesPlaying += playing ? 1 : 0;
}

void LookAtTheWeaponPlanes() {
  S_PLANES_LOOK& look = g_run.planes;
  constexpr u32 kFrom = 19, kTo[2] = {21, 22};
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    const CVisualObject* weapon = c->m_attachments.FindBySlot(0);
    if (!weapon || !weapon->HasFigurePlane(0) || !weapon->HasFigurePlane(1)) continue;
    ++look.characters;
    const CFigureBeam* planes[2] = {weapon->GetFigurePlane(0), weapon->GetFigurePlane(1)};
    if (!planes[0]->m_visible || !planes[1]->m_visible) continue;
    ++look.shown;
    orgl::S_FLOAT_VECTOR4 a{0.0f, 0.0f, 0.0f, 1.0f};
    if (!c->m_bodyVisual.GetVisualJointPosition(&a, kFrom)) continue;
    for (u32 n = 0; n < 2; ++n) {
      const CFigureBeam& plane = *planes[n];
      orgl::S_FLOAT_VECTOR4 b{0.0f, 0.0f, 0.0f, 1.0f};
      if (!c->m_bodyVisual.GetVisualJointPosition(&b, kTo[n])) continue;
      const f32 d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
      const f32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (!(length > 1e-3f)) continue;
      look.longest = std::max(look.longest, length);
      const f32 tolerance = 1e-3f * std::max(1.0f, length);
      const f32 mid[3] = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
      const f32 stretch = length / plane.m_height;
      bool on = true;
      for (u32 k = 0; k < 3; ++k) {
        on = on && std::fabs(plane.m_world.m[3][k] - mid[k]) <= tolerance;
        on = on && std::fabs(plane.m_world.m[1][k] - d[k] / length * stretch) <= 1e-3f * std::max(1.0f, stretch);
      }
      look.placed += on ? 1 : 0;
      const f32 extent = length / CFigureBeam::kTextureRepeatLength;
      look.extents += std::fabs(plane.m_vExtent - extent) <= tolerance &&
                              plane.m_corners[CFigureBeam::kBottomLeft].y == plane.m_vExtent &&
                              plane.m_corners[CFigureBeam::kBottomRight].y == plane.m_vExtent
                          ? 1
                          : 0;
    }
  }
}

bool InBattle() { return Current<CInBattleState>(eSTATE_IN_BATTLE) != nullptr; }

// Player 1's right stick held up for the next frame's camera (or let go),
// and its follow camera's pitch as this frame left it.
void LookAtTheTilt(bool hold) {
  PadInput& pad = g_PadInput[0];
  pad.rawStick[kStickRightY] = pad.stick[kStickRightY] = hold ? 1.0f : 0.0f;
  const SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(0) : nullptr;
  if (!r) return;
  const CGameCamera& camera = r->followCamera;
  S_TILT_LOOK& look = g_run.tilt;
  look.pitches.push_back(camera.GetPitch());
  look.targetsAtPitch += camera.GetTargetAngles().pitch == camera.GetPitch() ? 1 : 0;
  look.pitchMin = camera.GetActiveParams().pitchMin;
  look.pitchMax = camera.GetActiveParams().pitchMax;
}

void LookAtTheChannelPhases() {
  S_PHASES_LOOK& look = g_run.phases;
  f32 nearest = 1e30f;
  const bool playing = ForEachPlacedInstance(
      fx::kFixtureStreamerEffect, fx::kFixtureStreamerPlace, &nearest, [&](orgl::CEffectObject* object) {
        for (u32 n = 0; n < object->GetContainerCount(); ++n) {
          orgl::CEffectContainer* container = object->GetContainer(n);
          orgl::S_FLOAT_MATRIX44 world;
          container->GetAttachMatrix(0, &world);
          const f32 since = container->GetElapsed() - container->GetStartTime();
          const orgl::S_EFFECT_EMITTER& gate = container->ChannelEmitter();
          ++look.containers;
          look.gatesStepped += gate.time == container->GetElapsed() && (gate.flags & orgl::kEmitterReached) &&
                                       gate.particleSystemCount == container->GetEffectCount()
                                   ? 1
                                   : 0;
          talv::testing::ForEachParticleEffect(object, [&](orgl::CParticleEffect* effect) {
            if (effect->GetOwner() != container) return;
            for (u32 e = 0; e < effect->Count(orgl::kTableEmitters); ++e) {
              const u8* record = effect->Record(orgl::kTableEmitters, e);
              const auto* tracker = reinterpret_cast<const orgl::S_TRANSFORM_TRACKER*>(record + orgl::kEmitterTracker);
              f32 time;
              std::memcpy(&time, record + orgl::kEmitterElapsed, sizeof time);
              ++look.emitters;
              bool on = true;
              for (u32 a = 0; a < 3; ++a) on = on && std::fabs(tracker->current[3][a] - world.m[3][a]) < 1e-3f;
              look.trackersOnContainer += on ? 1 : 0;
              look.timesOnContainer += std::fabs(time - since) < 1e-4f ? 1 : 0;
              look.mostTime = std::max(look.mostTime, time);
            }
          });
        }
      });
  look.frames += playing ? 1 : 0;
}

// The story battle, run once for both suites: the cloth looked at after
// its frames, then the bodies on each of the frames after.
const S_WORLD_RUN& StoryBattle(const std::function<S_RUN(std::vector<S_ROAD_STEP>)>& runRoad) {
  if (g_run.ran) return g_run;
  g_run = {};
  std::vector<S_ROAD_STEP> road = talv::testing::NewCampaignSteps(true);
  road.push_back(When("the cloth as the battle starts", [] { return InBattle() && WearsCloth(); },
                      [] {
                        LookAtTheCloth(&g_run.firstSheets, &g_run.firstGrids, false);
                        LookAtTheRise();
                        LookAtThePuffStart();
                      }));
  road.push_back(When("the cloth after the battle ran", Settled(InBattle, kClothFrames), [] {
    LookAtTheCloth(&g_run.sheets, &g_run.grids, true);
    LookAtTheRig();
    LookAtTheLastPoolRecord();
    LookAtTheGroundNormal();
    LookAtTheLightMaps();
  }));
  for (u32 n = 0; n < kBodyFrames; ++n)
    road.push_back(When("the bodies and the river", InBattle, [] {
      LookAtTheBodies();
      LookAtTheRiver();
      LookAtTheRise();
      LookAtTheSway();
      LookAtTheViewParams();
      LookAtTheDrops();
      LookAtTheCurves();
      LookAtTheStreamers();
      LookAtTheMotes();
      LookAtTheLanterns();
      LookAtThePens();
      LookAtTheCodedEmitter();
      LookAtTheStampedSparks();
      LookAtThePuff();
      LookAtTheGpuSparks();
      LookAtTheBeacons();
      LookAtTheSplash();
      LookAtTheEmbers();
      LookAtTheWeaponPlanes();
      LookAtTheChannelPhases();
    }));
  for (u32 n = 0; n <= kTiltFrames; ++n)
    road.push_back(When("the camera tilted by the right stick", InBattle, [n] { LookAtTheTilt(n < kTiltFrames); }));
  const S_RUN result = runRoad(std::move(road));
  g_run.ran = true;
  g_run.status = result.status;
  g_run.err = result.err;
  g_run.done = talv::testing::g_road.Done();
  g_run.waiting = talv::testing::g_road.Waiting();
  return g_run;
}

class BattleWorldRoad : public talv::testing::RoadTest {
 protected:
  const S_WORLD_RUN& Run() {
    const S_WORLD_RUN& run = StoryBattle([this](std::vector<S_ROAD_STEP> road) {
      // The story battle's stage with its rivers.
      damage_ = [](const std::string& folder) {
        fx::FixtureBattleStageOptions stage;
        stage.rivers = true;
        stage.tileBits = fx::kFixtureSplashTileBits;
        stage.lightMapPairs = kStoryLightMapPairs;
        return fx::ReplaceLinkDataFile(folder, GetStageFileId(fx::kFixtureBattleStage, 0),
                                       fx::WriteStageFile(fx::BuildFixtureBattleStageObjects(stage))) &&
               fx::WriteFixtureWeaponPlanes(folder);
      };
      S_RUN result = RunRoad(std::move(road), nullptr);
      damage_ = nullptr;
      return result;
    });
    EXPECT_EQ(run.status, eEXIT_OK) << run.err;
    EXPECT_TRUE(run.done) << "the road stopped at \"" << run.waiting << "\"";
    return run;
  }
};
using BattleClothRoad = BattleWorldRoad;
using BattleCollisionRoad = BattleWorldRoad;
using BattleRigRoad = BattleWorldRoad;
using BattleRiverRoad = BattleWorldRoad;
using BattleStageSwayRoad = BattleWorldRoad;
using BattleStageEffectRoad = BattleWorldRoad;
using BattleWeaponPlaneRoad = BattleWorldRoad;

void ExpectEachCloth(const std::vector<S_CLOTH_LOOK>& sheets, const std::vector<S_CLOTH_LOOK>& grids,
                     const std::function<void(const S_CLOTH_LOOK&)>& expect) {
  for (size_t n = 0; n < sheets.size(); ++n) {
    SCOPED_TRACE("sheet " + std::to_string(n));
    expect(sheets[n]);
  }
  for (size_t n = 0; n < grids.size(); ++n) {
    SCOPED_TRACE("grid " + std::to_string(n));
    expect(grids[n]);
  }
}
void ExpectEachCloth(const S_WORLD_RUN& run, const std::function<void(const S_CLOTH_LOOK&)>& expect) {
  ExpectEachCloth(run.sheets, run.grids, expect);
}

constexpr f32 kHangingLength = (fx::kFixtureClothHeight - 1) * fx::kFixtureClothSpacing;

TEST_F(BattleClothRoad, EachBodyWearsItsSheetAndGridBoundToTheBodysColliderGroup) {
  const S_WORLD_RUN& run = Run();
  ASSERT_GT(run.charactersWithCloth, 0u) << "of " << run.characters << " characters";
  EXPECT_EQ(run.sheets.size(), run.charactersWithCloth);
  EXPECT_EQ(run.grids.size(), run.charactersWithCloth);
  ExpectEachCloth(run, [](const S_CLOTH_LOOK& look) {
    EXPECT_EQ(look.colliders, fx::kFixtureClothColliders) << "the body's collider group is bound";
  });
  ASSERT_GT(run.firstSheets.size(), 0u) << "no body wore cloth as the battle started";
  EXPECT_EQ(run.firstGrids.size(), run.firstSheets.size());
  ExpectEachCloth(run.firstSheets, run.firstGrids, [](const S_CLOTH_LOOK& look) {
    EXPECT_FALSE(look.stepped) << "looked at before its first step";
    ASSERT_TRUE(look.finite);
    // Made as the file lays it out: points a spacing apart, hanging down
    // from the fixed row on the body's root joint.
    EXPECT_NEAR(look.linkMin, fx::kFixtureClothSpacing, 1e-3f);
    EXPECT_NEAR(look.linkMax, fx::kFixtureClothSpacing, 1e-3f);
    EXPECT_NEAR(look.drop, kHangingLength, 1e-3f);
  });
}

TEST_F(BattleClothRoad, TheBodysClothStepsUnderGravityAndKeepsItsLinks) {
  const S_WORLD_RUN& run = Run();
  ASSERT_GT(run.charactersWithCloth, 0u) << "of " << run.characters << " characters";
  ExpectEachCloth(run, [](const S_CLOTH_LOOK& look) {
    EXPECT_TRUE(look.stepped);
    ASSERT_TRUE(look.finite);
    // The links keep near their rest length: neither torn nor collapsed.
    EXPECT_GT(look.linkMin, 0.5f * fx::kFixtureClothSpacing);
    EXPECT_LT(look.linkMax, 1.5f * fx::kFixtureClothSpacing);
    EXPECT_GT(look.drop, 0.5f * kHangingLength);
    EXPECT_LE(look.drop, 1.5f * kHangingLength);
  });
}

TEST_F(BattleClothRoad, TheBodysSpherePushesTheClothOutOfItsRestPlane) {
  const S_WORLD_RUN& run = Run();
  ASSERT_GT(run.charactersWithCloth, 0u) << "of " << run.characters << " characters";
  ExpectEachCloth(run, [](const S_CLOTH_LOOK& look) {
    ASSERT_TRUE(look.stepped);
    // Two rest points lie 2.7 from the sphere's centre: the sphere pushed
    // them out of the rest plane, toward its radius.
    EXPECT_GT(look.sphereClearance, 0.8f * fx::kFixtureClothSphereRadius);
    EXPECT_GT(look.outOfPlane, 1.0f);
  });
}

// The grid's fixed row holds its down links on their rest direction, and
// every column link leans along the row no more than the grid's limit (the
// length pulls and collisions after the limit move it a little; unlimited,
// the sphere leans the grid's links by about 0.09).
TEST_F(BattleClothRoad, TheBodysGridKeepsItsSecondRowBelowTheFixedRowAndItsLinksWithinTheirLean) {
  const S_WORLD_RUN& run = Run();
  ASSERT_GT(run.grids.size(), 0u);
  for (const S_CLOTH_LOOK& look : run.grids) {
    ASSERT_TRUE(look.stepped);
    ASSERT_TRUE(look.finite);
    EXPECT_LT(look.secondRowOff, 1e-2f);
    EXPECT_LT(look.leanMax, fx::kFixtureClothTiltLimit + 0.02f);
  }
}

// The ponytail hangs from its joint under gravity, its nodes a rest length
// apart, its tip held on its end joint; the skinned cloth's top row sits on
// its driver joints with the rows below hanging from it, inside its inner
// sphere.
TEST_F(BattleClothRoad, TheBodysPonytailAndSkinnedClothHangFromTheirJoints) {
  const S_WORLD_RUN& run = Run();
  ASSERT_GT(run.charactersWithCloth, 0u) << "of " << run.characters << " characters";
  EXPECT_EQ(run.tails.size(), run.charactersWithCloth);
  EXPECT_EQ(run.skinned.size(), run.charactersWithCloth);
  constexpr f32 kTailLength = fx::kFixturePonytailNodes * fx::kFixturePonytailRestLength;
  for (const S_TAIL_LOOK& look : run.tails) {
    EXPECT_EQ(look.colliders, fx::kFixtureClothColliders) << "the body's collider group is bound";
    EXPECT_GT(look.subSteps, kClothFrames) << "120 sub-steps a second over the battle's frames";
    ASSERT_TRUE(look.finite);
    EXPECT_LT(look.firstBaseOff, 1e-2f) << "the first node stays on its joint";
    EXPECT_GT(look.segmentMin, 0.8f * fx::kFixturePonytailRestLength);
    EXPECT_LT(look.segmentMax, 1.2f * fx::kFixturePonytailRestLength);
    EXPECT_GT(look.drop, 0.9f * kTailLength) << "it hangs along gravity";
    // Its end is held: every step after the first (which settles) re-reads
    // the end joint, and the end spring keeps the tip on that joint's rest place.
    EXPECT_GE(look.endUpdates, kClothFrames - 1);
    EXPECT_LT(look.tipOff, 0.05f * fx::kFixturePonytailRestLength) << "the tip left its end joint";
  }
  constexpr f32 kSkinnedLength = (fx::kFixtureSkinnedHeight - 1) * fx::kFixtureClothSpacing;
  // Hung free the bottom row would lie kSkinnedLength below the driven row,
  // outside the inner sphere: the sphere holds every point within its radius.
  constexpr f32 kBottomX = fx::kFixtureSkinnedBase[0] - fx::kFixtureSkinnedInnerCentre[0],
                kBottomY = fx::kFixtureSkinnedBase[1] - kSkinnedLength - fx::kFixtureSkinnedInnerCentre[1];
  static_assert(kBottomX * kBottomX + kBottomY * kBottomY >
                fx::kFixtureSkinnedInnerRadius * fx::kFixtureSkinnedInnerRadius);
  for (const S_SKINNED_LOOK& look : run.skinned) {
    EXPECT_EQ(look.colliders, 1u) << "its own group's inner sphere is bound";
    EXPECT_GE(look.subSteps, kClothFrames / 2);
    ASSERT_TRUE(look.finite);
    EXPECT_LT(look.drivenOff, 1e-2f) << "the top row sits on its driver joints";
    EXPECT_GT(look.linkMin, 0.5f * fx::kFixtureClothSpacing);
    EXPECT_LT(look.linkMax, 1.5f * fx::kFixtureClothSpacing);
    EXPECT_GT(look.drop, 0.5f * kSkinnedLength);
    EXPECT_LT(look.drop, kSkinnedLength - 0.2f) << "its bottom row hung its full length, out of the sphere";
    EXPECT_LT(look.innerFarthest, fx::kFixtureSkinnedInnerRadius + 0.1f) << "a point left the inner sphere";
  }
}

// Each character's rig rewrites its support joints from the joints before
// them and its parameter set, every battle frame, and only those.
TEST_F(BattleRigRoad, EachCharactersRigPosesItsSupportJointsAndNoOther) {
  const S_RIG_LOOK& look = Run().rig;
  ASSERT_GT(look.rigged, 0u) << "no character holds a rig";
  ASSERT_EQ(look.posed, look.rigged) << "a rigged character's pose misses its support joints";
  EXPECT_EQ(look.supportInvalid, 0u);
  // Their parameter sets turn and place every support joint: none keeps its bind pose.
  EXPECT_EQ(look.supportMoved, look.posed * kRigSecondaryJointCount);
  EXPECT_EQ(look.othersMoved, 0u);
  // Every model set chose the level its second instances draw at.
  ASSERT_GT(look.modelSets, 0u);
  EXPECT_EQ(look.secondLevelChosen, look.modelSets);
  // The battle start left the untaken character's effect record cleared and
  // due for a fresh choice.
  EXPECT_FALSE(look.lastTaken);
  EXPECT_TRUE(look.lastRecordReset);
}

// The story's field walker wears a model whose model-set record gives it a
// rig of its own and marks it talking: in the story (game mode 0) its set takes the rig network's
// entry of its id + 2, a row whose constraint stage runs the alternative
// constraint (the aim items floored at the block's weight), and its rig set.
// That network poses every support joint of the walker's pose with a finite
// unit rotation, none at its bind pose.
TEST_F(BattleRigRoad, TheWalkersOwnRigPosesItsSupportJointsThroughTheAlternativeConstraintAndItsHeightScalesIt) {
  const S_RIG_LOOK& look = Run().rig;
  ASSERT_TRUE(look.walkerSeen) << "the walker never came onto the field";
  ASSERT_TRUE(look.walkerAltRig) << "the walker's set holds another rig or no rig set";
  EXPECT_EQ(look.walkerSupportInvalid, 0u);
  EXPECT_EQ(look.walkerSupportMoved, kRigSecondaryJointCount);
  // The record's talking flag scales the model by its id's height (key 13,
  // 111.125) over its type's (type 0: 117.468, the standard height, so the
  // height ratio is 1), where the story's others take the body class's
  // (0.881).
  EXPECT_EQ(look.walkerClass, 0u);
  EXPECT_NEAR(look.walkerModelScale, 111.125f / 117.468f, 1e-5f);
  EXPECT_NEAR(look.walkerHeightRatio, 1.0f, 1e-6f);
}

// Every character's set-up reset its auxiliary block's two words.
TEST_F(BattleRigRoad, EachCharactersSetUpResetsItsAuxiliaryBlock) {
  const S_RIG_LOOK& look = Run().rig;
  ASSERT_GT(look.characters, 1u);
  EXPECT_EQ(look.auxReset, look.characters);
}

TEST_F(BattleCollisionRoad, EachCharactersBodyStandsInTheWorldWhichFindsTheBodiesThatMeet) {
  const S_BODIES_LOOK& look = Run().bodies;
  ASSERT_EQ(look.frames, kBodyFrames) << "the battle has no collision world";
  ASSERT_GT(look.bodies, look.frames) << "more than one character a frame";
  // Every shown character on a model has its sphere in the world, in a
  // slot that names it, sized to its proxy (radius + 130) and where its
  // body centre is (the proxies follow the bodies once a frame, between
  // the passes).
  EXPECT_EQ(look.inWorld, look.bodies);
  EXPECT_EQ(look.owned, look.bodies);
  EXPECT_EQ(look.sized, look.bodies);
  EXPECT_LT(look.farthestFromCentre, kOneFramesMove);
  // Nothing else stands in the world: the characters that left gave their bodies back.
  EXPECT_EQ(look.strayShapeFrames, 0u);
  // Each step's broad phase handed the narrow phase exactly the pairs whose
  // bounds meet, and the narrow phase ran them all and found in contact
  // exactly the spheres that meet, pushed apart along their centres' line.
  EXPECT_LT(look.changedSinceTheStep, look.frames / 2);
  ASSERT_GT(look.touching, 0u) << "no two bodies met";
  EXPECT_GT(look.boundPairs, 0u);
  EXPECT_EQ(look.jobs, look.boundPairs);
  EXPECT_EQ(look.jobsOffBoundsFrames, 0u);
  EXPECT_EQ(look.jobsRun, look.jobs);
  EXPECT_EQ(look.hits, look.touching);
  EXPECT_EQ(look.hitsOffTouchingFrames, 0u);
  EXPECT_GT(look.leastNormalAlongCentres, 0.999f);
}

// The stage's river is the one its object file holds: its spline through
// the file's points at their width, its water at the record's level, its
// waves in the record's wind at the record's height. Its water rises and
// falls with the battle's frames within the waves' reach of that level, and
// the battle view's river pass draws it.
TEST_F(BattleRiverRoad, TheStagesRiverRunsItsWaterAtItsLevelAndTheRiverPassDrawsIt) {
  const S_RIVER_LOOK& look = Run().river;
  EXPECT_EQ(look.rivers, 2u) << "the first and the rising river";
  ASSERT_EQ(look.frames, kBodyFrames) << "the stage has no river";
  EXPECT_EQ(look.points, fx::kFixtureRiverPointCount);
  EXPECT_FLOAT_EQ(look.level, fx::kFixtureRiverLevel);
  const f32 bed = fx::kFixtureGroundHeight - fx::kFixtureRiverDepth;
  EXPECT_NEAR(look.firstPoint[0], fx::kFixtureRiverStartX, 1e-2f);
  EXPECT_NEAR(look.firstPoint[1], bed, 1e-2f);
  EXPECT_NEAR(look.firstPoint[2], fx::kFixtureRiverZ, 1e-2f);
  EXPECT_NEAR(look.firstPoint[3], fx::kFixtureRiverWidth, 1e-2f);
  EXPECT_EQ(look.timeAdvanced, look.frames - 1);
  EXPECT_FLOAT_EQ(look.wind[0], fx::kFixtureRiverWind[0]);
  EXPECT_FLOAT_EQ(look.wind[1], fx::kFixtureRiverWind[1]);
  EXPECT_FLOAT_EQ(look.waveHeight, fx::kFixtureRiverWaveHeight);
  EXPECT_EQ(look.onSurface, look.frames);
  EXPECT_GT(look.amplitude, 0.0f);
  EXPECT_GT(look.highest - look.lowest, 0.0f) << "the water stood still";
  EXPECT_GE(look.lowest, bed + fx::kFixtureRiverLevel - look.amplitude - 1e-2f);
  EXPECT_LE(look.highest, bed + fx::kFixtureRiverLevel + look.amplitude + 1e-2f);
  EXPECT_GE(look.drawn, look.frames - 1) << "a frame's river pass left the river out";
}

// The stage's start timelines include one that raises: as the stage
// loads it lifts its group's crate by its height at once and gives rivers
// 1-5 a target level that high over their base, to which each frame's
// stage update moves the water at 200 units a second (a 60th of that a
// battle frame). River 1's water starts at its base, rises frame by frame
// and stops at the target; river 0 stays at its level.
TEST_F(BattleRiverRoad, TheStagesStartTimelineRaisesTheGroupAndTheRiverRisesFrameByFrameToItsTarget) {
  const S_RISE_LOOK& look = Run().rise;
  ASSERT_EQ(look.frames, kBodyFrames + 1) << "the stage has no second river";
  EXPECT_FLOAT_EQ(look.base, fx::kFixtureRiverLevel);
  const f32 target = look.base + fx::kFixtureRiseHeight;
  EXPECT_GE(look.atStart, look.base);
  EXPECT_GT(look.afterCloth, look.atStart) << "the water stood still";
  EXPECT_LT(look.afterCloth, target) << "the water stood at its target too soon";
  EXPECT_FLOAT_EQ(look.last, target) << "the water never reached its target";
  EXPECT_EQ(look.fell, 0u);
  EXPECT_EQ(look.past, 0u);
  // A frame's rise is the rate's, so the frames it rose on are those it
  // took from where it stood after the cloth's frames to the target (and
  // perhaps one more for the rounding's remainder).
  EXPECT_NEAR(look.mostInAFrame, kRiverRisePerFrame, 1e-3f);
  const f32 frames = (target - look.afterCloth) / kRiverRisePerFrame;
  EXPECT_GE(static_cast<f32>(look.rising), std::floor(frames));
  EXPECT_LE(static_cast<f32>(look.rising), std::ceil(frames) + 1.0f);
  EXPECT_LT(look.rising, kBodyFrames) << "the water went on rising at its target";
  EXPECT_FLOAT_EQ(look.firstLevel, fx::kFixtureRiverLevel);
  EXPECT_FLOAT_EQ(look.crateBase, fx::kFixtureHiddenCratePosition[1]);
  EXPECT_FLOAT_EQ(look.crateHeight, fx::kFixtureHiddenCratePosition[1] + fx::kFixtureRiseHeight);
}

// Each frame's stage feed hands player 1's view's gusts to the stage: its
// objects take the gust's strength along the gust's direction as their wind.
TEST_F(BattleStageSwayRoad, TheStagesObjectsSwayInTheViewsGusts) {
  const S_SWAY_LOOK& look = Run().sway;
  ASSERT_EQ(look.frames, kBodyFrames) << "no stage objects or no view";
  ASSERT_GT(look.leastGust, 0.0f) << "the fixture's gusts never rest";
  EXPECT_EQ(look.blowing, look.frames);
  EXPECT_EQ(look.offDirection, 0u);
  EXPECT_GE(look.weakest, look.leastGust - 1e-4f);
  EXPECT_LE(look.strongest, look.mostGust + 1e-4f);
}

// The world's character pass has each player view's battle view export its
// parameters: view 0's entry holds that view's camera 1 (its view-projection
// matrix and eye, following it as it moves) and its environment's view
// direction made unit length.
TEST_F(BattleStageSwayRoad, TheWorldsViewEntryHoldsTheViewsCamera) {
  const S_VIEW_PARAMS_LOOK& look = Run().viewParams;
  ASSERT_EQ(look.frames, kBodyFrames) << "no view";
  EXPECT_EQ(look.matrixMatches, look.frames);
  EXPECT_EQ(look.eyeMatches, look.frames);
  EXPECT_EQ(look.unitDirection, look.frames) << "the environment's direction is " << look.directionLength << " long";
  EXPECT_GT(look.eyeMoves, 0u) << "the entry follows the camera";
}

// Held up, player 1's right stick tilts its follow camera down (its
// vertical axis inverted, as the options start): the pitch moves by the same
// step each frame, at most the stick's 135 degrees a second over a
// thirtieth, until it stands at the camera's lowest pitch, where the stick
// holds it; every pitch the camera keeps takes the stick's (the target is
// the pitch itself on every frame).
TEST_F(BattleStageSwayRoad, TheRightStickTiltsTheFollowCameraToItsPitchLimit) {
  const S_TILT_LOOK& look = Run().tilt;
  ASSERT_EQ(look.pitches.size(), kTiltFrames + 1) << "no player camera";
  ASSERT_GT(look.pitches.front(), look.pitchMin);
  constexpr f32 kMostStep = 2.3561945f / 30.0f;
  const f32 step = look.pitches[0] - look.pitches[1];
  EXPECT_GT(step, 0.0f) << "the stick did not tilt the camera";
  EXPECT_LE(step, kMostStep);
  u32 moving = 0;
  for (size_t i = 1; i < look.pitches.size(); ++i) {
    const f32 previous = look.pitches[i - 1], pitch = look.pitches[i];
    SCOPED_TRACE(testing::Message() << "frame " << i);
    EXPECT_GE(pitch, look.pitchMin);
    if (previous > look.pitchMin) {
      ++moving;
      // The same step, or the rest of the way to the limit.
      if (pitch > look.pitchMin) EXPECT_NEAR(previous - pitch, step, 1e-5f);
      else EXPECT_LE(previous - pitch, step + 1e-5f);
    } else {
      EXPECT_EQ(pitch, look.pitchMin) << "the camera left its lowest pitch";
    }
  }
  EXPECT_LT(moving, kTiltFrames) << "the pitch never reached its limit";
  EXPECT_EQ(look.pitches.back(), look.pitchMin);
  EXPECT_EQ(look.targetsAtPitch, look.pitches.size());
}

// The stage's effect placement near the view plays the falling drops at its
// place for the whole battle; their integrator's gravity term pulls every
// drop straight down from rest at the effect's gravity.
TEST_F(BattleStageEffectRoad, ThePlacedDropsFallFromRestUnderTheEffectsGravity) {
  const S_DROPS_LOOK& look = Run().drops;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no drops";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  ASSERT_GT(look.drops, 0u) << "the drops emitted nothing";
  EXPECT_EQ(look.falling, look.drops);
  EXPECT_EQ(look.fallen, look.falling);
  EXPECT_GT(look.fastest, 0.1f * fx::kFixtureFallingDropGravity) << "no drop fell for a tenth of a second";
}

// The play posts the drops' record's effect parameters 8-10 to the effect's
// emitters: each holds them in its parameter words P8-P10 all along.
TEST_F(BattleStageEffectRoad, ThePlacedDropsEmittersHoldTheirRecordsParameters) {
  const S_DROPS_LOOK& look = Run().drops;
  ASSERT_GT(look.emitters, 0u) << "the drops' instance showed no emitter";
  EXPECT_EQ(look.emittersWithParams, look.emitters);
}

// The effect channel updates the streamers in two halves: each frame the
// emitters' trackers sit at their container's placement (phase 1, as the
// update was posted) and their time has grown by every step the container
// took since it started (phase 2, on the channel's worker).
TEST_F(BattleStageEffectRoad, TheStreamersEmittersTakeBothHalvesOfEachUpdate) {
  const S_PHASES_LOOK& look = Run().phases;
  ASSERT_GT(look.frames, 0u) << "the streamers never played";
  ASSERT_GT(look.emitters, 0u);
  EXPECT_EQ(look.trackersOnContainer, look.emitters);
  EXPECT_EQ(look.timesOnContainer, look.emitters);
  EXPECT_EQ(look.gatesStepped, look.containers);
  EXPECT_GT(look.mostTime, 1.0f) << "the emitters' time did not grow over the battle";
}

// The stage's second placement plays the curved sparks for the whole
// battle: an element of each of their kinds spawns and ages, and each quad's
// moduled width, red byte and height lie on their envelopes at its age
// (wrapped into the period where the module wraps it), its spin wrapped
// into [-pi, pi), its byte-code constant and the curves its width scales on
// every frame.
TEST_F(BattleStageEffectRoad, TheCurvedSparksValuesFollowTheirEnvelopes) {
  const S_CURVES_LOOK& look = Run().curves;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no curved sparks";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  for (u32 k = 0; k < 3; ++k) ASSERT_GT(look.particles[k], 0u) << "element " << k << " spawned nothing";
  EXPECT_EQ(look.widthOnCurve, look.particles[0]);
  EXPECT_EQ(look.redOnCurve, look.particles[0]);
  EXPECT_EQ(look.heightOnCurve, look.particles[0]);
  EXPECT_EQ(look.spinOnCurve, look.particles[0]);
  EXPECT_EQ(look.constants, look.particles[0]);
  EXPECT_EQ(look.scaledOnCurve, look.particles[0]);
  EXPECT_GE(look.leastSpin, -3.1416f);
  EXPECT_LT(look.mostSpin, 3.1416f);
  EXPECT_EQ(look.axisWidthOnCurve, look.particles[1]);
  EXPECT_EQ(look.lightsAgeing, look.particles[2]);
  // The frames see the period's first half and its second.
  EXPECT_LT(look.leastWrappedAge, 0.5f);
  EXPECT_GT(look.mostWrappedAge, 0.5f);
}

// The stage's third placement plays the streamers for the whole battle:
// each of their kinds spawns, every trail's ring is whole and fills up to
// its sample count as the trail ages, and every quad and trail is drawn
// through the display list on every frame (the emitter follows the
// placement into the view), and the view's passes draw each frame of the
// list; the shape emitters place their lights within their shapes' reach.
TEST_F(BattleStageEffectRoad, TheStreamersTrailsFillTheirRingsAndAreDrawn) {
  const S_STREAMERS_LOOK& look = Run().streamers;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no streamers";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  for (u32 k : {0u, 1u, 2u, 4u, 5u, 6u, 7u, 12u}) ASSERT_GT(look.particles[k], 0u) << "kind " << k << " spawned nothing";
  EXPECT_EQ(look.validRings, look.particles[4] + look.particles[5] + look.particles[6]);
  // The trails' frames follow their patterns: the ribbon's loops by time,
  // the blade's steps by its age, the two more ribbons' show their age's
  // frame and stay at their first.
  constexpr fx::StreamerLayout kTrails;
  for (u32 t : {0u, 1u, 2u, 3u}) {
    EXPECT_GT(look.trailsLooked[t], 0u) << "trail kind " << t;
    EXPECT_EQ(look.trailsOnPattern[t], look.trailsLooked[t]) << "trail kind " << t;
  }
  // The blade stepped through several of its positions, none past them.
  EXPECT_GE(std::popcount(look.bladeFramesSeen), 3);
  EXPECT_EQ(look.bladeFramesSeen >> static_cast<u32>(kTrails.trailFrames * kTrails.trailSpeed), 0u);
  constexpr fx::StreamerLayout kLayout;
  EXPECT_GE(look.leastSamples, 1u);
  EXPECT_EQ(look.mostSamples, kLayout.samples);
  // The smoothed ribbon and blade fell, took several samples a frame of
  // which only the newest is a key, and the spline through their keys
  // placed the others between them on the line they fell along.
  for (u32 blade : {0u, 1u}) {
    ASSERT_GT(look.smoothLooked[blade], 0u) << "the smoothed trail " << blade << " spawned nothing";
    EXPECT_EQ(look.smoothFell[blade], look.smoothLooked[blade]) << blade;
    EXPECT_GE(look.smoothMostKeys[blade], 2u) << blade;
    EXPECT_GT(look.smoothBetween[blade], 0u) << "no sample of trail " << blade << " lay between two keys";
    EXPECT_EQ(look.smoothOnSpline[blade], look.smoothBetween[blade]) << blade;
  }
  // Each quad and trail is drawn; the mesh element holds no meshes.
  for (u32 k : {0u, 1u, 2u, 4u, 5u, 6u}) EXPECT_EQ(look.drawn[k], look.particles[k]) << "kind " << k;
  EXPECT_EQ(look.drawn[7], 0u);
  // The shape emitters place every light within their shapes' reach.
  EXPECT_EQ(look.lightsInReach, look.particles[orgl::kElementLight]);
  // The view's passes draw the list: each frame it built is taken by the
  // draw, its batches draw the quads' and trails' vertices (a quad is four)
  // on the items' texture slot 0, with every blend kind the quads carry
  // (kind 6 in the opaque pass) and the technique of each quad's vertex
  // shape.
  EXPECT_EQ(look.framesDrawn, look.framesPlaying) << "a frame of the list was never drawn";
  ASSERT_GT(look.batches, 0u);
  EXPECT_GT(look.leastBatches, 1u) << "a frame drew its items in one batch";
  EXPECT_GE(look.vertices, 4 * look.batches);
  EXPECT_EQ(look.batchesOffTheSlot, 0u);
  EXPECT_EQ(look.blendKinds, (1u << kLayout.blendKinds) - 1);
  EXPECT_GT(look.opaqueBatches, 0u);
  for (u16 kind : kLayout.shapedVertexKinds)
    EXPECT_EQ(look.techniques.count(orgl::EffectTechniqueTable[kind]), 1u) << "vertex kind " << kind;
  for (const auto& [type, kind] : kLayout.typedQuads)
    EXPECT_EQ(look.techniques.count(orgl::EffectTechniqueTable[kind]), 1u) << "type " << type << " vertex kind " << kind;
}

// The stage's fourth placement plays the drifting motes for the whole
// battle: every case's motes spawn, rise off the emitter with finite
// positions and speeds under the lift and their own force term; the lift
// alone raises them as from rest, drag holds them below its terminal speed,
// the constant field (and a curve of the same acceleration) leans them
// across the lift in its proportion, the fields beside the lift push them
// off its line where the field has a component across it at the motes (the
// dipole's, far away at their world positions, may be too weak to show),
// and curves in place of the integrator move them at their velocity or put
// them at their point.
TEST_F(BattleStageEffectRoad, TheDriftingMotesMoveAsTheirForceTermsAndFieldsPush) {
  const S_DRIFT_LOOK& look = Run().drift;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no motes";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  enum { kOnTheLine, kOffTheLine, kEither };
  constexpr int kLine[fx::kDriftCaseCount] = {
      kOnTheLine,  kOnTheLine,  kOnTheLine,  kOffTheLine, kOnTheLine,  kOnTheLine,  kOffTheLine,
      kEither,     kOffTheLine, kOffTheLine, kOffTheLine, kOffTheLine, kOffTheLine, kOffTheLine,
      kOnTheLine,  kOffTheLine, kOnTheLine,  kOffTheLine, kOffTheLine, kOffTheLine, kOffTheLine,
      kOffTheLine, kOffTheLine, kOffTheLine, kOffTheLine, kOffTheLine, kOnTheLine,  kOnTheLine,
      kOnTheLine,  kOffTheLine, kOffTheLine, kOffTheLine, kOffTheLine, kOffTheLine, kOffTheLine,
      kOffTheLine};
  constexpr fx::DriftingMoteLayout kLayout;
  for (u32 n = 0; n < fx::kDriftCaseCount; ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    const S_DRIFT_CASE_LOOK& c = look.cases[n];
    ASSERT_GT(c.seen, 0u) << "spawned nothing";
    EXPECT_EQ(c.finite, c.seen);
    EXPECT_GT(c.risen, c.seen / 2) << "the lift raised too few";
    // The position curve holds its motes at one point: no displacement.
    if (fx::kDriftCases[n].motion == 2) {
      EXPECT_EQ(c.fastest, 0.0f);
    } else {
      EXPECT_GT(c.fastest, 0.0f);
    }
    if (kLine[n] == kOnTheLine) {
      EXPECT_EQ(c.offTheLine, 0u);
    } else if (kLine[n] == kOffTheLine) {
      EXPECT_GT(c.offTheLine, 0u);
    }
  }
  EXPECT_EQ(look.cases[0].onTheRise, look.cases[0].seen);
  EXPECT_GT(look.cases[0].fastest, kLayout.lift) << "no mote rose for a second";
  for (u32 n : {1u, 2u}) {
    EXPECT_EQ(look.cases[n].withinTheDrag, look.cases[n].seen) << "case " << n;
    // Drag slows the motes, and they come near its terminal speed.
    EXPECT_GT(look.cases[n].fastest, 0.9f * kLayout.lift / kLayout.dragValue) << "case " << n;
  }
  EXPECT_LT(look.cases[1].fastest, look.cases[0].fastest);
  for (u32 n = 0; n < fx::kDriftCaseCount; ++n) {
    if (fx::DriftsWithTheConstantField(fx::kDriftCases[n])) {
      EXPECT_EQ(look.cases[n].leaningWithTheField, look.cases[n].seen) << "case " << n;
    }
  }
  // The velocity and position curves moved or put every mote by their
  // literal vectors (the velocity taken from the displacement), or it had
  // not stepped yet.
  for (u32 n = 0; n < fx::kDriftCaseCount; ++n) {
    if (fx::kDriftCases[n].motion == 0) continue;
    EXPECT_EQ(look.cases[n].onTheCurve, look.cases[n].seen) << "case " << n;
  }
  // Case 0's parameter modules: the curves lie on the ramp at the age (in
  // lives of the mass, wrapped, scaled by the drag), the keys add the
  // values of the keys each step passed, and the periodic keys come round.
  for (u32 n = 0; n < fx::kDriftModuleCount; ++n) {
    const i32 kind = fx::kDriftModules[n];
    SCOPED_TRACE("module kind " + std::to_string(kind));
    const S_DRIFT_MODULE_LOOK& m = look.modules[n];
    if (kind == 1 || kind == 3 || kind == 10 || kind == 12) {
      EXPECT_EQ(m.onTheCurve, look.cases[0].seen);
      continue;
    }
    EXPECT_EQ(m.keySums, look.cases[0].seen);
    if (kind == 15 || kind == 16) {
      EXPECT_GT(m.keysPassed, 0u) << "no step passed a key";
    }
  }
}

// The stage's fifth placement plays the lanterns for the whole battle:
// lanterns sink, end at their life and are followed by new ones, and each
// spawns, at its rate, links of a chain that it leads, left on its path
// beside it, and glows that stand beside it wherever it has sunk to, all
// ending with it; the chain through the links is registered for
// drawing, along the group's spline through them, and drawn: two quads a
// segment along the spline, the lanterns' width across; the group restarts
// and advances its force field.
TEST_F(BattleStageEffectRoad, TheLanternsLeadTheirLinksAndGlows) {
  const S_LANTERN_LOOK& look = Run().lanterns;
  constexpr fx::LanternLayout kLayout;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no lanterns";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  EXPECT_EQ(look.framesLit, kBodyFrames);
  EXPECT_LE(look.lanterns, u64{kLayout.lanterns} * kBodyFrames);
  // Lanterns end at their life and new ones take their slots.
  EXPECT_LE(look.oldest, kLayout.lanternLife);
  EXPECT_GT(look.renewed, 0u) << "no lantern ended and was followed by another";
  EXPECT_EQ(look.above, 0u);
  EXPECT_GT(look.deepest, -kLayout.lift) << "no lantern sank for a second and more";
  // The chain's links: every one led by a live lantern, on its path, as
  // many as its age and rate say.
  ASSERT_GT(look.links, 0u) << "no lantern spawned a link";
  EXPECT_EQ(look.led, look.links);
  EXPECT_EQ(look.onThePath, look.led);
  EXPECT_GT(look.lanternsDue, 0u);
  EXPECT_EQ(look.lanternsLinked, look.lanternsDue);
  EXPECT_EQ(look.onTheCount, look.lanterns);
  EXPECT_GT(look.mostLinks, static_cast<u32>(kLayout.linkRate)) << "no lantern led links for a second";
  // The glows: one with every link, each beside its own lantern; links and
  // glows of a lantern that ended end with it.
  EXPECT_EQ(look.glows, look.links);
  EXPECT_EQ(look.owned, look.glows);
  EXPECT_EQ(look.beside, look.owned);
  // The chain is registered for drawing through all its links each frame.
  EXPECT_GT(look.segmentsDue, 0u);
  EXPECT_EQ(look.segmentStarts, look.segmentsDue);
  // The group's spline runs through the links, one key each.
  EXPECT_EQ(look.splineKeys, look.segmentsDue + look.framesWithAChain);
  EXPECT_EQ(look.keysOnLinks, look.splineKeys);
  EXPECT_EQ(look.segmentsThroughLinks, look.segmentsDue);
  // The list draws the chain: every segment the registration gave, each as
  // the chain's flags' steps along the spline (link, halfway, next link),
  // the lantern's width across.
  EXPECT_EQ(look.framesDrawn, kBodyFrames) << "a frame of the lanterns' list was never drawn";
  EXPECT_EQ(look.segmentsListed, look.segmentsDue);
  EXPECT_EQ(look.quadsAlongTheSpline, u64{kLayout.subdivisions} * look.segmentsOfDrawnFrames);
  EXPECT_EQ(look.quadsOfTheWidth, look.quadsAlongTheSpline);
  // The chain is drawn: every segment is an item of the list's chain, drawn
  // along the spline in its subdivisions, as is every glow, in one quad
  // (the emitter follows its container, so all of them stand in the view).
  EXPECT_EQ(look.linksChained, look.segmentsDue);
  EXPECT_EQ(look.glowsChained, look.glows);
  // The list is shared with the other placements: its drawn frames hold
  // the chain's and the glows' quads among theirs.
  EXPECT_GT(look.listFramesDrawn, 0u);
  EXPECT_GT(look.drawnQuads, 2 * look.listFramesDrawn);
  EXPECT_GE(look.drawnVertices, 4 * look.drawnQuads);
  // The group's field: restarted from its authored values, then advanced
  // with the group, its module adding to its vector as its time runs.
  EXPECT_EQ(look.fieldFrames, kBodyFrames);
  EXPECT_EQ(look.fieldsOnRule, look.fieldFrames);
  EXPECT_GT(look.fieldTime, 1.0f);
}

// The stage's sixth placement plays the penned drops for the whole battle.
// The regions act on every drop after its step: a drop that fell out of the
// shell comes back through its centre, out of the box, the cylinder or the
// segment through the opposite face, and shapes that hold nothing leave
// their drops where they fell; the box's floor ends the drops that fall
// through it, and the shell, the cylinder and the segment tag or draw the
// drops inside them only. The measured emitters spawn inside their
// prepared shapes at one pace, the rate being per unit of measure; the box
// without volume spawns nothing.
TEST_F(BattleStageEffectRoad, TheRegionsPenTheDropsAndTheMeasuresPaceTheirEmitters) {
  const S_PEN_LOOK& look = Run().pens;
  constexpr fx::PenLayout k;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no penned drops";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  for (u32 n = 0; n < S_PEN_LOOK::kWraps; ++n) {
    SCOPED_TRACE("wrap of shape kind " + std::to_string(n));
    ASSERT_GT(look.wrapSeen[n], 0u);
    EXPECT_EQ(look.wrapOnRule[n], look.wrapSeen[n]);
    if (n == 0 || n == 1 || n == 2 || n == 9) {
      EXPECT_GT(look.wrapMoved[n], 0u) << "no drop fell out and was brought back";
    } else {
      EXPECT_EQ(look.wrapMoved[n], 0u);
    }
  }
  ASSERT_GT(look.endSeen, 0u);
  EXPECT_EQ(look.belowFloor, 0u) << "a drop lived on below the box's floor";
  EXPECT_LT(look.lowest, -k.half / 2.0f) << "no drop fell half way to the floor";
  for (u32 rule = 0; rule < 3; ++rule) {
    SCOPED_TRACE("rule " + std::to_string(rule) + " (tag, draw, tag or refresh)");
    ASSERT_GT(look.ruleSeen[rule], 0u);
    EXPECT_EQ(look.onRule[rule], look.ruleSeen[rule]);
    EXPECT_GT(look.marked[rule], 0u);
    EXPECT_LT(look.marked[rule], look.ruleSeen[rule]);
  }
  u32 fewest = ~0u, most = 0;
  for (u32 kind = 0; kind < k.measuredKinds; ++kind) {
    SCOPED_TRACE("measured shape kind " + std::to_string(kind));
    ASSERT_GT(look.measuredSeen[kind], 0u);
    EXPECT_EQ(look.inShape[kind], look.measuredSeen[kind]);
    fewest = std::min(fewest, look.measuredCount[kind]);
    most = std::max(most, look.measuredCount[kind]);
  }
  EXPECT_LE(most, fewest + 2) << "emitters of one rate per measure spawned at different paces";
  // The point's measure is 1: its drops come at the same pace, all on it.
  const u32 point = k.pointElement - k.firstMeasured;
  ASSERT_GT(look.measuredSeen[point], 0u) << "the point spawned nothing";
  EXPECT_EQ(look.inShape[point], look.measuredSeen[point]);
  EXPECT_LE(look.measuredCount[point], most + 2);
  EXPECT_GE(look.measuredCount[point] + 2, fewest);
  EXPECT_GT(look.offTheEquator, 0u) << "the shell's polar range was not prepared";
  EXPECT_EQ(look.measuredSeen[k.measuredKinds], 0u) << "the box without volume spawned";
  // Their patterns: the loop by time, the loop over a life they lack, the
  // step per update and the scroll, each drop on its frame.
  for (u32 n = 0; n < 4; ++n) {
    SCOPED_TRACE("pattern kind " + std::to_string(n + 1));
    ASSERT_GT(look.patternSeen[n], 0u);
    EXPECT_EQ(look.patternOnRule[n], look.patternSeen[n]);
  }
  EXPECT_GT(look.patternMoved[0], 0u) << "no loop left its start frame";
  EXPECT_GT(look.patternMoved[2], 0u) << "no step left its start frame";
  // Their decaying curves.
  for (u32 n = 0; n < 6; ++n) {
    SCOPED_TRACE("decaying curve " + std::to_string(n));
    ASSERT_GT(look.decaySeen[n], 0u);
    EXPECT_EQ(look.decayOnRule[n], look.decaySeen[n]);
  }
}

// The stage's seventh placement plays the coded emitter for the whole
// battle: each step its modules evaluate their curve byte code on its
// record (key tables, lengths, a vector register, maxima, selects, rates,
// sums, scaled vectors, cross products, turns about an axis and a turned,
// translated matrix, and reads through an emitter's link to its body and
// through an address) and write the values into its parameters.
TEST_F(BattleStageEffectRoad, TheCodedEmittersModulesWriteWhatTheirByteCodeGives) {
  const S_CODED_LOOK& look = Run().coded;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no coded emitter";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  ASSERT_EQ(look.framesRead, kBodyFrames);
  EXPECT_EQ(look.grown, kBodyFrames) << "the modules did not read the time before it moved on";
  for (u32 n = 0; n < S_CODED_LOOK::kValues; ++n) {
    SCOPED_TRACE("value " + std::to_string(n));
    EXPECT_EQ(look.onRule[n], kBodyFrames);
  }
  // The third emitter's scalar code: noises, wraps, series, polynomials,
  // blocks, locals, sums, products, roots, sines, exponentials, pieces,
  // extremes, dot products and distances.
  for (u32 n = 0; n < fx::kCodedScalarCount; ++n) {
    SCOPED_TRACE(std::string("scalar ") + std::to_string(n) + ": " + fx::kCodedScalars[n].gives);
    EXPECT_EQ(look.scalarsOnRule[n], kBodyFrames);
  }
  EXPECT_GT(look.noises[0].size(), 1u) << "the noise did not follow E";
  EXPECT_GT(look.noises[1].size(), 1u) << "the signed noise did not follow E";
  // The fifth's P0: 1 + 0.5 x a signed random each step.
  EXPECT_EQ(look.randomWithin, kBodyFrames);
  EXPECT_GT(look.randoms.size(), kBodyFrames / 2) << "the random value did not change";
}

// The stage's eighth placement plays the stamped sparks: each spark's spawn
// list gave it its frame carried into the world by its container (and the
// frame's inverse), its velocity and second vector from the generator's shapes,
// its mass, sizes, size, offset and direction vectors from the curves and
// the element's defaults, its colour's fractions and its copies.
TEST_F(BattleStageEffectRoad, TheStampedSparksTakeWhatTheirSpawnListGives) {
  const S_STAMPED_LOOK& look = Run().stamped;
  constexpr fx::StampedSparkLayout k;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no stamped sparks";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  EXPECT_EQ(look.mostAlive, k.particles) << "the sparks did not fill their element";
  ASSERT_GT(look.sparks, 0u);
  const char* what[S_STAMPED_LOOK::kRules] = {"world position", "emitter-space point and world frame, moved by their rates",
                                               "inverse of the world frame",
                                               "velocity", "second vector", "mass and its copy",
                                               "sizes and the first's copy", "size vector",
                                               "offset and travel, and the world matrix moved by them",
                                               "direction", "colour", "colour fractions", "velocity copy",
                                               "faded alpha", "depth curve", "depth alpha",
                                               "depth curve scaled by the mass", "faded depth alpha"};
  for (u32 n = 0; n < S_STAMPED_LOOK::kRules; ++n) {
    SCOPED_TRACE(what[n]);
    EXPECT_EQ(look.onRule[n], look.sparks);
  }
}

// The stage's tenth placement plays the GPU sparks for the whole battle:
// the object is GPU-updated, every element has its GPU buffers, cleared by
// its first pass, and the emitter's counts go into the elements' emission,
// which the render side's spawn passes place in the quad's ring: what the
// ring moved and what waits add up to what the emitter emitted, and the
// ring wraps. The body's controller keeps its parameters and the effect's
// time.
TEST_F(BattleStageEffectRoad, TheGpuSparksSpawnPassesPlaceWhatTheEmitterCountedInTheRing) {
  const S_GPU_SPARK_LOOK& look = Run().gpuSparks;
  constexpr fx::GpuSparkLayout k;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no GPU sparks";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  EXPECT_EQ(look.flagged, look.framesPlaying);
  EXPECT_EQ(look.buffersOnRule, look.framesPlaying);
  EXPECT_EQ(look.cleared, look.framesPlaying);
  EXPECT_EQ(look.controllerOnRule, look.framesPlaying);
  const f32 seconds = static_cast<f32>(kBodyFrames) / 60.0f;
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(look.onTheCount[i], look.framesPlaying) << "element " << i;
    // The passes ran on every frame: the ring moved by the rate (a step or
    // two of counts waiting at either end).
    EXPECT_NEAR(static_cast<f32>(look.moved[i]), k.rate * seconds, 3.0f) << "element " << i;
    EXPECT_GT(look.wraps[i], 0u) << "element " << i;
  }
}

// The stage's eleventh placement plays the beacons for the whole battle:
// both chains are drawn through all their links, one turned towards the
// eye at each link, the other along the camera's down; the second group's
// beacons fade by their module and end below the least alpha.
TEST_F(BattleStageEffectRoad, TheBeaconsChainsTurnTowardsTheEyeAndHangAlongTheCamerasDown) {
  const S_BEACON_LOOK& look = Run().beacons;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no beacons";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  for (u32 c = 0; c < 2; ++c) {
    EXPECT_GT(look.framesWithAChain[c], kBodyFrames / 2) << "chain " << c;
    EXPECT_GT(look.segmentsDue[c], 0u) << "chain " << c;
    EXPECT_EQ(look.segmentsChained[c], look.segmentsDue[c]) << "chain " << c;
    EXPECT_GT(look.sidesLooked[c], look.segmentsDue[c] / 2) << "chain " << c;
    EXPECT_EQ(look.sidesOnRule[c], look.sidesLooked[c]) << "chain " << c;
  }
  // The fading beacons' alpha follows their module, and they end once it
  // fell below the group's least, well before the life the others reach.
  constexpr fx::BeaconLayout k;
  constexpr fx::LanternLayout lantern;
  ASSERT_GT(look.beacons[1], 0u);
  EXPECT_EQ(look.fadingOnRule, look.beacons[1]);
  EXPECT_LE(look.oldest[1], k.fadeTime);
  EXPECT_GT(look.oldest[0], k.fadeTime);
  EXPECT_LE(look.oldest[0], lantern.lanternLife);
}

// The stage's ninth placement plays the puff, whose container has no
// length, and whose record keeps it on the ground: as the battle starts it emits at the rate its module drives down,
// its sparks and its group's lanterns within their life; once the rate ran
// down and the last spark and lantern ended, nothing of it is busy and the
// instance is gone before the bodies' frames, while the placements beside
// it still play.
TEST_F(BattleStageEffectRoad, ThePuffEndsByItselfOnceItsRateRanDownAndItsSparksAreGone) {
  const S_WORLD_RUN& run = Run();
  const S_PUFF_LOOK& look = run.puff;
  constexpr fx::PuffLayout k;
  ASSERT_TRUE(look.seenAtStart) << "the placement played no puff as the battle started";
  EXPECT_LT(look.nearestPlacement, 1e-2f) << "the puff was not kept on the ground";
  EXPECT_GT(look.startElapsed, 0.0f);
  EXPECT_LT(look.startElapsed, k.emitting) << "the puff was no longer emitting as the battle started";
  EXPECT_TRUE(look.rateOnCurve);
  ASSERT_GT(look.sparksAtStart, 0u);
  EXPECT_EQ(look.sparksWithinLife, look.sparksAtStart);
  // Its group's lanterns kept it busy as much as its sparks, and ended at
  // their life all the same.
  ASSERT_GT(look.lanternsAtStart, 0u);
  EXPECT_EQ(look.lanternsWithinLife, look.lanternsAtStart);
  EXPECT_EQ(look.bodyFramesPlaying, 0u) << "the puff did not end by itself";
  EXPECT_EQ(run.stamped.framesPlaying, kBodyFrames);
}

// Every route tile of the story battle's ground carries a large splash
// (bit 1) and bit 6: each frame's route step has player 1's character play
// both bits' effects on its model at attach index 1 and the drops at index
// 12, and the ripple and the splash on the map's anchor, which it keeps at
// the character's x and z on the ground. Each plays once while it lives, not
// again every frame; nothing plays for the bits the tiles do not carry, nor
// the small splash or the wading that the large splash takes the place of.
// For player 1 the large splash plays its sound when its timer runs out and
// restarts the timer at 15-30 seconds; the timer counts down every frame.
TEST_F(BattleStageEffectRoad, ThePlayersCharacterSplashesOnTheSplashingGround) {
  const S_SPLASH_LOOK& look = Run().splash;
  ASSERT_EQ(look.frames, kBodyFrames) << "player 1's character never stood ready on the stage map";
  EXPECT_EQ(look.bitsOnModel, look.frames);
  EXPECT_EQ(look.dropsOnModel, look.frames);
  EXPECT_EQ(look.onAnchor, look.frames);
  EXPECT_LT(look.anchorFarthest, kOneFramesMove);
  EXPECT_EQ(look.strays, 0u);
  // The map starts the timer below 5 seconds: above that, the sound played
  // and restarted it.
  EXPECT_GT(look.timerMost, 5.0f) << "the large splash's sound never played";
  EXPECT_GE(look.timerLeast, 0.0f);
  EXPECT_LT(look.timerMost, 30.0f);
  EXPECT_LE(look.timerRestarts, 1u);
  EXPECT_EQ(look.timerFalling + look.timerRestarts, look.frames - 1);
}

// The stage's twelfth placement plays the embers: each source spawns its
// sparks at the rate its module ramps down over its age, counts every live
// spark it spawned, and ends once the ramp is spent, its last spark ended
// and its keyed module has no key ahead (the group's finished test), not at
// its life: past its ramp a source is held by a live spark of its own or by
// its key, and one without a spark past its key ends in the next frame's
// step (the test comes before the sparks' step), so none outlives its key
// by more than a frame.
TEST_F(BattleStageSwayRoad, TheGrassAsksTheTerrainsNormalWhichLeansWithTheRaisedCornersSlope) {
  const S_WORLD_RUN& run = Run();
  const S_GROUND_NORMAL_LOOK& look = run.groundNormal;
  ASSERT_TRUE(look.looked);
  // The ground rises along x towards the corner: the normal leans against
  // the height steps.
  ASSERT_GT(look.rightRise, 0.1f);
  const orgl::S_FLOAT_VECTOR4 expected{-look.rightRise, 1.0f, -look.forwardRise, 0.0f};
  const f32 length = std::sqrt(expected.x * expected.x + 1.0f + expected.z * expected.z);
  EXPECT_NEAR(look.slope.x, expected.x / length, 2e-3f);
  EXPECT_NEAR(look.slope.y, 1.0f / length, 2e-3f);
  EXPECT_NEAR(look.slope.z, expected.z / length, 2e-3f);
  EXPECT_LT(look.slope.y, 0.9f);
  // The ground query's normal there is the same terrain normal.
  EXPECT_NEAR(look.groundSlope.x, look.slope.x, 1e-4f);
  EXPECT_NEAR(look.groundSlope.y, look.slope.y, 1e-4f);
  EXPECT_NEAR(look.groundSlope.z, look.slope.z, 1e-4f);
  // The flat cell's is straight up.
  EXPECT_NEAR(look.flat.x, 0.0f, 1e-5f);
  EXPECT_NEAR(look.flat.y, 1.0f, 1e-5f);
  EXPECT_NEAR(look.flat.z, 0.0f, 1e-5f);
}

TEST_F(BattleStageSwayRoad, TheStagesPartsTakeTheirLightMapSlotsFromTheObjectDatasPairs) {
  const S_WORLD_RUN& run = Run();
  const S_LIGHT_MAP_LOOK& look = run.lightMaps;
  ASSERT_TRUE(look.looked);
  // The last two entries name the extra maps; the table keeps the others.
  EXPECT_EQ(look.count, 2u);
  EXPECT_EQ(look.first[0], 2u);
  EXPECT_EQ(look.first[1], 4u);
  EXPECT_EQ(look.extra[0], 9u);
  EXPECT_EQ(look.extra[1], 10u);
  // The parts with a model take the table's slots in order: the first its
  // pair's, the second none (its intact map is missing), the third none
  // (past the table).
  ASSERT_EQ(look.resourceSlots.size(), 3u);
  EXPECT_EQ(look.resourceSlots[0], 0u);
  EXPECT_EQ(look.resourceSlots[1], 0xFFFFu);
  EXPECT_EQ(look.resourceSlots[2], 0xFFFFu);
}

TEST_F(BattleStageEffectRoad, TheEmbersSourcesEndOnceTheirRateRanDownAndTheirSparksEnded) {
  const S_EMBER_LOOK& look = Run().embers;
  constexpr fx::EmberLayout k;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no embers";
  EXPECT_LT(look.nearestPlacement, 1e-2f);
  ASSERT_GT(look.sources, 0u);
  EXPECT_EQ(look.sourcesWithinRule, look.sources);
  EXPECT_EQ(look.ratesOnRule, look.sources);
  EXPECT_EQ(look.countsOnRule, look.sources);
  EXPECT_GT(look.oldest, k.hold - 1.0f / 30.0f) << "no source was held by its key";
  ASSERT_GT(look.spent, 0u);
  EXPECT_GT(look.spentHeld, 0u);
  EXPECT_GT(look.keptByKey, 0u);
  EXPECT_EQ(look.keptPastKey, 0u);
  ASSERT_GT(look.sparks, 0u);
  EXPECT_EQ(look.sparksWithinLife, look.sparks);
}

// The embers' parents end at their life and their kids with them: every kid
// seen has a live parent, and none lives past its parent's life, though its
// own is far longer.
TEST_F(BattleStageEffectRoad, TheEmbersKidsEndWithTheirParent) {
  const S_EMBER_LOOK& look = Run().embers;
  constexpr fx::EmberLayout k;
  ASSERT_EQ(look.framesPlaying, kBodyFrames) << "the placement played no embers";
  ASSERT_GT(look.parents, 0u);
  ASSERT_GT(look.kids, 0u);
  EXPECT_EQ(look.kidsWithParent, look.kids);
  EXPECT_GT(look.oldestKid, 0.0f);
  EXPECT_LT(look.oldestKid, k.parentLife + 1.0f / 30.0f);
}

// The characters' weapon is a figure-plane model, so each takes two planes
// of the figure pool, and their stand's state word C bit 55 spans them every
// frame: plane 0 from joint 19 to 21, plane 1 from 19 to 22 of the body,
// each stretched over its span, its texture's far v a quarter of it.
TEST_F(BattleWeaponPlaneRoad, TheStandingCharactersSpanTheirWeaponPlanesBetweenTheirJoints) {
  const S_PLANES_LOOK& look = Run().planes;
  ASSERT_GT(look.characters, 0u) << "no weapon took its figure planes";
  EXPECT_EQ(look.shown, look.characters);
  EXPECT_EQ(look.placed, 2 * look.shown);
  EXPECT_EQ(look.extents, 2 * look.shown);
  EXPECT_GT(look.longest, 1.0f);
}

}  // namespace
}  // namespace battle_world_road_test
