#ifndef OPGREADERTESTUTIL_H
#define OPGREADERTESTUTIL_H

// Package fixtures for the package reader's tests: components with attachments and package
// signatures written by hand, so that no seal component is needed to list them.

#include "OpgDocTestUtil.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace OpgReaderTest {

// A component element (format "OFD" or "PDF") with the given title, stored file and
// attachments (name, stored path pairs as "name=/Attachs/x.txt").
inline QString component(const QString& id, const QString& title, const QString& fileLoc,
                         const QStringList& attachments = QStringList(), const QString& format = QStringLiteral("OFD"))
{
    QString attachs;
    for (const QString& a : attachments) {
        const int eq = a.indexOf(QLatin1Char('='));
        attachs += QStringLiteral("<Attach Name=\"%1\">%2</Attach>").arg(a.left(eq), a.mid(eq + 1));
    }
    return QStringLiteral("<Component ID=\"%1\" Title=\"%2\" Format=\"OFD\"><Attachs>%3</Attachs>"
                          "<FileLoc>%4</FileLoc></Component>")
        .arg(id, title, attachs, fileLoc);
}

inline QString nestedPackage(const QString& id, const QString& title, const QString& fileLoc)
{
    return QStringLiteral("<Component ID=\"%1\" Title=\"%2\" Format=\"OPG\"><FileLoc>%3</FileLoc></Component>")
        .arg(id, title, fileLoc);
}

// One package signature: its appearances on pages (page IDs) of one component, boundaries in mm.
struct Signature {
    QString company;
    QString dateTime;
    QString componentId;
    QList<int> pageIds;
    QRect boundary;
};

// The element that names the signature folder, for makePackage's `after`.
inline QString signaturesElement() { return QStringLiteral("<Signatures>/Signs</Signatures>"); }

// The signature list and one description per signature, under /Signs.
inline OpgTest::Entries signatureFiles(const QList<Signature>& signatures)
{
    OpgTest::Entries files;
    QString list;
    for (int i = 0; i < signatures.size(); ++i) {
        const Signature& s = signatures.at(i);
        list +=
            QStringLiteral("<Signature ID=\"%1\" Type=\"Seal\" BaseLoc=\"Sign_%2/Signature.xml\"/>").arg(i + 1).arg(i);
        QString stamps;
        for (int p = 0; p < s.pageIds.size(); ++p) {
            stamps += QStringLiteral("<StampAnnot ID=\"%1\" ComponentID=\"%2\" PageRef=\"%3\" "
                                     "Boundary=\"%4 %5 %6 %7\"/>")
                          .arg(p + 1)
                          .arg(s.componentId)
                          .arg(s.pageIds.at(p))
                          .arg(s.boundary.x())
                          .arg(s.boundary.y())
                          .arg(s.boundary.width())
                          .arg(s.boundary.height());
        }
        const QString description =
            QStringLiteral("<Signature><SignedInfo><Provider ProviderName=\"p\" Company=\"%1\" Version=\"1\"/>"
                           "<SignatureMethod>1.2.156.10197.1.501</SignatureMethod>"
                           "<SignatureDateTime>%2</SignatureDateTime>%3</SignedInfo>"
                           "<SignedValue>SignedValue.dat</SignedValue></Signature>")
                .arg(s.company, s.dateTime, stamps);
        files.append({QStringLiteral("Signs/Sign_%1/Signature.xml").arg(i), description.toUtf8()});
        files.append({QStringLiteral("Signs/Sign_%1/SignedValue.dat").arg(i), QByteArray("value")});
    }
    files.prepend(
        {QStringLiteral("Signs/Signatures.xml"), QStringLiteral("<Signatures>%1</Signatures>").arg(list).toUtf8()});
    return files;
}

} // namespace OpgReaderTest

#endif
