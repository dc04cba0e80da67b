#pragma once
// Checking a signature value against what the document says it signs: an SES seal
// signature of either layout, or a PKCS#7 / CMS signed-data value.

#include <QByteArray>

namespace OES {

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

} // namespace OES
