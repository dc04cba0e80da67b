#pragma once
// Minimal DER reader and writer for seals and signed values. Every read is
// bounds-checked against the caller's buffer; nothing here trusts a length.

#include "fvbase_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

namespace fvbase {
namespace der {

enum Tag : unsigned char {
    Integer = 0x02,
    BitString = 0x03,
    OctetString = 0x04,
    Oid = 0x06,
    Utf8String = 0x0c,
    PrintableString = 0x13,
    Set = 0x31,
    Ia5String = 0x16,
    UtcTime = 0x17,
    GeneralizedTime = 0x18,
    Sequence = 0x30,
};

// One element inside a buffer that the caller keeps alive.
struct Node {
    unsigned char tag = 0;
    const unsigned char* begin = nullptr;   // identifier octet
    const unsigned char* content = nullptr;
    int headerLen = 0;
    int contentLen = 0;

    bool isValid() const { return begin != nullptr; }
    int totalLen() const { return headerLen + contentLen; }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(begin), totalLen()); }
    QByteArray value() const { return QByteArray(reinterpret_cast<const char*>(content), contentLen); }
};

// Which length encodings a read accepts: our own structures are strict DER; signed values
// found in documents may carry long-form lengths where the short form fits.
enum class Lengths { Minimal, AnyDefinite };

// Reads one element at the start of [data, data + size). Only single-octet
// identifiers and definite lengths are accepted.
FVBASE_EXPORT bool readElement(const unsigned char* data, int size, Node& out, Lengths lengths = Lengths::Minimal);
// The buffer must be exactly one element.
FVBASE_EXPORT bool readWhole(const QByteArray& data, Node& out, Lengths lengths = Lengths::Minimal);
FVBASE_EXPORT bool readWhole(const unsigned char* data, int size, Node& out, Lengths lengths = Lengths::Minimal);
// The children of a constructed element; false when they do not exactly fill it.
FVBASE_EXPORT bool children(const Node& parent, QVector<Node>& out, Lengths lengths = Lengths::Minimal);
// Child at index with the expected tag, else an invalid node.
FVBASE_EXPORT Node child(const Node& parent, int index, unsigned char tag);

FVBASE_EXPORT bool toInteger(const Node& node, qint64& out);
FVBASE_EXPORT bool toBitStringBytes(const Node& node, QByteArray& out); // whole octets only
FVBASE_EXPORT bool toOidText(const Node& node, QByteArray& out);
FVBASE_EXPORT bool toTime(const Node& node, QDateTime& out);

FVBASE_EXPORT QByteArray element(unsigned char tag, const QByteArray& content);
FVBASE_EXPORT QByteArray sequence(const QList<QByteArray>& items);
FVBASE_EXPORT QByteArray integer(qint64 value);
FVBASE_EXPORT QByteArray octetString(const QByteArray& bytes);
FVBASE_EXPORT QByteArray bitString(const QByteArray& bytes);
FVBASE_EXPORT QByteArray ia5String(const QByteArray& text);
FVBASE_EXPORT QByteArray utf8String(const QByteArray& text);
FVBASE_EXPORT QByteArray oid(const QByteArray& dotted); // empty on a malformed OID
FVBASE_EXPORT QByteArray time(const QDateTime& utc);     // UTCTime before 2050, else GeneralizedTime

} // namespace der
} // namespace fvbase
