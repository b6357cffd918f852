#pragma once

// What the monitor's benchmarks share: the manager's hardware (8 devices with 2 channels each),
// a machine registry with the driver's key, and the offscreen application.

#include <QString>

#include <string>

// Before the application object exists: the offscreen platform, and the windows' settings in
// a file of the run's own (a temporary folder kept until the program ends) instead of the
// user's.
void PrepareOffscreenRun();

// The hardware file: 8 devices x 2 channels, handles 1..16.
std::string SixteenChannelConfig();

// Writes a machine registry holding the driver's key into `directory` and points
// KEST_MACHINE_REGISTRY at it.
bool PrepareDriverKey(const QString& directory);
