#pragma once
// Forward declarations of the drawing layer's types, for headers that only pass pointers.

class CRenderEngine;

namespace corvane::render {
class ImageCache;
class ImageRef;
class RenderContext;
class RenderTarget;
struct ChartItem;
struct ChartStyle;
struct FontChoice;
struct RingStyle;
struct TDrawInfo;
struct Tint;
}  // namespace corvane::render
