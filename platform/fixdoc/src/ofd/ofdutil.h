// Small helpers shared by the OFD reader.
#pragma once

#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

namespace fixdoc {

const double kMmToPx = 96.0 / 25.4;
const double kMaxCoord = 1e7;

// The parts of `s` between runs of ASCII white space (and commas, if `commas`); they refer into `s`.
QVector<QStringRef> splitTokens(const QString& s, bool commas);
// The same parts one at a time, without a list: path data has thousands.
class TokenReader {
public:
    TokenReader(const QString& s, bool commas) : m_s(s), m_commas(commas) {}
    // The next part into *t (referring into `s`, which must outlive it); false past the last.
    bool next(QStringRef* t);

private:
    const QString& m_s;
    const bool m_commas;
    int m_pos = 0;
};
// A number token's value as QStringRef::toDouble reads it, bit for bit (*ok as it sets it).
double tokenValue(const QStringRef& t, bool* ok);
// Numbers separated by white space; non-finite or unreadable numbers make *ok false.
QVector<double> parseNumbers(const QString& s, bool* ok = nullptr);
double parseNumber(const QString& s, double def);
// DeltaX/DeltaY with "g count value" runs: the first `max` advances (a run of n
// characters uses at most n; "g" runs name far more in a few bytes).
QVector<double> parseDeltas(const QString& s, int max);
bool parseBox(const QString& s, QRectF* out);
bool parseCtm(const QString& s, QTransform* out);
bool parseBool(const QString& s, bool def);
QString dirOf(const QString& path);
// `s` without the characters XML cannot carry: controls (tab aside), lone surrogates, non-characters.
QString xmlChars(const QString& s);
// `value` as the format's date type (yyyy-MM-dd): a date and time keeps its date; anything else
// is returned unchanged.
QString xsDate(const QString& value);
// Resolves a reference from a part in `baseDir`: absolute from the package root, else relative.
QString resolvePath(const QString& baseDir, const QString& ref);

} // namespace fixdoc
