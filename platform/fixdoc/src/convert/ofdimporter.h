// PDF page content written into an OFD document as its own page objects: fonts, drawings and
// pictures shared in the document's resources across the pages of one conversion (ofdimport.cpp).
#pragma once

#include "core/pagemodel.h"
#include "core/xmlnode.h"
#include "fonts/fontsubset.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>

namespace fixdoc {

class OfdBackend;

class OfdImporter {
public:
    explicit OfdImporter(OfdBackend& backend) : m_backend(backend) {}
    OfdImporter(const OfdImporter&) = delete;
    OfdImporter& operator=(const OfdImporter&) = delete;

    // Writes a PDF page's content as a new page at `at`: text, paths and pictures as page
    // objects, font programs shared in the document's resources. False (nothing written) when
    // the content cannot be carried.
    bool insertContentPage(int at, const pagemodel::PageContent& content, QString* error);
    // Cuts the large font programs insertContentPage wrote down to the glyphs their pages draw;
    // later pages get fonts of their own. insertPages does it as it returns, unless deferred
    // (a conversion inserting page by page cuts once, after the last).
    void finishImportedFonts();
    // The Unicode map of font resource `fontId`, whose program is `f`'s; read once.
    const CharMap& fontCmap(qint64 fontId, const pagemodel::Font& f);
    void deferFontCuts(bool defer) { m_deferFontCuts = defer; }

private:
    friend class OfdBackend;
    // The font resource of the document's own resources that `f` is written with: one per font
    // program (and per installed font named), added to `res` (the document resource tree,
    // written by the caller) when new. *added tells whether it was.
    qint64 importFont(const pagemodel::Font& f, XNode& res, const QString& resBase, bool* added);
    // The composite graphic unit of the document's own resources that drawing `c` is written as:
    // one per drawing alike, wherever it comes from, added to `res` when new with its pictures
    // as the document's own media under `resBase`. 0 when it cannot be written.
    qint64 importComposite(const pagemodel::Composite& c, XNode& res, const QString& resBase, bool* added);
    // The document's own media resource holding picture `image` (an Image item), added when new.
    qint64 importUnitPicture(const pagemodel::Item& image, XNode& res, const QString& resBase, bool* added);

    OfdBackend& m_backend;
    // Fonts written by insertContentPage: their key (program digest, or the installed font's
    // name and style) -> resource ID, so that the pages of one conversion share them.
    QHash<QByteArray, qint64> m_importedFonts;
    // Digests of font programs by their bytes' address, the bytes held so that the address keeps
    // naming them: a document's pages share one program's bytes, hashed once.
    QHash<const char*, QPair<QByteArray, QByteArray>> m_programDigests;
    qint64 m_programDigestBytes = 0;
    QByteArray programDigest(const QByteArray& program);
    // Large font programs written by insertContentPage, by resource ID: where, what, the glyphs drawn.
    struct ImportedProgram {
        QString path;
        QByteArray program;
        QSet<quint32> glyphs;
    };
    QHash<qint64, ImportedProgram> m_fontPrograms;
    // Unicode maps of the programs of those fonts, by resource ID: text they map needs no glyph list.
    QHash<qint64, CharMap> m_fontCmaps;
    // Drawings ("u") and their pictures ("m") written by insertContentPage, by digest -> resource ID.
    QHash<QByteArray, qint64> m_importedUnits;
    bool m_deferFontCuts = false;
};

} // namespace fixdoc
