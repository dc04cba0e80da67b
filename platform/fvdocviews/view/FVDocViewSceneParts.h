#pragma once
// What the parts of the page view share beside its class.

namespace FVDocViewSceneParts {
// The zoom the view keeps to, as a scale of page units to screen pixels.
constexpr float kMinScale = 0.05f;
constexpr float kMaxScale = 64.0f;
} // namespace FVDocViewSceneParts
