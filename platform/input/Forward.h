/*
 * Lets headers name these input types without pulling in their full definitions.
 */
#pragma once

namespace corvane::input {

class InputSystem;
class LinuxInputSystem;
class FamilyNodeScanner;
struct FamilyNode;
struct FamilyDevice;
class EventNodeReader;
class EvdevReadLoop;
class VirtualInputDevice;
class VirtualDevices;

}  // namespace corvane::input
