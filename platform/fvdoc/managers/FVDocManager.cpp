#include "FVDocManager.h"
#include "FVDocEncryptManager.h"
#include "FVDocRenderQueue.h"
#include "FVDocument.h"
#include "FVHttpClient.h"

#include <fvbase/location.h>
#include "FVSaveFile.h"
#include "Log.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QReadLocker>
#include <QTemporaryFile>
#include <QUuid>
#include <QRegularExpression>

#include <algorithm>

FVDocManager::FVDocManager(QObject* parent) : QObject(parent) {}

FVDocManager::~FVDocManager()
{
    freeDocuments();
}

FVDocManager* FVDocManager::instance()
{
    static FVDocManager* self = nullptr;
    if (!self) {
        self = new FVDocManager;
        // The application's end frees what is still open or closing, even when no event
        // loop runs to deliver the deleteLater of a close.
        qAddPostRoutine([] { self->freeDocuments(); });
    }
    return self;
}

void FVDocManager::freeDocuments()
{
    const QList<Entry> open = m_docs;
    m_docs.clear();
    for (const Entry& e : open)
        delete e.doc;
    const QList<QPointer<FVDocument>> closing = m_closing;
    m_closing.clear();
    int freed = open.size();
    for (const QPointer<FVDocument>& doc : closing) {
        freed += !doc.isNull();
        delete doc.data();
    }
    if (freed > 0)
        Log::instance()->info(1, QStringLiteral("FVDocManager: freed %1 document(s) at exit").arg(freed));
}

void FVDocManager::track(const QString& name, FVDocument* doc)
{
    m_docs << Entry{name, doc};
    // A document saved into another file is known under that file from then on.
    connect(doc, &FVDocument::fileMoved, this, [this, doc] {
        for (Entry& e : m_docs)
            if (e.doc == doc)
                e.openedAs = doc->fileName();
    });
}

QList<FVDocument*> FVDocManager::documents() const
{
    QList<FVDocument*> r;
    for (const Entry& e : m_docs)
        r << e.doc;
    return r;
}

// An OFD package with an encryption entry. (A PDF that needs a password is found when it
// does not open, so that every other PDF is parsed once.)
static bool isEncryptedFile(const QString& path) { return FVDocEncryptManager::hasEncryptionEntry(path, true); }

static int sniffType(const QString& path)
{
    int t = FVDocument::docTypeForSuffix(QFileInfo(path).suffix());
    if (t >= 0)
        return t;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(8);
    if (head.startsWith("PK"))
        return FVDOC_TYPE_OFD;
    if (head.startsWith("%PDF"))
        return FVDOC_TYPE_PDF;
    return FVDOC_TYPE_PNG;
}

FVDocument* FVDocManager::open(const QString& pathIn, int& status)
{
    status = 6;
    m_lastOpenError.clear();
    const QString path = pathIn.trimmed();
    if (path.isEmpty())
        return nullptr;
    if (FVDocument* existing = getDoc(path)) {
        status = 0;
        return existing;
    }
    // A remote location the program cannot fetch (ftp://...) is not a local file name either.
    if (fvbase::isRemoteLocation(path) && !FVHttpClient::isRemote(path)) {
        status = 1;
        return nullptr;
    }
    if (FVHttpClient::isRemote(path)) {
        const QString name = FVHttpClient::remoteFileName(path);
        int type = FVDocument::docTypeForSuffix(QFileInfo(name).suffix());
        FVDocument* doc = FVDocument::createForType(type < 0 ? FVDOC_TYPE_OFD : type);
        doc->setUrl(path, name);
        auto* client = new FVHttpClient(doc);
        connect(client, &FVHttpClient::finished, doc, [doc, client, name](const QByteArray&, const QString& err) {
            client->deleteLater();
            doc->downloadFinished(client->takeFile(), name, err);
        });
        if (!client->get(path, QFileInfo(name).suffix())) {
            delete doc;
            status = 1;
            return nullptr;
        }
        track(path, doc);
        status = 0;
        return doc;
    }
    // A local name may carry query items ("a.ofd?docIndex=1&docVersion=2") after the file's
    // own path; the path text is split, never parsed as a URL (a '#' would become a fragment).
    QString file = path, query;
    if (!QFileInfo(path).isFile())
        for (int at = path.indexOf(QLatin1Char('?')); at > 0; at = path.indexOf(QLatin1Char('?'), at + 1))
            if (QFileInfo(path.left(at)).isFile()) {
                file = path.left(at);
                query = path.mid(at + 1);
                break;
            }
    const QFileInfo fi(file);
    if (!fi.isFile()) {
        status = 1;
        return nullptr;
    }
    const int type = sniffType(file);
    FVDocument* doc = FVDocument::createForType(type);
    if (!doc) {
        status = 2;
        return nullptr;
    }
    if (isEncryptedFile(file)) {
        // Returned locked: the encryption manager unlocks it and calls openLocalFile.
        doc->setLocalName(fi.absoluteFilePath());
        doc->prepareLocked();
        track(path, doc);
        status = 5;
        return doc;
    }
    QString err;
    doc->setLocalQuery(query);
    if (!doc->loadFile(file, &err)) {
        if (type == FVDOC_TYPE_PDF && fixdoc::Document::needsPassword(file)) {
            // Returned locked, as above: the user password opens it.
            doc->setLocalName(fi.absoluteFilePath());
            doc->prepareLocked();
            track(path, doc);
            status = 5;
            return doc;
        }
        delete doc;
        m_lastOpenError = err;
        status = 3;
        return nullptr;
    }
    track(path, doc);
    status = 0;
    return doc;
}

namespace {
// A new empty temporary file for a new document, kept until the document goes; empty when none
// could be made.
QString newScratchFile()
{
    QTemporaryFile tmp(QDir::temp().filePath(QStringLiteral("fvdoc_new_XXXXXX.ofd")));
    tmp.setAutoRemove(false);
    return tmp.open() ? tmp.fileName() : QString();
}
} // namespace

FVDocument* FVDocManager::newDocument(int& status)
{
    status = 6;
    const QString path = newScratchFile();
    if (path.isEmpty()) {
        status = 1;
        return nullptr;
    }
    auto engine = fixdoc::Document::createOfd(QSizeF(210, 297), 1);
    if (!engine || !engine->saveAs(path)) {
        QFile::remove(path);
        status = 3;
        return nullptr;
    }
    FVDocument* doc = FVDocument::createForType(FVDOC_TYPE_OFD);
    doc->setNewDocument(path);
    if (!doc->loadFile(path)) {
        delete doc;
        QFile::remove(path);
        status = 3;
        return nullptr;
    }
    track(path, doc);
    status = 0;
    return doc;
}

FVDocument* FVDocManager::newDocumentFrom(const QString& source, QString* error, QString* note)
{
    QString path;
    fixdoc::ConvertReport report;
    const int rc = convertForNew(source, {}, &path, &report);
    return adoptConverted(rc, path, report, error, note, source);
}

int FVDocManager::convertForNew(const QString& source, const std::function<bool(int, int)>& progress, QString* path,
                                fixdoc::ConvertReport* report)
{
    const QString made = newScratchFile();
    if (made.isEmpty())
        return 7;
    const int rc =
        documentConvertWithReport(source, made, QStringLiteral("ofd"), QStringLiteral("*"), progress, report);
    if (rc != 0) {
        QFile::remove(made);
        return rc;
    }
    if (path)
        *path = made;
    return 0;
}

FVDocument* FVDocManager::adoptConverted(int rc, const QString& path, const fixdoc::ConvertReport& report,
                                         QString* error, QString* note, const QString& source)
{
    FVDocument* doc = nullptr;
    if (rc == 0) {
        doc = FVDocument::createForType(FVDOC_TYPE_OFD);
        doc->setNewDocument(path, source);
        if (!doc->loadFile(path)) {
            delete doc;
            doc = nullptr;
        }
    }
    if (!doc) {
        if (!path.isEmpty())
            QFile::remove(path);
        if (error)
            *error = rc == 7   ? tr("无法新建文档")
                     : rc == 2 ? tr("文档已加密")
                     : rc == 3 ? tr("无法读取该文档")
                     : rc == 6 ? tr("已取消")
                               : tr("转换失败");
        return nullptr;
    }
    track(path, doc);
    if (note)
        *note = reportText(report);
    return doc;
}

void FVDocManager::close(const QString& nameOrPath)
{
    for (int i = 0; i < m_docs.size(); ++i) {
        FVDocument* doc = m_docs[i].doc;
        if (m_docs[i].openedAs == nameOrPath || doc->fileName() == nameOrPath || doc->originFileName() == nameOrPath) {
            m_docs.removeAt(i);
            // The temporary file of a never-saved document goes with it.
            if (doc->isNew() && !doc->originFileName().isEmpty())
                QFile::remove(doc->originFileName());
            m_closing.removeAll(nullptr);
            m_closing << doc;
            doc->deleteLater();
            return;
        }
    }
}

FVDocument* FVDocManager::getDoc(const QString& pathOrUrl)
{
    for (const Entry& e : m_docs)
        if (e.openedAs == pathOrUrl || e.doc->fileName() == pathOrUrl)
            return e.doc;
    // Another spelling of an open file ("./a.ofd", a link) is the same document.
    for (const Entry& e : m_docs)
        if (fvbase::sameLocation(e.openedAs, pathOrUrl) || fvbase::sameLocation(e.doc->fileName(), pathOrUrl))
            return e.doc;
    return nullptr;
}

namespace {

// A page number as typed: decimal digits only, at least 1.
bool parsePageNumber(const QString& text, int* out)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1)
        return false;
    *out = n;
    return true;
}

} // namespace

// The one reader of page-range texts, for the print dialog, the verbs and the print service
// alike: "*" and "all", numbers and ascending ranges, full-width commas and hyphens, spaces
// ignored; in the text's order, empty when the text names a page outside 1..count.
QList<int> FVDocManager::parseRange(const QString& range, int count)
{
    QList<int> out;
    QString t = range.trimmed();
    if (count <= 0 || t.isEmpty())
        return out;
    if (t == QLatin1String("*") || t.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        for (int i = 1; i <= count; ++i)
            out << i;
        return out;
    }
    t.replace(QChar(0xFF0C), QLatin1Char(',')); // full-width comma
    t.replace(QChar(0xFF0D), QLatin1Char('-')); // full-width hyphen
    t.remove(QLatin1Char(' '));
    for (const QString& item : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = item.split(QLatin1Char('-'), Qt::KeepEmptyParts);
        int from = 0, to = 0;
        if (ends.size() == 1 && parsePageNumber(ends[0], &from))
            to = from;
        else if (ends.size() != 2 || !parsePageNumber(ends[0], &from) || !parsePageNumber(ends[1], &to) || from > to)
            return {};
        if (to > count)
            return {};
        for (int p = from; p <= to; ++p)
            out << p;
    }
    return out;
}

int FVDocManager::getDocPageNum(const QString& path)
{
    auto doc = fixdoc::Document::open(path);
    return doc ? doc->pageCount() : -1;
}

// ---- conversion --------------------------------------------------------------

namespace {

// Saves a new engine document to `path`; a failure goes to the log with its reason.
bool saveNew(fixdoc::Document& doc, const QString& path)
{
    QString err;
    if (doc.saveAs(path, &err))
        return true;
    Log::instance()->info(1, QStringLiteral("FVDocManager: %1").arg(err));
    return false;
}

// What each page of a conversion may take: the page view's budget.
fixdoc::PageBudget pageBudget()
{
    const FVDocRenderQueue::Budget b = FVDocRenderQueue::defaultBudget();
    return {b.msecs, b.bytes};
}

// The pages of `src` into a new OFD written atomically to `dst`.
bool writeOfd(const fixdoc::Document& src, const QList<int>& pages, const QString& dst)
{
    auto out = fixdoc::Document::convertToOfd(src, pages, {}, nullptr, nullptr, pageBudget());
    return out && saveNew(*out, dst);
}

// Writes the image files, one per page at their own size, as a PDF into `dev`.
bool imagesToPdf(const QStringList& images, QIODevice* dev)
{
    QPdfWriter writer(dev);
    writer.setResolution(96);
    QPainter painter;
    for (int i = 0; i < images.size(); ++i) {
        auto img = fixdoc::Document::open(images[i]);
        if (!img || img->format() != fixdoc::Format::Image)
            return false;
        const QSizeF ps = img->pageSize(1);
        writer.setPageSize(QPageSize(ps * (72.0 / 96.0), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (i == 0 ? !painter.begin(&writer) : !writer.newPage())
            return false;
        if (!img->paint(&painter, 1))
            return false;
    }
    return painter.end();
}

// Writes page `page` at `scale` to `target` as an image file of `format` ("png", "jpeg", "bmp",
// "tiff") within the page view's budget; false, with the page and why in *why when it could not
// be rendered, when it could not be rendered or written. `abort` (may be empty) is asked while it
// renders. The page comes in the three-byte pixels that Qt's PNG, JPEG and TIFF writers take as
// they are (its BMP writer converts anything but four-byte pixels), so that no page-sized copy is
// made on the way out.
bool writePageImage(const fixdoc::Document& src, int page, double scale, const QByteArray& format,
                    const QString& target, const std::function<bool()>& abort = {}, QString* why = nullptr)
{
    const auto job = [&](const std::function<bool()>& stop, QString* error) {
        fixdoc::RenderRequest request;
        if (format != "bmp")
            request.format = QImage::Format_RGB888;
        request.abort = stop;
        return src.render(page, scale, 0, QRectF(), request, error);
    };
    QString reason;
    const QImage img = FVDocRenderQueue::renderWithin(job, FVDocRenderQueue::defaultBudget(), abort, &reason);
    if (img.isNull()) {
        if (why && !(abort && abort()))
            *why = QCoreApplication::translate("FVDocManager", "第 %1 页：%2").arg(page).arg(reason);
        return false;
    }
    // Encoded in memory first: the TIFF writer needs a device it can seek back in.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return img.save(&buffer, format.constData()) && FVUtil_saveFile(target, bytes);
}

bool writeImages(const fixdoc::Document& src, const QList<int>& pages, const QString& dst, const QByteArray& format,
                 double scale)
{
    const QFileInfo fi(dst);
    QStringList written;
    for (int i = 0; i < pages.size(); ++i) {
        const QString target = pages.size() == 1
                                   ? dst
                                   : fi.dir().filePath(QStringLiteral("%1_%2.%3").arg(fi.completeBaseName()).arg(i + 1).arg(fi.suffix()));
        if (!writePageImage(src, pages[i], scale, format, target)) {
            // A document converted in part is no result: the pages already written go again.
            for (const QString& f : written)
                QFile::remove(f);
            return false;
        }
        written << target;
    }
    return true;
}

QByteArray imageFormat(const QString& suffix)
{
    const QString s = suffix.toLower();
    if (s == QLatin1String("png"))
        return "png";
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
        return "jpeg";
    if (s == QLatin1String("bmp"))
        return "bmp";
    if (s == QLatin1String("tif") || s == QLatin1String("tiff"))
        return "tiff";
    return QByteArray();
}

bool writeAs(const fixdoc::Document& src, const QList<int>& pages, const QString& dst, const QString& dstSuffix,
             double scale)
{
    const QString s = dstSuffix.toLower();
    if (s == QLatin1String("ofd"))
        return writeOfd(src, pages, dst);
    if (s == QLatin1String("pdf")) {
        QString err;
        if (src.exportPdf(dst, pages, &err))
            return true;
        Log::instance()->info(1, QStringLiteral("FVDocManager: %1").arg(err));
        return false;
    }
    const QByteArray fmt = imageFormat(s);
    if (!fmt.isEmpty())
        return writeImages(src, pages, dst, fmt, scale > 0 ? scale : 150.0 / 96.0);
    return false;
}

} // namespace

namespace {

// The document's conversion into OFD, saved to `dst` only when it ran to its end: 0, 5 or 6.
int convertIntoOfd(const fixdoc::Document& src, const QList<int>& pages, const QString& dst,
                   const fixdoc::ConvertProgress& progress, fixdoc::ConvertReport* report)
{
    fixdoc::ConvertReport met;
    QString err;
    auto out = fixdoc::Document::convertToOfd(src, pages, progress, &met, &err, pageBudget());
    if (report)
        *report = met;
    if (met.cancelled) {
        Log::instance()->info(1, QStringLiteral("FVDocManager: conversion cancelled"));
        return 6;
    }
    if (!out) {
        Log::instance()->info(1, QStringLiteral("FVDocManager: %1").arg(err));
        return 5;
    }
    return saveNew(*out, dst) ? 0 : 5;
}

// Open, checked and ranged source for a conversion; 0 or the result code of why not.
int openForConvert(const QString& src, const QString& dst, const QString& pages, std::unique_ptr<fixdoc::Document>& doc,
                   QList<int>& list)
{
    if (src.isEmpty() || dst.isEmpty() || QFileInfo(src).absoluteFilePath() == QFileInfo(dst).absoluteFilePath())
        return 1;
    if (isEncryptedFile(src))
        return 2;
    doc = fixdoc::Document::open(src);
    if (!doc)
        return fixdoc::Document::needsPassword(src) ? 2 : 3;
    list = FVDocManager::parseRange(pages.isEmpty() ? QStringLiteral("*") : pages, doc->pageCount());
    return list.isEmpty() ? 4 : 0;
}

QString translated(const char* text) { return QCoreApplication::translate("FVDocManager", text); }

} // namespace

int FVDocManager::documentConvert(const QString& src, const QString& dst, const QString& srcSuffix,
                                  const QString& dstSuffix, int, const QString& pages, float scale)
{
    Q_UNUSED(srcSuffix);
    if (dstSuffix.compare(QLatin1String("ofd"), Qt::CaseInsensitive) == 0)
        return documentConvertWithReport(src, dst, dstSuffix, pages, {}, nullptr);
    std::unique_ptr<fixdoc::Document> doc;
    QList<int> list;
    if (const int rc = openForConvert(src, dst, pages, doc, list))
        return rc;
    return writeAs(*doc, list, dst, dstSuffix, scale) ? 0 : 5;
}

int FVDocManager::documentConvertWithReport(const QString& src, const QString& dst, const QString& dstSuffix,
                                            const QString& pages, const std::function<bool(int, int)>& progress,
                                            fixdoc::ConvertReport* report)
{
    if (report)
        *report = fixdoc::ConvertReport();
    std::unique_ptr<fixdoc::Document> doc;
    QList<int> list;
    if (const int rc = openForConvert(src, dst, pages, doc, list))
        return rc;
    if (dstSuffix.compare(QLatin1String("ofd"), Qt::CaseInsensitive) == 0)
        return convertIntoOfd(*doc, list, dst, progress, report);
    // Other targets are written in one go: a stop is noticed only before they start.
    if (progress && !progress(0, list.size())) {
        if (report)
            report->cancelled = true;
        return 6;
    }
    return writeAs(*doc, list, dst, dstSuffix, 0) ? 0 : 5;
}

int FVDocManager::mergeForNew(const QStringList& sources, const std::function<bool(int, int)>& progress, QString* path,
                              fixdoc::ConvertReport* report, QString* failed)
{
    // One file is what "从文件新建" makes of it.
    if (sources.size() == 1)
        return convertForNew(sources.first(), progress, path, report);
    std::vector<std::unique_ptr<fixdoc::Document>> docs;
    QList<const fixdoc::Document*> list;
    for (const QString& source : sources) {
        const int rc = isEncryptedFile(source) ? 2 : 0;
        auto doc = rc ? nullptr : fixdoc::Document::open(source);
        if (!doc || doc->pageCount() < 1) {
            if (failed)
                *failed = source;
            return rc ? rc : !doc && fixdoc::Document::needsPassword(source) ? 2 : 3;
        }
        list << doc.get();
        docs.push_back(std::move(doc));
    }
    // Converted as one file is, each with its outline, links and (the first's) information.
    fixdoc::ConvertReport met;
    QString err;
    int bad = -1;
    auto out = fixdoc::Document::convertToOfd(list, progress, &met, &err, &bad, pageBudget());
    if (met.cancelled) {
        if (report)
            report->cancelled = true;
        return 6;
    }
    if (!out) {
        Log::instance()->info(1, QStringLiteral("FVDocManager: %1").arg(err));
        if (failed && bad >= 0)
            *failed = sources.value(bad);
        return 5;
    }
    const QString made = newScratchFile();
    if (made.isEmpty())
        return 7;
    if (!saveNew(*out, made)) {
        QFile::remove(made);
        return 5;
    }
    if (report)
        *report = met;
    if (path)
        *path = made;
    return 0;
}

QString FVDocManager::reportText(const fixdoc::ConvertReport& report)
{
    QStringList lines;
    // Runs of pages as "3-8", and a long list cut short: a scanned book is one picture a page.
    auto listed = [&lines](QList<int> pages, const char* some, const char* many) {
        if (pages.isEmpty())
            return;
        std::sort(pages.begin(), pages.end());
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        QStringList runs;
        for (int i = 0; i < pages.size(); ++i) {
            int j = i;
            while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
                ++j;
            runs << (j > i + 1 ? QStringLiteral("%1-%2").arg(pages[i]).arg(pages[j]) : QString::number(pages[i]));
            if (j == i + 1)
                runs << QString::number(pages[j]);
            i = j;
        }
        const int shown = 20;
        const QString list = runs.mid(0, shown).join(QStringLiteral("、"));
        if (runs.size() > shown)
            lines << translated(many).arg(list).arg(pages.size());
        else
            lines << translated(some).arg(list);
    };
    listed(report.picturePages, QT_TRANSLATE_NOOP("FVDocManager", "以下页面以图片形式转换：第 %1 页"),
           QT_TRANSLATE_NOOP("FVDocManager", "以下页面以图片形式转换：第 %1 页等，共 %2 页"));
    listed(report.blankPages, QT_TRANSLATE_NOOP("FVDocManager", "以下页面过于复杂，只转换了其中的文字：第 %1 页"),
           QT_TRANSLATE_NOOP("FVDocManager", "以下页面过于复杂，只转换了其中的文字：第 %1 页等，共 %2 页"));
    listed(report.annotationPages, QT_TRANSLATE_NOOP("FVDocManager", "以下页面的批注无法读取，未能保留：第 %1 页"),
           QT_TRANSLATE_NOOP("FVDocManager", "以下页面的批注无法读取，未能保留：第 %1 页等，共 %2 页"));
    if (report.pictureAreas > 0)
        lines << translated(QT_TRANSLATE_NOOP("FVDocManager", "%1 处透明效果或渐变以图片形式转换"))
                     .arg(report.pictureAreas);
    if (report.boxedTextClips > 0)
        lines << translated(QT_TRANSLATE_NOOP("FVDocManager", "%1 处文字裁剪的字形无法读取，以字形所占区域代替"))
                     .arg(report.boxedTextClips);
    if (report.signaturesDropped)
        lines << translated("原文档的签名不会被转换");
    return lines.join(QLatin1Char('\n'));
}

int FVDocManager::documentSplit(const QString& src, const QString& dst, const QString& suffix, const QString& range)
{
    if (src.isEmpty() || dst.isEmpty() || QFileInfo(src).absoluteFilePath() == QFileInfo(dst).absoluteFilePath())
        return 0;
    if (isEncryptedFile(src))
        return 2;
    auto doc = fixdoc::Document::open(src);
    if (!doc)
        return 0;
    const QList<int> list = parseRange(range, doc->pageCount());
    if (list.isEmpty())
        return 0;
    return writeAs(*doc, list, dst, suffix.isEmpty() ? QFileInfo(dst).suffix() : suffix, 0) ? 1 : 0;
}

int FVDocManager::docConvertFromMutilFile(const QString& target, const QString&, const QStringList& images)
{
    if (target.isEmpty() || images.isEmpty())
        return 0;
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        return FVUtil_saveFile(target, [&images](QIODevice* dev) { return imagesToPdf(images, dev); }) ? 1 : 0;
    }
    if (suffix != QLatin1String("ofd"))
        return 0;
    auto out = fixdoc::Document::createOfd(QSizeF(210, 297), 1);
    if (!out)
        return 0;
    for (const QString& path : images) {
        auto img = fixdoc::Document::open(path);
        if (!img || img->format() != fixdoc::Format::Image)
            return 0;
        if (!out->insertPages(out->pageCount(), *img, {1}))
            return 0;
    }
    // The blank first page of the new package goes last after the inserts; drop it.
    if (!out->deletePage(out->pageCount()))
        return 0;
    return saveNew(*out, target) ? 1 : 0;
}

// ---- export of an open document ----------------------------------------------

namespace {

// One image per page, "<page>.<suffix>" beside dst; the files of this run go again on failure.
int exportImages(const fixdoc::Document& src, const QList<int>& pages, const QString& dst, const QByteArray& format,
                 int dpi, const std::function<bool()>& abort, QString* why)
{
    const QFileInfo fi(dst);
    const double scale = (dpi > 0 ? dpi : 96) / 96.0;
    QStringList written;
    int rc = 0;
    for (int page : pages) {
        if (abort && abort()) {
            rc = 1;
            break;
        }
        const QString target = fi.dir().filePath(QStringLiteral("%1.%2").arg(page).arg(fi.suffix()));
        if (!writePageImage(src, page, scale, format, target, abort, why)) {
            rc = abort && abort() ? 1 : 2;
            break;
        }
        written << target;
    }
    if (rc != 0)
        for (const QString& f : written)
            QFile::remove(f);
    return rc;
}

int exportText(const fixdoc::Document& src, const QList<int>& pages, const QString& dst,
               const std::function<bool()>& abort)
{
    QStringList texts;
    for (int page : pages) {
        if (abort && abort())
            return 1;
        texts << src.pageString(page);
    }
    return FVUtil_saveFile(dst, texts.join(QLatin1Char('\n')).toUtf8()) ? 0 : 2;
}

} // namespace

int FVDocManager::exportPages(const fixdoc::Document& src, const QList<int>& pages, const QString& dst, int dpi,
                              const std::function<bool()>& abort, QString* why)
{
    if (pages.isEmpty() || dst.isEmpty())
        return 2;
    const QString suffix = QFileInfo(dst).suffix().toLower();
    if (suffix == QLatin1String("txt"))
        return exportText(src, pages, dst, abort);
    if (suffix == QLatin1String("pdf")) {
        QString err;
        if (src.exportPdf(dst, pages, abort, &err))
            return 0;
        if (abort && abort())
            return 1;
        Log::instance()->info(1, QStringLiteral("FVDocManager: %1").arg(err));
        return 2;
    }
    if (suffix == QLatin1String("ofd")) {
        // The copy is written in one go: a cancel is noticed only before it starts.
        if (abort && abort())
            return 1;
        return writeOfd(src, pages, dst) ? 0 : 2;
    }
    const QByteArray format = imageFormat(suffix);
    return format.isEmpty() ? 2 : exportImages(src, pages, dst, format, dpi, abort, why);
}

int FVDocManager::readEngine(const FVDocument* doc, const std::function<int(const fixdoc::Document&)>& work, int none)
{
    if (!doc)
        return none;
    QReadLocker lock(doc->engineLock());
    const fixdoc::Document* engine = doc->engine();
    return engine ? work(*engine) : none;
}
