// poppler's Splash device draws a CID font without a program in the collection face fontconfig
// names, but maps the font's codes to glyphs through the cmap of the collection's first face. The
// Noto CJK collections share one glyph set among their faces and put a Japanese face first, so
// Chinese text came out in the Japanese forms. The face wanted is copied once into a collection
// of its own in the user's cache and named to poppler as the font's file, which poppler looks at
// before the system fonts.
#include "pdf/pdfcjkface.h"

#include "core/log.h"

#include <GfxFont.h>
#include <GlobalParams.h>
#include <goo/GooString.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QtEndian>
#include <cstring>
#include <memory>
#include <string>

namespace fixdoc {

namespace {

// The forms a character collection is written in, as the Noto CJK faces name them; Simplified
// Chinese when the font names none or another.
QString regionOf(const GooString* collection)
{
    const std::string c = collection ? collection->toStr() : std::string();
    if (c == "Adobe-CNS1")
        return QStringLiteral("TC");
    if (c == "Adobe-Japan1")
        return QStringLiteral("JP");
    if (c == "Adobe-Korea1")
        return QStringLiteral("KR");
    return QStringLiteral("SC");
}

// Whether the file at `path` is a font collection: a single font is drawn with its own cmap,
// and poppler would take a bare CFF font named to it for one whose CIDs are its glyph ids.
bool isCollection(const std::string& path)
{
    QFile f(QFile::decodeName(path.c_str()));
    return f.open(QIODevice::ReadOnly) && f.read(4) == "ttcf";
}

// Family names of the faces of the file at `path`, in order; empty when FreeType cannot read one.
QStringList faceFamilies(const std::string& path)
{
    QStringList out;
    FT_Library lib;
    if (FT_Init_FreeType(&lib))
        return out;
    FT_Face face;
    if (!FT_New_Face(lib, path.c_str(), -1, &face)) {
        const FT_Long n = face->num_faces;
        FT_Done_Face(face);
        for (FT_Long i = 0; i < n && i < 256; ++i) {
            if (FT_New_Face(lib, path.c_str(), i, &face)) {
                out.clear();
                break;
            }
            out << QString::fromUtf8(face->family_name ? face->family_name : "");
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(lib);
    return out;
}

// The face of `families` in the family of face `chosen` and the forms of `region` ("Noto Sans
// CJK JP" for "Noto Sans CJK SC"); -1 when the collection has no faces by region.
int regionFace(const QStringList& families, int chosen, const QString& region)
{
    static const QStringList kRegions = {QStringLiteral("JP"), QStringLiteral("KR"), QStringLiteral("SC"),
                                         QStringLiteral("TC"), QStringLiteral("HK")};
    if (chosen < 0 || chosen >= families.size())
        return -1;
    const QString& family = families[chosen];
    const int space = family.lastIndexOf(QLatin1Char(' '));
    if (space < 0 || !kRegions.contains(family.mid(space + 1)))
        return -1;
    return families.indexOf(family.left(space + 1) + region);
}

// Face `face` of the collection at `source` as a collection of that face alone, made once per
// version of the source in the user's cache (the size of the source less the other faces' own
// tables, some 16 MB for Noto Sans CJK, 24 MB for Noto Serif CJK); empty when it cannot be made.
// A one-face collection, not a bare OpenType file: poppler maps the codes of a CID font to a
// collection's glyphs through Unicode, and takes the CIDs of a bare CFF font for its glyph ids.
QString oneFaceCollection(const QString& source, int face)
{
    const QFileInfo info(source);
    const QByteArray key = QFile::encodeName(info.absoluteFilePath()) + '\n' + QByteArray::number(info.size()) + '\n'
                           + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n'
                           + QByteArray::number(face);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/fonts");
    const QString path = dir + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-') + QString::number(face)
                         + QLatin1Char('-')
                         + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16))
                         + QStringLiteral(".ttc");
    if (QFileInfo::exists(path))
        return path;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    const quint64 size = quint64(in.size());
    const uchar* d = in.map(0, qint64(size));
    if (!d)
        return QString();
    auto fits = [size](quint64 at, quint64 len) { return at <= size && len <= size - at; };
    // The collection's header, then the face's table directory: 12 bytes and 16 per table.
    if (!fits(0, 12) || std::memcmp(d, "ttcf", 4) != 0)
        return QString();
    const quint32 faces = qFromBigEndian<quint32>(d + 8);
    if (quint32(face) >= faces || !fits(12, 4ULL * faces))
        return QString();
    const quint32 dirAt = qFromBigEndian<quint32>(d + 12 + 4 * face);
    if (!fits(dirAt, 12))
        return QString();
    const int tables = qFromBigEndian<quint16>(d + dirAt + 4);
    if (!fits(quint64(dirAt) + 12, 16ULL * tables))
        return QString();

    QByteArray head(16 + 12 + 16 * tables, '\0');
    auto* h = reinterpret_cast<uchar*>(head.data());
    std::memcpy(h, "ttcf", 4);
    qToBigEndian<quint32>(0x00010000, h + 4);
    qToBigEndian<quint32>(1, h + 8);
    qToBigEndian<quint32>(16, h + 12);
    std::memcpy(h + 16, d + dirAt, 12);
    quint64 at = quint64(head.size());
    for (int i = 0; i < tables; ++i) {
        const uchar* e = d + dirAt + 12 + 16 * i;
        const quint32 from = qFromBigEndian<quint32>(e + 8), len = qFromBigEndian<quint32>(e + 12);
        if (!fits(from, len) || at > 0xffffffffULL)
            return QString();
        uchar* o = h + 28 + 16 * i;
        std::memcpy(o, e, 8); // tag and checksum
        qToBigEndian<quint32>(quint32(at), o + 8);
        qToBigEndian<quint32>(len, o + 12);
        at += (quint64(len) + 3) & ~3ULL;
    }

    // Written whole under another name, then renamed: another process never reads half of it.
    if (!QDir().mkpath(dir))
        return QString();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(head) != head.size())
        return QString();
    static const char kPad[4] = {0, 0, 0, 0};
    for (int i = 0; i < tables; ++i) {
        const uchar* e = d + dirAt + 12 + 16 * i;
        const quint32 from = qFromBigEndian<quint32>(e + 8), len = qFromBigEndian<quint32>(e + 12);
        const qint64 pad = (4 - len % 4) % 4;
        if (out.write(reinterpret_cast<const char*>(d + from), len) != qint64(len) || out.write(kPad, pad) != pad)
            return QString();
    }
    if (!out.commit()) {
        qCWarning(lcFixdoc) << "cannot keep the face" << face << "of" << source << "in" << path << out.errorString();
        return QString();
    }
    qCDebug(lcFixdoc) << "face" << face << "of" << source << "kept in" << path;
    return path;
}

} // namespace

void steerCjkFace(const GfxFont* font)
{
    Ref program;
    if (!font || !font->isCIDFont() || font->getEmbeddedFontID(&program) || !font->getName() || !globalParams)
        return;
    const std::string& name = *font->getName();
    const QString region = regionOf(static_cast<const GfxCIDFont*>(font)->getCollection());
    const QByteArray key = QByteArray::fromStdString(name) + '\n' + region.toLatin1();

    static QMutex mutex;
    static QHash<QByteArray, std::string> chosen; // name and forms: the file for them, empty for poppler's own
    static QHash<QByteArray, std::string> named;  // font name: the file poppler was given for it
    QMutexLocker lock(&mutex);
    auto it = chosen.constFind(key);
    if (it == chosen.constEnd()) {
        std::string file;
        SysFontType type;
        int faceNum = 0;
        const std::unique_ptr<GooString> system(globalParams->findSystemFontFile(font, &type, &faceNum));
        if (system && isCollection(system->toStr())) {
            const int face = regionFace(faceFamilies(system->toStr()), faceNum, region);
            // The first face is the one poppler draws with: the collection itself will do.
            if (face == 0)
                file = system->toStr();
            else if (face > 0)
                file = QFile::encodeName(oneFaceCollection(QFile::decodeName(system->c_str()), face)).toStdString();
        }
        it = chosen.insert(key, file);
    }
    const std::string& file = it.value();
    const QByteArray fontName = QByteArray::fromStdString(name);
    // poppler keeps one file per font name for the process, as it keeps one system font per name.
    if (file.empty() || named.value(fontName) == file)
        return;
    named.insert(fontName, file);
    const GooString n(name), p(file);
    globalParams->addFontFile(&n, &p);
}

} // namespace fixdoc
