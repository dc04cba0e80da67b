// Character diff speed: two 100,000-character texts with scattered edits (median of 5 runs), and
// two unrelated 50,000-character texts under a 0.05 s limit (must stop near the limit), and
// repetitive texts.
#include "benchutil.h"
#include "diff_match_patch.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QVector>
#include <cstdio>

namespace {

// Draws each character by position in the table, so every slot has the same chance. All the
// characters lie in the Basic Multilingual Plane, so length counts both characters and UTF-16
// units.
QString randomText(QRandomGenerator& rng, int length)
{
    static const QString alphabet = QStringLiteral(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多"
        "定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因"
        "由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解"
        "问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少"
        "图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七"
        "海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目"
        "至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算"
        "低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精"
        "值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该"
        "铁价严");
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(alphabet.at(int(rng.bounded(alphabet.size()))));
    return out;
}

// Works on its own copy of the text, so the caller's base stays as the other side of the diff.
// Edits apply one after another, so each position refers to the text as already changed.
QString withEdits(QRandomGenerator& rng, QString text, int edits)
{
    for (int e = 0; e < edits; ++e) {
        const int at = int(rng.bounded(text.size()));
        switch (rng.bounded(3)) {
        // The upper bound is exclusive, so 1 to 19 characters go. 300 edits remove at most 5,700
        // of the 100,000, so the text never runs empty here.
        case 0: text.remove(at, int(rng.bounded(1, 20))); break;
        case 1: text.insert(at, randomText(rng, int(rng.bounded(1, 20)))); break;
        // This letter is not in the alphabet, so it cannot match the random character it replaces.
        default: text[at] = QChar(u'Ж');
        }
    }
    return text;
}

} // namespace

int main()
{
    // The fixed seed gives the same texts on every run. All texts share this one generator, so an
    // extra draw early on changes every later text.
    QRandomGenerator rng(42);
    const QString base = randomText(rng, 100000);
    const QString changed = withEdits(rng, base, 300);
    diff_match_patch dmp;
    QVector<double> runs;
    int segments = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        // The last argument turns off the line-level pass, so the characters are compared
        // directly.
        segments = dmp.diff_main(base, changed, false).size();
        runs << double(t.nsecsElapsed()) / 1e6;
    }
    std::printf("100k vs 300 edits: median %.1f ms, %d segments, peak %ld MB\n", median(runs), segments, peakMb());

    const QString one = randomText(rng, 50000);
    const QString two = randomText(rng, 50000);
    // Set only now, so the runs above used the library's default limit. The value is in seconds.
    dmp.Diff_Timeout = 0.05f;
    QElapsedTimer t;
    t.start();
    segments = dmp.diff_main(one, two, false).size();
    std::printf("50k unrelated, limit 0.05 s: %.1f ms (goal under 200 ms), %d segments\n",
                double(t.nsecsElapsed()) / 1e6, segments);

    // Repetitive text (leader dots, blank table cells): no search may degrade to n * m.
    const QString leaders = QStringLiteral("b") + QString(50000, QLatin1Char('a'));
    // The lone b sits at opposite ends of the two texts, so they share no prefix or suffix that
    // could be trimmed before the search.
    const QString moreLeaders = QString(100000, QLatin1Char('a')) + QStringLiteral("b");
    dmp.Diff_Timeout = 1.0f;
    t.restart();
    segments = dmp.diff_main(leaders, moreLeaders, false).size();
    std::printf("repetitive 50k vs 100k: %.1f ms, %d segments\n", double(t.nsecsElapsed()) / 1e6, segments);
    return 0;
}
