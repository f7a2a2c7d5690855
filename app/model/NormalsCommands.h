// The normals commands of the Rendering > Normals menu (reached through the label dispatch).
// Each does nothing without a triangle mesh with face normals.
#pragma once

// "Recompute Vertex Normals - Angle Weighted"
void OnRecomputeVertexNormalsAngleWeighted();
// "Recompute Vertex Normals - Nelson Max"
void OnRecomputeVertexNormalsNelsonMax();
// "Recompute Vertex Normals with Feature Angle": asks for the sharp-edge angle (70 degrees by default).
void OnRecomputeVertexNormalsWithFeatureAngle();
// "Recompute Face Normals"
void OnRecomputeFaceNormals();
// "Flip Mesh with Normals"
void OnFlipMeshWithNormals();

// The cosine the feature-angle command uses for an angle in degrees: cos(angle), never below 0.
float FeatureAngleCosine(double degrees);
