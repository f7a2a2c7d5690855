// The Translate, Rotate and Scale tool dialogs.
#pragma once

class Fl_Widget;

// Menu callbacks.
void ShowTranslateDialog(Fl_Widget*, void*);
void ShowRotateDialog(Fl_Widget*, void*);
void ShowScaleDialog(Fl_Widget*, void*);
void CloseTranslateDialog(Fl_Widget*, void*);
void CloseRotateDialog(Fl_Widget*, void*);
void CloseScaleDialog(Fl_Widget*, void*);
void ApplyTranslate(Fl_Widget*, void*);
void ApplyRotate(Fl_Widget*, void*);
void ApplyScale(Fl_Widget*, void*);
