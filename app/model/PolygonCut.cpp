#include "app/model/PolygonCut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// A turn smaller than this (its sine) against the face's way counts as straight on: a convex face
// written with rounding keeps its fan.
constexpr double kStraight = 1e-6;

inline void Sub(const double* a, const double* b, double out[3]) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
inline void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The triangle of sides a and b (normal d) is flat within rounding.
inline bool Flat(const double d[3], const double a[3], const double b[3]) {
  return Dot(d, d) <= kStraight * kStraight * Dot(a, a) * Dot(b, b);
}

void Fan(int n, std::vector<int>* corners) {
  const size_t at = corners->size();
  corners->resize(at + 3 * static_cast<size_t>(n - 2));
  int* c = corners->data() + at;
  for (int i = 1; i + 1 < n; ++i, c += 3) c[0] = 0, c[1] = i, c[2] = i + 1;
}

// The quad's diagonal 0-2 lies inside it (or one of its triangles is flat): its fan's two
// triangles face one way. A NaN gives false.
bool Diagonal02Inside(const double* p) {
  double a[3], b[3], c[3], d1[3], d2[3];
  Sub(p + 3, p, a);
  Sub(p + 6, p, b);
  Sub(p + 9, p, c);
  Cross(a, b, d1);
  Cross(b, c, d2);
  return Dot(d1, d2) >= 0 || Flat(d1, a, b) || Flat(d2, b, c);
}

double TriangleArea2(const double a[3], const double b[3], const double c[3]) {
  double u[3], v[3], w[3];
  Sub(b, a, u);
  Sub(c, a, v);
  Cross(u, v, w);
  return std::sqrt(Dot(w, w));
}

// The normal of the face weighted by its area (twice), from the fan at its first corner.
void AreaNormal(const double* p, int n, double normal[3]) {
  normal[0] = normal[1] = normal[2] = 0;
  double a[3], b[3], c[3];
  Sub(p + 3, p, a);
  for (int i = 2; i < n; ++i) {
    Sub(p + 3 * i, p, b);
    Cross(a, b, c);
    normal[0] += c[0], normal[1] += c[1], normal[2] += c[2];
    a[0] = b[0], a[1] = b[1], a[2] = b[2];
  }
}

// Convex within rounding: seen along its normal's largest axis every turn goes one way (or
// straight on) and the edges turn once round, their x and y signs changing twice at most.
bool ConvexFace(const double* p, int n, const double normal[3]) {
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(normal[k]) > std::fabs(normal[axis])) axis = k;
  if (!(std::fabs(normal[axis]) > 0)) return false;  // on one line, or as much one way as the other
  const int ax = (axis + 1) % 3, ay = (axis + 2) % 3;
  const double way = normal[axis] > 0 ? 1.0 : -1.0;
  double px = 0, py = 0;  // the last edge of some length
  int last = n - 1;
  // The last edge that is not a point starts the walk.
  for (int k = n - 1; k >= 0; --k) {
    const int j = (k + 1) % n;
    px = p[3 * j + ax] - p[3 * k + ax];
    py = p[3 * j + ay] - p[3 * k + ay];
    if (px != 0 || py != 0) {
      last = k;
      break;
    }
  }
  if (px == 0 && py == 0) return false;
  int flipsX = 0, flipsY = 0;
  int signX = px > 0 ? 1 : px < 0 ? -1 : 0, signY = py > 0 ? 1 : py < 0 ? -1 : 0;
  for (int i = 0; i < n; ++i) {
    const int j = (last + 1 + i) % n, k = (j + 1) % n;
    const double ex = p[3 * k + ax] - p[3 * j + ax], ey = p[3 * k + ay] - p[3 * j + ay];
    if (ex == 0 && ey == 0) continue;
    const double turn = way * (px * ey - py * ex);
    if (turn < 0 && turn * turn > kStraight * kStraight * (px * px + py * py) * (ex * ex + ey * ey)) return false;
    const int sx = ex > 0 ? 1 : ex < 0 ? -1 : 0, sy = ey > 0 ? 1 : ey < 0 ? -1 : 0;
    if (sx != 0) {
      if (signX != 0 && sx != signX) ++flipsX;
      signX = sx;
    }
    if (sy != 0) {
      if (signY != 0 && sy != signY) ++flipsY;
      signY = sy;
    }
    px = ex, py = ey;
  }
  return flipsX <= 2 && flipsY <= 2;
}

// ---- ear cutting ----------------------------------------------------------------------

struct Node {
  int corner;
  double x, y;
  int prev = -1, next = -1;
};

// Ear cutting, asking a k-d tree of the corners that turn back or go straight on (only such a
// corner can keep a triangle from being an ear): a thin ear visits the few boxes it crosses, also
// where the corners crowd along a curve.
class EarCut {
 public:
  // Corners counter-clockwise in x, y; true when every corner went into a triangle.
  bool Run(std::vector<Node>& nodes, std::vector<int>* corners) {
    nodes_ = &nodes;
    const int m = static_cast<int>(nodes.size());
    for (int i = 0; i < m; ++i) {
      nodes[i].prev = (i + m - 1) % m;
      nodes[i].next = (i + 1) % m;
    }
    removed_.assign(static_cast<size_t>(m), 0);
    for (int i = 0; i < m; ++i)
      if (TurnAt(i) <= 0) reflex_.push_back(i);
    if (!reflex_.empty()) Build(0, static_cast<int>(reflex_.size()));
    int ear = 0, stop = 0, left = m;
    bool flatAllowed = false;
    while (left > 2) {
      const Node& e = nodes[ear];
      const int prev = e.prev, next = e.next;
      if (IsEar(ear, flatAllowed)) {
        corners->insert(corners->end(), {nodes[prev].corner, e.corner, nodes[next].corner});
        Remove(ear);
        --left;
        flatAllowed = false;
        ear = stop = nodes[next].next;
        continue;
      }
      ear = next;
      if (ear == stop) {
        // A whole round without an ear: a corner going straight on may go as a flat sliver;
        // past that the face crosses itself.
        if (flatAllowed) return false;
        flatAllowed = true;
      }
    }
    return true;
  }

 private:
  struct Box {
    double minX, minY, maxX, maxY;
    int begin, end;         // reflex_[begin, end)
    int left = -1, right = -1;  // children; -1 for a leaf
  };
  static constexpr int kLeaf = 8;

  static double Turn(const Node& a, const Node& b, const Node& c) {
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
  }
  double TurnAt(int i) const {
    const std::vector<Node>& nodes = *nodes_;
    return Turn(nodes[nodes[i].prev], nodes[i], nodes[nodes[i].next]);
  }

  int Build(int begin, int end) {
    const std::vector<Node>& nodes = *nodes_;
    Box box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, begin, end};
    for (int k = begin; k < end; ++k) {
      const Node& p = nodes[reflex_[static_cast<size_t>(k)]];
      box.minX = std::min(box.minX, p.x), box.maxX = std::max(box.maxX, p.x);
      box.minY = std::min(box.minY, p.y), box.maxY = std::max(box.maxY, p.y);
    }
    const int at = static_cast<int>(boxes_.size());
    boxes_.push_back(box);
    if (end - begin <= kLeaf) return at;
    const bool alongX = box.maxX - box.minX >= box.maxY - box.minY;
    const int middle = begin + (end - begin) / 2;
    std::nth_element(reflex_.begin() + begin, reflex_.begin() + middle, reflex_.begin() + end, [&](int a, int b) {
      return alongX ? nodes[a].x < nodes[b].x : nodes[a].y < nodes[b].y;
    });
    const int left = Build(begin, middle);
    const int right = Build(middle, end);
    boxes_[static_cast<size_t>(at)].left = left;
    boxes_[static_cast<size_t>(at)].right = right;
    return at;
  }

  void Remove(int i) {
    std::vector<Node>& nodes = *nodes_;
    nodes[nodes[i].prev].next = nodes[i].next;
    nodes[nodes[i].next].prev = nodes[i].prev;
    removed_[static_cast<size_t>(i)] = 1;
  }

  // The side p stands of the line from a to b: positive on its left.
  static double Side(const Node& a, const Node& b, double x, double y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
  }
  // The box lies wholly right of the line from a to b.
  static bool BoxRightOf(const Box& box, const Node& a, const Node& b) {
    const double x = b.y - a.y > 0 ? box.minX : box.maxX;  // the corner farthest left of the line
    const double y = b.x - a.x > 0 ? box.maxY : box.minY;
    return Side(a, b, x, y) < 0;
  }
  static bool SamePlace(const Node& a, const Node& b) { return a.x == b.x && a.y == b.y; }

  // The corner cuts off as a triangle holding no other corner that turns back. A flat one (its
  // neighbours on a line through it, within rounding) only when allowed, and then as it is.
  bool IsEar(int i, bool flatAllowed) {
    const std::vector<Node>& nodes = *nodes_;
    const Node &b = nodes[i], &a = nodes[b.prev], &c = nodes[b.next];
    const double turn = Turn(a, b, c);
    if (flatAllowed) {
      const double ab = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
      const double bc = (c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y);
      return turn * turn <= kStraight * kStraight * ab * bc;
    }
    if (turn <= 0) return false;
    if (boxes_.empty()) return true;
    const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    stack_.clear();
    stack_.push_back(0);
    while (!stack_.empty()) {
      const Box& box = boxes_[static_cast<size_t>(stack_.back())];
      stack_.pop_back();
      if (box.minX > maxX || box.maxX < minX || box.minY > maxY || box.maxY < minY) continue;
      if (BoxRightOf(box, a, b) || BoxRightOf(box, b, c) || BoxRightOf(box, c, a)) continue;
      if (box.left >= 0) {
        stack_.push_back(box.left);
        stack_.push_back(box.right);
        continue;
      }
      for (int k = box.begin; k < box.end; ++k) {
        const int j = reflex_[static_cast<size_t>(k)];
        if (removed_[static_cast<size_t>(j)] || j == i || j == b.prev || j == b.next) continue;
        const Node& p = nodes[j];
        if (SamePlace(p, a) || SamePlace(p, b) || SamePlace(p, c)) continue;
        if (Side(a, b, p.x, p.y) < 0 || Side(b, c, p.x, p.y) < 0 || Side(c, a, p.x, p.y) < 0) continue;
        if (TurnAt(j) > 0) continue;  // turns forward now: a corner that turns back would block first
        return false;
      }
    }
    return true;
  }

  std::vector<Node>* nodes_ = nullptr;
  std::vector<char> removed_;
  std::vector<int> reflex_, stack_;
  std::vector<Box> boxes_;
};

enum class InsideCut { Cut, Flat, Crossing };

// The cut of a face that is not convex: Flat when its corners lie on one line, Crossing when it
// crosses itself.
InsideCut CutInside(const double* p, int n, std::vector<int>* corners) {
  // Corners at the place of the one before are taken once, the first too when the ring closes.
  std::vector<int> kept;
  kept.reserve(static_cast<size_t>(n));
  auto same = [&](int i, int j) {
    return p[3 * i] == p[3 * j] && p[3 * i + 1] == p[3 * j + 1] && p[3 * i + 2] == p[3 * j + 2];
  };
  for (int i = 0; i < n; ++i)
    if (kept.empty() || !same(i, kept.back())) kept.push_back(i);
  while (kept.size() > 1 && same(kept.back(), kept.front())) kept.pop_back();
  const int m = static_cast<int>(kept.size());
  if (m < 3) return InsideCut::Flat;
  std::vector<double> q(3 * static_cast<size_t>(m));
  for (int k = 0; k < m; ++k)
    for (int c = 0; c < 3; ++c) q[3 * k + c] = p[3 * kept[k] + c];
  double normal[3];
  AreaNormal(q.data(), m, normal);
  // The fan's triangles without their signs: the spread against which the face's area is nothing.
  double spread = 0;
  {
    double a[3], b[3], c[3];
    Sub(&q[3], &q[0], a);
    for (int i = 2; i < m; ++i) {
      Sub(&q[3 * i], &q[0], b);
      Cross(a, b, c);
      spread += std::sqrt(Dot(c, c));
      a[0] = b[0], a[1] = b[1], a[2] = b[2];
    }
  }
  if (!(spread > 0)) return InsideCut::Flat;
  const double length = std::sqrt(Dot(normal, normal));
  if (!(length > 1e-9 * spread)) return InsideCut::Crossing;  // as much of it one way as the other
  // Axes of the plane, u x v along the normal: the face runs counter-clockwise in them.
  const double w[3] = {normal[0] / length, normal[1] / length, normal[2] / length};
  double u[3];
  {
    const double axis[3] = {std::fabs(w[0]) < 0.6 ? 1.0 : 0.0, std::fabs(w[0]) < 0.6 ? 0.0 : 1.0, 0.0};
    double t[3];
    Cross(axis, w, t);
    const double tl = std::sqrt(Dot(t, t));
    u[0] = t[0] / tl, u[1] = t[1] / tl, u[2] = t[2] / tl;
  }
  double v[3];
  Cross(w, u, v);
  std::vector<Node> nodes(static_cast<size_t>(m));
  for (int k = 0; k < m; ++k) {
    double d[3];
    Sub(&q[3 * k], &q[0], d);
    nodes[k].corner = kept[k];
    nodes[k].x = Dot(d, u);
    nodes[k].y = Dot(d, v);
  }
  // A face that winds round more than once (or not at all) crosses itself.
  double winding = 0;
  {
    int last = m - 1;
    double px = 0, py = 0;
    for (int k = m - 1; k >= 0; --k) {
      const int j = (k + 1) % m;
      px = nodes[j].x - nodes[k].x, py = nodes[j].y - nodes[k].y;
      if (px != 0 || py != 0) {
        last = k;
        break;
      }
    }
    for (int i = 0; i < m; ++i) {
      const int j = (last + 1 + i) % m, k = (j + 1) % m;
      const double ex = nodes[k].x - nodes[j].x, ey = nodes[k].y - nodes[j].y;
      if (ex == 0 && ey == 0) continue;
      winding += std::atan2(px * ey - py * ex, px * ex + py * ey);
      px = ex, py = ey;
    }
  }
  if (std::fabs(winding - 2 * M_PI) > 1.0) return InsideCut::Crossing;
  EarCut cut;
  const size_t before = corners->size();
  if (cut.Run(nodes, corners) && corners->size() - before == 3 * static_cast<size_t>(m - 2)) return InsideCut::Cut;
  corners->resize(before);
  return InsideCut::Crossing;
}

}  // namespace

bool QuadCutAlong13(const double p[4][3]) {
  const double a02 = std::min(TriangleArea2(p[0], p[1], p[2]), TriangleArea2(p[0], p[2], p[3]));
  const double a13 = std::min(TriangleArea2(p[1], p[2], p[3]), TriangleArea2(p[1], p[3], p[0]));
  auto length2 = [&](int i, int j) {
    double d = 0;
    for (int k = 0; k < 3; ++k) d += (p[i][k] - p[j][k]) * (p[i][k] - p[j][k]);
    return d;
  };
  return (a02 <= 0.0 && a13 > 0.0) || (a13 > 0.0 && length2(1, 3) < length2(0, 2));
}

PolygonCut CutPolygon(const double* p, int n, std::vector<int>* corners, ConvexQuad quads) {
  corners->clear();
  if (n < 3) return PolygonCut::Fan;
  for (int i = 0; i < 3 * n; ++i)
    if (!std::isfinite(p[i])) {
      Fan(n, corners);
      return PolygonCut::Fan;
    }
  if (n == 3) {
    corners->insert(corners->end(), {0, 1, 2});
    return PolygonCut::Fan;
  }
  if (n == 4) {
    // The fan's two triangles face one way when 0-2 lies inside; the other diagonal's when 1-3 does.
    const bool inside02 = Diagonal02Inside(p);
    if (inside02 && quads == ConvexQuad::Fan) {
      Fan(4, corners);
      return PolygonCut::Fan;
    }
    const double turned[12] = {p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[0], p[1], p[2]};
    const bool inside13 = Diagonal02Inside(turned);
    if (inside02 && !inside13) {
      Fan(4, corners);
      return PolygonCut::Fan;
    }
    if (inside13 && !inside02) {
      corners->insert(corners->end(), {1, 2, 3, 1, 3, 0});
      return PolygonCut::Inside;
    }
    if (inside02 && inside13) {
      const double q[4][3] = {{p[0], p[1], p[2]}, {p[3], p[4], p[5]}, {p[6], p[7], p[8]}, {p[9], p[10], p[11]}};
      if (QuadCutAlong13(q)) corners->insert(corners->end(), {1, 2, 3, 1, 3, 0});
      else Fan(4, corners);
      return PolygonCut::Fan;
    }
  }
  double normal[3];
  AreaNormal(p, n, normal);
  if (n > 4 && ConvexFace(p, n, normal)) {
    Fan(n, corners);
    return PolygonCut::Fan;
  }
  // A quad here has neither diagonal inside it: a bow tie.
  const InsideCut made = CutInside(p, n, corners);
  if (made == InsideCut::Cut) return PolygonCut::Inside;
  Fan(n, corners);
  return made == InsideCut::Flat ? PolygonCut::Fan : PolygonCut::Crossing;
}

int CutFannedFaces(const Float3* vertices, Int3* triangles, int triangleCount, const FannedFaces& fanned,
                   long long* crossing) {
  std::vector<int> ids, cut;
  std::vector<double> p;
  // Quads, the most of them, with no more than the test of their first diagonal.
  const Int3 hole{-1, -1, -1};
  const auto at = [&](int i, double* out) {
    const Float3& v = vertices[i];
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
  };
  long long dropped = 0;
  for (const auto& [first, n] : fanned.faces) {
    if (first < 0 || n < 4 || static_cast<long long>(first) + n - 2 > triangleCount) continue;
    const Int3* fan = triangles + first;
    if (n == 4) {
      double q[12];
      at(fan[0].v0, q);
      at(fan[0].v1, q + 3);
      at(fan[0].v2, q + 6);
      at(fan[1].v2, q + 9);
      if (Diagonal02Inside(q)) continue;
    }
    ids.resize(static_cast<size_t>(n));
    ids[0] = fan[0].v0;
    ids[1] = fan[0].v1;
    for (int k = 0; k + 2 < n; ++k) ids[k + 2] = fan[k].v2;
    p.resize(3 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) at(ids[k], &p[3 * static_cast<size_t>(k)]);
    const PolygonCut made = CutPolygon(p.data(), n, &cut);
    if (made == PolygonCut::Crossing && crossing) ++*crossing;
    if (made != PolygonCut::Inside) continue;
    const int count = static_cast<int>(cut.size() / 3);
    Int3* out = triangles + first;
    for (int t = 0; t < count; ++t) out[t] = Int3{ids[cut[3 * t]], ids[cut[3 * t + 1]], ids[cut[3 * t + 2]]};
    for (int t = count; t < n - 2; ++t) out[t] = hole;
    dropped += n - 2 - count;
  }
  if (dropped == 0) return triangleCount;
  int kept = 0;
  for (int t = 0; t < triangleCount; ++t)
    if (triangles[t].v0 >= 0) triangles[kept++] = triangles[t];
  return kept;
}
