// Sorting a split's casters by distance.
#include "engine/core/shadow_map_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Sorts distances with the casters named after their original positions and
// checks both came out ascending and still paired.
void ExpectSorted(std::vector<f32> distances) {
  const std::vector<f32> original = distances;
  std::vector<void*> casters(distances.size());
  for (size_t i = 0; i < casters.size(); ++i) casters[i] = reinterpret_cast<void*>(i + 1);
  orgl::SortCastersByDistance(casters.data(), distances.data(), static_cast<u32>(distances.size()));
  EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
  for (size_t i = 0; i < casters.size(); ++i) {
    EXPECT_EQ(original[reinterpret_cast<uptr>(casters[i]) - 1], distances[i]) << "pair " << i;
  }
}

TEST(ShadowCasterSort, AscendingForEveryShape) {
  const std::vector<std::vector<f32>> cases = {
      {},
      {4},
      {9, 2},  // a range of two is sorted as well
      {2, 9},
      {3, 1, 2},
      {5, 5, 5, 5},
      {1, 2, 3, 4, 5, 6, 7, 8},
      {8, 7, 6, 5, 4, 3, 2, 1},
      {3, -1, 3, 0, -7, 12, 3, 0.5f, 2},
  };
  for (const auto& c : cases) ExpectSorted(c);
}

TEST(ShadowCasterSort, LargeSortedAndRandomInputs) {
  std::vector<f32> ascending(4000), random(4000);
  for (size_t i = 0; i < ascending.size(); ++i) ascending[i] = static_cast<f32>(i);
  std::mt19937 rng(5);
  for (f32& d : random) d = static_cast<f32>(rng() % 1000);
  ExpectSorted(ascending);  // first-entry pivots: deep only on the side never recursed into
  ExpectSorted(std::vector<f32>(ascending.rbegin(), ascending.rend()));
  ExpectSorted(random);
}

}  // namespace
