// Faces of more than three corners cut into triangles that lie inside them: the one cut every
// reader and the VTK steps share. A convex face keeps the fan from its first corner; another is
// cut inside itself, seen in its plane, by a sweep over its corners that also finds whether it
// crosses itself (about n log n for every outline).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/model/Model.h"

// What the cut made of a face.
enum class PolygonCut {
  Fan,       // convex, or its corners on one line: the n - 2 triangles of the fan from its first corner
  Inside,    // cut inside itself, a corner repeated at once (a closed ring too) taken once
  Crossing,  // it crosses itself, or a part of it runs the other way round: the fan from its first
             // corner, which may cover area the face does not
};

// How a convex quad is cut: along 0-2 (the fan), or as QuadCutAlong13 chooses.
enum class ConvexQuad { Fan, ShorterDiagonal };

// Whether a quad (corners p[0..3] in order) is cut along its diagonal 1-3 rather than 0-2: 0-2
// unless one of its triangles is degenerate and 1-3 gives two proper ones, or 1-3 is shorter with
// both its triangles proper.
bool QuadCutAlong13(const double p[4][3]);

// The triangles of a face of n >= 3 corners (p: x, y, z of each, in order) as corner numbers
// 0..n-1, three a triangle, into *corners (cleared first), each facing as the face runs. A face
// within rounding of convex is fanned (a quad as quads asks); any other is cut inside itself as
// seen in its plane (along its normal; for a face of little area, as a bow tie whose lobes are
// alike, the normal of the plane its corners fit best), so corners a little off it, corners on
// one line, repeated corners and places where it touches itself (a bridge, a spike or slit of no
// width) are taken as they lie (a face of no area into triangles of none). Non-finite positions
// are fanned.
PolygonCut CutPolygon(const double* p, int n, std::vector<int>* corners, ConvexQuad quads = ConvexQuad::Fan);

// The sign of the turn from a to b to c in the plane, exact: 1 to the left, -1 to the right, 0
// on one line.
int Orientation(const double a[2], const double b[2], const double c[2]);

// Whether a closed outline of n points (x, y after each other) crosses itself: somewhere its
// boundary passes from one side of itself to the other (two edges cross inside both, or the
// passes through one place interleave around it), or it runs over a stretch two more times one
// way than the other (going round on top of itself). Edges that otherwise only touch or lie on
// each other cross nothing (a stretch run there and back, or on, back and on again as a fold
// runs it). A sweep over the edges; the plain form tries every pair, place and stretch.
bool OutlineCrossesItself(const double* xy, int n);
bool OutlineCrossesItselfByPairs(const double* xy, int n);

// What a reader tells of the faces that crossed themselves and were fanned (empty for none).
std::string CrossingFacesWarning(long long count);

// The faces a reader fanned from their first corner as it read them, for CutFannedFaces once
// every position is known. Quads, most of them in most files, take a bit each (at their first
// triangle), so that a file of a million costs no list of a million entries.
struct FannedFaces {
  std::vector<std::pair<int, int>> faces;  // first triangle and corner count of each larger face
  std::vector<std::uint64_t> quads;        // bit t: triangles t and t + 1 are a quad's fan
  void Add(long long firstTriangle, long long corners) {
    if (corners == 4 && firstTriangle >= 0) {
      const size_t word = static_cast<size_t>(firstTriangle >> 6);
      if (word >= quads.size()) quads.resize(std::max(word + 1, 2 * quads.size()));
      quads[word] |= std::uint64_t{1} << (firstTriangle & 63);
    } else if (corners > 4) {
      faces.emplace_back(static_cast<int>(firstTriangle), static_cast<int>(corners));
    }
  }
  void Clear() {
    faces.clear();
    quads.clear();
  }
};

// Recuts the recorded faces (their corners read back from their fans) with CutPolygon, in place;
// triangles a face no longer needs are dropped, the others keep their order. Returns the new
// triangle count; *crossing (when given) gains the faces that cross themselves.
int CutFannedFaces(const Float3* vertices, Int3* triangles, int triangleCount, const FannedFaces& fanned,
                   long long* crossing = nullptr);
