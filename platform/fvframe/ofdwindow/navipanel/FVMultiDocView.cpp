/*
 * Lists the documents and versions inside an OFD file and opens the one double-clicked. The choice
 * travels in the file name's query items docIndex and docVersion: onUpdateContent reads them to
 * mark the row that is open, and openName writes them for the next opening. A row's place in the
 * tree serves as the index into the document's lists, so the rows must keep that order.
 */
#include "FVMultiDocView.h"

#include "FVDocViewScene.h"
#include "FVDocument_Ofd.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"
#include "FVNaviCommon.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QLabel>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QString kDocIndex = QStringLiteral("docIndex");
const QString kDocVersion = QStringLiteral("docVersion");

FVDocument_Ofd* ofdOf(FVDocViewScene* scene)
{
    return scene ? qobject_cast<FVDocument_Ofd*>(scene->getDoc()) : nullptr;
}

// The query items the document was opened with (a local path is never parsed as a URL).
QUrlQuery openedQuery(FVDocument* doc)
{
    return doc->isUrl() ? QUrlQuery(QUrl(doc->fileName())) : QUrlQuery(doc->localQuery());
}
}

FVMultiDocView::FVMultiDocView(FVDocViewScene* scene, QWidget* parent) : FVPanelView(parent), m_scene(scene)
{
    initCtrl();
}

void FVMultiDocView::initCtrl()
{
    m_title = FVNavi::newTitle(this, tr("多文档"), 40);
    m_tree = new FVTreeWidget(this);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(tr("文档"));
    m_tree->setHeaderHidden(true);
    // The selection marks what is open now; it is set from code, and clicks must not move it.
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &FVMultiDocView::onItemDoubleClicked);
}

void FVMultiDocView::resizeEvent(QResizeEvent* event)
{
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(30), width() - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(30));
    FVPanelView::resizeEvent(event);
}

void FVMultiDocView::onUpdateContent()
{
    FVDocument_Ofd* doc = ofdOf(m_scene);
    // Filled once: a tree that has rows is left alone.
    if (!doc || m_tree->topLevelItemCount() > 0)
        return;
    const QUrlQuery q = openedQuery(doc);
    bool ok = false;
    int docIndex = q.queryItemValue(kDocIndex).toInt(&ok);
    // A missing or non-numeric item means the first document.
    if (!ok)
        docIndex = 0;
    int docVersion = q.queryItemValue(kDocVersion).toInt(&ok);
    // Without a usable version item, the default version of the chosen document counts as open, so
    // "docIndex=1" alone marks the default version of the second document.
    if (!ok)
        docVersion = doc->defaultVersion(docIndex);
    QTreeWidgetItem* mark = nullptr;
    const int n = doc->docCount();
    for (int i = 0; i < n; ++i) {
        auto* row = new QTreeWidgetItem(QTreeWidgetItem::Type);
        const QString title = doc->getDocProperty(QStringLiteral("Title"), i, true).toString();
        // Shown numbers start at 1: index 0 with the title "A" reads "文档1(A)".
        row->setText(0, tr("文档") + QString::number(i + 1) +
                            (title.isEmpty() ? QString() : QLatin1Char('(') + title + QLatin1Char(')')));
        const QStringList versions = doc->versionList(i);
        // With fewer than two versions the document's row has no children and itself stands for
        // the document.
        if (versions.size() < 2) {
            if (n == 1) {  // a plain file: nothing to choose from
                // The row is not in the tree yet, so nothing else would free it.
                delete row;
                break;
            }
            m_tree->addTopLevelItem(row);
            if (i == docIndex)
                mark = row;
            continue;
        }
        m_tree->addTopLevelItem(row);
        for (const QString& v : versions) {
            auto* child = new QTreeWidgetItem(QStringList(tr("版本:") + v));
            row->addChild(child);
            if (i == docIndex && v.toInt() == docVersion)
                mark = child;
        }
    }
    if (mark)
        mark->setSelected(true);
    m_tree->expandAll();
}

QString FVMultiDocView::openName(const QString& fileName, bool isUrl, const QString& localQuery, int docIndex,
                                 int version, int def)
{
    QUrlQuery q = isUrl ? QUrlQuery(QUrl(fileName)) : QUrlQuery(localQuery);
    // The old choice goes first so that neither item appears twice; other query items are kept.
    q.removeAllQueryItems(kDocIndex);
    q.removeAllQueryItems(kDocVersion);
    // Document 2 in version 3 gives "docIndex=2&docVersion=3", and a negative version leaves out
    // docVersion. For document 0 in its default version neither item is written, so the name stays
    // plain.
    if (docIndex != 0) {
        q.addQueryItem(kDocIndex, QString::number(docIndex));
        if (version >= 0)
            q.addQueryItem(kDocVersion, QString::number(version));
    } else if (version >= 0 && version != def) {
        q.addQueryItem(kDocIndex, QStringLiteral("0"));
        q.addQueryItem(kDocVersion, QString::number(version));
    }
    if (isUrl) {
        QUrl u(fileName);
        if (q.isEmpty())
            u.setQuery(QString());
        else
            u.setQuery(q);
        return u.toString();
    }
    // The old query is cut only where the name really ends in it: "a.ofd?docIndex=1" has 16
    // characters, less 10 for the query and 1 for the question mark leaves "a.ofd".
    const QString path = localQuery.isEmpty() || !fileName.endsWith(QLatin1Char('?') + localQuery)
        ? fileName
        : fileName.left(fileName.size() - localQuery.size() - 1);
    return q.isEmpty() ? path : path + QLatin1Char('?') + q.toString(QUrl::FullyEncoded);
}

void FVMultiDocView::onItemDoubleClicked(QTreeWidgetItem* row, int)
{
    FVDocument_Ofd* doc = ofdOf(m_scene);
    // A row with children only groups versions, so the choice has to be made on one of them.
    if (!row || !doc || row->childCount() > 0)
        return;
    QTreeWidgetItem* parent = row->parent();
    // A version row takes its document from its parent's place; a row without versions below it is
    // the document itself and uses the first entry of the version list.
    const int docIndex = parent ? m_tree->indexOfTopLevelItem(parent) : m_tree->indexOfTopLevelItem(row);
    const int k = parent ? parent->indexOfChild(row) : 0;
    const QStringList versions = doc->versionList(docIndex);
    // An empty version list gives -1, which openName takes as no version to write.
    const int version = k < versions.size() ? versions[k].toInt() : -1;
    const QString name = openName(doc->fileName(), doc->isUrl(), doc->localQuery(), docIndex, version,
                                  doc->defaultVersion(docIndex));
    auto* fixed = qobject_cast<FVFixedDocViewScene*>(m_scene);
    // Only a fixed view scene leads to a main window; with another scene the double click opens
    // nothing.
    if (FVMainWindow* main = fixed ? fixed->getMainFrame() : nullptr)
        main->openFileByPath(name);
}
