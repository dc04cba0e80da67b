#include "ofd/ofdwrite.h"

#include <cmath>
#include <cstdio>

namespace fixdoc {
namespace ofdwrite {

namespace {

const int kUnitsPerMm = 1000000; // 10^kLengthDecimals

// `v` in units of the last decimal where that is exactly what printf rounds it to: false near a
// tie or for large numbers, where only printf's exact rounding gives the same digits.
bool inUnits(double v, long long* out)
{
    const double scaled = v * kUnitsPerMm;
    // Below 2^31 the product is off by at most 2.4e-7, well inside the margin kept from a tie.
    if (!(std::fabs(scaled) < 2147483648.0))
        return false;
    const double whole = std::floor(scaled);
    const double frac = scaled - whole;
    if (std::fabs(frac - 0.5) < 1e-6)
        return false;
    *out = static_cast<long long>(whole) + (frac > 0.5 ? 1 : 0);
    return true;
}

// `v` printed with `decimals` decimals, trailing zeros and a negative zero dropped.
void appendFixed(QString& out, double v, int decimals)
{
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n <= 0 || n >= int(sizeof buf)) {
        out += QLatin1Char('0');
        return;
    }
    while (n > 0 && buf[n - 1] == '0')
        --n;
    if (n > 0 && buf[n - 1] == '.')
        --n;
    out += (n == 2 && buf[0] == '-' && buf[1] == '0') ? QLatin1String("0") : QLatin1String(buf, n);
}

// Past this a value is no length of a page: written as it rounds, without the fast path.
const double kLargest = 1e15;

} // namespace

void appendNum(QString& out, double v)
{
    // Pages write many of these: printf only where rounding needs it.
    if (!std::isfinite(v) || std::fabs(v) < 0.5 / kUnitsPerMm)
        v = 0;
    long long k = 0;
    if (!inUnits(v, &k)) {
        appendFixed(out, qBound(-kLargest, v, kLargest), kLengthDecimals);
        return;
    }
    if (k == 0) {
        out += QLatin1Char('0');
        return;
    }
    char buf[32];
    int n = 0;
    if (k < 0)
        buf[n++] = '-';
    const unsigned long long a = static_cast<unsigned long long>(k < 0 ? -k : k);
    char digits[24];
    int d = 0;
    for (unsigned long long w = a / kUnitsPerMm; d == 0 || w; w /= 10)
        digits[d++] = char('0' + w % 10);
    while (d)
        buf[n++] = digits[--d];
    int frac = int(a % kUnitsPerMm);
    if (frac) {
        buf[n++] = '.';
        for (int unit = kUnitsPerMm / 10; unit; unit /= 10) {
            buf[n++] = char('0' + frac / unit);
            frac %= unit;
        }
        while (buf[n - 1] == '0')
            --n;
    }
    out += QLatin1String(buf, n);
}

QString numText(double v)
{
    QString s;
    appendNum(s, v);
    return s;
}

QString numList(const QVector<double>& values)
{
    QString s;
    for (int i = 0; i < values.size(); ++i) {
        if (i)
            s += QLatin1Char(' ');
        appendNum(s, values[i]);
    }
    return s;
}

QString ratioText(double v)
{
    if (!std::isfinite(v) || std::fabs(v) < 5e-10)
        return QStringLiteral("0");
    const int decimals = qBound(4, 5 - int(std::floor(std::log10(std::fabs(v)))), 9);
    QString s;
    appendFixed(s, qBound(-kLargest, v, kLargest), decimals);
    return s;
}

QString boxOf(const QRectF& r) { return numList({r.x(), r.y(), r.width(), r.height()}); }

QString matrixText(const QTransform& t)
{
    QString s = ratioText(t.m11());
    for (double v : {t.m12(), t.m21(), t.m22()})
        s += QLatin1Char(' ') + ratioText(v);
    for (double v : {t.dx(), t.dy()}) {
        s += QLatin1Char(' ');
        appendNum(s, v);
    }
    return s;
}

QString colourValue(const QColor& c) { return QStringLiteral("%1 %2 %3").arg(c.red()).arg(c.green()).arg(c.blue()); }

QString pathData(const QPainterPath& p, const QPointF& origin, double scale)
{
    QString out;
    out.reserve(p.elementCount() * 12);
    QPointF start;
    const int n = p.elementCount();
    auto point = [&](const QPainterPath::Element& e) {
        out += QLatin1Char(' ');
        appendNum(out, (e.x - origin.x()) * scale);
        out += QLatin1Char(' ');
        appendNum(out, (e.y - origin.y()) * scale);
    };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        if (e.isMoveTo()) {
            out += QLatin1Char('M');
            point(e);
            start = QPointF(e.x, e.y);
        } else if (e.isLineTo()) {
            // A lone line back to the start is a dot, which C would close into nothing.
            if (QPointF(e.x, e.y) == start && i > 0 && !p.elementAt(i - 1).isMoveTo()
                && (i + 1 == n || p.elementAt(i + 1).isMoveTo())) {
                out += QLatin1Char('C');
            } else {
                out += QLatin1Char('L');
                point(e);
            }
        } else if (e.isCurveTo() && i + 2 < n) {
            out += QLatin1Char('B');
            point(e);
            point(p.elementAt(i + 1));
            point(p.elementAt(i + 2));
            i += 2;
        }
    }
    return out;
}

QString attr(const char* name, const QString& value)
{
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
}

QString colourElement(const char* name, const QColor& c, bool blackByDefault)
{
    if (!c.isValid() || (blackByDefault && c.rgb() == qRgb(0, 0, 0) && c.alpha() == 255))
        return QString();
    QString s = QStringLiteral("<ofd:") + QLatin1String(name) + attr("Value", colourValue(c));
    if (c.alpha() < 255)
        s += attr("Alpha", QString::number(c.alpha()));
    return s + QStringLiteral("/>");
}

} // namespace ofdwrite
} // namespace fixdoc
