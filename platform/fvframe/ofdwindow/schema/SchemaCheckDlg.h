#pragma once
#include "FVDialog.h"

#include <QAbstractMessageHandler>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QSourceLocation>
#include <QTimer>

class FVBusyMark;
class FVDocComplianceCheck_Ofd;
class QModelIndex;
class QStringListModel;
namespace Ui {
class SchemaCheckDlg;
}

// Keeps the last message the schema machinery reported.
class MessageHandler : public QAbstractMessageHandler
{
public:
    MessageHandler() : QAbstractMessageHandler(nullptr) {}
    QtMsgType type() const { return m_type; }
    QString description() const { return m_description; }
    QSourceLocation sourceLocation() const { return m_location; }

protected:
    void handleMessage(QtMsgType type, const QString& description, const QUrl& identifier,
                       const QSourceLocation& sourceLocation) override;

private:
    QtMsgType m_type = QtDebugMsg;
    QString m_description;
    QSourceLocation m_location;
};

// Checks every XML part of an OFD package against the schema of its type, lists the parts
// that fail, shows one with its fault line shaded, re-checks each correction as it is typed and
// saves the corrected package.
class SchemaCheckDlg : public FVDialog
{
    Q_OBJECT
public:
    // Starts checking the file at `path` at once.
    SchemaCheckDlg(const QString& path, QWidget* parent);
    ~SchemaCheckDlg() override;

    // The listed part paths, in list order.
    QStringList invalidParts() const;
    bool isChecking() const { return m_future.isRunning(); }
    // The schema of a part type, its name matched in any letter case; empty when none matches.
    static QByteArray getSchema(const QString& type);

public slots:
    void on_selectBtn_clicked();
    void on_checkFile_clicked();
    void on_xmlList_clicked(const QModelIndex& index);
    void on_xmlContent_textChanged();
    void on_dlgOK_clicked();
    void onFutureCheckTimeout();
    // Refused while a check runs: the task uses this dialog's checker and list.
    void reject() override;

private:
    friend int schemaCheckCallback(const unsigned char*, unsigned int, const char*, const char*, void*);

    void startCheck();
    void validate(const QString& path);
    bool schemaCheck(const QString& path, const QString& type, MessageHandler* handler);
    void checkFile(const QString& path);
    void moveCursor(int line, int column);
    void showOutcome(const QString& text, bool passed);
    QString currentPath() const;

    Ui::SchemaCheckDlg* m_ui;
    FVBusyMark* m_busy = nullptr;
    FVDocComplianceCheck_Ofd* m_checker = nullptr;
    QStringListModel* m_model = nullptr;
    QList<QPair<QString, QString>> m_invalid;
    QTimer m_poll;
    QFuture<void> m_future;
    // The package the checker holds, as it was when its check started.
    QString m_checkedPath;
    // Set by the check's thread when the package could not be read, so that no result is claimed.
    bool m_openFailed = false;
    // Set while the editor is filled by the program, so that only the user's edits write back.
    bool m_loading = false;
};

int schemaCheckCallback(const unsigned char* data, unsigned int length, const char* type, const char* path,
                        void* userData);
