#include "diff_match_patch.h"

#include <vector>

namespace {

using Points = std::vector<char32_t>;

// The text as characters; a lone surrogate stays its own unit so that nothing is lost.
Points toPoints(const QString& text)
{
    Points out;
    out.reserve(size_t(text.size()));
    const QChar* p = text.constData();
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const ushort u = p[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
            out.push_back(QChar::surrogateToUcs4(u, p[i + 1].unicode()));
            ++i;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

void appendPoints(QString& to, const char32_t* p, int n)
{
    for (int i = 0; i < n; ++i) {
        const char32_t c = p[i];
        if (c > 0xFFFF) {
            to.append(QChar(QChar::highSurrogate(c)));
            to.append(QChar(QChar::lowSurrogate(c)));
        } else {
            to.append(QChar(ushort(c)));
        }
    }
}

// One segment before merging: `len` characters from a (EQUAL, DELETE) or from b (INSERT).
struct Segment {
    Operation op;
    int aPos;
    int bPos;
    int len;
};

// Recursive divide and conquer over index ranges of the two character arrays.
class Differ {
public:
    Differ(const Points& a, const Points& b, const QDeadlineTimer& deadline)
        : m_a(a.data()), m_b(b.data()), m_deadline(deadline)
    {}

    // Appends the segments turning a[a0, a1) into b[b0, b1).
    void diff(int a0, int a1, int b0, int b1);
    const std::vector<Segment>& segments() const { return m_segments; }

private:
    void put(Operation op, int aPos, int bPos, int len)
    {
        if (len > 0)
            m_segments.push_back({op, aPos, bPos, len});
    }
    void diffMiddle(int a0, int a1, int b0, int b1);
    bool putContained(int a0, int a1, int b0, int b1);
    bool middleSnake(int a0, int a1, int b0, int b1, int& splitX, int& splitY);

    const char32_t* m_a;
    const char32_t* m_b;
    QDeadlineTimer m_deadline;
    std::vector<Segment> m_segments;
};

void Differ::diff(int a0, int a1, int b0, int b1)
{
    int prefix = 0;
    while (a0 + prefix < a1 && b0 + prefix < b1 && m_a[a0 + prefix] == m_b[b0 + prefix])
        ++prefix;
    put(EQUAL, a0, b0, prefix);
    a0 += prefix;
    b0 += prefix;
    int suffix = 0;
    while (a1 - suffix > a0 && b1 - suffix > b0 && m_a[a1 - suffix - 1] == m_b[b1 - suffix - 1])
        ++suffix;
    diffMiddle(a0, a1 - suffix, b0, b1 - suffix);
    put(EQUAL, a1 - suffix, b1 - suffix, suffix);
}

// Ranges without common prefix or suffix.
void Differ::diffMiddle(int a0, int a1, int b0, int b1)
{
    if (a0 == a1 || b0 == b1) {
        put(DELETE, a0, b0, a1 - a0);
        put(INSERT, a0, b0, b1 - b0);
        return;
    }
    if (putContained(a0, a1, b0, b1))
        return;
    int x = 0;
    int y = 0;
    const bool found = (a1 - a0 > 1 && b1 - b0 > 1) && middleSnake(a0, a1, b0, b1, x, y);
    if (!found || (x == 0 && y == 0) || (x == a1 - a0 && y == b1 - b0)) {
        // One side a single character not found in the other, or out of time (or a split that
        // would not shrink the ranges, which a middle snake never gives): replace all.
        put(DELETE, a0, b0, a1 - a0);
        put(INSERT, a0, b0, b1 - b0);
        return;
    }
    diff(a0, a0 + x, b0, b0 + y);
    diff(a0 + x, a1, b0 + y, b1);
}

// First place where needle[0, m) occurs in hay[0, n), or -1 (Knuth-Morris-Pratt: linear even on
// repetitive text, where a skipping search degrades to n * m).
int findRange(const char32_t* hay, int n, const char32_t* needle, int m)
{
    std::vector<int> border(size_t(m), 0);
    for (int i = 1, k = 0; i < m; ++i) {
        while (k > 0 && needle[i] != needle[k])
            k = border[size_t(k - 1)];
        if (needle[i] == needle[k])
            ++k;
        border[size_t(i)] = k;
    }
    for (int i = 0, k = 0; i < n; ++i) {
        while (k > 0 && hay[i] != needle[k])
            k = border[size_t(k - 1)];
        if (hay[i] == needle[k])
            ++k;
        if (k == m)
            return i - m + 1;
    }
    return -1;
}

// The shorter range found whole in the longer one: the rest of the longer is the change.
bool Differ::putContained(int a0, int a1, int b0, int b1)
{
    const bool aShorter = a1 - a0 < b1 - b0;
    const char32_t* lng = aShorter ? m_b + b0 : m_a + a0;
    const int longLen = aShorter ? b1 - b0 : a1 - a0;
    const char32_t* sht = aShorter ? m_a + a0 : m_b + b0;
    const int shortLen = aShorter ? a1 - a0 : b1 - b0;
    const int at = findRange(lng, longLen, sht, shortLen);
    if (at < 0)
        return false;
    put(aShorter ? INSERT : DELETE, a0, b0, at);
    if (aShorter) {
        put(EQUAL, a0, b0 + at, shortLen);
        put(INSERT, a1, b0 + at + shortLen, longLen - at - shortLen);
    } else {
        put(EQUAL, a0 + at, b0, shortLen);
        put(DELETE, a0 + at + shortLen, b1, longLen - at - shortLen);
    }
    return true;
}

// Myers' middle snake: forward paths from the start and reverse paths from the end grow one edit
// at a time until they meet on a diagonal. Gives the forward path's end there as the split point,
// relative to (a0, b0); false when the deadline passed first.
bool Differ::middleSnake(int a0, int a1, int b0, int b1, int& splitX, int& splitY)
{
    const int n = a1 - a0;
    const int m = b1 - b0;
    const char32_t* a = m_a + a0;
    const char32_t* b = m_b + b0;
    const int maxD = (n + m + 1) / 2;
    const int off = maxD + 1;
    // Furthest x reached on each diagonal k = x - y; reverse paths count x from the end.
    std::vector<int> fwd(size_t(2 * maxD + 3), -1);
    std::vector<int> rev(size_t(2 * maxD + 3), -1);
    fwd[size_t(off + 1)] = 0;
    rev[size_t(off + 1)] = 0;
    const int delta = n - m;
    const bool odd = (delta & 1) != 0;
    for (int d = 0; d <= maxD; ++d) {
        if (m_deadline.hasExpired())
            return false;
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && fwd[size_t(off + k - 1)] < fwd[size_t(off + k + 1)]))
                        ? fwd[size_t(off + k + 1)]
                        : fwd[size_t(off + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            fwd[size_t(off + k)] = x;
            const int kr = delta - k;
            if (odd && kr >= -(d - 1) && kr <= d - 1 && x <= n && y <= m) {
                const int xr = rev[size_t(off + kr)];
                if (xr >= 0 && x + xr >= n) {
                    splitX = x;
                    splitY = y;
                    return true;
                }
            }
        }
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && rev[size_t(off + k - 1)] < rev[size_t(off + k + 1)]))
                        ? rev[size_t(off + k + 1)]
                        : rev[size_t(off + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[n - 1 - x] == b[m - 1 - y]) {
                ++x;
                ++y;
            }
            rev[size_t(off + k)] = x;
            const int kf = delta - k;
            if (!odd && kf >= -d && kf <= d) {
                const int xf = fwd[size_t(off + kf)];
                const int yf = xf - kf;
                if (xf >= 0 && xf <= n && yf <= m && xf + x >= n) {
                    splitX = xf;
                    splitY = yf;
                    return true;
                }
            }
        }
    }
    return false;
}

// Joins neighbours of one kind and puts the deletions of each changed stretch before its insertions.
QList<Diff> merged(const std::vector<Segment>& segments, const Points& a, const Points& b)
{
    QList<Diff> out;
    QString deleted;
    QString inserted;
    auto flush = [&]() {
        if (!deleted.isEmpty())
            out.append(Diff(DELETE, deleted));
        if (!inserted.isEmpty())
            out.append(Diff(INSERT, inserted));
        deleted.clear();
        inserted.clear();
    };
    for (const Segment& p : segments) {
        if (p.op == DELETE) {
            appendPoints(deleted, a.data() + p.aPos, p.len);
        } else if (p.op == INSERT) {
            appendPoints(inserted, b.data() + p.bPos, p.len);
        } else {
            flush();
            if (out.isEmpty() || out.last().operation != EQUAL)
                out.append(Diff(EQUAL, QString()));
            appendPoints(out.last().text, a.data() + p.aPos, p.len);
        }
    }
    flush();
    return out;
}

} // namespace

QList<Diff> diff_match_patch::diff_main(const QString& text1, const QString& text2, bool checklines) const
{
    const QDeadlineTimer deadline = Diff_Timeout > 0 ? QDeadlineTimer(qint64(double(Diff_Timeout) * 1000.0))
                                                     : QDeadlineTimer(QDeadlineTimer::Forever);
    return diff_main(text1, text2, checklines, deadline);
}

QList<Diff> diff_match_patch::diff_main(const QString& text1, const QString& text2, bool,
                                        const QDeadlineTimer& deadline) const
{
    if (text1 == text2)
        return text1.isEmpty() ? QList<Diff>() : QList<Diff>{Diff(EQUAL, text1)};
    const Points a = toPoints(text1);
    const Points b = toPoints(text2);
    Differ differ(a, b, deadline);
    differ.diff(0, int(a.size()), 0, int(b.size()));
    return merged(differ.segments(), a, b);
}
