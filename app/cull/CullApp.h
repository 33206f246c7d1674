#pragma once

#include "launcher/NativeLauncherApp.h"

// An editing application installed on this computer, as the service lists it: the app
// wheel's record, whose bundlePath is the application's desktop entry file.
using CullApp = NativeLauncherApp;
using CullAppsResponse = NativeLauncherAppsResponse;
