// Simple PDF fonts without a program named in Chinese ("仿宋_GB2312", "小标宋"), whose strings
// older Chinese office tools wrote in GBK under a Latin encoding: read as GBK, drawn in a CJK face.
#pragma once

#include <memory>
#include <utility>
#include <vector>

class GfxFont;
class GfxState;
class XRef;

namespace fixdoc {

// The stand-ins one device put in place of such fonts, made once per font met. One thread at a time.
class GbkFonts {
public:
    // Puts the stand-in of `state`'s font in its place when the font is one of those: a CID font
    // without a program reading the strings as GBK (Adobe-GB1), with the font's own widths for
    // ASCII. Call wherever poppler may hand the device a font anew (a font set, a state
    // restored), before the device looks at it.
    void steer(GfxState* state, XRef* xref);
    // Lets every font met go (a new page brings its own).
    void clear() { m_met.clear(); }

private:
    // Each font met and its stand-in (null: it keeps its font); holding the font keeps its
    // address from being reused for another while it is here.
    std::vector<std::pair<std::shared_ptr<GfxFont>, std::shared_ptr<GfxFont>>> m_met;
};

} // namespace fixdoc
