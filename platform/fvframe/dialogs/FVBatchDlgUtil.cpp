/*
 * Helpers for batch dialogs: file filters, combo styling, the output folder and status cells with
 * links. The chosen folder is stored in the label itself: chooseOutputFolder writes the full path
 * to the tooltip and a shortened one to the text, and outputFolderFor reads it back. statusText
 * and linkPath are a pair, one encoding a path as a link and the other decoding it.
 */
#include "FVBatchDlgUtil.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QUrl>

namespace FVBatchDlgUtil {

QString filterOf(int formatCode)
{
    switch (formatCode) {
    case 0: return QCoreApplication::translate("FVBatchDlg", "版式文档(*.ofd)");
    case 4: return QCoreApplication::translate("FVBatchDlg", "版式文档(*.pdf)");
    case 5: return QCoreApplication::translate("FVBatchDlg", "图片文件(*.png)");
    case 6: return QCoreApplication::translate("FVBatchDlg", "图片文件(*.jpg)");
    // An unknown code gives an empty filter.
    default: return QString();
    }
}

void styleCombo(QComboBox* combo, int px)
{
    const QString w = QString::number(FVUtil_scalePixel(px));
    combo->setStyleSheet(QStringLiteral("QDialog QComboBox{min-width:%1;max-width:%2;}"
                                        "QComboBox QAbstractItemView::item{height:35px;}")
                             .arg(w, w));
    // The item height set above takes effect only with a styled delegate; the combo as parent
    // deletes it in time.
    combo->setItemDelegate(new QStyledItemDelegate(combo));
}

void chooseOutputFolder(QWidget* dialog, QComboBox* combo, QLabel* outDirLabel, int index)
{
    if (index == 1) {
        const QString dir = getExistingDirectory(dialog, QCoreApplication::translate("FVBatchDlg", "选择目录"),
                                                 FVGlobalManager::instance()->lastOpenFilePath());
        if (!dir.isEmpty()) {
            outDirLabel->setToolTip(dir);
            outDirLabel->setText(outDirLabel->fontMetrics().elidedText(dir, Qt::ElideMiddle, outDirLabel->width()));
            return;
        }
        // No folder was picked, so the combo returns to its first entry and the label is cleared
        // below, which sends outputs to the source's own folder again.
        combo->setCurrentIndex(0);
    }
    outDirLabel->clear();
    outDirLabel->setToolTip(QString());
}

QString outputFolderFor(const QLabel* outDirLabel, const QString& source)
{
    // The text only tells whether a folder was chosen, as it may be elided; the usable path is in
    // the tooltip. Without a choice "/a/b/x.ofd" gives "/a/b/".
    const QString folder = outDirLabel->text().isEmpty() ? QFileInfo(source).absolutePath() : outDirLabel->toolTip();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString statusText(const QString& msg, const QString& linkText, const QString& path)
{
    // URL encoding comes first and HTML escaping second, so spaces, quotes and ampersands in a
    // path cannot break the href. msg is inserted unescaped and is read as markup.
    const QString href = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
    return msg + QStringLiteral(" (<a href=\"") + href + QStringLiteral("\">") + linkText.toHtmlEscaped()
           + QStringLiteral("</a>)");
}

QString linkPath(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    // A link that is not a file URL is returned unchanged.
    return url.isLocalFile() ? url.toLocalFile() : link;
}

QLabel* statusLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The format is fixed instead of detected, so texts set on the label later are read as markup
    // too.
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace FVBatchDlgUtil
