#pragma once

namespace vovavev {

// The smallest window: every page is laid out to fit from this width up (the widest card of the
// analytics page needs about 500 pixels); narrower, words would be cut mid-way.
inline constexpr int minimumWindowWidth = 520;
inline constexpr int minimumWindowHeight = 520;

} // namespace vovavev
