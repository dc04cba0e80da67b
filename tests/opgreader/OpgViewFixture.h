#ifndef OPGVIEWFIXTURE_H
#define OPGVIEWFIXTURE_H

// A package written to a temporary folder, opened, and shown in a page view whose viewport
// has a chosen size.

#include "OPGDocument.h"
#include "OPGScene.h"
#include "OpgDocTestUtil.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>

namespace OpgViewTest {

// Body and files of a package with one OFD component of pages of these engine-unit sizes.
inline QByteArray packageOfSizes(const QList<QSize>& sizes, const QString& extraBody = QString(),
                                 const OpgTest::Entries& extraFiles = {})
{
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(sizes.size(), QString(), sizes)}};
    files.append(extraFiles);
    return OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("a")) + extraBody, files);
}

struct View
{
    QTemporaryDir dir;
    OPGDocument doc;
    std::unique_ptr<OPGScene> scene;

    // Opens `package` and shows it in a view with a viewport of `viewport` pixels.
    bool open(const QByteArray& package, const QSize& viewport = QSize(800, 600))
    {
        const QString path = dir.filePath(QStringLiteral("t.opg"));
        if (!OpgTest::writeFile(path, package) || !doc.open(path))
            return false;
        scene.reset(new OPGScene(nullptr));
        scene->show();
        scene->resize(scene->size() + viewport - scene->viewport()->size());
        scene->loadDoc(&doc);
        return scene->viewport()->size() == viewport;
    }
    QScrollBar* v() const { return scene->verticalScrollBar(); }
    QScrollBar* h() const { return scene->horizontalScrollBar(); }
};

}

#endif
