// Reading and making poppler's objects as the editor needs them: lookups that give a null
// object for anything of the wrong type (poppler's own accessors abort), text strings, numbers
// and rectangles.
#pragma once

#include <Object.h> // with Array, Dict and Stream

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <initializer_list>

namespace fixdoc {
namespace pdf {

// The value under `key` of a dictionary or a stream's dictionary, unresolved; null when absent.
const Object& get(const Object& dict, const char* key);
bool has(const Object& dict, const char* key);
// The dictionary of a dictionary or a stream; null for anything else.
Dict* dictOf(const Object& o);
// Sets `key` of a dictionary or a stream's dictionary (a null value removes it).
void set(Object* dict, const char* key, Object&& value);
void remove(Object* dict, const char* key);

// A name's text; empty for anything else.
QByteArray name(const Object& o);
// The bytes of a string (decrypted as read); empty for anything else.
QByteArray bytes(const Object& o);
// A number's value; `fallback` for anything else.
double number(const Object& o, double fallback = 0);
// The object number a reference names; 0 for anything else.
int refNum(const Object& o);
// `o` is a reference to object `num`.
bool refersTo(const Object& o, int num);
// A text string decoded (UTF-16BE with its mark, else Latin-1 as PDFDocEncoding's ASCII part).
QString text(const Object& o);

Object string(const QByteArray& s);
// A text string: PDFDocEncoding-safe ASCII as is, anything else UTF-16BE with its mark.
Object textString(const QString& s);
Object nameObject(const char* n);
Object dict(XRef* xref);
Object numbers(XRef* xref, std::initializer_list<double> values);
// A rectangle as a PDF array [left bottom right top], and back (null for anything else).
Object rectArray(XRef* xref, const QRectF& r);
QRectF rectOf(const Object& array);

// A number as content stream operators take it: up to five decimals, no trailing zeros.
QByteArray number(double v);

} // namespace pdf
} // namespace fixdoc
