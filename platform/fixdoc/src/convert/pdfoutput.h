// What an export to PDF keeps of what the engine draws, through Qt's PDF writer: text as text
// (glyph runs in the very fonts the engine draws with, which the writer embeds once each as a
// subset, with character maps that say the characters drawn rather than what the writer guesses
// from the font) and JPEG pictures as their own bytes rather than the writer's new JPEG.
#pragma once

#include <QBrush>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QTransform>
#include <QVector>
#include <functional>
#include <memory>

class QPainter;

namespace fixdoc {

struct FontFace;

// One export's text and pictures. While it lives it is the current one of the thread that made it, where the
// page painting finds it.
class PdfOutput {
public:
    PdfOutput();
    ~PdfOutput();
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;

    // The export running on this thread; null when none.
    static PdfOutput* current();

    // While it lives, what is drawn on this thread is drawn as for any PDF: annotations' words
    // are not the page's text (the engine's own text extraction leaves them out).
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        PdfOutput* m_paused;
    };

    // Pages keep their own record of what they wrote (for text drawn twice).
    void newPage();

    struct Glyph {
        quint32 id = 0;
        QPointF at;   // text space
        QString text; // what it stands for; empty: nothing of its own
    };
    // Writes `glyphs` of `face` through `p` as text filled with `brush` (`visible`) or as hidden
    // text, `gm` mapping glyph space at kGlyphRefSize pixels per em to text space and `t` text
    // space to the page. Answers the glyphs whose outlines the caller still draws: all when not
    // visible, else those the font cannot write (their text is written hidden) and repeats of text
    // already written at that place (a bold imitation drawn twice), whose text is written once.
    QVector<int> draw(QPainter* p, FontFace& face, const QVector<Glyph>& glyphs, const QTransform& gm,
                      const QTransform& t, const QBrush& brush, bool visible);

    // Notes that code point `written` stands in a character map where `meant` was drawn.
    void noteMeant(ushort written, const QString& meant);

    // Notes that `drawn` was decoded from the file `jpeg` gives (empty: none), so that the PDF
    // carries those bytes for it; `jpeg` is asked once per picture. Whether it does: the picture
    // is then to be written as a JPEG, the rest losslessly.
    bool notePicture(const QImage& drawn, const std::function<QByteArray()>& jpeg);

    // `pdf` (as Qt's writer made it) with its character maps giving the characters drawn and
    // its JPEG pictures the bytes they were decoded from.
    QByteArray finish(const QByteArray& pdf) const;

private:
    struct Font;
    Font* font(FontFace& face);
    QRawFont addProgram(const QByteArray& program, int index);
    bool repeated(const QString& text, const QPointF& at, double em);
    bool mapsRight(Font& f, quint32 glyph, const QString& text);
    void writeHidden(QPainter* p, const QString& text, const QTransform& glyphToPage);

    struct Picture {
        QImage thumb;
        QByteArray jpeg;
    };
    QByteArray originalJpeg(const QByteArray& written) const;

    QHash<quint64, std::shared_ptr<Font>> m_fonts; // by the engine's font source
    std::shared_ptr<Font> m_hidden;                // the face of text written hidden in no font of its own
    // Programs added to Qt's font database (by digest and face), each once: the writer embeds it once.
    struct Added {
        int id = -1;
        QRawFont raw;
    };
    QHash<QByteArray, Added> m_added;
    QHash<qint64, Picture> m_pictures;           // by the drawn image's cache key
    QHash<ushort, QString> m_meant;              // code point the writer puts in a map -> the text drawn
    QSet<ushort> m_plain;                        // code points written meaning themselves
    ushort m_nextUnmapped;                       // the next private-use code point for glyphs without one
    QHash<QString, QVector<QPointF>> m_pageText; // text written on this page -> where
    PdfOutput* m_outer;
};

} // namespace fixdoc
