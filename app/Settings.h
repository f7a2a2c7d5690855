// The user's settings: their values, settings.ini, the recent files and the open commands.
#pragma once

#include "app/OpenCommands.h"
#include "app/RecentFiles.h"
#include "app/SettingsFile.h"
#include "app/SettingsValues.h"
