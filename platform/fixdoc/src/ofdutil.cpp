/*
 * Parses number lists, boxes, matrices and booleans from text, and resolves package paths. The
 * list parsers cut the text into pieces with splitTokens() and convert each piece, keeping
 * converted numbers finite and within kMaxCoord. Malformed text gives a default, a zero or a false
 * result. Paths end in Package::normalize(), so they come out in the form Package uses for its
 * keys.
 */
#include "ofdutil.h"
#include "package.h"

#include <cmath>

namespace fixdoc {

// The pieces point into `s` and copy nothing, so `s` must outlive them. A run of separators counts
// as one: with commas on, "1,,2" gives two pieces.
QVector<QStringRef> splitTokens(const QString& s, bool commas)
{
    // By hand: a shared QRegularExpression takes a lock on every match, which every
    // render thread would queue on.
    QVector<QStringRef> r;
    const QChar* c = s.constData();
    const int n = s.size();
    auto separator = [commas](ushort u) { return (u >= 9 && u <= 13) || u == ' ' || (commas && u == ','); };
    for (int i = 0; i < n;) {
        while (i < n && separator(c[i].unicode()))
            ++i;
        const int start = i;
        while (i < n && !separator(c[i].unicode()))
            ++i;
        if (i > start)
            r.push_back(s.midRef(start, i - start));
    }
    return r;
}

static QVector<QStringRef> tokens(const QString& s) { return splitTokens(s, true); }

static double tokenNumber(const QStringRef& t, double def)
{
    bool k = false;
    const double v = t.toDouble(&k);
    return k && std::isfinite(v) ? qBound(-kMaxCoord, v, kMaxCoord) : def;
}

QVector<double> parseNumbers(const QString& s, bool* ok)
{
    QVector<double> r;
    bool good = true;
    const auto toks = tokens(s);
    r.reserve(toks.size());
    for (const QStringRef& t : toks) {
        bool k = false;
        double v = t.toDouble(&k);
        if (!k || !std::isfinite(v)) {
            good = false;
            // A bad token keeps its place as 0, so later numbers keep their index: "1 x 3" gives
            // 1, 0, 3 and *ok false. Empty text gives no numbers with *ok true, so callers check
            // the count too.
            v = 0;
        }
        r.push_back(qBound(-kMaxCoord, v, kMaxCoord));
    }
    if (ok)
        *ok = good;
    return r;
}

double parseNumber(const QString& s, double def)
{
    return tokenNumber(s.midRef(0).trimmed(), def);
}

// "g n v" stands for n copies of v: "g 3 5.5 2" gives 5.5, 5.5, 5.5, 2.
QVector<double> parseDeltas(const QString& s, int max)
{
    QVector<double> r;
    const auto toks = tokens(s);
    for (int i = 0; i < toks.size() && r.size() < max; ++i) {
        if (toks[i] == QLatin1String("g") && i + 2 < toks.size()) {
            // The count comes from the text, so it is held to the room left under `max`; a
            // negative or unreadable one gives 0 copies.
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

bool parseBox(const QString& s, QRectF* out)
{
    bool ok = false;
    QVector<double> v = parseNumbers(s, &ok);
    if (!ok || v.size() < 4)
        return false;
    *out = QRectF(v[0], v[1], v[2], v[3]);
    return true;
}

// QTransform takes the six numbers in this order, the last two being the shift: "2 0 0 2 10 5"
// maps (1, 1) to (12, 7).
bool parseCtm(const QString& s, QTransform* out)
{
    bool ok = false;
    QVector<double> v = parseNumbers(s, &ok);
    if (!ok || v.size() < 6)
        return false;
    *out = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}

bool parseBool(const QString& s, bool def)
{
    const QString t = s.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return def;
}

QString dirOf(const QString& path)
{
    const QString n = Package::normalize(path);
    int i = n.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? QString() : n.left(i);
}

// A leading slash means the package root and ignores `baseDir`; otherwise "../Res/a.png" in
// "Doc_0" gives "Res/a.png". Backslashes are turned first so that "\Res" counts as rooted too.
QString resolvePath(const QString& baseDir, const QString& ref)
{
    QString r = ref.trimmed();
    if (!r.isEmpty() && r.at(0) == QChar(0xFEFF))
        r.remove(0, 1);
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

} // namespace fixdoc
