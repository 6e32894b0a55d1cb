#pragma once
// Declarations of the HID layer's types, for headers that only pass them around.

namespace corvane::hid {
class HidBus;
class HidFileObject;
class HidInterface;
class HidrawBackend;
class InputReportSink;
class InterfaceState;
class PreparsedData;
class ReportDescriptorParser;
struct HidInterfaceDescription;
struct HidrawNode;
struct HidrawRoots;
struct ReportDescriptor;
struct ReportField;
struct TopLevelCollection;
}  // namespace corvane::hid
