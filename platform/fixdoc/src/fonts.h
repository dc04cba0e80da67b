// Glyph outlines for embedded and system fonts. QRawFont objects are kept per
// thread; outlines are cached at a reference size and scaled by the caller.
#ifndef FIXDOC_FONTS_H
#define FIXDOC_FONTS_H

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QPainterPath>
#include <QRawFont>
#include <QString>

namespace fixdoc {

const double kGlyphRefSize = 100.0;

struct FontKey {
    QString id;           // unique per font source
    QByteArray data;      // embedded program, or empty
    QString family;       // system family when data is empty
    bool bold = false;
    bool italic = false;
};

class FontCache {
public:
    FontCache();
    // Outline of a glyph at kGlyphRefSize pixels per em; empty path for blank glyphs.
    QPainterPath glyphPath(const FontKey& key, quint32 glyph);
    quint32 glyphFor(const FontKey& key, uint ucs4);   // 0 when not mapped
    double advance(const FontKey& key, quint32 glyph);  // in ems
    bool valid(const FontKey& key);
    double ascent(const FontKey& key);                  // in ems
    double descent(const FontKey& key);

    static QString fallbackFamily(const QString& name, const QString& family);

private:
    QRawFont& raw(const FontKey& key);
    QMutex m_mutex;
    int m_serial;
    QHash<QString, QHash<quint32, QPainterPath>> m_paths;
    QHash<QString, QHash<uint, quint32>> m_cmap;
};

// Wraps a bare CFF program into an OpenType container so FreeType accepts it.
QByteArray wrapCff(const QByteArray& cff);

} // namespace fixdoc

#endif
