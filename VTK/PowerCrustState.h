// Working state of one power-crust run: sites, hull records, poles, labels and results.
// Every run owns a fresh PowerCrustRun, so nothing survives from one run to the next and
// two filters on the same points give identical output. No VTK here: the stages are plain
// functions over this state (PowerCrustSites, -Hull, -Poles, -Labels, -Faces).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "VTK/PowerCrustPredicates.h"

// Sites are held in millionths of the unit box: integral values keep their lifted
// coordinates (squared distances) exact.
constexpr double kPcCoordinateScale = 1000000.0;
// Both hulls are four-dimensional (three coordinates lifted, or three plus a weight).
constexpr int kPcHullDim = 4;
constexpr int kPcRecordsPerBlock = 10000;
constexpr int kPcMaxBlocks = 10000;

// Ends a run from deep inside a stage; the filter catches it, reports the text and
// leaves its outputs empty.
struct PowerCrustFailure {
  const char* text;
};

struct PcSimplex;

struct PcNeighbour {
  const double* vert;  // a site, the point at infinity, or none
  PcSimplex* simp;
};

// A facet of the hull (a tetrahedron of its first three coordinates), or a facet that a
// later site made invisible (peak.vert is that site) and that now serves as history.
struct PcSimplex {
  double vertex[3];       // circumcentre or power vertex, valid while status is 1 or 3
  int16_t status;         // 0 has infinity, 1 has a vertex, -1 degenerate, 3 vertex stored
  int16_t edgeStatus[6];  // 0 untouched, 3 in the pole adjacency, 1 crust edge, 13 medial
  int32_t id;             // pole number (first hull) or output point id (second hull)
  int32_t visit;          // insertion number (> 0), traversal number (< 0), 0 when new
  int16_t normalDim;      // hull dimension for which normalSign holds; 0: not known yet
  int16_t normalSign;     // orientation of the inner side; 0: no vertex off the facet
  PcNeighbour peak;
  PcNeighbour neigh[kPcHullDim];  // slot i: a vertex and the neighbour opposite it
};

// Records handed out in zero-filled blocks and released only all at once. Released blocks
// are kept for the next hull of the same run, which saves faulting in fresh pages again.
template <typename T>
struct PcRecordPool {
  std::vector<std::unique_ptr<T[]>> blocks;
  std::vector<std::unique_ptr<T[]>> spare;
  int usedInLast = kPcRecordsPerBlock;

  T* Take() {
    if (usedInLast == kPcRecordsPerBlock) {
      if (static_cast<int>(blocks.size()) >= kPcMaxBlocks) throw PowerCrustFailure{"record pool exhausted"};
      if (spare.empty()) {
        blocks.emplace_back(new T[kPcRecordsPerBlock]());
      } else {
        blocks.push_back(std::move(spare.back()));
        spare.pop_back();
        std::fill(blocks.back().get(), blocks.back().get() + kPcRecordsPerBlock, T{});
      }
      usedInLast = 0;
    }
    return &blocks.back()[usedInLast++];
  }
  void Release() {
    for (auto& block : blocks) spare.push_back(std::move(block));
    blocks.clear();
    usedInLast = kPcRecordsPerBlock;
  }
  long Count() const { return blocks.empty() ? 0 : static_cast<long>(blocks.size() - 1) * kPcRecordsPerBlock + usedInLast; }
};

// One pending step of a hull walk (extending, making or connecting facets) that would
// otherwise recurse as deep as the region it walks: a flat scan can make that region most
// of the hull.
struct PcHullFrame {
  PcSimplex* s;
  PcSimplex* other;
  const double* vertex;
  int slot;
  bool descended;
};

// Adjacency node: an edge of the regular triangulation seen from one of its poles.
struct PcAdjacency {
  PcAdjacency* next;
  PcSimplex* simplex;  // where the edge was first met
  double w;            // cosine at which the two balls' spheres meet; > 0 is a deep intersection
  int32_t other;
  int16_t edge;
};

// Opposite-pole link: the other pole of the same input point.
struct PcOpposite {
  PcOpposite* next;
  double cosine;
  int32_t other;
};

enum PcLabel : int16_t { kPcUnlabelled = 0, kPcOutside = 1, kPcInside = 2 };

struct PcPole {
  PcAdjacency* adjacency;
  PcOpposite* opposite;
  double inWeight;
  double outWeight;
  int32_t heapPosition;  // 0: never inserted
  int16_t label;
};

struct PcHeapEntry {
  int32_t pole;
  double priority;
};

struct PowerCrustRun {
  double tolerance = 0.6;
  PcPredicateBounds predicates;

  // ---- Sites (PowerCrustSites) ----
  int siteDim = 3;
  int numSites = 0;
  std::vector<std::unique_ptr<double[]>> siteBlocks;
  double infinity[kPcHullDim] = {0, 0, 0, 0};  // recognised by address only
  double boundsMin[3] = {1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};
  double boundsMax[3] = {-1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308};
  uint64_t random = uint64_t(10000) << 16;  // drand48 words (low, middle, high) = (0, 10000, 0)
  std::vector<int> siteOrder;
  int siteDraws = 0;

  // ---- Hull (PowerCrustHull) ----
  int pdim = 3;
  int rdim = kPcHullDim;
  int curDim = 0;
  bool lifting = true;
  const double* p = nullptr;  // the site being inserted
  int32_t pnum = 0;           // its insertion number
  int32_t traversal = -1;     // next traversal number, counting down
  int flatAxes[kPcHullDim] = {3, 3, 3, 3};  // coordinates spanning the current flat
  PcRecordPool<PcSimplex> simplices;
  PcSimplex* root = nullptr;
  PcSimplex* lastCreated = nullptr;
  std::vector<PcSimplex*> searchStack;
  std::vector<PcSimplex*> visitStack;
  std::vector<PcHullFrame> frames;

  // ---- Poles (PowerCrustPoles) ----
  int inputCount = 0;
  std::vector<PcSimplex*> firstPoleOf;
  std::vector<PcSimplex*> secondPoleOf;
  std::vector<double> threshold;
  int numPoles = 0;
  std::vector<PcPole> poles;
  std::vector<double> polePositions;  // 3 per pole, unit-box units
  std::vector<double> poleRadiusSq;   // squared radius of each pole's ball
  PcRecordPool<PcOpposite> oppositeLinks;

  // ---- Power diagram and labels (PowerCrustLabels) ----
  PcRecordPool<PcAdjacency> adjacencyNodes;
  std::vector<PcHeapEntry> heap;
  int heapSize = 0;

  // ---- Results (PowerCrustFaces) ----
  std::vector<double> crustPoints;    // 3 per power vertex, unit-box units
  std::vector<int> crustPolygons;     // vertex count, then the ids, per face
  int crustPolygonCount = 0;
  std::vector<int> medialTriangles;   // 3 pole numbers per triangle

  PowerCrustRun();
};
