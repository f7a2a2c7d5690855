// Placeholders until the view's frame, camera and keyboard are built.
#include "view/ViewCallbacks.h"

void InitGLState() {}
void DisplayScene() {}
void ReshapeView(int, int) {}
void OnKeyboard(unsigned char, int, int) {}
void OnSpecialKey(int, int, int) {}
void OnMouseButton(int, int, int, int) {}
void OnMouseMotion(int, int) {}
void IdleStep() {}
void CreatePopupMenus() {}
void ResetViewState(bool) {}
void ClearViewState() {}
void SuggestShadersForLargeMesh() {}
