/*
 * Turns the text of OFD attributes and elements into numbers, boxes, matrices, flags and package
 * paths, and prepares text and dates for writing. Numbers pass through layers: TokenReader cuts
 * the text into parts, tokenValue() converts one part, and the parse functions above them limit
 * the result to kMaxCoord and decide what a bad part means. parseBox() and parseCtm() build on
 * parseNumbers(). The functions share no mutable state, but parts refer into the source string,
 * which must stay alive and unchanged while they are used.
 */
#include "ofd/ofdutil.h"

#include <QDateTime>
#include "package/package.h"

#include <cmath>

namespace fixdoc {

// Runs of separators count as one, so "1,,2" gives two parts and no empty one between. Past the
// end *t is left alone and further calls keep returning false.
bool TokenReader::next(QStringRef* t)
{
    // By hand: a shared QRegularExpression takes a lock on every match, which every
    // render thread would queue on.
    const QChar* c = m_s.constData();
    const int n = m_s.size();
    auto separator = [this](ushort u) { return (u >= 9 && u <= 13) || u == ' ' || (m_commas && u == ','); };
    while (m_pos < n && separator(c[m_pos].unicode()))
        ++m_pos;
    const int start = m_pos;
    while (m_pos < n && !separator(c[m_pos].unicode()))
        ++m_pos;
    if (m_pos == start)
        return false;
    *t = m_s.midRef(start, m_pos - start);
    return true;
}

QVector<QStringRef> splitTokens(const QString& s, bool commas)
{
    QVector<QStringRef> r;
    TokenReader reader(s, commas);
    QStringRef t;
    while (reader.next(&t))
        r.push_back(t);
    return r;
}

// "-12.50" collects digits 1250 with fraction 2, and 1250 / 100 gives 12.5, negated at the end.
double tokenValue(const QStringRef& t, bool* ok)
{
    // Most numbers of a page are short plain decimals: their digits make an integer below 2^53
    // and a power of ten below 10^16, both exact, so one division rounds as a full conversion
    // does. Every other form goes to Qt.
    static const double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const QChar* c = t.unicode();
    const int n = t.size();
    const bool negative = n > 0 && c[0] == QLatin1Char('-');
    quint64 digits = 0;
    int count = 0, fraction = -1;   // -1: no point yet
    for (int i = negative ? 1 : 0; i < n; ++i) {
        const ushort u = c[i].unicode();
        // A sixteenth digit fails this test and falls through to Qt. Leading zeros count towards
        // the fifteen.
        if (u >= '0' && u <= '9' && count < 15) {
            digits = digits * 10 + (u - '0');
            ++count;
            if (fraction >= 0)
                ++fraction;
        } else if (u == '.' && fraction < 0 && count > 0) {
            fraction = 0;
        } else {
            return t.toDouble(ok);
        }
    }
    // Forms without a digit, and those ending in a point such as "5.", are left to Qt to judge.
    if (count == 0 || fraction == 0)
        return t.toDouble(ok);
    const double v = double(digits) / kTens[qMax(0, fraction)];
    if (ok)
        *ok = true;
    return negative ? -v : v;
}

static QVector<QStringRef> tokens(const QString& s) { return splitTokens(s, true); }

// `def` replaces only unreadable or non-finite parts; a readable number out of range is limited,
// so 5e7 becomes 1e7.
static double tokenNumber(const QStringRef& t, double def)
{
    bool k = false;
    const double v = tokenValue(t, &k);
    return k && std::isfinite(v) ? qBound(-kMaxCoord, v, kMaxCoord) : def;
}

// A bad number keeps its place as 0, so later values do not shift: "1 x 3" gives 1, 0, 3 with *ok
// false. Empty text gives an empty list with *ok true, so callers must check the size as well.
QVector<double> parseNumbers(const QString& s, bool* ok)
{
    QVector<double> r;
    bool good = true;
    TokenReader reader(s, true);
    QStringRef t;
    while (reader.next(&t)) {
        bool k = false;
        double v = tokenValue(t, &k);
        if (!k || !std::isfinite(v)) {
            good = false;
            v = 0;
        }
        r.push_back(qBound(-kMaxCoord, v, kMaxCoord));
    }
    if (ok)
        *ok = good;
    return r;
}

// The whole text is one number: "1 2" gives `def`, not 1.
double parseNumber(const QString& s, double def)
{
    return tokenNumber(s.midRef(0).trimmed(), def);
}

// "g 3 5 2" gives 5, 5, 5, 2, or just 5, 5 when `max` is 2. A "g" without two parts after it is
// read as a plain number and gives 0.
QVector<double> parseDeltas(const QString& s, int max)
{
    QVector<double> r;
    const auto toks = tokens(s);
    for (int i = 0; i < toks.size() && r.size() < max; ++i) {
        if (toks[i] == QLatin1String("g") && i + 2 < toks.size()) {
            // The loop condition keeps max - r.size() above zero. A negative or unreadable count
            // gives an empty run.
            const int n = qBound(0, toks[i + 1].toInt(), max - r.size());
            const double v = tokenNumber(toks[i + 2], 0);
            for (int k = 0; k < n; ++k)
                r.push_back(v);
            i += 2;
        } else {
            r.push_back(tokenNumber(toks[i], 0));
        }
    }
    return r;
}

// Values after the fourth are ignored, and *out is untouched on failure, so a caller's default
// survives.
bool parseBox(const QString& s, QRectF* out)
{
    bool ok = false;
    QVector<double> v = parseNumbers(s, &ok);
    if (!ok || v.size() < 4)
        return false;
    *out = QRectF(v[0], v[1], v[2], v[3]);
    return true;
}

// The six values a b c d e f fill m11, m12, m21, m22, dx, dy in that order.
bool parseCtm(const QString& s, QTransform* out)
{
    bool ok = false;
    QVector<double> v = parseNumbers(s, &ok);
    if (!ok || v.size() < 6)
        return false;
    *out = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}

// Empty or unknown text gives `def`, so an absent attribute takes the caller's default.
bool parseBool(const QString& s, bool def)
{
    const QString t = s.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return def;
}

// Empty for a part at the package root, which resolvePath() accepts as its base.
QString dirOf(const QString& path)
{
    const QString n = Package::normalize(path);
    int i = n.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : n.left(i);
}

QString resolvePath(const QString& baseDir, const QString& ref)
{
    QString r = ref.trimmed();
    // trimmed() does not remove a byte order mark, and one left in front would hide a leading
    // slash.
    if (!r.isEmpty() && r.at(0) == QChar(0xFEFF))
        r.remove(0, 1);
    // Done before the test for a slash, so that "\Res" also counts as absolute.
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (r.startsWith(QLatin1Char('/')))
        return Package::normalize(r);
    if (baseDir.isEmpty())
        return Package::normalize(r);
    QString joined;   // made in one piece: thousands of page paths are resolved on open
    joined.reserve(baseDir.size() + 1 + r.size());
    joined.append(baseDir).append(QLatin1Char('/')).append(r);
    return Package::normalize(joined);
}

// Whether `s` holds only characters XML allows.
static bool allXmlChars(const QString& s)
{
    // Whole surrogate pairs are recognised first; the next test would otherwise reject their first
    // half.
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate() || (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0xFFFE
                 || c.unicode() == 0xFFFF)
            return false;
    }
    return true;
}

// Line breaks are dropped as well: "a", a newline and "b" give "ab". The loop applies the same
// rule as allXmlChars(), so the two must change together.
QString xmlChars(const QString& s)
{
    // Most text is clean: it is shared, not copied.
    if (allXmlChars(s))
        return s;
    QString clean;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            clean += c;
            clean += s.at(++i);
        } else if (!c.isSurrogate() && (c.unicode() >= 0x20 || c == QLatin1Char('\t')) && c.unicode() != 0xFFFE
                   && c.unicode() != 0xFFFF) {
            clean += c;
        }
    }
    return clean;
}

QString xsDate(const QString& value)
{
    const QString v = value.trimmed();
    // Qt reads a date from the first ten characters alone, whatever follows them.
    if (v.size() == 10 && QDate::fromString(v, Qt::ISODate).isValid())
        return v;
    const QDateTime t = QDateTime::fromString(v, Qt::ISODate);
    // On failure the caller's text comes back untrimmed.
    return t.isValid() ? t.date().toString(Qt::ISODate) : value;
}

} // namespace fixdoc
