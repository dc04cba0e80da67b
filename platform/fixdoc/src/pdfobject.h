// PDF objects as the editor reads and edits them (dictionaries keep their key order). Objects of
// a file come from poppler's parse of it, and poppler writes them (pdffile.cpp).
#ifndef FIXDOC_PDFOBJECT_H
#define FIXDOC_PDFOBJECT_H

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <utility>
#include <vector>

namespace fixdoc {
namespace pdf {

struct Obj {
    enum Type { Null, Bool, Int, Real, String, Name, Array, Dict, Ref, Stream };
    Type type = Null;
    bool boolean = false;
    qint64 num = 0; // Int value; Ref object number
    int gen = 0;    // Ref generation
    double real = 0;
    QByteArray bytes;       // String (decrypted), Name (without '/'), Stream data decoded (new streams only)
    std::vector<Obj> items; // Array
    std::vector<std::pair<QByteArray, Obj>> entries; // Dict and Stream dictionary

    static Obj makeInt(qint64 v);
    static Obj makeReal(double v);
    static Obj makeName(const QByteArray& n);
    static Obj makeString(const QByteArray& s);
    static Obj makeRef(qint64 n, int g = 0);
    static Obj makeBool(bool b);
    static Obj makeArray(std::vector<Obj> items = {});
    static Obj makeDict();
    // A text string: PDFDocEncoding-safe ASCII as is, anything else UTF-16BE with its mark.
    static Obj makeText(const QString& s);

    bool isNull() const { return type == Null; }
    bool isDict() const { return type == Dict || type == Stream; }
    bool isNumber() const { return type == Int || type == Real; }
    double number() const { return type == Int ? double(num) : type == Real ? real : 0; }
    // The value under `key` of a dictionary or stream; a Null object when absent.
    const Obj& get(const QByteArray& key) const;
    bool has(const QByteArray& key) const;
    void set(const QByteArray& key, const Obj& value);
    void remove(const QByteArray& key);
    // A text string decoded (UTF-16BE with its mark, else Latin-1 as PDFDocEncoding's ASCII part).
    QString text() const;
};

// A rectangle as a PDF array [left bottom right top], and back (null for anything else).
Obj rectArray(const QRectF& r);
QRectF rectOf(const Obj& array);

// A number as content stream operators take it: up to five decimals, no trailing zeros.
QByteArray number(double v);

} // namespace pdf
} // namespace fixdoc

#endif
