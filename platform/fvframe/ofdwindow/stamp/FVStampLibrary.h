#pragma once
// The list file and picture folder of one stamp library in the data folder
// ("stamp/affix/affixlist.xml", "stamp/preseal/seallist.xml"). The list is rewritten whole after
// every change, through a temporary file renamed over the old one; a damaged file is kept as
// "<name>.bak" before its first rewrite.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

class FVStampLibrary {
public:
    // One child of the list's container: its attributes in file order.
    struct Entry {
        QList<QPair<QString, QString>> attributes;
        bool element = true; // false for a comment or text node read in the container

        QString value(const QString& name) const;
        // The known attributes in the given order, then this entry's other ones by name.
        Entry rewritten(const QList<QPair<QString, QString>>& known) const;
    };

    // folder: relative data-folder path ending in "/"; damagedText: the notice shown once when a
    // damaged list file has been backed up.
    FVStampLibrary(const QString& folder, const QString& listName, const QString& rootName, const QString& damagedText);

    // Full path of the picture folder, ending in "/"; empty when there is no data folder.
    QString folder() const;
    QString listPath() const;
    // Full path of a picture named in the list; empty for a name with a folder part or "..".
    QString picturePath(const QString& name) const;
    // "{uuid}.png", new each time.
    static QString newPictureName();

    // The entries of the list file; *ok is false when the file is missing, foreign or does not
    // parse (entries read before the fault are still returned).
    QList<Entry> load(bool* ok = nullptr);
    // Writes the list; after it is on disk removes the given picture files (full paths). A failed
    // write shows "保存失败" over parent, removes nothing and keeps the old file.
    bool save(QWidget* parent, const QList<Entry>& entries, const QStringList& obsoletePictures = {});

    // The list file's bytes for these entries: UTF-8, declaration, indent 4.
    QByteArray serialize(const QList<Entry>& entries) const;

private:
    bool backupDamaged(QWidget* parent);

    QString m_folder;
    QString m_listName;
    QString m_root;
    QString m_damagedText;
    bool m_damaged = false;
};
