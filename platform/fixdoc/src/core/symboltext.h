// Text in symbol fonts read as the characters it shows.
#pragma once

#include <QString>

namespace fixdoc {

// Symbol fonts have their codes 0x20..0xFF written at U+F020..U+F0FF (a Word list bullet is
// U+F0B7 in "Symbol"): nothing a search or a copy can use. This gives the standard character
// of the font's own encoding for one of them, for text read off a page and for a stand-in
// font that lacks the code; other characters, other fonts and codes without one come back as
// they were.
class SymbolText {
public:
    SymbolText() = default; // no symbol font: every character as it is
    // The font resource's name and family: "Symbol" or "Wingdings", in any case.
    SymbolText(const QString& name, const QString& family);
    bool active() const { return m_table != nullptr; }
    uint readable(uint ch) const;

private:
    const char16_t* m_table = nullptr;
};

} // namespace fixdoc
