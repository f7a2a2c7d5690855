// The normals and the bounding box of large models are computed on several threads; they must give the
// floats of the plain one-thread passes below, bit for bit, whatever the thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "app/model/Normals.h"
#include "tests/support/MeshFixtures.h"

namespace {

// The reference: one pass over the faces, then the vertex sums in ascending triangle order.
void ReferenceFaceNormals(const std::vector<Float3>& v, const std::vector<Int3>& t, std::vector<Float3>* out) {
  // Each face holds whatever ComputeTriangleNormal writes for it. The boolean result is not
  // checked, so degenerate faces count like any other.
  out->assign(t.size(), Float3{});
  for (std::size_t i = 0; i < t.size(); ++i)
    ComputeTriangleNormal(v[t[i].v0], v[t[i].v1], v[t[i].v2], &(*out)[i]);
}

// Sums each triangle's face normal into each corner it lists, in ascending triangle order and v0,
// v1, v2 within it. A triangle {a, a, b} therefore adds twice to a. The threaded pass must
// reproduce this order's rounding, because results are compared by bits.
void ReferenceVertexNormals(const std::vector<Float3>& faces, const std::vector<Int3>& t, int vertexCount,
                            std::vector<Float3>* out) {
  out->assign(static_cast<std::size_t>(vertexCount), Float3{});
  std::vector<int> counters(static_cast<std::size_t>(vertexCount), 0);
  for (std::size_t i = 0; i < t.size(); ++i)
    for (int v : {t[i].v0, t[i].v1, t[i].v2}) {
      (*out)[v].x += faces[i].x;
      (*out)[v].y += faces[i].y;
      (*out)[v].z += faces[i].z;
      ++counters[v];
    }
  for (int i = 0; i < vertexCount; ++i) {
    // A vertex no triangle uses keeps its zero normal, and no division by a zero count happens.
    if (counters[i] <= 0) continue;
    Float3& n = (*out)[i];
    // The mean is a multiplication by a float reciprocal, then a normalization. Dividing instead
    // could round differently.
    const float inv = 1.0f / static_cast<float>(counters[i]);
    n.x *= inv;
    n.y *= inv;
    n.z *= inv;
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A sum of zero, from faces that cancel or that are all zero, stays zero instead of becoming
    // NaN from 0 / 0.
    if (length > 0.0f) {
      n.x /= length;
      n.y /= length;
      n.z /= length;
    }
  }
}

// Needs at least one point, since both corners start at p[0]. A NaN never compares greater or
// smaller, so it never replaces a corner, while a NaN in p[0] stays in its corner. Equal values
// never replace a corner either, so the first signed zero seen is kept.
void ReferenceBox(const std::vector<Float3>& p, Float3* hi, Float3* lo) {
  *hi = *lo = p[0];
  for (const Float3& q : p) {
    if (q.x > hi->x) hi->x = q.x;
    if (q.y > hi->y) hi->y = q.y;
    if (q.z > hi->z) hi->z = q.z;
    if (lo->x > q.x) lo->x = q.x;
    if (lo->y > q.y) lo->y = q.y;
    if (lo->z > q.z) lo->z = q.z;
  }
}

// Byte comparison tells +0 from -0 and treats NaNs with equal bits as equal, which == would not
// do.
bool SameBits(const Float3& a, const Float3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Returns the first index where the bits differ, or -1. b must be at least as long as a.
int FirstDifference(const std::vector<Float3>& a, const std::vector<Float3>& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameBits(a[i], b[i])) return static_cast<int>(i);
  return -1;
}

// A wrinkled grid with its vertices and triangles shuffled (no locality), degenerate triangles, a vertex
// used twice by one triangle, triangles listed twice, unused vertices and one far-away vertex.
MeshData ShuffledWrinkledGrid() {
  MeshData m = MakeGrid(260, 260, 0.01f);
  // The wrinkles give neighbouring faces different normals, so the vertex means are not trivial
  // sums.
  for (Float3& p : m.vertices) p.z = 0.03f * std::sin(40 * p.x) * std::cos(33 * p.y);
  // A fixed seed makes the shuffled mesh the same on every run.
  std::mt19937 random(7);
  std::vector<int> newIndex(m.vertices.size());
  for (std::size_t i = 0; i < newIndex.size(); ++i) newIndex[i] = static_cast<int>(i);
  std::shuffle(newIndex.begin(), newIndex.end(), random);
  // The 1000 extra vertices stay at zero and unused, except the last, which becomes the far-away
  // vertex.
  std::vector<Float3> vertices(m.vertices.size() + 1000);
  for (std::size_t i = 0; i < m.vertices.size(); ++i) vertices[newIndex[i]] = m.vertices[i];
  vertices.back() = Float3{1e30f, -1e30f, 1e-30f};
  for (Int3& t : m.triangles) t = Int3{newIndex[t.v0], newIndex[t.v1], newIndex[t.v2]};
  std::shuffle(m.triangles.begin(), m.triangles.end(), random);
  // Appends copies of triangles 0, 37, 74, ... 18463, so these faces are counted twice at their
  // corners.
  for (int i = 0; i < 500; ++i) m.triangles.push_back(m.triangles[static_cast<std::size_t>(i) * 37]);
  for (int i = 0; i < 300; ++i) {
    const Int3 t = m.triangles[static_cast<std::size_t>(i) * 101];
    // {v0, v0, v1} has two equal corners: it has no direction, and v0 is counted twice for it.
    m.triangles.push_back(Int3{t.v0, t.v0, t.v1});
  }
  // Links the vertex near 1e30 to vertices 0 and 1.
  m.triangles.push_back(Int3{static_cast<int>(vertices.size()) - 1, 0, 1});
  m.vertices = vertices;
  return m;
}

MeshData LargeSphere() { return MakeIcosphere(6, 3.0f); }

TEST(ParallelNormals, FaceAndVertexNormalsAreTheOneThreadFloats) {
  const struct {
    const char* name;
    MeshData (*make)();
  } meshes[] = {{"shuffled wrinkled grid", ShuffledWrinkledGrid}, {"icosphere", LargeSphere}};
  // Saved and restored at the end, so later tests run with the usual thread count.
  const int previous = omp_get_max_threads();
  for (const auto& mesh : meshes) {
    const MeshData m = mesh.make();
    ASSERT_GT(m.triangles.size(), 70000u) << mesh.name;  // large enough for the threaded passes
    const int vertexCount = static_cast<int>(m.vertices.size());
    const int triangleCount = static_cast<int>(m.triangles.size());
    std::vector<Float3> faces, vertexNormals;
    ReferenceFaceNormals(m.vertices, m.triangles, &faces);
    ReferenceVertexNormals(faces, m.triangles, vertexCount, &vertexNormals);
    // With 3 threads the triangles cannot be split evenly.
    for (int threads : {1, 2, 3, 8}) {
      omp_set_num_threads(threads);
      // Prefilled with 9s, so any slot the function leaves unwritten shows up as a difference.
      std::vector<Float3> f(faces.size(), Float3{9, 9, 9}), v(vertexNormals.size(), Float3{9, 9, 9});
      ComputeFaceNormals(m.vertices.data(), m.triangles.data(), triangleCount, f.data());
      ComputeVertexNormals(f.data(), m.triangles.data(), vertexCount, triangleCount, v.data());
      EXPECT_EQ(FirstDifference(f, faces), -1) << mesh.name << ", " << threads << " threads";
      EXPECT_EQ(FirstDifference(v, vertexNormals), -1) << mesh.name << ", " << threads << " threads";
    }
  }
  omp_set_num_threads(previous);
}

TEST(ParallelBoundingBox, CornersAreTheOneThreadCorners) {
  // 1,048,576 + 1001 = 1,049,577 points.
  const int count = (1 << 20) + 1001;  // large enough for the blocks
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-5.0f, 5.0f);
  std::vector<Float3> plain(count);
  for (Float3& p : plain) p = Float3{uniform(random), uniform(random), uniform(random)};
  // NaN over whole blocks, signed zeros as the extremes (the first one seen stays), infinities.
  std::vector<Float3> awkward(count, Float3{-0.0f, 0.0f, 1.0f});
  // Points 0, 3, 6, ... get (+0, -0), the others (-0, +0). Equal zeros never replace a corner, so
  // the reference keeps point 0's signs: hi.x = lo.x = +0, hi.y = lo.y = -0.
  for (int i = 0; i < count; i += 3) awkward[i] = Float3{0.0f, -0.0f, 1.0f};
  // z is NaN for points 1 to 3/5 of count. Point 0 keeps z = 1, so the z corners start real.
  for (int i = 1; i < count * 3 / 5; ++i) awkward[i].z = nan;
  // These become the z corners: hi.z = +inf and lo.z = -inf.
  awkward[count * 4 / 5].z = inf;
  awkward[count * 4 / 5 + 1].z = -inf;
  std::vector<Float3> nanFirst = plain;
  // The corners start at this point, and no later value compares past a NaN. So hi.x, lo.x, hi.z
  // and lo.z stay NaN, and SameBits needs the same NaN bits.
  nanFirst[0] = Float3{nan, 1.0f, nan};
  const struct {
    const char* name;
    const std::vector<Float3>* points;
  } cases[] = {{"plain", &plain}, {"NaN, zeros and infinities", &awkward}, {"NaN first", &nanFirst}};
  const int previous = omp_get_max_threads();
  for (const auto& c : cases) {
    Float3 hi, lo;
    ReferenceBox(*c.points, &hi, &lo);
    for (int threads : {1, 2, 3, 4}) {
      omp_set_num_threads(threads);
      Float3 h{7, 7, 7}, l{7, 7, 7};
      ComputeBoundingBox(c.points->data(), &h, &l, count);
      EXPECT_TRUE(SameBits(h, hi)) << c.name << ", " << threads << " threads";
      EXPECT_TRUE(SameBits(l, lo)) << c.name << ", " << threads << " threads";
    }
  }
  omp_set_num_threads(previous);
}

}  // namespace
