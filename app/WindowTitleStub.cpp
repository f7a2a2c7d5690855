// Placeholder until the main window sets its title.
#include "app/Lifecycle.h"

void SetWindowTitle(const std::string&) {}
