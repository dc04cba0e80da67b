#pragma once
// Opens an OFD package for schema checking: walks its XML parts and lets the
// checker replace parts and write the package again.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QStringList>

class FVDocComplianceCheck_Ofd : public QObject
{
    Q_OBJECT
public:
    explicit FVDocComplianceCheck_Ofd(QObject* parent = nullptr);

    bool openDoc(const QString& path);
    int schemaCheck(int (*cb)(const unsigned char* data, unsigned int len, const char* partType,
                              const char* partPath, void* user),
                    void* user);
    QByteArray getXmlFileStream(const QString& partPath);
    void changeXmlFile(const QString& partPath, const QByteArray& data);
    bool save();
    bool saveAs(const QString& path);

    // The part's type name ("OFD", "Document", "Page", "Res", ...), as schemaCheck reports it.
    QString partType(const QString& partPath) const;

private:
    QString m_path;
    QStringList m_order;
    QMap<QString, QByteArray> m_parts;   // every entry's bytes, replacements included
    QMap<QString, QString> m_types;      // XML part → type
};
