// Owns every open document; opening of local files and URLs, conversion and split.
#ifndef FVDOCMANAGER_H
#define FVDOCMANAGER_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class FVDocument;
namespace fixdoc {
class Document;
struct ConvertReport;
}

class FVDocManager : public QObject {
    Q_OBJECT
public:
    static FVDocManager* instance();

    // Status: 0 ok, 5 encrypted (the document is returned locked), other values failure.
    FVDocument* open(const QString& path, int& status);
    // Why the last open() failed, in the engine's words (empty when it did not fail or gave none).
    QString lastOpenError() const { return m_lastOpenError; }
    void close(const QString& nameOrPath);
    FVDocument* getDoc(const QString& pathOrUrl);
    // A new empty OFD document of one A4 page, kept in a temporary file until saved.
    FVDocument* newDocument(int& status);
    // A new OFD document converted from the whole file at `source` (OFD, PDF or image: text,
    // paths, pictures, outline, information and links), kept in a temporary file until saved.
    // Null with *error set when it could not be made; *note gets reportText() of the conversion.
    FVDocument* newDocumentFrom(const QString& source, QString* error, QString* note = nullptr);
    // newDocumentFrom in two steps, so that the conversion can run away from the GUI thread.
    // First, any thread: converts the whole of `source` into a new temporary OFD file, *path,
    // with `progress` as in documentConvertWithReport. Result as there, or 7 when no temporary
    // file could be made; on any failure nothing is left behind and *path is untouched.
    static int convertForNew(const QString& source, const std::function<bool(int, int)>& progress, QString* path,
                             fixdoc::ConvertReport* report);
    // First, any thread: the pages of every file of `sources`, in order, as a new temporary OFD
    // file *path, each converted as convertForNew converts it (its outline, in turn, and links;
    // the first file's information); `progress` counts the pages of all files and *failed names
    // the file that could not be read. Page numbers in *report are the new document's.
    static int mergeForNew(const QStringList& sources, const std::function<bool(int, int)>& progress, QString* path,
                           fixdoc::ConvertReport* report, QString* failed);
    // Then, GUI thread: opens convertForNew's file as a new document (rc its result); null with
    // *error set, and the file removed, when it cannot.
    // `source` is the file it was made from (the first, of several), for the name it is saved under.
    FVDocument* adoptConverted(int rc, const QString& path, const fixdoc::ConvertReport& report, QString* error,
                               QString* note, const QString& source = QString());
    QList<FVDocument*> documents() const;

    static int documentConvert(const QString& src, const QString& dst, const QString& srcSuffix,
                               const QString& dstSuffix, int flag = 1, const QString& pages = QStringLiteral("*"),
                               float scale = 0.0f);
    // As documentConvert, with progress and report. Result: 0 written, 1 bad paths, 2 encrypted, 3 unreadable source, 4
    // bad page range, 5 failed, 6 cancelled through `progress`. Nothing partial is left at dst. `progress` (pages done,
    // total; false stops) is asked after each page of an OFD target; `report`, when given, receives what the conversion
    // met. Any thread.
    static int documentConvertWithReport(const QString& src, const QString& dst, const QString& dstSuffix,
                                         const QString& pages, const std::function<bool(int, int)>& progress,
                                         fixdoc::ConvertReport* report);
    // The user's words for a finished conversion's report: the pages that came in as pictures,
    // pages whose annotations were lost and a dropped signature, one sentence a line; empty when
    // there is nothing to say.
    static QString reportText(const fixdoc::ConvertReport& report);
    static int documentSplit(const QString& src, const QString& dst, const QString& suffix, const QString& range);
    static int getDocPageNum(const QString& path);
    static int docConvertFromMutilFile(const QString& target, const QString& format, const QStringList& images);

    // Exports `pages` of `src` in the format of dst's suffix: ofd, pdf, txt (UTF-8, pages joined
    // by a line break) or an image format (jpg, png, bmp, tif/tiff), each page then written as
    // "<page>.<suffix>" in dst's folder at `dpi`, each within the page view's render budget.
    // `abort` is asked between pages, and inside a page image's render. Nothing partial is left
    // behind. Result: 0 written, 1 cancelled, 2 failed (*why, when given, names a page image that
    // could not be rendered and why).
    static int exportPages(const fixdoc::Document& src, const QList<int>& pages, const QString& dst, int dpi,
                           const std::function<bool()>& abort, QString* why = nullptr);

    // Runs `work` on the document's engine under its read lock, so that no reload or page edit
    // swaps it meanwhile; work's answer, or `none` when nothing is loaded. Any thread.
    static int readEngine(const FVDocument* doc, const std::function<int(const fixdoc::Document&)>& work, int none);

    // Page ranges ("all", "*", "3", "2-5", "1,3,5-8") against a page count; empty when invalid.
    static QList<int> parseRange(const QString& range, int pageCount);

private:
    explicit FVDocManager(QObject* parent = nullptr);
    ~FVDocManager() override;
    struct Entry {
        QString openedAs;
        FVDocument* doc;
    };
    // Keeps `doc`, opened as `name`, in the list of open documents.
    void track(const QString& name, FVDocument* doc);
    // Deletes every document, open or closed but not yet deleted (the program's end).
    void freeDocuments();
    QList<Entry> m_docs;
    QList<QPointer<FVDocument>> m_closing;   // closed, waiting for their deleteLater
    QString m_lastOpenError;
};

#endif
