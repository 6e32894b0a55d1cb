/*
 * Hands out the address of the driver's DriverEntry without calling it.
 */
#include "shell/MouseFilterEntry.h"

#include "driver/MouseFilterDriver.h"

corvane::sim::SimulatedMachine::FilterEntry MouseFilterEntryPoint() { return &DriverEntry; }
