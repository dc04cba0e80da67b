/*
 * Loads a package's signature list, answers questions about its signatures and produces the list's
 * XML again. parserSignatureXml makes one record per Signature element, getAttritute reads a
 * record's fields by key, and getFileData rebuilds the list from the records when asked for the
 * list's path. They share listPath and m_signatures, so there is nothing to answer until a list
 * has been parsed or a signature added. The object owns the records and is the list entry's
 * callback while it lives.
 */
#include "OPGSignature.h"
#include "OPGLog.h"
#include "AbstractComponent.h"
#include "OPGXmlWriter.h"
#include "SignatureInfo.h"
#include "ZipFileEntity.h"
#include "ZipManager.h"
#include "OPGXmlReader.h"

#include <QDomDocument>
#include <QStringList>
#include <QtNumeric>

namespace {
bool is(const QString& key, const char* name)
{
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}
}

OPGSignature::OPGSignature(ZipManager* z, QObject* parent)
    : QObject(parent), zip(z), listEntity(nullptr)
{
    // The static initialiser registers the type once per process, however many objects are made;
    // queued signals need the registration to carry this type.
    static const int registered =
        qRegisterMetaType<QList<OPGSignature::SignAppearance>>("QList<OPGSignature::SignAppearance>");
    Q_UNUSED(registered);
}

OPGSignature::~OPGSignature()
{
    // The entry is not deleted here, so a callback still pointing at this object would dangle. One
    // that has since been set to another object is left alone.
    if (listEntity && listEntity->callBack() == this)
        listEntity->setCallBack(nullptr);
    qDeleteAll(m_signatures);
    m_signatures.clear();
}

// The list is a copy, but the records in it still belong to this object: the pointers die with it
// or when discard() deletes a record.
QList<SignatureInfo*> OPGSignature::signatures() const
{
    return m_signatures;
}

int OPGSignature::getSignCount() const
{
    return m_signatures.size();
}

// Six significant digits make the round trip lossy: 123.4567 is written as "123.457".
QString OPGSignature::rectToText(const QRectF& r)
{
    // QString::number is locale-independent, unlike printf under a user locale.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::number(r.x(), 'g', 6), QString::number(r.y(), 'g', 6),
             QString::number(r.width(), 'g', 6), QString::number(r.height(), 'g', 6));
}

QRectF OPGSignature::textToRect(const QString& text)
{
    // Empty parts are kept so that stray spaces are refused: "1  2 3 4" splits into five parts and
    // gives a null rectangle.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return QRectF();
    double v[4];
    for (int i = 0; i < 4; ++i) {
        // toFloat gives 0 for a part that is no number, so "x 20 30 40" is read with x = 0 and not
        // refused.
        v[i] = double(parts.at(i).toFloat());
        // "nan" and "inf" read as numbers but describe no place on a page.
        if (!qIsFinite(v[i]))
            return QRectF();
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}

bool OPGSignature::parserSignatureXml(QString dir)
{
    if (dir.isEmpty())
        return false;
    // Set before the entry is claimed, so the path stays known after a failed parse; addSignature
    // then uses it in place of its default.
    listPath = dir + QStringLiteral("/Signatures.xml");
    listEntity = zip ? zip->claimZipFile(listPath, this) : nullptr;
    if (!listEntity)
        return false;
    QDomDocument doc;
    QString error;
    if (!OPGXmlReader::read(&doc, listEntity->readPart(), &error)) {
        qCWarning(lcOpgcore) << "unreadable signature list:" << error;
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (!AbstractComponent::compareNode(root.tagName(), QStringLiteral("Signatures")))
        return false;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!AbstractComponent::compareNode(e.tagName(), QStringLiteral("Signature")))
            continue;
        SignatureInfo* info = new SignatureInfo(this, zip);
        // A missing or non-numeric ID reads as 0.
        info->id = e.attribute(QStringLiteral("ID")).toInt(nullptr, 10);
        info->type = e.attribute(QStringLiteral("Type"));
        info->fileLoc = AbstractComponent::absolutepath(e.attribute(QStringLiteral("BaseLoc")), listPath);
        info->parser();
        // Appended whatever parser() made of the signature's file, so indexes follow the order of
        // the Signature elements.
        m_signatures.append(info);
    }
    return true;
}

QVariant OPGSignature::getAttritute(int index, QString key)
{
    // Answered before the index check, so the list's path can be had with any index, even when
    // there are no signatures.
    if (is(key, "Signatures"))
        return listPath;
    if (index < 0 || index >= m_signatures.size())
        return QVariant();
    const SignatureInfo* s = m_signatures.at(index);
    if (is(key, "VerifyStatus"))
        return s->verifyStatus;
    if (is(key, "FileLoc"))
        return s->fileLoc;
    if (is(key, "ProviderName"))
        return s->providerName;
    if (is(key, "Company"))
        return s->company;
    if (is(key, "Version"))
        return s->version;
    if (is(key, "ProtocolVer"))
        return s->protocolVer;
    if (is(key, "ExtendData"))
        return QVariant();
    if (is(key, "SignatureDateTime"))
        return s->signatureDateTime;
    if (is(key, "SignatureMethod"))
        return s->signatureMethod;
    if (is(key, "Parameters"))
        return QVariant();
    if (is(key, "CheckMethod"))
        return s->checkMethod;
    if (is(key, "References"))
        return QVariant(s->references);
    // The caller gets this back with value<QList<OPGSignature::SignAppearance>>().
    if (is(key, "StampAnnot"))
        return QVariant::fromValue(s->appearances);
    if (is(key, "Seal"))
        return s->seal;
    if (is(key, "SignedValue"))
        return s->signedValue;
    return QVariant();
}

QByteArray OPGSignature::getFileData(QString path)
{
    // An empty path would equal a listPath that was never set, hence the second test.
    if (path.compare(listPath, Qt::CaseInsensitive) != 0 || listPath.isEmpty())
        return QByteArray();
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Signatures"));
    doc.appendChild(root);
    for (const SignatureInfo* s : m_signatures) {
        QDomElement e = doc.createElement(QStringLiteral("Signature"));
        e.setAttribute(QStringLiteral("ID"), QString::number(s->id));
        e.setAttribute(QStringLiteral("Type"), QStringLiteral("Seal"));
        e.setAttribute(QStringLiteral("BaseLoc"), s->fileLoc);
        root.appendChild(e);
    }
    return OPGXmlWriter::toBytes(doc);
}
