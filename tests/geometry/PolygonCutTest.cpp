// The cut of faces of more than three corners that every reader shares.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/model/PolygonCut.h"

namespace {

struct Made {
  PolygonCut cut;
  int triangles = 0;
  double area = 0;  // each triangle once
  int reversed = 0;  // triangles facing -z
};

Made Cut(const std::vector<double>& xyz, ConvexQuad quads = ConvexQuad::Fan, std::vector<int>* out = nullptr) {
  std::vector<int> corners;
  Made made{CutPolygon(xyz.data(), static_cast<int>(xyz.size() / 3), &corners, quads)};
  for (size_t k = 0; k + 2 < corners.size(); k += 3) {
    const double *a = &xyz[3 * corners[k]], *b = &xyz[3 * corners[k + 1]], *c = &xyz[3 * corners[k + 2]];
    const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    made.area += std::fabs(twice) / 2;
    made.reversed += twice < 0;
    ++made.triangles;
  }
  if (out) *out = corners;
  return made;
}

// A star of n corners (every other one at radius 1, the others at 2), counter-clockwise.
std::vector<double> Star(int n) {
  std::vector<double> xyz;
  for (int i = 0; i < n; ++i) {
    const double r = i % 2 ? 1.0 : 2.0, t = 2 * M_PI * i / n;
    xyz.insert(xyz.end(), {r * std::cos(t), r * std::sin(t), 0.0});
  }
  return xyz;
}

double ShoelaceArea(const std::vector<double>& xyz) {
  const size_t n = xyz.size() / 3;
  double twice = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    twice += xyz[3 * i] * xyz[3 * j + 1] - xyz[3 * j] * xyz[3 * i + 1];
  }
  return twice / 2;
}

}  // namespace

// Convex faces keep the fan from their first corner, so no mesh of convex quads and polygons changes;
// the legacy VTK path's convex quad keeps its diagonal rule.
TEST(PolygonCut, ConvexFacesKeepTheirFan) {
  std::vector<int> corners;
  const std::vector<double> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  EXPECT_EQ(Cut(square, ConvexQuad::Fan, &corners).cut, PolygonCut::Fan);
  EXPECT_EQ(corners, (std::vector<int>{0, 1, 2, 0, 2, 3}));
  // 1-3 is the shorter diagonal of this kite.
  const std::vector<double> kite = {0, 0, 0, 2, -0.5, 0, 4, 0, 0, 2, 0.5, 0};
  Cut(kite, ConvexQuad::ShorterDiagonal, &corners);
  EXPECT_EQ(corners, (std::vector<int>{1, 2, 3, 1, 3, 0}));
  std::vector<double> octagon;
  for (int i = 0; i < 8; ++i) octagon.insert(octagon.end(), {std::cos(i * M_PI / 4), std::sin(i * M_PI / 4), 0.0});
  EXPECT_EQ(Cut(octagon, ConvexQuad::Fan, &corners).cut, PolygonCut::Fan);
  for (int t = 0; t < 6; ++t) EXPECT_EQ(corners[3 * t], 0) << t;
  // Corners on one line make the fan they always made.
  EXPECT_EQ(Cut({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}).cut, PolygonCut::Fan);
}

// A quad whose first diagonal lies outside it is cut along the other, in either quad rule.
TEST(PolygonCut, ADartIsCutAlongItsInsideDiagonal) {
  const std::vector<double> dart = {0, 0, 0, 1, 0.2, 0, 2, 0, 0, 1, 2, 0};
  for (ConvexQuad rule : {ConvexQuad::Fan, ConvexQuad::ShorterDiagonal}) {
    const Made made = Cut(dart, rule);
    EXPECT_EQ(made.cut, PolygonCut::Inside);
    EXPECT_EQ(made.reversed, 0);
    EXPECT_NEAR(made.area, 1.8, 1e-12);
  }
}

// Faces that cross themselves have no inside: fanned, and said so.
TEST(PolygonCut, FacesThatCrossThemselvesAreFanned) {
  std::vector<double> pentagram;
  for (int i = 0; i < 5; ++i) pentagram.insert(pentagram.end(), {std::cos(i * 4 * M_PI / 5), std::sin(i * 4 * M_PI / 5), 0.0});
  const std::vector<double> bowTie = {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<double> figureEight = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 3, 0, 0, 2, 1, 0, 1, 0, 0, 0, 1, 0};
  const std::vector<const std::vector<double>*> faces = {&pentagram, &bowTie, &figureEight};
  for (const std::vector<double>* face : faces) {
    const Made made = Cut(*face);
    EXPECT_EQ(made.cut, PolygonCut::Crossing);
    EXPECT_EQ(made.triangles, static_cast<int>(face->size() / 3) - 2);
  }
}

// VTK's ear cut took minutes over a star of 100,000 corners and then fanned it. The cut covers the
// star once, every triangle facing as it runs (its speed is the benchmark's).
TEST(PolygonCut, AStarOfAHundredThousandCornersIsCutInsideItself) {
  const std::vector<double> star = Star(100000);
  const Made made = Cut(star);
  EXPECT_EQ(made.cut, PolygonCut::Inside);
  EXPECT_EQ(made.triangles, 99998);
  EXPECT_EQ(made.reversed, 0);
  EXPECT_NEAR(made.area, ShoelaceArea(star), 1e-9 * made.area);
}
