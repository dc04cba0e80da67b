#pragma once
#include "FVDocRecords.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>

class FVDocument;

class FVDocAttachedManager : public QObject
{
    Q_OBJECT
public:
    explicit FVDocAttachedManager(FVDocument* doc);
    ~FVDocAttachedManager() override;

    int attachmentCount();
    FVAttachedInfo attachmentInfo(int index);
    // A new copy of the content in the document's private temporary folder (removed with the
    // manager), under attachmentFileName; empty when none.
    QString attachmentFilePath(int index);
    // The attachment's stored name as a plain file name (safeFileName); empty when there is none.
    QString attachmentFileName(int index);
    int addAttachment(const QString& localPath);
    int deleteAttachment(int index);
    // Writes the content of attachment `index` to `destPath`, all or nothing; false with the
    // reason in `error` (may be null).
    bool saveAttachment(int index, const QString& destPath, QString* error = nullptr);

    // A stored attachment name reduced to a plain file name: last path component, no control
    // characters, "attachment" when nothing is left; a name without suffix takes `storedSuffix`.
    static QString safeFileName(const QString& name, const QString& storedSuffix);
    // `name` inside `folder`, numbered instead of replacing an existing file.
    static QString freePath(const QString& folder, const QString& name);

private:
    FVDocument* m_doc;
    std::unique_ptr<QTemporaryDir> m_tmp;
};
