#pragma once
// The mouse filter's entry point, handed to the simulated machine's kernel at start-up. Kept
// apart so the start-up sees no kernel types.

#include "sim/SimulatedMachine.h"

corvane::sim::SimulatedMachine::FilterEntry MouseFilterEntryPoint();
