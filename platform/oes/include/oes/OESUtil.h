#pragma once
// Conversions for the 8-bit texts of seal components.

#include <QByteArray>
#include <QString>

namespace OES {

bool util_is_utf8(const QByteArray& text);
bool util_is_utf8(const char* text);
// UTF-8 to GBK. Bytes that are not valid UTF-8 are returned unchanged.
QByteArray util_utf8_to_gbk(const QByteArray& utf8);
// NUL-terminated result owned by the library, valid until the next call on
// this thread; the input is not modified. Null in, null out.
char* util_utf8_to_gbk(char* utf8);
// The one decoding of 8-bit component, engine and converter texts:
// valid UTF-8 is read as UTF-8, anything else as GBK.
QString util_decode_text(const QByteArray& text);

} // namespace OES
