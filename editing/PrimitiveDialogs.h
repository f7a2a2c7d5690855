// The Create menu's dialogs: each Apply replaces the current model with a new solid.
#pragma once

class Fl_Widget;

void ShowCreateCylinderDialog(Fl_Widget* = nullptr, void* = nullptr);
void ShowCreateSphereDialog(Fl_Widget* = nullptr, void* = nullptr);
void ShowCreateRectangleDialog(Fl_Widget* = nullptr, void* = nullptr);
void ShowCreateTorusDialog(Fl_Widget* = nullptr, void* = nullptr);

// The Apply callbacks.
void CreateCylinder(Fl_Widget* = nullptr, void* = nullptr);
void CreateSphere(Fl_Widget* = nullptr, void* = nullptr);
void CreateRectangle(Fl_Widget* = nullptr, void* = nullptr);
void CreateTorus(Fl_Widget* = nullptr, void* = nullptr);
