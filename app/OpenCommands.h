// Opening a model file as a user command, and the "Recent Files" items.
#pragma once

class Fl_Widget;

// Opens the model file at path as a user command: on success it joins the recent files,
// large meshes get the shader question and the model is drawn; the progress bar ends full.
void OpenFileFromShell(const char* path);

// Callbacks of the ten "Recent Files" items: item k opens slot k - 1 (nothing when empty).
void OpenRecentFile1(Fl_Widget* widget, void* userData);
void OpenRecentFile2(Fl_Widget* widget, void* userData);
void OpenRecentFile3(Fl_Widget* widget, void* userData);
void OpenRecentFile4(Fl_Widget* widget, void* userData);
void OpenRecentFile5(Fl_Widget* widget, void* userData);
void OpenRecentFile6(Fl_Widget* widget, void* userData);
void OpenRecentFile7(Fl_Widget* widget, void* userData);
void OpenRecentFile8(Fl_Widget* widget, void* userData);
void OpenRecentFile9(Fl_Widget* widget, void* userData);
void OpenRecentFile10(Fl_Widget* widget, void* userData);
void OpenRecentFile(int slot);
