#pragma once
// Minimal DER reader and writer for the seal structures. Every read is
// bounds-checked against the caller's buffer; nothing here trusts a length.

#include <QByteArray>
#include <QDateTime>
#include <QVector>

namespace OES {
namespace Der {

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

// Reads one element at the start of [data, data + size). Only single-octet
// identifiers and definite, minimal lengths are accepted.
bool readElement(const unsigned char* data, int size, Node& out);
// The buffer must be exactly one element.
bool readWhole(const QByteArray& data, Node& out);
bool readWhole(const unsigned char* data, int size, Node& out);
// The children of a constructed element; false when they do not exactly fill it.
bool children(const Node& parent, QVector<Node>& out);
// Child at index with the expected tag, else an invalid node.
Node child(const Node& parent, int index, unsigned char tag);

bool toInteger(const Node& node, qint64& out);
bool toBitStringBytes(const Node& node, QByteArray& out); // whole octets only
bool toOidText(const Node& node, QByteArray& out);
bool toTime(const Node& node, QDateTime& out);

QByteArray element(unsigned char tag, const QByteArray& content);
QByteArray sequence(const QList<QByteArray>& items);
QByteArray integer(qint64 value);
QByteArray octetString(const QByteArray& bytes);
QByteArray bitString(const QByteArray& bytes);
QByteArray ia5String(const QByteArray& text);
QByteArray utf8String(const QByteArray& text);
QByteArray oid(const QByteArray& dotted); // empty on a malformed OID
QByteArray time(const QDateTime& utc);     // UTCTime before 2050, else GeneralizedTime

} // namespace Der
} // namespace OES
