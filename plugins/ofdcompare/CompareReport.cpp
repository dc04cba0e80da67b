#include "CompareReport.h"

#include "CentralWidget.h"
#include "CompareDocInfo.h"
#include "CompareLog.h"
#include "CompareScene.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("CompareReport", text); }

// 96 dots per inch, so that a page image of page units becomes a page of the compared size.
constexpr int kDotsPerMeter = 3780;

struct Swatch {
    QColor colour;
    const char* text;
};

// Rows 1 to 13 of the summary: differences, mode and both documents; pages no comparison reached
// get a line below the page list, which moves what follows down. The height of that line.
int drawFacts(QPainter& p, const CentralWidget& c)
{
    const QList<_diff_loc> records = c.shownRecords();
    const QList<int> uncompared = c.uncomparedPages();
    p.drawText(QPoint(100, 150), tr("对比差异："));
    const QString same = c.sameWords();
    p.drawText(QPoint(150, 180),
               same.isEmpty() ? tr("总差异数：%1处").arg(records.size()) : tr("总差异数：%1").arg(same));
    p.drawText(QPoint(150, 210), tr("差异页码：") + CompareDocInfo::pageList(records));
    const int shift = uncompared.isEmpty() ? 0 : 30;
    if (shift)
        p.drawText(QPoint(150, 240), tr("未对比页：%1").arg(CompareDocInfo::pageRanges(uncompared)));
    p.drawText(QPoint(100, 260 + shift), tr("对比模式：") + (c.shownKind() == 1 ? tr("版面对比") : tr("文本对比")));
    p.drawText(QPoint(100, 310 + shift), tr("文档信息："));
    int y = 340 + shift;
    for (const auto& side : {qMakePair(tr("源文档"), c.leftDoc), qMakePair(tr("对比文档"), c.rightDoc)}) {
        p.drawText(QPoint(150, y), side.first);
        for (const QString& line : CompareDocInfo::lines(side.second)) {
            y += 30;
            p.drawText(QPoint(180, y), line);
        }
        y += 30;
    }
    return shift;
}

// Rows 14 to 18, `shift` lower: the legend of the text marks, then the hint (at the legend's
// place in layout mode).
void drawLegend(QPainter& p, bool layout, int shift)
{
    if (layout) {
        p.drawText(QPoint(100, 600 + shift), tr("提示：产品为对比辅助工具"));
        return;
    }
    p.drawText(QPoint(100, 600 + shift), tr("颜色说明"));
    const Swatch swatches[] = {
        {QColor(72, 127, 253), "新增"}, {QColor(230, 36, 36), "删除"}, {QColor(10, 187, 216), "替换"}};
    int x = 150;
    for (const Swatch& s : swatches) {
        p.fillRect(QRect(x, 620 + shift, 10, 10), s.colour);
        p.drawText(QPoint(x + 15, 630 + shift), tr(s.text));
        x += 70;
    }
    p.drawText(QPoint(100, 680 + shift), tr("提示：产品为对比辅助工具"));
}

// Saves `image` as a new PNG in `dir`; its path, or empty when it could not be written.
QString savePage(QImage image, const QTemporaryDir& dir)
{
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    const QString path = dir.filePath(QUuid::createUuid().toString() + QStringLiteral(".png"));
    return image.save(path) ? path : QString();
}

// The report's images in page order: the summary, then each compared page with its marks;
// empty when one of them could not be made, as a report missing a page would mislead.
QStringList writePages(CentralWidget& central, const QTemporaryDir& dir)
{
    QStringList paths{savePage(CompareReport::summaryImage(central), dir)};
    const int count = central.rightDoc->getPageCount();
    for (int page = 1; page <= count && !paths.last().isEmpty(); ++page) {
        std::unique_ptr<QImage> image(central.rightScene->getDiffPage(page));
        if (!image) {
            qCWarning(lcCompare) << "report: page" << page << "could not be rendered";
            return QStringList();
        }
        paths.append(savePage(*image, dir));
    }
    return paths.last().isEmpty() ? QStringList() : paths;
}

bool exportable(FVDocument* doc) { return doc->getDocProperty(QStringLiteral("PermsExport"), -1, true).toBool(); }

} // namespace

namespace CompareReport {

QString defaultName(const QString& comparedFile, const QDate& date)
{
    return tr("%1_对比结果%2.ofd")
        .arg(QFileInfo(comparedFile).completeBaseName(), date.toString(QStringLiteral("yyyyMMdd")));
}

bool exportPermitted(const CentralWidget& central)
{
    return central.leftDoc && central.rightDoc && exportable(central.leftDoc) && exportable(central.rightDoc);
}

QImage summaryImage(const CentralWidget& central)
{
    if (!central.leftDoc || !central.rightDoc)
        return QImage();
    QImage image(central.rightDoc->getPageSize(1), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(255, 0, 0));
    QFont font;
    font.setPixelSize(13);
    painter.setFont(font);
    const int shift = drawFacts(painter, central);
    drawLegend(painter, central.shownKind() == 1, shift);
    return image;
}

} // namespace CompareReport

bool CentralWidget::exportCompare(const QString& path)
{
    // A run that could not compare has no result to report: the command has said why.
    if (!leftDoc || !rightDoc || rightDoc->getPageCount() <= 0 || lastRun.outcome == CompareRunInfo::Unavailable)
        return false;
    bool written = false;
    if (CompareReport::exportPermitted(*this)) {
        // The page images live in a folder of their own, removed on every road.
        QTemporaryDir dir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)
                          + QStringLiteral("/fvcompare-XXXXXX"));
        const QStringList images = dir.isValid() ? writePages(*this, dir) : QStringList();
        written = !images.isEmpty() && FVDocManager::docConvertFromMutilFile(path, QString(), images) != 0;
    }
    if (!written)
        FVMessageBox::information(this, tr("提示"), tr("导出失败！"), 1024, 1);
    return written;
}
