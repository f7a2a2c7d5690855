// The program's message boxes and Yes/No questions as FLTK dialogs: the window
// title is the caption, the text and an icon fill it, buttons close it.
#pragma once

#include <string>

#include "app/seam/UserInterface.h"

class Fl_Window;

enum class MessageButtons { Ok, YesNo, SaveDiscardCancel };

// Builds the dialog without showing it (tests drive its widgets).
// Button callbacks hide the window and set the answer read by MessageDialogAnswer.
Fl_Window* BuildMessageDialog(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons);
// 1 = OK/Yes/Save was pressed, 2 = Discard, 0 = No, Cancel or closed.
int MessageDialogAnswer(Fl_Window* dialog);
// Shows the dialog modally and waits for the answer; the dialog is destroyed afterwards.
int RunMessageDialog(const std::string& text, const std::string& caption, MessageIcon icon,
                     MessageButtons buttons);
// The text the dialog shows (long words broken into lines), for tests.
std::string MessageDialogText(Fl_Window* dialog);
// FLTK's line prompt, titled "Input", with prompt above its field in lines that fit the work area
// under the pointer; false when cancelled.
bool RunLinePrompt(const std::string& prompt, const std::string& defaultAnswer, std::string* answer);
