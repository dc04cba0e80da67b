// Annotations drawn on a PDF through the annotation manager are real PDF annotations that
// another reader (poppler, qpdf) finds after saving, appended as an incremental update.
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "fvdocopen.h"
#include "filebytes.h"
#include "samples.h"
#include <fixdoc/fixdocument.h>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Engine boundaries are in 96 dpi pixels and poppler sizes are in points, so 120 px becomes 90 pt.
const double kPxToPt = 72.0 / 96.0;

// Null when poppler can't load the file. The caller owns the document, which has to outlive the
// pages and annotations read from it.
std::unique_ptr<Poppler::Document> popplerOpen(const QString& path)
{
    return std::unique_ptr<Poppler::Document>(Poppler::Document::load(path));
}

// Takes a page number counted from 1, while poppler counts from 0. The caller owns the returned
// annotations and deletes them; a missing page gives an empty list.
QList<Poppler::Annotation*> pageAnnots(Poppler::Document* doc, int page)
{
    std::unique_ptr<Poppler::Page> p(doc->page(page - 1));
    return p ? p->annotations() : QList<Poppler::Annotation*>();
}

// The form's field values, name by name, as text.
QMap<QString, QString> formValues(Poppler::Document* doc, int page)
{
    QMap<QString, QString> r;
    std::unique_ptr<Poppler::Page> p(doc->page(page - 1));
    // Poppler hands over ownership of the fields, so each is deleted once its value is read. Kinds
    // other than text and button are left out of the map.
    for (Poppler::FormField* f : p->formFields()) {
        if (f->type() == Poppler::FormField::FormText)
            r.insert(f->fullyQualifiedName(), static_cast<Poppler::FormFieldText*>(f)->text());
        else if (f->type() == Poppler::FormField::FormButton)
            r.insert(f->fullyQualifiedName(), static_cast<Poppler::FormFieldButton*>(f)->state() ? "on" : "off");
        delete f;
    }
    return r;
}

} // namespace

class TestPdfAnnots : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_n = 0;

    // The counter goes in front of the file name, as in "1-annots__form.pdf", so data rows using
    // the same sample never write to each other's copy.
    QString copy(const QString& sample)
    {
        return fvCopySample(sample, m_dir.filePath(QStringLiteral("%1-%2").arg(++m_n).arg(sample.section('/', -1))));
    }

private slots:
    // Poppler's subtypes are coarser than the tools: polygon, polyline and cloud all come back as
    // ALine, and the four text markups as AHighlight. The exact tool is checked later, when the
    // mark is looked up for deletion by its type.
    void toolsWriteTheirKind_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("subtype");
        QTest::addColumn<bool>("filled");
        using A = Poppler::Annotation;
        QTest::newRow("pen") << int(ANNOT_PEN) << int(A::AInk) << false;
        QTest::newRow("range") << int(ANNOT_RANGE) << int(A::AGeom) << false;
        QTest::newRow("print mask") << int(ANNOT_PRINT_MASK) << int(A::AGeom) << true;
        QTest::newRow("circle") << int(ANNOT_CIRCLE) << int(A::AGeom) << false;
        QTest::newRow("line") << int(ANNOT_LINE) << int(A::ALine) << false;
        QTest::newRow("arrow") << int(ANNOT_ARROW) << int(A::ALine) << false;
        QTest::newRow("free text") << int(ANNOT_FREETEXT) << int(A::AText) << false;
        QTest::newRow("note box") << int(ANNOT_NOTEBOX) << int(A::AText) << false;
        QTest::newRow("polygon") << int(ANNOT_POLYGON) << int(A::ALine) << false;
        QTest::newRow("polyline") << int(ANNOT_POLYLINE) << int(A::ALine) << false;
        QTest::newRow("handwriting") << int(ANNOT_HANDWRITING) << int(A::AInk) << false;
        QTest::newRow("cloud") << int(ANNOT_CLOUD) << int(A::ALine) << false;
        QTest::newRow("highlight") << int(ANNOT_HIGHLIGHT) << int(A::AHighlight) << false;
        QTest::newRow("underline") << int(ANNOT_UNDERLINE) << int(A::AHighlight) << false;
        QTest::newRow("squiggly") << int(ANNOT_SQUIGGLY) << int(A::AHighlight) << false;
        QTest::newRow("strike-out") << int(ANNOT_STRIKEOUT) << int(A::AHighlight) << false;
        QTest::newRow("link") << int(ANNOT_LINK) << int(A::ALink) << false;
    }
    void toolsWriteTheirKind()
    {
        FV_REQUIRE_SAMPLES();
        QFETCH(int, tool);
        QFETCH(int, subtype);
        QFETCH(bool, filled);
        const QString path = copy(QStringLiteral("pdf/annots__form.pdf"));
        QVERIFY(!path.isEmpty());
        // Kept for two uses: the prefix comparison after saving, and rendering the page as it was
        // once the file on disk has changed.
        const QByteArray before = fvReadBytes(path);
        int oldCount = 0;
        QMap<QString, QString> oldForm;
        {
            auto pdf = popplerOpen(path);
            const auto old = pageAnnots(pdf.get(), 2);
            oldCount = old.size();
            qDeleteAll(old);
            oldForm = formValues(pdf.get(), 2);
        }
        // Declared outside the block because the document is closed at its end, before poppler
        // opens the saved file.
        QRectF drawn;
        {
            auto doc = fvOpenDocument(path);
            FVDocAnnotManager* m = doc->getAnnotManager();
            QVERIFY(m);
            stAnnotation pen;
            pen.author = QStringLiteral("张三");
            pen.penColor = QColor(0, 0, 255);
            pen.lineWidth = 3;
            pen.opacity = 60;
            m->setAnnotationArg(&pen);
            if (tool == ANNOT_LINK) {
                m->addLinkAnnot(QVector<QPoint>{QPoint(100, 300), QPoint(220, 360)}, 2, 1, QStringLiteral("https://example.com/"), QString());
            } else {
                // The same rectangle and points go to every tool but the link, so those rows
                // differ only in the tool number.
                const QVector<QPointF> pts{QPointF(100, 300), QPointF(160, 360), QPointF(220, 310)};
                QVERIFY(m->addAnnot(2, tool, QRectF(100, 300, 120, 60), pts, QStringLiteral("备注文字")));
            }
            const QList<fixdoc::Annotation> mine = doc->engine()->annotations(2);
            QVERIFY(!mine.isEmpty());
            // Relies on a new annotation being last in the page's list. The box comes from the
            // engine, not from the rectangle passed in, so a tool may adjust its bounds and still
            // match.
            drawn = mine.last().boundary;
            QVERIFY(doc->isDocModifyed());
            QVERIFY(doc->save());
        }
        const QByteArray after = fvReadBytes(path);
        // Growth is checked first, since an untouched file would also pass the prefix comparison
        // below.
        QVERIFY(after.size() > before.size());
        QCOMPARE(after.left(before.size()), before); // an incremental update

        auto pdf = popplerOpen(path);
        QVERIFY(pdf);
        const QList<Poppler::Annotation*> annots = pageAnnots(pdf.get(), 2);
        QCOMPARE(annots.size(), oldCount + 1);
        Poppler::Annotation* a = nullptr;
        // The name prefix tells the new annotation from those the sample already had.
        for (Poppler::Annotation* x : annots)
            if (x->uniqueName().startsWith(QLatin1String("fv-annot-")))
                a = x;
        QVERIFY(a);
        QCOMPARE(int(a->subType()), subtype);
        std::unique_ptr<Poppler::Page> page(pdf->page(1));
        const QSizeF ps = page->pageSizeF();
        // Poppler gives boundaries as fractions of the page, so they are scaled by its size: x =
        // 0.125 on a page 600 pt wide is 75 pt, which is 100 px in the engine.
        const QRectF box(a->boundary().x() * ps.width(), a->boundary().y() * ps.height(),
                         a->boundary().width() * ps.width(), a->boundary().height() * ps.height());
        const QRectF want(drawn.x() * kPxToPt, drawn.y() * kPxToPt, drawn.width() * kPxToPt, drawn.height() * kPxToPt);
        // Edges are compared instead of sizes, each within one point, so a shifted box fails as
        // well as a stretched one.
        QVERIFY2(
            qAbs(box.left() - want.left()) < 1 && qAbs(box.top() - want.top()) < 1
                && qAbs(box.right() - want.right()) < 1 && qAbs(box.bottom() - want.bottom()) < 1,
            qPrintable(QStringLiteral("box %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        // A link is no markup annotation: poppler reads no author or opacity for it.
        if (tool != ANNOT_LINK) {
            QCOMPARE(a->author(), QStringLiteral("张三"));
            QCOMPARE(a->style().color().rgb(), QColor(0, 0, 255).rgb());
            // A highlight is at most half opaque, so that the text stays readable.
            QVERIFY(qAbs(a->style().opacity() - (tool == ANNOT_HIGHLIGHT ? 0.5 : 0.6)) < 0.02);
        }
        // The downcast holds because the subtype was already compared with AGeom, and a failed
        // QCOMPARE leaves the function.
        if (tool == ANNOT_PRINT_MASK || filled) {
            auto* g = static_cast<Poppler::GeomAnnotation*>(a);
            QVERIFY(g->geomInnerColor().isValid());
            // A mask left out of printing would let the content under it appear on paper.
            QVERIFY(!(a->flags() & Poppler::Annotation::DenyPrint));
        }
        qDeleteAll(annots);
        // Saving an annotation must leave the field values on the page as they were.
        QCOMPARE(formValues(pdf.get(), 2), oldForm);

        // What was drawn shows where it was drawn (links show nothing).
        if (tool != ANNOT_LINK) {
            // At 72 dpi one pixel is one point, so the expected box in points serves directly as a
            // pixel rectangle.
            const QImage now = page->renderToImage(72, 72);
            std::unique_ptr<Poppler::Document> orig(Poppler::Document::loadFromData(before));
            std::unique_ptr<Poppler::Page> origPage(orig->page(1));
            const QImage was = origPage->renderToImage(72, 72);
            // Rounded outwards to whole pixels, then clipped so that pixel() is never asked for a
            // position outside the image.
            const QRect r = want.toAlignedRect().intersected(now.rect());
            int differ = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    differ += now.pixel(x, y) != was.pixel(x, y);
            QVERIFY2(differ > 0, "the annotation is not drawn");
        }

        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        // The structural check is optional and is passed over where qpdf isn't installed. It exits
        // with a nonzero code for warnings too, so those also fail the row.
        if (!qpdf.isEmpty()) {
            QProcess p;
            p.start(qpdf, {QStringLiteral("--check"), path});
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardOutput() + p.readAllStandardError());
        }

        // Deleting it and saving leaves one fewer, again as an update.
        {
            auto doc = fvOpenDocument(path);
            FVDocAnnotManager* m = doc->getAnnotManager();
            m->refreshAnnotList();
            const QList<stAnnotMark> marks = m->getPageAnnots(2);
            void* mine = nullptr;
            // The mark must come back from the file with its exact tool and author. This tells
            // polygon from polyline, and covers the author of a link, which poppler doesn't
            // report.
            for (const stAnnotMark& mark : marks)
                if (mark.type == tool && mark.creator == QStringLiteral("张三"))
                    mine = mark.handle;
            QVERIFY(mine);
            QVERIFY(m->deleteAnnot(mine));
            QVERIFY(doc->save());
        }
        // The first save's bytes must survive as a prefix too, so the deletion is appended and not
        // written over them.
        QCOMPARE(fvReadBytes(path).left(after.size()), after);
        pdf = popplerOpen(path);
        const auto left = pageAnnots(pdf.get(), 2);
        QCOMPARE(left.size(), oldCount);
        qDeleteAll(left);
    }

    // Every kind already in the file is listed, the form's widgets and links included.
    void foreignAnnotationsAreListed()
    {
        FV_REQUIRE_SAMPLES();
        auto doc = fvOpenDocument(copy(QStringLiteral("pdf/annots__form.pdf")));
        QStringList kinds;
        for (int page = 1; page <= 2; ++page)
            for (const fixdoc::Annotation& a : doc->engine()->annotations(page))
                kinds << a.subtype;
        // Links and widgets are counted exactly over both pages, while one text note is enough.
        // The joined list is only the failure message.
        QVERIFY2(kinds.count(QStringLiteral("Link")) == 2, qPrintable(kinds.join(',')));
        QVERIFY2(kinds.contains(QStringLiteral("Text")), qPrintable(kinds.join(',')));
        QVERIFY2(kinds.count(QStringLiteral("Widget")) == 2, qPrintable(kinds.join(',')));
        bool uri = false;
        // Looks only for the presence of the URI key among the first page's parameters, not for
        // its value.
        for (const fixdoc::Annotation& a : doc->engine()->annotations(1))
            for (const auto& p : a.parameters)
                uri = uri || p.first == QLatin1String("URI");
        QVERIFY(uri);
    }
};

// The class is declared in a .cpp file, so its moc output is included here, after the definition
// it needs.
QTEST_MAIN(TestPdfAnnots)
#include "tst_fvdoc_pdfannots.moc"
