// The offset surface: the mesh pushed out along its vertex normals by a distance the user
// gives; the envelope a cutter of that radius follows and the surface the tool-path
// recording places the cutters on.
#pragma once

// Asks for the thickness ("Specify the offset thickness:") and builds gOffsetVertices over
// the model's triangles, shown translucent in the view. True when a new surface was built;
// false (nothing changed) while scanning, without a mesh with normals, on cancel or an
// answer that is not a positive number.
bool GenerateOffsetSurface();
// Builds the offset surface at distance without asking (the command's work after the prompt).
bool BuildOffsetSurface(float distance);
