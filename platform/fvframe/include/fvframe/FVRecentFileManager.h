#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

struct FVRecentFile
{
    QString name;   // file name without folder
    QString path;   // full path or URL
    QString type;   // lower-case suffix, or "ofd"/"opg"
};

// The recent-file list, newest first, kept in a JSON file of the data folder.
class FVRecentFileManager : public QObject
{
    Q_OBJECT
public:
    enum { MaxEntries = 20 };

    // storePath: the file the list is read from and written to.
    explicit FVRecentFileManager(const QString& storePath, QObject* parent = nullptr);

    // Adds the entry at the front, or moves an entry with the same path there (refreshing its
    // name and type). An empty path, and a new document's scratch file, are ignored.
    void add(const QString& name, const QString& pathOrUrl, const QString& type);
    QList<FVRecentFile> files() const { return m_files; }
    QStringList paths() const;
    QString storePath() const { return m_storePath; }

signals:
    void changed();

private:
    void load();
    bool save() const;

    QString m_storePath;
    QList<FVRecentFile> m_files;
};
