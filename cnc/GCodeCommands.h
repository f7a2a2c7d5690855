// "Exp Gc" and "Imp Gc" of the CNC module: the tool path to and from a text file.
#pragma once

class Fl_Widget;

void ExportGCode(Fl_Widget* widget = nullptr, void* userData = nullptr);
void ImportGCode(Fl_Widget* widget = nullptr, void* userData = nullptr);
