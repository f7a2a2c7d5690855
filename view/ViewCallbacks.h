// The GLUT callbacks of the 3D view and the view's share of the program resets.
#pragma once

void InitGLState();
void DisplayScene();
// The GL part of the view's reshape: viewport and default projection.
void ReshapeView(int width, int height);
void OnKeyboard(unsigned char key, int x, int y);
void OnSpecialKey(int key, int x, int y);
void OnMouseButton(int button, int state, int x, int y);
void OnMouseMotion(int x, int y);
void IdleStep();
void CreatePopupMenus();

// The view's part of ResetSystem (installed as the seam's reset hook): the camera too
// when resetCamera, lights and material to the default, no shader, no model texture.
void ResetViewGlState(bool resetCamera);
// The view's part of ClearModel (the seam's clear hook): model texture, lights and material.
void ClearViewGlState();
// Offers the GLSL shaders for a model of more than 1,000,000 triangles.
void SuggestShadersForLargeMesh();
