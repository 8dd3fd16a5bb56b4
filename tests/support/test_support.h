// Small fixtures shared by the unit tests.
#pragma once

#include <functional>
#include <string>

// Moves the test process into a fresh temporary directory (once per process), so random.tab is
// written there and never into the source tree.
void EnterTempDirectory();

// A ready engine with keys from a fixed seed: InitEngine, then the FEN when one is given.
// The FEN must be valid; the test fails otherwise.
void SetUpEngine(const char* fen = nullptr);

// Runs `action` and returns what it wrote to standard output.
std::string CaptureOutput(const std::function<void()>& action);
