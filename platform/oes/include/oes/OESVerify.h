#pragma once
// Checking a signature value against what the document says it signs: an SES seal
// signature of either layout, or a PKCS#7 / CMS signed-data value.

#include <QByteArray>
#include <QString>

namespace OES {

namespace Ses {
struct Signature;
}

struct VerifyArgs {
    QByteArray seal;        // the SES_Seal or its identifier; empty for a digital signature
    QByteArray property;    // the signed document property (the Signature.xml path)
    QByteArray digest;      // the digest of Signature.xml
    QByteArray method;      // the signature method the document names
    QByteArray dateTime;    // the signing time the document names
    QByteArray value;       // SignedValue.dat
};

// 0 when the value is valid for these arguments, else an OES_ERR_ code
// (OES::isUnverifiable tells a value that cannot be read from a failed check).
int verifyValue(const VerifyArgs& args);

// The signing time a seal signature carries, as a user reads it ("yyyy-MM-dd hh:mm:ss",
// milliseconds where written, " UTC" when the value names its zone).
QString signedTimeText(const Ses::Signature& sig);
// The document's signing time text and the signed time are not the same instant as written
// (both agree when they differ only in how they were written, yet a user is shown both).
bool timesDiffer(const QByteArray& documentTime, const Ses::Signature& sig);

} // namespace OES
