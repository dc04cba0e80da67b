/*
 * Declares the manager of a document's attachments, which reaches them by index through the
 * document it belongs to.
 */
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
    // A private copy of the content on disk; empty when none.
    QString attachmentFilePath(int index);
    int addAttachment(const QString& localPath);
    int deleteAttachment(int index);
    void saveAttachment(int index, const QString& destPath);

private:
    FVDocument* m_doc;
    // Created on the first request for a file path; deletes the folder with the manager.
    std::unique_ptr<QTemporaryDir> m_tmp;
};
