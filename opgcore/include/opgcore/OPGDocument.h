#ifndef OPGDOCUMENT_H
#define OPGDOCUMENT_H

#include "OPGCoreGlobal.h"
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class ContentComponent;
class QThread;
class OPGDocumentPrivate;
class OPGSignManager;

// One open package: opening, saving, the run of package pages over all component
// documents with their separator pages, footers, outline and property groups.
class FVOPGCORE_EXPORT OPGDocument : public QObject
{
    Q_OBJECT
public:
    struct FVOPGCORE_EXPORT OPGOutlineItem
    {
        OPGOutlineItem() = default;
        ~OPGOutlineItem();
        OPGOutlineItem(const OPGOutlineItem&) = delete;
        OPGOutlineItem& operator=(const OPGOutlineItem&) = delete;

        bool fileEntry = false;
        OPGOutlineItem* parent = nullptr;
        int page = 0;
        int x = 0;
        int y = 0;
        QString title;
        QString fileName;
        QList<OPGOutlineItem*> children;
    };

    explicit OPGDocument(QObject* parent = nullptr);
    ~OPGDocument() override;

    bool open(QString path);
    // Hands the document and all that its open built to `thread`; called on the thread that
    // opened it, when that was a worker.
    void moveToThreadWhole(QThread* thread);
    // Why the last open failed, in the user's words (translated); empty after a successful open.
    QString errorString() const;
    bool createEmptyFile(QString path);
    bool save(QString path);
    // Why the last save failed, for the user; empty when it did not or no reason is known.
    QString saveError() const;
    // Whether another program changed, replaced or removed the package file since it was opened
    // or last saved; a save then asks before it writes over it.
    bool changedOnDisk() const;
    bool close();
    void reset();

    // Entries of the opened package whose names are unsafe to extract: never shown or
    // extracted, kept unchanged by a save. Empty for a clean package.
    QStringList unsafeEntryNames() const;
    // Components named in the package that could not be read and so show no pages, each as
    // "title（why）" in the user's words (translated); empty when every component was read.
    QStringList unreadComponents() const;

    bool isDocModifyed() const;
    void changeDocStatus(bool modified);

    int pageCount() const;
    bool isSectionPage(int page);
    QSizeF getPageSize(int page);
    QByteArray getPixmap(int page, QRectF rect, float scale, float second);
    QByteArray printPage(int page, QRectF rect, float scale, float second, int value);
    QString getPageFooter(int page);
    // Titles of the component documents whose own permissions forbid printing; empty when the
    // whole package may be printed.
    QStringList unprintableDocuments() const;

    ContentComponent* getComponentRoot() const;
    OPGOutlineItem* getOutlineRoot();
    // The package signature manager; replaced by reset, null after close.
    OPGSignManager* signManager() const;

    QMap<QString, QString> getProperty(int group);
    void setProperty(int group, QString name, QString value);
    void delProperty(int group, QString name);

    float mmConvertToPx(float mm) const;
    float pxConvertToMM(float px) const;

    // The page mapping and helpers that the signature manager works with.
    OPGDocumentPrivate* d_func() const;

signals:
    void docModifyed(bool changed);
    void pageLoaded(int pageNo);

public slots:
    void componentDestroy();

private:
    OPGDocumentPrivate* d;
};

#endif
