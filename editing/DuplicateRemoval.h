// Rendering > Data Reduction: removal of duplicate vertices and of repeated triangles.
#pragma once

class Fl_Widget;

// What the last duplicate removal took away (shown in the view's info text).
extern int gRemovedVertexCount;
extern int gRemovedTriangleCount;
// ResetSystem's share: both counts back to 0.
void ResetEditingCounts();

// "Remove Duplicate Points/Vertices"; also run by the adjacency builder, the backup and others. Merges the
// vertices at identical positions in place and carries every per-vertex and per-triangle array and the base
// counts along; refreshes normals and buffers; marks both adjacency tables stale when a count changed.
void RemoveDuplicateVertices(Fl_Widget* widget = nullptr, void* userData = nullptr);
// "Remove Duplicate Triangles": drops exact repeats (same indices in the same order).
void RemoveDuplicateTriangles(Fl_Widget* widget = nullptr, void* userData = nullptr);
