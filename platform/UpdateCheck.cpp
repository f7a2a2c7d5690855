/*
 * Stands in for the update-check library: init and cleanup only set a started flag, and the check
 * shows a message.
 */
#include "platform/UpdateCheck.h"

#include "app/seam/UserInterface.h"

namespace {
bool gStarted = false;
}

void win_sparkle_init() { gStarted = true; }

void win_sparkle_check_update_with_ui() {
  ShowMessageBox("No update information is available.", "Information", MessageIcon::Information);
}

void win_sparkle_cleanup() { gStarted = false; }

bool UpdateCheckStarted() { return gStarted; }
