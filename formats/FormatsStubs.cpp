// Placeholder until Append is built.
#include "formats/ModelFiles.h"

void AppendModel(Fl_Widget*, void*) {}
