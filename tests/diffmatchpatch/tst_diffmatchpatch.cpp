/*
 * Exercises diff_main with fixed answers, seeded random texts and tight deadlines. Results pass
 * through checkDiff, which needs no expected diff: it rebuilds both texts from the pieces, checks
 * the shape of the list and, when asked, compares the amount of change with an independently
 * computed longest common subsequence. Lengths are counted in code points, because the diff must
 * not cut a surrogate pair in two. The random generators have fixed seeds, so a failing pair comes
 * back on the next run.
 */
#include <QRandomGenerator>
#include <QtTest>

#include "diff_match_patch.h"

#include <algorithm>
#include <vector>

namespace {

using Diffs = QList<Diff>;

QString render(const Diffs& diffs)
{
    // Indexed by the operation's numeric value, so the order must stay DELETE, INSERT, EQUAL. The
    // two-argument arg() below fills both places in one pass, so a "%1" inside a diffed text is
    // not expanded again.
    static const char* names[] = {"-", "+", "="};
    QStringList parts;
    for (const Diff& d : diffs)
        parts << QString("%1[%2]").arg(names[d.operation], d.text);
    return parts.join(' ');
}

// Whole characters of a text, surrogate pairs as one.
QVector<uint> characters(const QString& s)
{
    QVector<uint> out;
    for (int i = 0; i < s.size(); ++i) {
        // A high surrogate with no low one after it, also at the very end of the text, falls to
        // the else branch and counts as one character with its own code unit as value.
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out << QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            ++i;
        } else {
            out << s.at(i).unicode();
        }
    }
    return out;
}

// Longest common subsequence length by the textbook table.
int lcsLength(const QVector<uint>& a, const QVector<uint>& b)
{
    // One row is enough: before it is overwritten, row[j] still holds the value for the previous
    // character of a, and diag keeps the previous row's value at j - 1. For "abc" and "aXc" the
    // last cell ends at 2.
    std::vector<int> row(size_t(b.size() + 1), 0);
    for (int i = 1; i <= a.size(); ++i) {
        int diag = 0;
        for (int j = 1; j <= b.size(); ++j) {
            const int up = row[size_t(j)];
            row[size_t(j)] = a[i - 1] == b[j - 1] ? diag + 1 : std::max(up, row[size_t(j - 1)]);
            diag = up;
        }
    }
    return row[size_t(b.size())];
}

bool isSubsequence(const QVector<uint>& sub, const QVector<uint>& of)
{
    int j = 0;
    for (uint c : of)
        if (j < sub.size() && sub[j] == c)
            ++j;
    return j == sub.size();
}

// The promises every answer keeps, whatever the texts; `minimal` adds the LCS check.
void checkDiff(const QString& text1, const QString& text2, const Diffs& diffs, bool minimal)
{
    QString one, two, common;
    int changed = 0;
    for (int i = 0; i < diffs.size(); ++i) {
        const Diff& d = diffs.at(i);
        const Operation before = i > 0 ? diffs.at(i - 1).operation : Operation(-1);
        // Neighbours of the same kind should have been merged, and where a deletion and an
        // insertion meet, the deletion comes first. Operation(-1) stands before the first piece
        // and equals no real operation.
        const bool wellFormed =
            !d.text.isEmpty() && before != d.operation && !(before == INSERT && d.operation == DELETE);
        if (!wellFormed)
            QFAIL(qPrintable(render(diffs)));
        if (d.operation != INSERT)
            one += d.text;
        if (d.operation != DELETE)
            two += d.text;
        if (d.operation == EQUAL)
            common += d.text;
        else
            changed += characters(d.text).size();
    }
    // Deleted and equal pieces give back the first text, inserted and equal pieces the second, so
    // no character may be lost or invented.
    QCOMPARE(one, text1);
    QCOMPARE(two, text2);
    const QVector<uint> a = characters(text1), b = characters(text2), c = characters(common);
    QVERIFY(isSubsequence(c, a) && isSubsequence(c, b));
    // The least possible change is what lies outside the longest common subsequence. "abc" against
    // "aXc" gives 3 + 3 - 2 * 2 = 2, which fits -[b] +[X].
    if (minimal)
        QCOMPARE(changed, a.size() + b.size() - 2 * lcsLength(a, b));
}

QString randomText(QRandomGenerator& rng, int length, const QString& alphabet)
{
    // Drawing from code points instead of code units keeps surrogate pairs whole; length therefore
    // counts characters, and the QString may be longer.
    const QVector<uint> chars = characters(alphabet);
    QVector<uint> out;
    for (int i = 0; i < length; ++i)
        out << chars.at(int(rng.bounded(chars.size())));
    return QString::fromUcs4(out.constData(), out.size());
}

// A copy of `text` with `edits` random single-character deletions, insertions and replacements.
QString edited(QRandomGenerator& rng, const QString& text, int edits, const QString& alphabet)
{
    QVector<uint> chars = characters(text);
    const QVector<uint> pool = characters(alphabet);
    for (int e = 0; e < edits; ++e) {
        // An empty text has no position to draw, so 0 is used: an insertion still works there,
        // while deletion and replacement do nothing. A replacement may also draw the character
        // already present, so `edits` is an upper bound.
        const int at = chars.isEmpty() ? 0 : int(rng.bounded(chars.size()));
        const uint c = pool.at(int(rng.bounded(pool.size())));
        switch (rng.bounded(3)) {
        case 0:
            if (!chars.isEmpty())
                chars.remove(at);
            break;
        case 1: chars.insert(at, c); break;
        default:
            if (!chars.isEmpty())
                chars[at] = c;
        }
    }
    return QString::fromUcs4(chars.constData(), chars.size());
}

const QString kCjk = QStringLiteral("合同金额元甲乙方的");
// The two ideographs share their high surrogate 0xD840 and differ in the low one, so a diff by
// code units would be tempted to keep half a pair as common text.
const QString kWide = QStringLiteral("a𠀀𠀁b\U0001F600");

} // namespace

class TestDiffMatchPatch : public QObject {
    Q_OBJECT
private slots:
    void knownAnswers_data();
    void knownAnswers();
    void randomPairs_data();
    void randomPairs();
    void expiredDeadlineReplacesTheMiddle();
    void shortTimeoutStaysComplete();
};

void TestDiffMatchPatch::knownAnswers_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both empty") << ""
                                << ""
                                << "";
    QTest::newRow("identical") << "abc"
                               << "abc"
                               << "=[abc]";
    QTest::newRow("first empty") << ""
                                 << "abc"
                                 << "+[abc]";
    QTest::newRow("second empty") << "abc"
                                  << ""
                                  << "-[abc]";
    QTest::newRow("replace one") << "abc"
                                 << "aXc"
                                 << "=[a] -[b] +[X] =[c]";
    QTest::newRow("insert two") << "abc"
                                << "aXYc"
                                << "=[a] -[b] +[XY] =[c]";
    QTest::newRow("cut tail") << "abcde"
                              << "abc"
                              << "=[abc] -[de]";
    QTest::newRow("contained") << "xabcx"
                               << "abc"
                               << "-[x] =[abc] -[x]";
    QTest::newRow("number change") << QStringLiteral("合同金额1250元") << QStringLiteral("合同金额1280元")
                                   << QStringLiteral("=[合同金额12] -[5] +[8] =[0元]");
    QTest::newRow("pair kept whole") << QStringLiteral("𠀀") << QStringLiteral("𠀁") << QStringLiteral("-[𠀀] +[𠀁]");
    QTest::newRow("pair in text") << QStringLiteral("a𠀀b") << QStringLiteral("a𠀁b")
                                  << QStringLiteral("=[a] -[𠀀] +[𠀁] =[b]");
    // The high surrogate is followed by "x", not by a low one, so it has to be treated as a
    // character of its own and deleted alone.
    QTest::newRow("lone surrogate") << QString(QChar(0xD840)) + "x" << QStringLiteral("x")
                                    << QString("-[%1] =[x]").arg(QChar(0xD840));
}

void TestDiffMatchPatch::knownAnswers()
{
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, expected);
    const Diffs diffs = diff_match_patch().diff_main(text1, text2, false);
    QCOMPARE(render(diffs), expected);
    checkDiff(text1, text2, diffs, true);
}

void TestDiffMatchPatch::randomPairs_data()
{
    QTest::addColumn<QString>("alphabet");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("maxEdits");
    QTest::newRow("two letters, unrelated") << "ab" << 60 << -1;
    QTest::newRow("four letters, unrelated") << "acgt" << 300 << -1;
    QTest::newRow("latin, few edits") << "abcdefghijklmnopqrstuvwxyz" << 300 << 12;
    QTest::newRow("cjk, edits") << kCjk << 200 << 40;
    QTest::newRow("surrogates, unrelated") << kWide << 120 << -1;
    QTest::newRow("surrogates, edits") << kWide << 300 << 30;
}

// Seeded random pairs: either two unrelated texts (maxEdits -1) or a text and an edited copy.
void TestDiffMatchPatch::randomPairs()
{
    QFETCH(QString, alphabet);
    QFETCH(int, maxLength);
    QFETCH(int, maxEdits);
    QRandomGenerator rng(20261215);
    diff_match_patch dmp;
    // Zero lifts the time limit. A diff cut short by the clock may be longer than needed and would
    // fail the minimal check.
    dmp.Diff_Timeout = 0;
    for (int round = 0; round < 300; ++round) {
        const QString text1 = randomText(rng, int(rng.bounded(maxLength + 1)), alphabet);
        const QString text2 = maxEdits < 0 ? randomText(rng, int(rng.bounded(maxLength + 1)), alphabet)
                                           : edited(rng, text1, int(rng.bounded(maxEdits + 1)), alphabet);
        checkDiff(text1, text2, dmp.diff_main(text1, text2, false), true);
        // The check macros return from checkDiff alone, not from this loop, so the failure is
        // looked up here and the pair printed before stopping.
        if (QTest::currentTestFailed()) {
            qWarning() << "round" << round << text1 << text2;
            return;
        }
    }
}

void TestDiffMatchPatch::expiredDeadlineReplacesTheMiddle()
{
    // The deadline has already passed, so just the shared "x" and "y" are split off and the middle
    // is replaced whole. A minimal diff would have kept one of its four letters.
    const Diffs diffs = diff_match_patch().diff_main("xabcdy", "xdcbay", false, QDeadlineTimer(0));
    QCOMPARE(render(diffs), QString("=[x] -[abcd] +[dcba] =[y]"));
}

void TestDiffMatchPatch::shortTimeoutStaysComplete()
{
    QRandomGenerator rng(7);
    const QString text1 = randomText(rng, 50000, "abcdefghij");
    const QString text2 = randomText(rng, 50000, "abcdefghij");
    diff_match_patch dmp;
    dmp.Diff_Timeout = 0.05f;
    // No minimal check: the search may stop early, and the table for 50000 by 50000 characters
    // would take 2.5 billion steps. The pieces must still rebuild both texts.
    checkDiff(text1, text2, dmp.diff_main(text1, text2, false), false);
}

QTEST_GUILESS_MAIN(TestDiffMatchPatch)
#include "tst_diffmatchpatch.moc"
