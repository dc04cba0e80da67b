// poppler reads a simple font's strings a byte a character, through its Latin encoding: GBK text
// in one shows as Latin letters ("Ä¿Â¼" for 目录) on the page, in its text and in searches. Such
// a font is replaced, for the devices that read or draw the page, by a CID font of the same name
// and widths that reads the bytes through poppler's GBK-EUC-H CMap (its ASCII as ASCII); poppler
// then draws it in the CJK face it finds for Chinese (see steerCjkFace) and maps it to Unicode
// through the Adobe-GB1 collection.
#include "pdf/pdfgbkfont.h"

#include "core/log.h"

#include <Object.h>
#include <GfxFont.h>
#include <GfxState.h>
#include <Stream.h>
#include <goo/GooString.h>

#include <QString>
#include <QTextCodec>

#include <string>

namespace fixdoc {

namespace {

// GBK-EUC-H with ASCII read as the collection's proportional Latin (CIDs 1 to 95, the text
// ASCII) rather than its half-width forms, which the collection gives full-width Unicode.
const char kGbkCMap[] = "/CIDInit /ProcSet findresource begin\n"
                        "12 dict begin\n"
                        "begincmap\n"
                        "/CMapName /FixdocGBK-EUC-H def\n"
                        "/GBK-EUC-H usecmap\n"
                        "1 begincidrange\n"
                        "<20> <7e> 1\n"
                        "endcidrange\n"
                        "endcmap\n"
                        "CMapName currentdict /CMap defineresource pop\n"
                        "end\n"
                        "end\n";

// `name` without the subset tag ("ABCDEF+") that marks a font cut down to what a file uses.
std::string withoutSubsetTag(const std::string& name)
{
    if (name.size() > 7 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6 && tag; ++i)
            tag = name[size_t(i)] >= 'A' && name[size_t(i)] <= 'Z';
        if (tag)
            return name.substr(7);
    }
    return name;
}

// `bytes` read by `codec` when they are text in it with Chinese characters; empty otherwise.
QString chineseIn(const std::string& bytes, const char* codec)
{
    QTextCodec* c = QTextCodec::codecForName(codec);
    if (!c)
        return QString();
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString s = c->toUnicode(bytes.data(), int(bytes.size()), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return QString();
    for (const QChar ch : s)
        if (ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF)
            return s;
    return QString();
}

// The name a font of the raw name `raw` takes as a GBK font (its Chinese read as UTF-8, so that
// fontconfig can match it); empty when its name says nothing of GBK.
QString gbkFontName(const std::string& raw)
{
    const std::string name = withoutSubsetTag(raw);
    bool ascii = true;
    for (const char c : name)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return QString::fromLatin1(name.c_str()).contains(QLatin1String("GB2312"), Qt::CaseInsensitive)
                   ? QString::fromLatin1(name.c_str())
                   : QString();
    // Chinese office tools write the name in the bytes they write the text in; a few in UTF-8.
    QString s = chineseIn(name, "GBK");
    if (s.isEmpty())
        s = chineseIn(name, "UTF-8");
    return s;
}

// Whether `font` is a simple font without a program or a map to Unicode of its own, named as GBK fonts are.
bool readsAsGbk(const GfxFont& font, QString* name)
{
    Ref program;
    if (font.isCIDFont() || font.getType() == fontType3 || font.getEmbeddedFontID(&program) || font.hasToUnicodeCMap()
        || !font.getName())
        return false;
    *name = gbkFontName(*font.getName());
    return !name->isEmpty();
}

// The CID font reading `font`'s strings as GBK, its ASCII as wide as `font` has it; null when
// poppler cannot make it (its CMap data missing).
std::shared_ptr<GfxFont> gbkStandIn(const Gfx8BitFont& font, const QString& name, XRef* xref)
{
    auto* ascii = new Array(xref);
    for (int c = 0x20; c <= 0x7E; ++c) {
        const double w = font.getWidth(static_cast<unsigned char>(c));
        ascii->add(Object(w > 0 ? w * 1000 : 500.0));
    }
    auto* widths = new Array(xref);
    widths->add(Object(1));
    widths->add(Object(ascii));

    const QByteArray utf8 = name.toUtf8();
    // The descriptor's flags (serif, fixed pitch), ascent and descent as the font has them.
    auto* box = new Array(xref);
    for (int i = 0; i < 4; ++i)
        box->add(Object(font.getFontBBox()[i] * 1000));
    auto* descriptor = new Dict(xref);
    descriptor->add("Type", Object(objName, "FontDescriptor"));
    descriptor->add("FontName", Object(objName, utf8.constData()));
    descriptor->add("Flags", Object(font.getFlags()));
    descriptor->add("FontBBox", Object(box));
    descriptor->add("Ascent", Object(font.getAscent() * 1000));
    descriptor->add("Descent", Object(font.getDescent() * 1000));
    auto* info = new Dict(xref);
    info->add("Registry", Object(new GooString("Adobe")));
    info->add("Ordering", Object(new GooString("GB1")));
    info->add("Supplement", Object(2));
    auto* descendant = new Dict(xref);
    descendant->add("Type", Object(objName, "Font"));
    descendant->add("Subtype", Object(objName, "CIDFontType0"));
    descendant->add("BaseFont", Object(objName, utf8.constData()));
    descendant->add("CIDSystemInfo", Object(info));
    descendant->add("FontDescriptor", Object(descriptor));
    descendant->add("DW", Object(1000));
    descendant->add("W", Object(widths));
    auto* descendants = new Array(xref);
    descendants->add(Object(descendant));
    auto* cmapDict = new Dict(xref);
    cmapDict->add("Type", Object(objName, "CMap"));
    cmapDict->add("CMapName", Object(objName, "FixdocGBK-EUC-H"));
    cmapDict->add("UseCMap", Object(objName, "GBK-EUC-H"));
    auto* dict = new Dict(xref);
    dict->add("Type", Object(objName, "Font"));
    dict->add("Subtype", Object(objName, "Type0"));
    dict->add("BaseFont", Object(objName, utf8.constData()));
    dict->add("Encoding", Object(static_cast<Stream*>(new MemStream(kGbkCMap, 0, sizeof kGbkCMap - 1, Object(cmapDict)))));
    dict->add("DescendantFonts", Object(descendants));
    const Object holder(dict);

    // Another number than the font's: poppler keeps loaded fonts by it.
    Ref id = *font.getID();
    id.gen += 0x100000;
    std::shared_ptr<GfxFont> standIn = GfxFont::makeFont(xref, font.getTag().c_str(), id, dict);
    if (!standIn || !standIn->isOk() || !standIn->isCIDFont()) {
        qCWarning(lcFixdoc) << "cannot read the font" << name << "as GBK: poppler lacks the GBK-EUC-H data";
        return nullptr;
    }
    return standIn;
}

} // namespace

void GbkFonts::steer(GfxState* state, XRef* xref)
{
    if (!state)
        return;
    const std::shared_ptr<GfxFont> font = state->getFont();
    if (!font || font->isCIDFont())
        return;
    std::shared_ptr<GfxFont> standIn;
    bool met = false;
    for (const auto& m : m_met)
        if (m.first == font) {
            standIn = m.second;
            met = true;
            break;
        }
    if (!met) {
        QString name;
        if (readsAsGbk(*font, &name))
            standIn = gbkStandIn(static_cast<const Gfx8BitFont&>(*font), name, xref);
        // Fonts are few on a page; a device that is never cleared holds a bounded number.
        if (m_met.size() >= 256)
            m_met.clear();
        m_met.emplace_back(font, standIn);
    }
    if (standIn)
        state->setFont(standIn, state->getFontSize());
}

} // namespace fixdoc
