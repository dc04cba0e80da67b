#include "FVUtil.h"

#include <QCoreApplication>
#include <QVariant>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointF>
#include <QTranslator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
double g_factor = 0.0; // 0: not decided yet
}

void FVUtil_setScaleFactor(double factor) { g_factor = factor > 0 ? factor : 0.0; }

double FVUtil_scaleFactor()
{
    if (g_factor > 0)
        return g_factor;
    bool ok = false;
    const double env = qEnvironmentVariable("FV_SCALE").toDouble(&ok);
    if (ok && env > 0)
        return env;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* s = app->primaryScreen()) {
            const double f = s->logicalDotsPerInch() / 96.0;
            if (f > 1.0)
                return std::round(f * 4.0) / 4.0;
        }
    }
    return 1.0;
}

int FVUtil_scalePixel(int designPixels)
{
    return int(std::lround(designPixels * FVUtil_scaleFactor()));
}

QString stringScalePixel(const QString& styleSheet)
{
    static const QRegularExpression re(QStringLiteral("FV_POINT(\\d+)"));
    QString out;
    out.reserve(styleSheet.size());
    int last = 0;
    auto it = re.globalMatch(styleSheet);
    while (it.hasNext()) {
        const auto m = it.next();
        out += styleSheet.midRef(last, m.capturedStart() - last);
        out += QString::number(FVUtil_scalePixel(m.captured(1).toInt()));
        last = m.capturedEnd();
    }
    out += styleSheet.midRef(last);
    return out;
}

void FVTool::setModelSkin(QObject* w, const QString& qssPath)
{
    if (!w)
        return;
    QFile f(qssPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // A widget's style sheet is its property: the library stays free of the widget module.
    w->setProperty("styleSheet", stringScalePixel(QString::fromUtf8(f.readAll())));
}

QColor FVTool::rgbaToColor(const QString& hex)
{
    static const QRegularExpression hexOnly(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!hexOnly.match(hex).hasMatch())
        return QColor();
    bool ok = false;
    const uint v = hex.toUInt(&ok, 16);
    if (!ok)
        return QColor();
    if (hex.size() == 8)
        return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff, (v >> 24) & 0xff);
    if (hex.size() == 6)
        return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff, 255);
    return QColor();
}

double FVUtil_distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - a, ab) / len2, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::sqrt(QPointF::dotProduct(d, d));
}

void FVUtil_avoidOpenGL()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void FVUtil_launchMark(const char* what)
{
    static const bool on = qEnvironmentVariableIsSet("FV_LAUNCH_TRACE");
    if (!on || !what)
        return;
    // Marks come from the GUI thread only; each is written once, the first time it is reached.
    static QSet<QByteArray> seen;
    if (seen.contains(what))
        return;
    seen.insert(what);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double ms = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    static const double first = ms;
    std::fprintf(stderr, "launch %.1f %.1f %s\n", ms, ms - first, what);
}

QStringList FVUtil_useChineseLanguage()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QStringList loaded;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return loaded;
    const QStringList folders = {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                 QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
    // "qt" is the catalogue that pulls in qtbase and the other modules' files.
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(app);
        if (translator->load(QStringLiteral("qt_zh_CN"), folder) && !translator->isEmpty()) {
            QCoreApplication::installTranslator(translator);
            loaded << QDir(folder).filePath(QStringLiteral("qt_zh_CN.qm"));
            break;
        }
        delete translator;
    }
    return loaded;
}

QImage FVUtil_readImage(const QString& path)
{
    // Without automatic detection the reader asks only the handler of the named format; with it,
    // Qt asks every plug-in first, loading them all (and the libraries they pull in) on the first image.
    QImageReader byName(path, QFileInfo(path).suffix().toLower().toLatin1());
    byName.setAutoDetectImageFormat(false);
    QImage image = byName.read();
    // A missing file would have the reader try every format's suffix, loading every plug-in too.
    if (image.isNull() && QFileInfo::exists(path))
        image = QImageReader(path).read();
    return image;
}
