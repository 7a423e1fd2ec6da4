/*
 * Exercises instanced grass scenes from creation to draw calls, with small square fields whose
 * block, cell and instance counts can be worked out by hand. A typical test builds a description,
 * lets the fixture set up a card model, a palette and a cell map, calls Build, and then runs
 * frames with a top-down camera that decides which blocks are live. Results are read back in three
 * ways: as raw records in plain-memory mode, as byte and entry counts of the stream container, or
 * as the log of recorded device calls. Setup order matters throughout: models come before the
 * palettes that name them, palettes before the map, and the map before Build. The fixture holds
 * the scenes and resources until teardown, so test bodies release nothing themselves.
 */
#include "engine/environment/grass_instancing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/environment/vegetation_shaders.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/format.h"
#include "engine/gfx/tex_context.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"

namespace test {
namespace {

namespace grass = orgl::grass;

// Takes columns before rows, while StageGrassDescription takes rows first, so the two are swapped
// in the call. With both thinning values at 1 the fade distances stay at the full 20000; tests
// that want thinning lower them.
grass::S_INST_SCENE_DESC GrassDesc(f32 sizeX, f32 sizeZ, u32 columns, u32 rows, u32 mode) {
  grass::S_INST_SCENE_DESC d = grass::StageGrassDescription(sizeX, sizeZ, 0.0f, 0.0f, rows, columns, 20000.0f, 7);
  d.lowestHeight = -100.0f;
  d.highestHeight = 100.0f;
  d.budget = 1u << 22;
  d.buildMode = mode;
  d.nearThinThreshold = 1.0f;
  d.nearThinFactor = 1.0f;
  return d;
}

// A camera straight above (x, z) at height h seeing a square of half side
// h x tan(fov / 2).
orgl::S_CAMERA TopDown(f32 x, f32 z, f32 h, f32 fov) {
  orgl::CCamera camera;
  // Height 300 with fov 0.5 sees about 77 units to either side, which stays inside one 1000-unit
  // block. Height 3000 with fov 1.0 sees about 1639, enough for a whole 2000-unit field from its
  // centre. The up vector is +z because the view runs along y.
  camera.SetupAndUpdate({x, h, z, 1}, {x, 0, z, 1}, {0, 0, 1, 0}, 0.0f, fov, 1.0f, 30000.0f, 1.0f, 0.0f);
  return camera;
}

// Scenes made through Scene() are owned by the fixture, so the pointers handed to tests are
// borrowed and must not be released there.
class GrassSceneTest : public talv::testing::ShaderObjectTest {
 protected:
  // Clearing the list after the releases keeps a second call from releasing the same scene twice.
  void ReleaseMore() override {
    for (orgl::CResource* s : scenes) orgl::ReleaseResourceRef(s);
    scenes.clear();
  }
  grass::CInstScene* Scene(const grass::S_INST_SCENE_DESC& d, u32 limit = grass::kStageBlockLimit) {
    grass::CInstScene* scene = grass::CInstScene::Create(nullptr, device, d, grass::kStageIndexCountHint, limit);
    // A refused description gives null, which tests compare against directly; only real scenes
    // enter the release list.
    if (scene) scenes.push_back(scene);
    return scene;
  }
  orgl::CDX11TexContext* Texture() {
    orgl::CDX11TexContext* t = device->CreateTexContext(1);
    EXPECT_NE(t, nullptr);
    // The fixture keeps this reference for teardown. A card model adds its own in CreateCard, so
    // the two lifetimes do not depend on each other.
    resources.push_back(t);
    return t;
  }
  // The default 2 x 2 atlas makes rows and columns 0 and 1 valid in palette entries and gives
  // atlas offsets of 0 or 0.5.
  u8 AddCard(grass::CInstScene* scene, u32 rows = 2, u32 columns = 2) {
    orgl::S_TEXTURE_STAGE_LIST list{};
    list.spMap = -1;
    return scene->AddCardModel(device, rows, columns, 0, list, 0, nullptr, Texture());
  }
  // One card model and one palette of the entries; every cell of the map
  // given as 1 (or all cells when none) names it.
  grass::CInstScene* CardField(const grass::S_INST_SCENE_DESC& d, std::vector<grass::S_INST_PALETTE_ENTRY> entries,
                               std::vector<u8> map = {}, u32 limit = grass::kStageBlockLimit) {
    // The order below is required: AddPalette refuses entries whose model does not exist yet, and
    // the map needs the palette id that AddPalette returns.
    grass::CInstScene* scene = Scene(d, limit);
    if (!scene) return nullptr;
    const u8 model = AddCard(scene);
    // Ids are handed out downwards from 31, so the first model and the first palette both get 31.
    // EXPECT is used since gtest's ASSERT macros cannot appear in a function that returns a value.
    EXPECT_EQ(model, 31);
    // Callers pass 0 as the model of their entries; the real id is only known here and replaces
    // it.
    for (auto& e : entries) e.modelId = model;
    const u8 palette = scene->AddPalette(entries.data(), u32(entries.size()));
    EXPECT_EQ(palette, 31);
    if (map.empty()) map.assign(d.rows * d.columns, 1);
    // Zero stays zero and means no grass; any other value becomes the palette id.
    for (u8& id : map) id = id ? palette : 0;
    EXPECT_TRUE(scene->SetPaletteMap(map.data(), u32(map.size())));
    EXPECT_TRUE(scene->Build(device));
    return scene;
  }
  // The camera goes in first because Update picks the live blocks from it.
  static void Frame(grass::CInstScene* scene, const orgl::S_CAMERA& camera) {
    scene->SetCamera(camera);
    scene->Update(nullptr);
  }
  // The card records of a generated block (plain-memory mode).
  static std::vector<f32> Records(const grass::CInstBlock* block) {
    // Only in memory mode is the buffer a plain allocation; in the other modes it is a vertex
    // stream object and this cast would be wrong. Index 0 stands for the first model added, and a
    // record is 12 floats. The result is a copy, so it can be compared after the block has gone.
    const f32* f = static_cast<const f32*>(block->m_streams[0]->buffer);
    return std::vector<f32>(f, f + block->m_counts[0] * 12);
  }
  // Names a block by row x blocks per row + column, so with 2 x 2 blocks the one at (1, 1) is 3.
  // The set drops the distance order; tests of that order read GetLiveBlock directly.
  static std::set<u32> LiveIndices(const grass::CInstScene* scene) {
    std::set<u32> s;
    for (u32 i = 0; i < scene->GetLiveCount(); ++i)
      s.insert(scene->GetLiveBlock(i)->m_row * scene->GetBlocksX() + scene->GetLiveBlock(i)->m_column);
    return s;
  }
  // Counts the first model only, which is the whole scene for fields made by CardField.
  static u32 TotalInstances(const grass::CInstScene* scene) {
    u32 n = 0;
    for (u32 i = 0; i < scene->GetLiveCount(); ++i) n += scene->GetLiveBlock(i)->m_counts[0];
    return n;
  }

  // Holds one reference per scene, given back in ReleaseMore.
  std::vector<orgl::CResource*> scenes;
};

TEST_F(GrassSceneTest, BlocksAreHalvedToAtLeast1000UnitsAndOddCountsFail) {
  struct Case {
    f32 size;
    u32 cells;
    u32 blocks;
  };
  // 8000 units in 64 cells end at 8 blocks of 1000 units. 10 cells over 1000 units end at 5 blocks
  // of 200, since 5 cannot be halved again. 64 cells of 1000 units are large enough already and
  // stay 64 blocks.
  const Case cases[] = {{1000, 16, 1}, {8000, 64, 8}, {1000, 10, 5}, {500, 4, 1}, {64000, 64, 64}};
  for (const Case& c : cases) {
    grass::CInstScene* scene = Scene(GrassDesc(c.size, c.size, c.cells, c.cells, grass::eBUILD_ON_DEMAND), 4);
    ASSERT_NE(scene, nullptr) << c.size;
    EXPECT_EQ(scene->GetBlocksX(), c.blocks) << c.size << " " << c.cells;
    EXPECT_EQ(scene->GetBlocksZ(), c.blocks);
    // The limit asked for is 4, but a field of one block gets a limit of 1.
    EXPECT_EQ(scene->GetBlockLimit(), std::min(4u, c.blocks * c.blocks));
  }
  // 15 columns cannot be paired into blocks at all, unlike 10, which halve once.
  EXPECT_EQ(Scene(GrassDesc(1000, 1000, 15, 16, grass::eBUILD_ON_DEMAND)), nullptr);
  EXPECT_EQ(Scene(GrassDesc(1000, 1000, 16, 0, grass::eBUILD_ON_DEMAND)), nullptr);
  EXPECT_EQ(Scene(GrassDesc(-1000, 1000, 16, 16, grass::eBUILD_ON_DEMAND)), nullptr) << "stage data is checked";
  grass::S_INST_SCENE_DESC d = GrassDesc(1000, 1000, 16, 16, grass::eBUILD_ON_DEMAND);
  d.buildMode = 4;
  EXPECT_EQ(Scene(d), nullptr);
}

TEST_F(GrassSceneTest, ModelsPalettesAndMapsAreCheckedAgainstWhatExists) {
  grass::CInstScene* scene = Scene(GrassDesc(1000, 1000, 4, 4, grass::eBUILD_ON_DEMAND));
  ASSERT_NE(scene, nullptr);
  const grass::S_INST_PALETTE_ENTRY card = grass::S_INST_PALETTE_ENTRY::Card(31, 1.0f, 0, 0, 10.0f, 20.0f);
  // An id of 0 reports failure, and it is also the map value for a cell without grass, so no valid
  // model or palette can have it.
  EXPECT_EQ(scene->AddPalette(&card, 1), 0) << "no model 31 yet";
  orgl::S_TEXTURE_STAGE_LIST list{};
  EXPECT_EQ(scene->AddCardModel(device, 1, 1, 0, list, 0, nullptr, nullptr), 0) << "a card needs its texture";
  // Still 31: the refused call above used up no id.
  EXPECT_EQ(AddCard(scene), 31);
  EXPECT_EQ(AddCard(scene), 30);
  EXPECT_EQ(scene->GetModelBytes(), 2 * grass::kCardModelBytes);
  EXPECT_EQ(scene->AddPalette(&card, 1), 31);
  grass::S_INST_PALETTE_ENTRY missing = card;
  // Only 31 and 30 exist at this point.
  missing.modelId = 29;
  EXPECT_EQ(scene->AddPalette(&missing, 1), 0);
  // One entry stands behind the pointer, so the count has to be refused before further entries are
  // read.
  EXPECT_EQ(scene->AddPalette(&card, grass::kMaxPaletteEntries + 1), 0);
  // Cells naming palette 30 (never added) hold no grass.
  std::vector<u8> map(16, 30);
  // Index 5 is row 1, column 1 of the 4-column grid, the one cell expected to have a palette
  // below.
  map[5] = 31;
  EXPECT_FALSE(scene->SetPaletteMap(map.data(), 15)) << "a grid of another size";
  EXPECT_FALSE(scene->SetPaletteMap(nullptr, 16));
  // One value more than the 16 cells; density and size maps must match the grid just as the
  // palette map does.
  const std::vector<f32> scales(17, 2.0f);
  EXPECT_FALSE(scene->SetDensityMap(scales.data(), 17));
  EXPECT_FALSE(scene->SetSizeMap(scales.data(), 17));
  EXPECT_TRUE(scene->SetPaletteMap(map.data(), u32(map.size())));
  EXPECT_EQ(scene->CellPalette(0, 0), nullptr);
  EXPECT_NE(scene->CellPalette(1, 1), nullptr);
  // Row 4 lies past the last row, 3, and gives null like an empty cell.
  EXPECT_EQ(scene->CellPalette(4, 0), nullptr);
}

TEST_F(GrassSceneTest, BudgetBelowTheModelBytesFailsBuild) {
  grass::S_INST_SCENE_DESC d = GrassDesc(1000, 1000, 4, 4, grass::eBUILD_ON_DEMAND);
  // Model bytes count against the budget, and one card model is already a byte too much. Creating
  // the scene and adding the model still succeed; Build is where the budget is enforced.
  d.budget = grass::kCardModelBytes - 1;
  grass::CInstScene* scene = Scene(d);
  ASSERT_NE(scene, nullptr);
  AddCard(scene);
  EXPECT_FALSE(scene->Build(device));
}

TEST_F(GrassSceneTest, ARegeneratedBlockGrowsTheSameGrass) {
  const grass::S_INST_SCENE_DESC d = GrassDesc(2000, 2000, 4, 4, grass::eBUILD_MEMORY);
  const std::vector<grass::S_INST_PALETTE_ENTRY> entries = {
      grass::S_INST_PALETTE_ENTRY::Card(0, 1.0f, 1, 0, 10.0f, 20.0f, 0.5f, 0.5f),
      grass::S_INST_PALETTE_ENTRY::Card(0, 0.5f, 0, 1, 5.0f, 30.0f, 0.2f, 0.0f)};
  grass::CInstScene* scene = CardField(d, entries);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->GetBlocksX(), 2u);
  // The 2000-unit field has 2 x 2 blocks of 1000 units. Camera a sees only block 0 and camera b
  // only block 3.
  const orgl::S_CAMERA a = TopDown(500, 500, 300, 0.5f), b = TopDown(1500, 1500, 300, 0.5f);
  Frame(scene, a);
  ASSERT_EQ(LiveIndices(scene), (std::set<u32>{0}));
  const std::vector<f32> first = Records(scene->GetLiveBlock(0));
  // A cell gets area x density / 10,000 instances, rounded down: 250,000 x 1 / 10,000 = 25 and
  // 250,000 x 0.5 / 10,000 = 12.5, so 12. That makes 148 records, or 1776 floats.
  EXPECT_EQ(first.size(), 4u * (25 + 12) * 12) << "2 x 2 cells of 500 x 500: 25 and 12 per cell";
  Frame(scene, b);
  EXPECT_EQ(LiveIndices(scene), (std::set<u32>{3}));
  // Two further updates let the release delay of block 0's stream run out, so its buffer is gone
  // and the return to camera a must generate the block afresh rather than find old data.
  Frame(scene, b);
  Frame(scene, b);
  Frame(scene, a);
  ASSERT_EQ(LiveIndices(scene), (std::set<u32>{0}));
  EXPECT_EQ(Records(scene->GetLiveBlock(0)), first);

  // A second scene of the same description grows the same block.
  grass::CInstScene* twin = CardField(d, entries);
  ASSERT_NE(twin, nullptr);
  Frame(twin, a);
  EXPECT_EQ(Records(twin->GetLiveBlock(0)), first);

  // Positions stay in their cells and card records carry the entry.
  const std::vector<f32>& r = first;
  // Floats 0 to 2 are the position, 3 the fade distance, 4 and 5 the atlas offset, 6 and 7 the
  // size and 8 the attribute, following the card offsets in GrassInstanceElements.
  for (size_t i = 0; i < r.size(); i += 12) {
    EXPECT_GE(r[i], 0.0f);
    EXPECT_LT(r[i], 1000.0f);
    EXPECT_EQ(r[i + 3], 20000.0f) << "fade distance: the far distance";
    // The two entries use atlas rows 1 and 0 of a 2-row atlas, hence 0.5 and 0.
    EXPECT_TRUE(r[i + 4] == 0.0f || r[i + 4] == 0.5f);
    EXPECT_EQ(r[i + 8], 1.0f) << "attribute";
  }
}

TEST_F(GrassSceneTest, DensityOneOnA100UnitCellGivesOneInstancePerEntryEvenWithEdgeFade) {
  for (f32 fade : {0.0f, 0.5f, 1.0f}) {
    grass::S_INST_SCENE_DESC d = GrassDesc(1000, 1000, 10, 10, grass::eBUILD_MEMORY);
    d.edgeFadeWidth = fade;
    std::vector<u8> map(100, 0);
    // Indices 0, 3, ... 99 mark 34 cells. As 10 leaves remainder 1 when divided by 3, a cell is
    // marked when row + column divides by 3, so every 2 x 2 block holds at least one and all 25
    // can be live.
    for (u32 i = 0; i < 100; i += 3) map[i] = 1;  // scattered cells: most sides have no grass
    grass::CInstScene* scene = CardField(
        d, {grass::S_INST_PALETTE_ENTRY::Card(0, 1.0f, 0, 0, 1, 1), grass::S_INST_PALETTE_ENTRY::Card(0, 1.0f, 0, 0, 1, 1)},
        map);
    ASSERT_NE(scene, nullptr);
    Frame(scene, TopDown(500, 500, 3000, 1.0f));
    EXPECT_EQ(scene->GetLiveCount(), 25u);
    // 100 x 100 x 1 / 10,000 is exactly one instance per entry, and two entries in 34 cells give
    // 68. Edge fade must not round that single instance away.
    EXPECT_EQ(TotalInstances(scene), 2u * 34u) << fade;
  }
}

TEST_F(GrassSceneTest, EdgeFadeWidthZeroTurnsOffNeighbourCodesAndFade) {
  std::vector<u8> map(16, 0);
  map[5] = 1;  // (1, 1) alone
  map[6] = 1;  // (1, 2) beside it
  for (f32 fade : {0.0f, 1.0f}) {
    grass::S_INST_SCENE_DESC d = GrassDesc(2000, 2000, 4, 4, grass::eBUILD_MEMORY);
    d.edgeFadeWidth = fade;
    grass::CInstScene* scene = CardField(d, {grass::S_INST_PALETTE_ENTRY::Card(0, 4.0f, 0, 0, 1, 1)}, map);
    ASSERT_NE(scene, nullptr);
    // Bits 1, 2, 4 and 8 stand for grass in the previous row, next row, previous column and next
    // column. Cell (0, 0) is empty itself, yet its code is still worked out from its neighbours
    // and the field edges.
    if (fade == 0.0f) {
      EXPECT_EQ(scene->NeighbourCode(1, 1), 0u);
      EXPECT_EQ(scene->NeighbourCode(0, 0), 0u);
    } else {
      EXPECT_EQ(scene->NeighbourCode(1, 1), 8u) << "only the next column has grass";
      EXPECT_EQ(scene->NeighbourCode(0, 0), 1u | 4u) << "the field edges count as grass beyond";
      EXPECT_EQ(scene->NeighbourCode(3, 3), 2u | 8u);
    }
    Frame(scene, TopDown(1000, 1000, 3000, 1.0f));
    const u32 full = 2 * 100;  // 250,000 x 4 / 10,000 per cell
    if (fade == 0.0f)
      EXPECT_EQ(TotalInstances(scene), full);
    else
      EXPECT_LT(TotalInstances(scene), full) << "open sides thin out";
  }
}

TEST_F(GrassSceneTest, NeighbourCodesMarkOtherPalettes) {
  grass::S_INST_SCENE_DESC d = GrassDesc(2000, 2000, 4, 4, grass::eBUILD_MEMORY);
  d.edgeFadeWidth = 0.25f;
  grass::CInstScene* scene = Scene(d);
  ASSERT_NE(scene, nullptr);
  const u8 model = AddCard(scene);
  const grass::S_INST_PALETTE_ENTRY e = grass::S_INST_PALETTE_ENTRY::Card(model, 1.0f, 0, 0, 1, 1);
  const u8 p = scene->AddPalette(&e, 1), q = scene->AddPalette(&e, 1);
  std::vector<u8> map(16, p);
  // Same entry, different palette id: the neighbour counts as grass but must still be told apart.
  map[1 * 4 + 2] = q;  // the next column of (1, 1)
  map[0 * 4 + 1] = 0;  // the previous row of (1, 1)
  EXPECT_TRUE(scene->SetPaletteMap(map.data(), u32(map.size())));
  // Bit 1 is missing because the previous row is empty. 0x80 is the next-column bit, 8, moved up
  // by four, and marks grass of another palette on that side.
  EXPECT_EQ(scene->NeighbourCode(1, 1), 2u | 4u | 8u | 0x80u);
}

TEST_F(GrassSceneTest, MirrorProbabilityZeroNeverNegatesAFadeDistance) {
  for (f32 p : {0.0f, 1.0f}) {
    grass::S_INST_SCENE_DESC d = GrassDesc(2000, 2000, 4, 4, grass::eBUILD_MEMORY);
    d.mirrorProbability = p;
    grass::CInstScene* scene = CardField(d, {grass::S_INST_PALETTE_ENTRY::Card(0, 2.0f, 0, 0, 1, 1)});
    ASSERT_NE(scene, nullptr);
    Frame(scene, TopDown(1000, 1000, 3000, 1.0f));
    u32 negative = 0, total = 0;
    for (u32 i = 0; i < scene->GetLiveCount(); ++i) {
      const std::vector<f32> r = Records(scene->GetLiveBlock(i));
      // A mirrored instance carries its fade distance with a negative sign, so counting negative
      // values in float 3 counts the mirrored ones.
      for (size_t k = 3; k < r.size(); k += 12) negative += r[k] < 0.0f, ++total;
    }
    // 250,000 x 2 / 10,000 = 50 instances in each of 16 cells, 800 in all. At probability 1 the
    // test asks for more than 720 negatives, not for all of them.
    ASSERT_EQ(total, 16u * 50u);
    if (p == 0.0f)
      EXPECT_EQ(negative, 0u);
    else
      EXPECT_GT(negative, total * 9 / 10);
  }
}

TEST_F(GrassSceneTest, NearThinningScalesFadeDistances) {
  grass::S_INST_SCENE_DESC d = GrassDesc(2000, 2000, 4, 4, grass::eBUILD_MEMORY);
  d.nearThinFactor = 0.25f;
  d.nearThinThreshold = 0.5f;
  grass::CInstScene* scene = CardField(d, {grass::S_INST_PALETTE_ENTRY::Card(0, 2.0f, 0, 0, 1, 1)});
  ASSERT_NE(scene, nullptr);
  Frame(scene, TopDown(1000, 1000, 3000, 1.0f));
  std::set<f32> distances;
  for (u32 i = 0; i < scene->GetLiveCount(); ++i) {
    const std::vector<f32> r = Records(scene->GetLiveBlock(i));
    for (size_t k = 3; k < r.size(); k += 12) distances.insert(r[k]);
  }
  // 20000 x 0.25 = 5000 for thinned instances, the full distance for the rest. Comparing whole
  // sets also rules out any third value, such as a negated one.
  EXPECT_EQ(distances, (std::set<f32>{5000.0f, 20000.0f}));
}

TEST_F(GrassSceneTest, ABlockOf257GrassCellsIsNeverCreated) {
  for (u32 cells : {256u, 257u}) {
    std::vector<u8> map(32 * 32, 0);
    // The first 256 cells fill 8 of the 32 rows; the 257th starts the ninth. All 32 x 32 cells
    // belong to one block, so this is the number of grass cells in that block.
    std::fill(map.begin(), map.begin() + cells, 1);
    grass::CInstScene* scene =
        CardField(GrassDesc(1000, 1000, 32, 32, grass::eBUILD_MEMORY), {grass::S_INST_PALETTE_ENTRY::Card(0, 1, 0, 0, 1, 1)}, map);
    // Building the scene succeeds in both rounds; the overfull block is just never made live.
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetBlocksX(), 1u);
    Frame(scene, TopDown(500, 500, 3000, 1.0f));
    EXPECT_EQ(scene->GetLiveCount(), cells == 256 ? 1u : 0u);
  }
}

TEST_F(GrassSceneTest, BlockLimitWithAndWithoutKeepNearest) {
  // From x = 3500 the view reaches about 3540 units each way, so all four blocks are visible and
  // compete for the two slots.
  const orgl::S_CAMERA all = TopDown(3500, 500, 3800, 1.5f);
  for (u8 keep : {0, 1}) {
    grass::S_INST_SCENE_DESC d = GrassDesc(4000, 1000, 8, 2, grass::eBUILD_ON_DEMAND);
    d.keepNearest = keep;
    grass::CInstScene* scene = CardField(d, {grass::S_INST_PALETTE_ENTRY::Card(0, 1, 0, 0, 1, 1)}, {}, 2);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetBlocksX(), 4u);
    Frame(scene, all);
    if (keep) {
      // Blocks 2 and 3 cover x from 2000 to 4000, the nearest to the camera.
      EXPECT_EQ(LiveIndices(scene), (std::set<u32>{2, 3}));
      continue;
    }
    // Farther blocks found first take the slots; nearer ones wait.
    EXPECT_EQ(LiveIndices(scene), (std::set<u32>{0, 1}));
    Frame(scene, all);
    EXPECT_EQ(LiveIndices(scene), (std::set<u32>{0, 1}));
    EXPECT_EQ(scene->GetLiveBlock(0)->m_column, 1u) << "nearest first";
    // From x = 5000 the view starts near 1460, past the end of block 0 at 1000. The freed slot
    // goes to block 2, the next one found, although block 3 is nearer.
    Frame(scene, TopDown(5000, 500, 3800, 1.5f));  // block 0 leaves the view
    EXPECT_EQ(LiveIndices(scene), (std::set<u32>{1, 2}));
  }
}

TEST_F(GrassSceneTest, DrawRecordsOneInstancedDrawPerModelAndBlockInDistanceOrder) {
  grass::CInstScene* scene = Scene(GrassDesc(2000, 2000, 4, 4, grass::eBUILD_ON_DEMAND));
  ASSERT_NE(scene, nullptr);
  const u8 first = AddCard(scene), second = AddCard(scene, 1, 1);
  const grass::S_INST_PALETTE_ENTRY both[2] = {grass::S_INST_PALETTE_ENTRY::Card(first, 1, 0, 0, 1, 1),
                                               grass::S_INST_PALETTE_ENTRY::Card(second, 1, 0, 0, 1, 1)};
  const u8 p = scene->AddPalette(both, 2), q = scene->AddPalette(both, 1);
  // Block (1, 1) grows only the first model.
  std::vector<u8> map(16, p);
  // Rows 2 and 3 crossed with columns 2 and 3, the four cells of block (1, 1).
  for (u32 i : {10u, 11u, 14u, 15u}) map[i] = q;
  EXPECT_TRUE(scene->SetPaletteMap(map.data(), u32(map.size())));
  ASSERT_TRUE(scene->Build(device));
  // The camera stands over block (1, 1), making it the nearest, but still sees from about 61
  // upwards and so keeps all four blocks live.
  Frame(scene, TopDown(1700, 1700, 3000, 1.0f));
  ASSERT_EQ(scene->GetLiveCount(), 4u);
  orgl::CShader* shader = Make<orgl::CGrassShader>(talv::testing::SimpleSpec());
  ASSERT_NE(shader, nullptr);
  bool drawn = false;
  const std::vector<std::string> log = Record([&] { drawn = scene->Draw(device, nullptr, shader); });
  EXPECT_TRUE(drawn);
  // The first model is drawn in four blocks and the second in three, as block (1, 1) has none of
  // it. The 3 is the topology CreateCard sets.
  EXPECT_EQ(Count(log, "DrawAllIndexedInstanced 3 "), 4u + 3u);
  std::vector<std::string> expected;
  // Models form the outer loop and blocks, nearest first, the inner one. A null stream means the
  // block has no instances of that model and gets no draw; 48 is the record size of 12 floats.
  for (u32 m = 0; m < 2; ++m)
    for (u32 i = 0; i < 4; ++i)
      if (const grass::S_STREAM_ENTRY* e = scene->GetLiveBlock(i)->m_streams[m])
        expected.push_back("SetVertexStream 1 p" + std::to_string(reinterpret_cast<uptr>(e->buffer)) + " 48 0 0");
  std::vector<std::string> streams;
  for (const std::string& line : log)
    if (line.rfind("SetVertexStream 1 p", 0) == 0) streams.push_back(line);
  EXPECT_EQ(streams, expected);
  EXPECT_EQ(scene->GetLiveBlock(0)->m_column, 1u);
  EXPECT_EQ(scene->GetLiveBlock(0)->m_row, 1u);
  EXPECT_TRUE(Has(log, "SetVertexStream 1 null")) << "the instance stream is unbound at the end";

  // The middle argument is the mesh shader and the last the card shader. Draw still returns true
  // when a missing shader makes it skip a kind of model.
  EXPECT_TRUE(scene->Draw(device, shader, nullptr));
  EXPECT_EQ(Count(Record([&] { (void)scene->Draw(device, shader, nullptr); }), "DrawAllIndexedInstanced"), 0u)
      << "no card shader: cards are skipped";
}

// A grass shader whose passes begin skinned, as a skinned draw before them
// leaves the state manager; it notes the skinning state of every commit.
class SkinnedPassGrassShader : public orgl::CGrassShader {
 public:
  bool BeginPass(u32 pass) override {
    if (!CGrassShader::BeginPass(pass)) return false;
    // Set after the base call, so nothing done there can overwrite it; a pass that fails to begin
    // leaves the state as it was.
    m_stateManager->SetSkinInfluences(2);
    m_stateManager->GetTable(orgl::eST_SCENE)->SetShaderConstantFloat(orgl::eSS_MATRIX_INDEX, 1.0f);
    return true;
  }
  void CommitChanges() override {
    orgl::CShaderParameterTable* scene = m_stateManager->GetTable(orgl::eST_SCENE);
    // Read before the base call, so the pair shows the state as the scene left it for this commit.
    commits.push_back({scene->Slot(orgl::eSS_BONE_LOOP).value.words[0], scene->Slot(orgl::eSS_MATRIX_INDEX).value.floats[0]});
    CGrassShader::CommitChanges();
  }
  std::vector<std::pair<u32, f32>> commits;  // (influence technique, matrix index flag)
};

TEST_F(GrassSceneTest, EveryPassDrawsUnskinned) {
  grass::CInstScene* scene = CardField(GrassDesc(2000, 2000, 4, 4, grass::eBUILD_ON_DEMAND),
                                       {grass::S_INST_PALETTE_ENTRY::Card(0, 1, 0, 0, 1, 1)});
  ASSERT_NE(scene, nullptr);
  Frame(scene, TopDown(1000, 1000, 3000, 1.0f));
  talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
  spec.stateCounts[orgl::CShader::eSB_SKINNING] = 1;
  spec.passCount = 2;
  spec.passes.assign(2, spec.passes[0]);
  auto* shader = static_cast<SkinnedPassGrassShader*>(Make<SkinnedPassGrassShader>(spec));
  ASSERT_NE(shader, nullptr);
  const std::vector<std::string> log = Record([&] { EXPECT_TRUE(scene->Draw(device, nullptr, shader)); });
  EXPECT_EQ(Count(log, "DrawAllIndexedInstanced "), 2 * scene->GetLiveCount());
  // Exactly one commit per pass, not one per block, and both with skinning reset. Resetting only
  // once before the first pass would fail here, because BeginPass turns skinning on again.
  EXPECT_EQ(shader->commits, (std::vector<std::pair<u32, f32>>(2, {0u, 0.0f})));
}

TEST_F(GrassSceneTest, MemoryModeDrawsNothing) {
  grass::CInstScene* scene =
      CardField(GrassDesc(2000, 2000, 4, 4, grass::eBUILD_MEMORY), {grass::S_INST_PALETTE_ENTRY::Card(0, 1, 0, 0, 1, 1)});
  ASSERT_NE(scene, nullptr);
  Frame(scene, TopDown(1000, 1000, 3000, 1.0f));
  orgl::CShader* shader = Make<orgl::CGrassShader>(talv::testing::SimpleSpec());
  // Starts as true so that the false below can only come from Draw. Both shaders are given, so a
  // missing shader cannot be the reason either.
  bool drawn = true;
  const std::vector<std::string> log = Record([&] { drawn = scene->Draw(device, shader, shader); });
  EXPECT_FALSE(drawn);
  EXPECT_TRUE(log.empty());
}

TEST_F(GrassSceneTest, ReleasedStreamsAreFreedTwoUpdatesLater) {
  grass::CInstScene* scene =
      CardField(GrassDesc(2000, 2000, 4, 4, grass::eBUILD_ON_DEMAND), {grass::S_INST_PALETTE_ENTRY::Card(0, 1, 0, 0, 1, 1)});
  ASSERT_NE(scene, nullptr);
  grass::CVertexStreamContainer* container = scene->GetContainer();
  Frame(scene, TopDown(500, 500, 300, 0.5f));
  const u32 bytes = container->GetBytesInUse();
  EXPECT_EQ(bytes, 4u * 25u * grass::kCardInstanceBytes);
  Frame(scene, TopDown(1500, 1500, 300, 0.5f));  // releases block 0, makes block 3
  EXPECT_EQ(container->CountEntries(grass::eSTREAM_WAITING), 1u);
  // The released stream still counts until Housekeep frees it: 4800 bytes for block 0 and 4800 for
  // block 3.
  EXPECT_EQ(container->GetBytesInUse(), 2 * bytes);
  scene->Update(nullptr);
  EXPECT_EQ(container->CountEntries(grass::eSTREAM_WAITING), 1u) << "one update on";
  scene->Update(nullptr);
  EXPECT_EQ(container->CountEntries(grass::eSTREAM_WAITING), 0u);
  EXPECT_EQ(container->GetBytesInUse(), bytes);
}

TEST_F(GrassSceneTest, ABlockWithoutStreamsStaysUngeneratedAndIsRetried) {
  grass::S_INST_SCENE_DESC d = GrassDesc(2000, 2000, 4, 4, grass::eBUILD_ON_DEMAND);
  // One block needs 4 cells x 25 records. A second request would pass the budget, and Allocate
  // answers it with null.
  d.budget = grass::kCardModelBytes + 4 * 25 * grass::kCardInstanceBytes;  // room for one block
  grass::CInstScene* scene = CardField(d, {grass::S_INST_PALETTE_ENTRY::Card(0, 1, 0, 0, 1, 1)});
  ASSERT_NE(scene, nullptr);
  Frame(scene, TopDown(1000, 1000, 3000, 1.0f));
  // Being live does not depend on having a stream: all four blocks hold slots, and only one is
  // generated.
  ASSERT_EQ(scene->GetLiveCount(), 4u);
  u32 generated = 0;
  for (u32 i = 0; i < 4; ++i) generated += scene->GetLiveBlock(i)->m_generated;
  EXPECT_EQ(generated, 1u);
  EXPECT_TRUE(scene->GetLiveBlock(0)->m_generated) << "the nearest block first";
  // Once the generated block leaves and its stream is freed, a waiting one takes its place.
  Frame(scene, TopDown(1500, 1500, 300, 0.5f));
  // These updates run out the delay of the old stream, whose bytes fill the budget until it is
  // freed.
  Frame(scene, TopDown(1500, 1500, 300, 0.5f));
  Frame(scene, TopDown(1500, 1500, 300, 0.5f));
  ASSERT_EQ(scene->GetLiveCount(), 1u);
  EXPECT_TRUE(scene->GetLiveBlock(0)->m_generated);
}

TEST_F(GrassSceneTest, PrecomputedModeGeneratesEveryBlockAtBuild) {
  grass::CInstScene* scene = CardField(GrassDesc(2000, 2000, 4, 4, grass::eBUILD_PRECOMPUTE),
                                       {grass::S_INST_PALETTE_ENTRY::Card(0, 1, 0, 0, 1, 1)});
  ASSERT_NE(scene, nullptr);
  for (u32 r = 0; r < 2; ++r)
    for (u32 c = 0; c < 2; ++c) EXPECT_EQ(scene->GetPrecomputedCount(r, c, 0), 100u);
  EXPECT_EQ(scene->GetContainer()->GetBytesInUse(), 0u) << "the container is reset after each block";
  Frame(scene, TopDown(500, 500, 300, 0.5f));
  ASSERT_EQ(scene->GetLiveCount(), 1u);
  EXPECT_FALSE(scene->GetLiveBlock(0)->m_generated) << "Update only culls";
  orgl::CShader* shader = Make<orgl::CGrassShader>(talv::testing::SimpleSpec());
  const std::vector<std::string> log = Record([&] { (void)scene->Draw(device, nullptr, shader); });
  EXPECT_EQ(Count(log, "DrawAllIndexedInstanced 3 100"), 1u);
}

TEST_F(GrassSceneTest, PreallocatedModeLimitsBlocksByTheBudget) {
  grass::S_INST_SCENE_DESC d = GrassDesc(2000, 2000, 4, 4, grass::eBUILD_PREALLOCATE);
  // Space for two blocks of 100 records plus 10 spare bytes, which must round down to a limit of 2
  // although four blocks are visible.
  d.budget = grass::kCardModelBytes + 2 * 100 * grass::kCardInstanceBytes + 10;
  grass::CInstScene* scene = CardField(d, {grass::S_INST_PALETTE_ENTRY::Card(0, 1, 0, 0, 1, 1)});
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetBlockLimit(), 2u);
  Frame(scene, TopDown(1000, 1000, 3000, 1.0f));
  ASSERT_EQ(scene->GetLiveCount(), 2u);
  EXPECT_TRUE(scene->GetLiveBlock(0)->m_generated && scene->GetLiveBlock(1)->m_generated);
}

TEST_F(GrassSceneTest, MeshModelsNeedSingleListsAndWriteScaledTransforms) {
  grass::S_INST_SCENE_DESC d = GrassDesc(2000, 2000, 4, 4, grass::eBUILD_MEMORY);
  grass::CInstScene* scene = Scene(d);
  ASSERT_NE(scene, nullptr);
  const orgl::S_VERTEX_ELEMENT position = {0, 0, 2, 0, 0, 0};
  orgl::CDX11VertexDeclaration* declaration = device->CreateVertexDeclaration(&position, 1);
  const f32 vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const u16 indices[3] = {0, 1, 2};
  orgl::CDX11VertexStream* vertexStream = device->CreateVertexStream(vertices, sizeof vertices, 0);
  orgl::CDX11IndexStream* indexStream = device->CreateIndexStream(indices, sizeof indices, orgl::kIndex16, 0);
  ASSERT_TRUE(declaration && vertexStream && indexStream);
  resources.insert(resources.end(), {declaration, vertexStream, indexStream});
  // One part with one vertex and one index stream, the form CreateMesh demands. The stride of 12
  // is the three floats of a position.
  grass::S_GRASS_MESH mesh = {1, 1, 1, declaration, vertexStream, 12, indexStream, 3, {}};
  orgl::S_TEXTURE_STAGE_LIST list{};
  grass::S_GRASS_MESH twoParts = mesh;
  twoParts.partCount = 2;
  EXPECT_EQ(scene->AddMeshModelSingle(device, &twoParts, list, 0, Texture()), 0);
  // Level 1 may be null, so the refusal comes from the two parts of level 2.
  EXPECT_EQ(scene->AddMeshModel(device, &mesh, nullptr, &twoParts, list, 0, Texture()), 0) << "level 2 alike";
  EXPECT_EQ(scene->AddMeshModelSingle(device, &mesh, list, 0, nullptr), 0) << "a texture is required";
  const u8 id = scene->AddMeshModelSingle(device, &mesh, list, 0, Texture());
  ASSERT_EQ(id, 31);
  // Mesh models borrow the caller's streams and add nothing to the model bytes, unlike cards.
  EXPECT_EQ(scene->GetModelBytes(), 0u);
  const grass::S_INST_PALETTE_ENTRY entry = grass::S_INST_PALETTE_ENTRY::Mesh(id, 1.0f, 3.0f, 5.0f, 11, 12);
  const u8 palette = scene->AddPalette(&entry, 1);
  std::vector<u8> map(16, palette);
  ASSERT_TRUE(scene->SetPaletteMap(map.data(), 16));
  ASSERT_TRUE(scene->Build(device));
  Frame(scene, TopDown(500, 500, 300, 0.5f));
  ASSERT_EQ(scene->GetLiveCount(), 1u);
  const grass::CInstBlock* block = scene->GetLiveBlock(0);
  ASSERT_EQ(block->m_counts[0], 4u * 25u);
  const f32* r = static_cast<const f32*>(block->m_streams[0]->buffer);
  // A mesh record is 16 floats: three matrix rows of four, then fade distance, attribute and the
  // two extra values.
  for (u32 i = 0; i < block->m_counts[0]; ++i, r += 16) {
    // Rows of a yaw rotation scaled by 3 across and 5 up, the position last.
    EXPECT_NEAR(r[0] * r[0] + r[8] * r[8], 9.0f, 1e-3f);
    EXPECT_NEAR(r[5], 5.0f, 1e-5f);
    EXPECT_GE(r[3], 0.0f);
    EXPECT_LT(r[3], 1000.0f);
    EXPECT_EQ(r[12], 20000.0f);
    EXPECT_EQ(r[13], 1.0f);
    u32 extras[2];
    // The extras are integers stored in float slots, so their bits are copied; a numeric
    // conversion would not give back 11 and 12.
    std::memcpy(extras, r + 14, 8);
    EXPECT_EQ(extras[0], 11u);
    EXPECT_EQ(extras[1], 12u);
  }
}

TEST_F(GrassSceneTest, HeightCallbackLiftsInstancesAndReleasesBlocks) {
  grass::S_INST_SCENE_DESC d = GrassDesc(2000, 2000, 4, 4, grass::eBUILD_MEMORY);
  d.originX = 100.0f;
  grass::CInstScene* scene = CardField(d, {grass::S_INST_PALETTE_ENTRY::Card(0, 1, 0, 0, 1, 1)});
  ASSERT_NE(scene, nullptr);
  Frame(scene, TopDown(600, 500, 300, 0.5f));
  ASSERT_EQ(scene->GetLiveCount(), 1u);
  // Static, so the lambdas can write it without a capture; a lambda with captures would not
  // convert to a plain function pointer.
  static f32 s_lastX;
  scene->SetHeightCallback([](f32 x, f32, void* user) { return s_lastX = x, *static_cast<f32*>(user); }, &s_lastX,
                           false);
  // Existing blocks hold heights from before the callback, so setting one drops them all.
  EXPECT_EQ(scene->GetLiveCount(), 0u);
  f32 height = 5.0f;
  scene->SetHeightCallback([](f32 x, f32, void* user) { return s_lastX = x, *static_cast<f32*>(user); }, &height,
                           false);
  Frame(scene, TopDown(600, 500, 300, 0.5f));
  ASSERT_EQ(scene->GetLiveCount(), 1u);
  const std::vector<f32> r = Records(scene->GetLiveBlock(0));
  EXPECT_EQ(r[1], 5.0f);
  EXPECT_GE(r[0], 100.0f) << "world positions";
  // Block 0 spans 100 to 1100 in world x but 0 to 1000 relative to the origin, and the callback
  // gets the relative value.
  EXPECT_LT(s_lastX, 1000.0f) << "relative coordinates without the absolute flag";
}

}  // namespace
}  // namespace test
