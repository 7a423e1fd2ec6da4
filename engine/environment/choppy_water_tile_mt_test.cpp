// The FFT water tile: its worker team, grid layout, periodicity and samplers.
#include "engine/environment/choppy_water_tile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <complex>
#include <cstring>
#include <vector>

#include "engine/core/maths.h"
#include "engine/environment/environment_test_support.h"
#include "platform/cpu.h"

namespace test {
namespace {

using orgl::CChoppyWaterTileCommon;
using orgl::CDX11ChoppyWaterTile;
using orgl::S_WATER_GRID_VERTEX;

struct TileDeleter {
  void operator()(CDX11ChoppyWaterTile* tile) const { orgl::ReleaseResourceRef(tile); }
};
using TilePtr = std::unique_ptr<CDX11ChoppyWaterTile, TileDeleter>;

class WaterTile : public EngineSystemTest {
 protected:
  TilePtr Make(u32 nx, u32 nz, f32 lx, f32 lz, u32 workers = 4, f32 cycle = 100.0f,
               orgl::CWaterTileWorkerTeam* team = nullptr) {
    const orgl::S_PD_OCEAN_INIT_PARAMS params = {3, workers, 0, team};
    return TilePtr(orgl::CreateChoppyWaterTile(nullptr, nullptr, nx, nz, lx, lz, cycle, 1, 0, 0, params));
  }
  // Runs one job at the given time with the current parameters and returns
  // the grid it produced.
  static std::vector<S_WATER_GRID_VERTEX> RunAt(CDX11ChoppyWaterTile* tile, f32 time) {
    tile->WaitForJob();
    tile->FlipBuffers();
    tile->SetTime(time);
    tile->WaitForJob();
    tile->FlipBuffers();
    const u64 count = orgl::WaterGridVertexCount(tile->GetResolutionX(), tile->GetResolutionZ());
    std::vector<S_WATER_GRID_VERTEX> grid(tile->GetCompletedGrid(), tile->GetCompletedGrid() + count);
    tile->InvalidateSpectrum();
    tile->SetTime(time);  // keep the team busy, as the owner does
    return grid;
  }
  static void Windy(CDX11ChoppyWaterTile* tile, f32 choppy) {
    tile->WaitForJob();
    tile->vWind = {600.0f, 0.0f, 300.0f, 0.0f};
    tile->SetWaveHeight(40.0f);
    tile->fChoppyFactor = choppy;
    tile->fSmallWavesSupressLength = 1.0f;
    tile->InvalidateSpectrum();
  }
};

TEST_F(WaterTile, ZeroWindGivesAFlatGridWithAHangingSkirt) {
  TilePtr tile = Make(16, 8, 1000.0f, 500.0f);
  ASSERT_NE(tile, nullptr);
  const auto grid = RunAt(tile.get(), 3.0f);
  const u32 w = 19;
  for (u32 r = 0; r < 11; ++r) {
    for (u32 c = 0; c < w; ++c) {
      const bool skirt = r == 0 || r == 10 || c == 0 || c == w - 1;
      EXPECT_EQ(grid[r * w + c].y, skirt ? -10.0f : 0.0f) << r << "," << c;
    }
  }
  // Interior sample (x, z) sits on its grid point.
  EXPECT_FLOAT_EQ(grid[1 * w + 1].x, -500.0f);
  EXPECT_FLOAT_EQ(grid[1 * w + 1].z, -250.0f);
  EXPECT_FLOAT_EQ(grid[3 * w + 5].x, 4 * 1000.0f / 16 - 500.0f);
  EXPECT_FLOAT_EQ(grid[3 * w + 5].z, 2 * 500.0f / 8 - 250.0f);
}

TEST_F(WaterTile, WaveGridRepeatsAfterTheCycleAndWrapsByOnePatch) {
  const f32 lx = 1000.0f, lz = 800.0f, cycle = 20.0f;
  TilePtr tile = Make(16, 16, lx, lz, 4, cycle);
  ASSERT_NE(tile, nullptr);
  Windy(tile.get(), 1.0f);
  const auto a = RunAt(tile.get(), 1.25f);
  const auto b = RunAt(tile.get(), 1.25f + cycle);
  ASSERT_EQ(a.size(), b.size());
  f32 peak = 0.0f;
  for (u64 i = 0; i < a.size(); ++i) {
    peak = std::max(peak, std::fabs(a[i].y));
    EXPECT_NEAR(a[i].y, b[i].y, 1e-2f) << i;
    EXPECT_NEAR(a[i].x, b[i].x, 1e-2f) << i;
  }
  EXPECT_GT(peak, 1.0f) << "the wind raised no waves";

  const u32 w = 19, nx = 16, nz = 16;
  for (u32 r = 1; r <= nz; ++r) {
    const S_WATER_GRID_VERTEX& first = a[r * w + 1];
    const S_WATER_GRID_VERTEX& wrap = a[r * w + nx + 1];
    EXPECT_EQ(wrap.x, first.x + lx);
    EXPECT_EQ(wrap.y, first.y);
    EXPECT_EQ(wrap.z, first.z);
  }
  for (u32 c = 0; c < w; ++c) {
    const S_WATER_GRID_VERTEX& first = a[1 * w + c];
    const S_WATER_GRID_VERTEX& wrap = a[(nz + 1) * w + c];
    EXPECT_EQ(wrap.z, first.z + lz);
    EXPECT_EQ(wrap.x, first.x);
    EXPECT_EQ(wrap.y, first.y);
  }
  // The skirt is its neighbour lowered by 10.
  EXPECT_EQ(a[5 * w + 0].y, a[5 * w + 1].y - 10.0f);
  EXPECT_EQ(a[0 * w + 7].y, a[1 * w + 7].y - 10.0f);
  EXPECT_EQ(a[(nz + 2) * w + 7].y, a[(nz + 1) * w + 7].y - 10.0f);
}

TEST_F(WaterTile, CentreSampleCarriesNoSpectrumOrDisplacement) {
  TilePtr tile = Make(16, 16, 1000.0f, 1000.0f);
  ASSERT_NE(tile, nullptr);
  Windy(tile.get(), 1.0f);
  RunAt(tile.get(), 2.0f);
  tile->WaitForJob();
  const u64 centre = 8 * 16 + 8;
  EXPECT_EQ(tile->GetPlane(CChoppyWaterTileCommon::kH0Re)[centre], 0.0f);
  EXPECT_EQ(tile->GetPlane(CChoppyWaterTileCommon::kH0Im)[centre], 0.0f);
  EXPECT_NE(tile->GetPlane(CChoppyWaterTileCommon::kH0Re)[centre + 1], 0.0f);
}

TEST_F(WaterTile, WithoutChoppinessTheVerticesStayOnTheSampleGrid) {
  const f32 lx = 1200.0f, lz = 600.0f;
  TilePtr tile = Make(16, 8, lx, lz, 8);
  ASSERT_NE(tile, nullptr);
  Windy(tile.get(), 0.0f);
  const auto grid = RunAt(tile.get(), 7.0f);
  const u32 w = 19;
  for (u32 z = 0; z < 8; ++z) {
    for (u32 x = 0; x < 16; ++x) {
      const S_WATER_GRID_VERTEX& v = grid[(z + 1) * w + x + 1];
      EXPECT_FLOAT_EQ(v.x, x * lx / 16 - lx / 2);
      EXPECT_FLOAT_EQ(v.z, z * lz / 8 - lz / 2);
    }
  }
}

TEST_F(WaterTile, SamplersWrapAndAgreeWithTheSurfaceSearchOnAFlatGrid) {
  const f32 lx = 1000.0f, lz = 1000.0f;
  TilePtr tile = Make(16, 16, lx, lz);
  ASSERT_NE(tile, nullptr);
  Windy(tile.get(), 0.0f);
  RunAt(tile.get(), 4.0f);
  tile->WaitForJob();
  orgl::S_FLOAT_VECTOR4 p0 = {0.0f, 123.0f, 310.0f, 1.0f}, p1 = {lx, 0.0f, 310.0f, 1.0f};
  const f32 h0 = tile->SampleHeight(&p0);
  EXPECT_EQ(p0.y, h0);
  EXPECT_EQ(tile->SampleHeight(&p1), h0);
  orgl::S_FLOAT_VECTOR4 n = {};
  orgl::S_FLOAT_VECTOR4 p2 = {-lx, 0.0f, 310.0f - 2 * lz, 1.0f};
  EXPECT_EQ(tile->SampleHeightAndNormal(&p2, &n), h0);
  EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
  EXPECT_GT(n.y, 0.0f);
  // No horizontal displacement: the displaced cell is the sample cell, so the
  // surface height is the plane through the cell's triangle.
  for (const f32 x : {37.0f, 512.0f, 999.0f}) {
    orgl::S_FLOAT_VECTOR4 q = {x, 0.0f, 41.0f, 1.0f}, bilinear = q;
    ASSERT_TRUE(tile->FindSurfaceHeight(&q));
    tile->SampleHeight(&bilinear);
    EXPECT_NEAR(q.y, bilinear.y, 0.5f + 0.05f * std::fabs(bilinear.y)) << x;
  }
}

TEST_F(WaterTile, ChoppySurfaceSearchFindsACell) {
  TilePtr tile = Make(16, 16, 1000.0f, 1000.0f);
  ASSERT_NE(tile, nullptr);
  Windy(tile.get(), 1.5f);
  RunAt(tile.get(), 4.0f);
  tile->WaitForJob();
  u32 found = 0;
  for (u32 k = 0; k < 50; ++k) {
    orgl::S_FLOAT_VECTOR4 q = {k * 19.7f, 0.0f, k * 31.3f, 1.0f}, n = {};
    if (tile->FindSurfaceHeightAndNormal(&q, &n)) {
      ++found;
      EXPECT_TRUE(std::isfinite(q.y));
    }
  }
  EXPECT_GT(found, 40u);
}

TEST_F(WaterTile, TwoTilesInterleaveTheSharedGaussianSpare) {
  TilePtr a = Make(8, 8, 100.0f, 100.0f), b = Make(8, 8, 100.0f, 100.0f);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  CChoppyWaterTileCommon::ResetSharedGaussianSpare();
  // The polar method, written out from the first tile's state.
  u32 x = a->GetRandomState();
  auto uniform = [&x] {
    x = x * 69069u + 1u;
    return static_cast<f32>(static_cast<f64>(x >> 16) / 65535.0 * 2.0 - 1.0);
  };
  f32 u1, u2, s;
  do {
    u1 = uniform();
    u2 = uniform();
    s = u1 * u1 + u2 * u2;
  } while (s >= 1.0f || s == 0.0f);
  const f32 f = std::sqrt(-2.0f * std::log(s) / s);

  const u32 stateB = b->GetRandomState();
  EXPECT_FLOAT_EQ(a->Gaussian(), f * u1);
  EXPECT_FLOAT_EQ(b->Gaussian(), f * u2);  // the spare, no draw of its own
  EXPECT_EQ(b->GetRandomState(), stateB);
  EXPECT_EQ(a->GetRandomState(), x);
  b->Gaussian();
  EXPECT_NE(b->GetRandomState(), stateB);
  CChoppyWaterTileCommon::ResetSharedGaussianSpare();
}

TEST(WaterTileFft, RowColumnTransformMatchesADirectDft) {
  const u32 n = 8;
  std::vector<f32> cosTable(n / 2), sinTable(n / 2);
  for (u32 j = 0; j < n / 2; ++j) {
    cosTable[j] = std::cos(j * 6.2831855f / n);
    sinTable[j] = -std::sin(j * 6.2831855f / n);
  }
  std::vector<f32> re(n * n), im(n * n);
  for (u32 i = 0; i < n * n; ++i) {
    re[i] = std::sin(0.7f * i) + 0.25f * (i % 5);
    im[i] = std::cos(1.3f * i) - 0.125f * (i % 3);
  }
  std::vector<std::complex<f64>> expected(n * n);
  for (u32 kz = 0; kz < n; ++kz) {
    for (u32 kx = 0; kx < n; ++kx) {
      std::complex<f64> sum = 0;
      for (u32 z = 0; z < n; ++z)
        for (u32 x = 0; x < n; ++x)
          sum += std::complex<f64>(re[z * n + x], im[z * n + x]) *
                 std::polar(1.0, -2.0 * M_PI * (static_cast<f64>(kx * x + kz * z) / n));
      expected[kz * n + kx] = sum;
    }
  }
  for (u32 z = 0; z < n; ++z)
    CChoppyWaterTileCommon::FftColumns(&re[z * n], &im[z * n], n, 1, 1, cosTable.data(), sinTable.data());
  for (u32 x = 0; x < n; ++x)
    CChoppyWaterTileCommon::FftColumns(&re[x], &im[x], n, n, 1, cosTable.data(), sinTable.data());
  for (u32 i = 0; i < n * n; ++i) {
    EXPECT_NEAR(re[i], expected[i].real(), 1e-4) << i;
    EXPECT_NEAR(im[i], expected[i].imag(), 1e-4) << i;
  }
}

void ExpectSameBits(const std::vector<f32>& got, const std::vector<f32>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (u32 i = 0; i < got.size(); ++i) EXPECT_EQ(std::bit_cast<u32>(got[i]), std::bit_cast<u32>(want[i])) << i;
}

// The blocked row and column passes are the one-by-one passes reordered:
// every transformed line, and nothing outside them, comes out bit for bit
// the same.
TEST(WaterTileFft, BlockedPassesEqualTheLinesOneByOne) {
  const u32 n = 16, stride = 24, first = 5, count = 11;
  std::vector<f32> cosTable(n / 2), sinTable(n / 2);
  for (u32 j = 0; j < n / 2; ++j) {
    cosTable[j] = std::cos(j * 6.2831855f / n);
    sinTable[j] = -std::sin(j * 6.2831855f / n);
  }
  std::vector<f32> re(n * stride), im(n * stride);
  for (u32 i = 0; i < re.size(); ++i) {
    re[i] = std::sin(0.41f * i) * 3.0f;
    im[i] = std::cos(0.93f * i) - 0.5f;
  }
  std::vector<f32> wantRe = re, wantIm = im;
  for (u32 c = first; c < first + count; ++c)
    CChoppyWaterTileCommon::FftColumns(&wantRe[c], &wantIm[c], n, stride, 1, cosTable.data(), sinTable.data());
  CChoppyWaterTileCommon::FftColumns(&re[first], &im[first], n, stride, count, cosTable.data(), sinTable.data());
  ExpectSameBits(re, wantRe);
  ExpectSameBits(im, wantIm);
  // Rows 3-8 of a 16-wide plane through the row pass, against each row alone.
  std::vector<f32> rowsRe = re, rowsIm = im, wantRowsRe = re, wantRowsIm = im;
  for (u32 z = 3; z < 9; ++z)
    CChoppyWaterTileCommon::FftColumns(&wantRowsRe[z * n], &wantRowsIm[z * n], n, 1, 1, cosTable.data(),
                                       sinTable.data());
  std::vector<f32> turned(2 * n * 6);
  CChoppyWaterTileCommon::FftRows(&rowsRe[3 * n], &rowsIm[3 * n], n, 6, cosTable.data(), sinTable.data(),
                                  turned.data());
  ExpectSameBits(rowsRe, wantRowsRe);
  ExpectSameBits(rowsIm, wantRowsIm);
}

// A job's planes against the plain steps (each element's own omega, sine
// and cosine; each line transformed alone; the output's sign pattern), bit
// for bit: omegas within the tile's step table, omegas past it (a long
// cycle), and after the gravity changes between jobs.
TEST_F(WaterTile, JobPlanesEqualThePlainStepsBitForBit) {
  using T = CChoppyWaterTileCommon;
  const u32 nx = 16, nz = 8;
  const f32 lx = 1000.0f, lz = 500.0f, time = 3.5f;
  TilePtr tile = Make(nx, nz, lx, lz, 4, 20.0f);
  ASSERT_NE(tile, nullptr);
  Windy(tile.get(), 0.5f);
  const auto table = [](u32 n) {
    std::vector<f32> c(n / 2), s(n / 2);
    for (u32 j = 0; j < n / 2; ++j) {
      c[j] = std::cos(static_cast<f32>(j) * 6.2831855f / static_cast<f32>(n));
      s[j] = -std::sin(static_cast<f32>(j) * 6.2831855f / static_cast<f32>(n));
    }
    return std::pair{c, s};
  };
  const auto [cosX, sinX] = table(nx);
  const auto [cosZ, sinZ] = table(nz);
  const struct {
    f32 cycle, gravity;
  } cases[] = {{20.0f, 980.0f}, {1500.0f, 980.0f}, {20.0f, 2000.0f}};
  for (const auto& c : cases) {
    tile->WaitForJob();
    tile->fCycleTime = c.cycle;
    tile->fGravity = c.gravity;
    tile->InvalidateSpectrum();
    (void)RunAt(tile.get(), time);
    tile->WaitForJob();  // RunAt's last job: the same time, its planes read here
    const u64 n = u64{nx} * nz;
    const f32 w0 = c.cycle / 6.2831855f;
    // Height, normal x, normal z, displacement x, displacement z.
    std::vector<std::vector<f32>> want(10, std::vector<f32>(n));
    for (u32 z = 0; z < nz; ++z) {
      const f32 kz = (static_cast<f32>(z) - static_cast<f32>(nz) * 0.5f) * 6.2831855f / lz;
      for (u32 x = 0; x < nx; ++x) {
        const f32 kx = (static_cast<f32>(x) - static_cast<f32>(nx) * 0.5f) * 6.2831855f / lx;
        const f32 k = std::sqrt(kx * kx + kz * kz);
        const f32 omega = std::floor(std::sqrt(k * c.gravity) * w0) / w0;
        f32 s, co;
        ::SinCos(omega * time, &s, &co);
        const u64 i = u64{z} * nx + x;
        const f32 a = tile->GetPlane(T::kH0Re)[i], b = tile->GetPlane(T::kH0Im)[i];
        const f32 e = tile->GetPlane(T::kHcRe)[i], f = tile->GetPlane(T::kHcIm)[i];
        const f32 re = (a + e) * co - (b + f) * s, im = (a - e) * s + (b - f) * co;
        const f32 ux = k != 0.0f ? kx / k : 0.0f, uz = k != 0.0f ? kz / k : 0.0f;
        const f32 values[10] = {re, im, -kx * im, kx * re, -kz * im, kz * re, ux * im, -ux * re, uz * im, -uz * re};
        for (u32 p = 0; p < 10; ++p) want[p][i] = k != 0.0f || p < 6 ? values[p] : 0.0f;
      }
    }
    for (u32 p = 0; p < 10; p += 2) {
      for (u32 z = 0; z < nz; ++z)
        T::FftColumns(&want[p][z * nx], &want[p + 1][z * nx], nx, 1, 1, cosX.data(), sinX.data());
      for (u32 x = 0; x < nx; ++x) T::FftColumns(&want[p][x], &want[p + 1][x], nz, nx, 1, cosZ.data(), sinZ.data());
    }
    // The output negates the odd cells' real heights; the imaginary planes it leaves.
    for (u32 z = 0; z < nz; ++z)
      for (u32 x = 0; x < nx; ++x)
        if ((x + z) & 1) want[0][u64{z} * nx + x] = -want[0][u64{z} * nx + x];
    const u32 planes[][2] = {{0, T::kHeightRe}, {1, T::kHeightIm}, {3, T::kNormalXIm}, {5, T::kNormalZIm},
                             {7, T::kDispXIm},  {9, T::kDispZIm}};
    for (const auto& [w, plane] : planes) {
      SCOPED_TRACE(testing::Message() << "cycle " << c.cycle << ", gravity " << c.gravity << ", plane " << plane);
      ExpectSameBits(std::vector<f32>(tile->GetPlane(plane), tile->GetPlane(plane) + n), want[w]);
    }
  }
}

TEST_F(WaterTile, CreationRefusesSizesOutsideTheDesign) {
  EXPECT_EQ(Make(12, 16, 100.0f, 100.0f), nullptr);      // not a power of two
  EXPECT_EQ(Make(16, 4, 100.0f, 100.0f, 8), nullptr);    // fewer rows than workers
  EXPECT_EQ(Make(16, 16, 100.0f, 100.0f, 0), nullptr);   // no workers
  EXPECT_EQ(Make(16, 16, 100.0f, 100.0f, 4, 0.0f), nullptr);
  EXPECT_EQ(Make(16, 16, 100.0f, 100.0f, 4, -5.0f), nullptr);
  const orgl::S_PD_OCEAN_INIT_PARAMS badPriority = {9, 4, 0, nullptr};
  EXPECT_EQ(orgl::CreateChoppyWaterTile(nullptr, nullptr, 16, 16, 1, 1, 1, 1, 0, 0, badPriority), nullptr);
}

TEST_F(WaterTile, ReleasingDuringAJobWaitsForIt) {
  for (u32 k = 0; k < 5; ++k) {
    TilePtr tile = Make(32, 32, 1000.0f, 1000.0f, 8);
    ASSERT_NE(tile, nullptr);
    Windy(tile.get(), 1.0f);
    tile->FlipBuffers();
    tile->SetTime(1.0f + k);
  }  // released while its job runs
}

// Tiles made one after another on one team compute what tiles with workers
// of their own do, also when released during a job; a lent team serves no
// second tile, nor a tile of another worker count.
TEST_F(WaterTile, TilesBorrowingATeamComputeAsTilesWithTheirOwnWorkers) {
  const auto grid = [&](orgl::CWaterTileWorkerTeam* team, f32 time) {
    CChoppyWaterTileCommon::ResetSharedGaussianSpare();
    TilePtr tile = Make(16, 16, 1000.0f, 1000.0f, 4, 100.0f, team);
    EXPECT_NE(tile, nullptr);
    if (!tile) return std::vector<S_WATER_GRID_VERTEX>();
    Windy(tile.get(), 1.0f);
    return RunAt(tile.get(), time);
  };
  orgl::CWaterTileWorkerTeam* team = orgl::CWaterTileWorkerTeam::Create(nullptr, 4, 3);
  ASSERT_NE(team, nullptr);
  for (const f32 time : {3.0f, 7.5f, 3.0f}) {
    const auto own = grid(nullptr, time), lent = grid(team, time);
    ASSERT_EQ(own.size(), lent.size());
    EXPECT_EQ(std::memcmp(own.data(), lent.data(), own.size() * sizeof(S_WATER_GRID_VERTEX)), 0) << time;
    EXPECT_FALSE(team->IsLent());
  }
  {
    TilePtr first = Make(16, 16, 1000.0f, 1000.0f, 4, 100.0f, team);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(team->IsLent());
    EXPECT_EQ(Make(16, 16, 1000.0f, 1000.0f, 4, 100.0f, team), nullptr) << "lent";
    Windy(first.get(), 1.0f);
    first->FlipBuffers();
    first->SetTime(2.0f);
  }  // released while its job runs: the team is handed back
  EXPECT_FALSE(team->IsLent());
  EXPECT_EQ(Make(16, 16, 1000.0f, 1000.0f, 2, 100.0f, team), nullptr) << "another worker count";
  EXPECT_NE(Make(16, 16, 1000.0f, 1000.0f, 4, 100.0f, team), nullptr);
  team->Destroy();
  EXPECT_EQ(orgl::CWaterTileWorkerTeam::Create(nullptr, 0, 3), nullptr);
  EXPECT_EQ(orgl::CWaterTileWorkerTeam::Create(nullptr, 2, 9), nullptr);
}

// On fewer processors than workers the job is split over as many workers
// as there are processors: the same grid and bounds.
TEST_F(WaterTile, AJobSplitOverFewerProcessorsComputesTheSameGrid) {
  struct SResult {
    std::vector<S_WATER_GRID_VERTEX> grid;
    orgl::S_FLOAT_VECTOR4 max, min;
  };
  const auto run = [&](u32 processors) {
    plat::test::SetUsableProcessorCount(processors);
    CChoppyWaterTileCommon::ResetSharedGaussianSpare();
    TilePtr tile = Make(16, 16, 1000.0f, 1000.0f, 8);
    plat::test::SetUsableProcessorCount(0);
    SResult r;
    EXPECT_NE(tile, nullptr);
    if (!tile) return r;
    Windy(tile.get(), 1.0f);
    r.grid = RunAt(tile.get(), 4.5f);
    tile->WaitForJob();
    tile->GetCompletedBounds(&r.max, &r.min);
    return r;
  };
  const SResult all = run(8);
  ASSERT_FALSE(all.grid.empty());
  for (const u32 processors : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(processors);
    const SResult fewer = run(processors);
    ASSERT_EQ(fewer.grid.size(), all.grid.size());
    EXPECT_EQ(std::memcmp(fewer.grid.data(), all.grid.data(), all.grid.size() * sizeof(S_WATER_GRID_VERTEX)), 0);
    EXPECT_EQ(std::memcmp(&fewer.max, &all.max, sizeof(all.max)), 0);
    EXPECT_EQ(std::memcmp(&fewer.min, &all.min, sizeof(all.min)), 0);
  }
}

TEST_F(WaterTile, CompletedBoundsCoverTheGrid) {
  TilePtr tile = Make(16, 16, 1000.0f, 1000.0f);
  ASSERT_NE(tile, nullptr);
  Windy(tile.get(), 1.0f);
  const auto grid = RunAt(tile.get(), 3.0f);
  tile->WaitForJob();
  tile->FlipBuffers();  // back to the buffer RunAt read
  tile->FlipBuffers();
  orgl::S_FLOAT_VECTOR4 hi, lo;
  tile->GetCompletedBounds(&hi, &lo);
  const u32 w = 19;
  for (u32 r = 1; r <= 17; ++r) {
    for (u32 c = 1; c <= 17; ++c) {
      const S_WATER_GRID_VERTEX& v = grid[r * w + c];
      EXPECT_LE(v.y, hi.y);
      EXPECT_GE(v.y, lo.y);
      EXPECT_LE(v.x, hi.x);
      EXPECT_LE(v.z, hi.z);
    }
  }
  EXPECT_GT(hi.y, lo.y);
}

}  // namespace
}  // namespace test
