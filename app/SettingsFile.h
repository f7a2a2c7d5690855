// settings.ini: reading and writing the settings and the recent files.
#pragma once

#include <string>

class Fl_Widget;

// Reads "key : value" lines; false when the file cannot be opened (nothing changes).
// Numbers are read in the C locale whatever the process locale is.
bool LoadSettings(const char* path);
// What the start tells of the settings file at path: zeros in it where part of it was lost (a crash
// while saving), from where to where, whose lines' settings and recent files kept their defaults (every
// other line is read). Empty when it holds none, or only zeros after its last line: they lose nothing,
// and a start the user did not ask about the file has nothing to tell of them (the next save drops them).
std::string SettingsFileLoss(const char* path);
// True for a "key : value" line of one of the settings (not a recent file).
bool IsSettingsLine(const std::string& line);
// The 33 lines of settings.ini: ten recent files, then the settings in their fixed order.
std::string SettingsFileText();
// Writes gDataFolder + "settings.ini"; a folder that is missing or unwritable is reported.
void SaveSettings(Fl_Widget* widget = nullptr, void* userData = nullptr);
