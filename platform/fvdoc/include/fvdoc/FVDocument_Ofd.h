// An OFD document: viewer preferences, multi-document/version info, metadata,
// templates, fonts and resources, appending pages from other files.
#ifndef FVDOCUMENT_OFD_H
#define FVDOCUMENT_OFD_H

#include "FVDocument.h"

#include <QSet>

class FVDocument_Ofd : public FVDocument {
    Q_OBJECT
public:
    explicit FVDocument_Ofd(QObject* parent = nullptr);
    ~FVDocument_Ofd() override;

    int getDocType() const override;

    // Viewer preferences
    int getDocPageMode();
    int getDocPageLayout();
    int getDocZoomMode();
    float getDocZoom();
    int getDocTabDisplay();
    bool docHideToolbar();
    bool docHideMenubar();
    bool docHideWindowUI();

    bool appendFileInOfd(const QString& file, const QString& pages);
    QList<FVResourceInfo> getResourceInfo();
    QList<FVFontInfo> getFontInfo() override;

    // Custom metadata of DocInfo
    int getDocumentMetaDataCount();
    void getDocumentMetaDataByIndex(int i, QString& name, QString& value);
    QString getDocumentMetaData(const QString& name);
    void setDocumentMetaData(const QString& name, const QString& value);
    void deleteDocumentMateData(const QString& name);

    // Documents and versions of the package
    int docCount();
    QStringList versionList(int docIndex);
    int defaultVersion(int docIndex);
    QString docTitle(int docIndex);

    // Templates and layers
    int getBackgroundTemplateCount();
    int getForegroundTemplateCount();
    bool getBodyVisible(int page);
    void setBodyVisible(int page, bool visible);
    void setTemplateVisible(int index, bool visible, bool background);
    bool isTemplateVisible(int index, bool background) const;

private:
    QSet<int> m_hiddenBodies;
    QSet<int> m_hiddenBackground;
    QSet<int> m_hiddenForeground;
};

#endif
