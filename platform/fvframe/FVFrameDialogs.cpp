/*
 * Builds the frame's modal dialogs in code: two read-only HTML texts and one form for choosing the
 * default seal component. Both texts draw on the same library table and go through one helper, so
 * a new table row appears in each. The settings form works on a cleaned copy of the component
 * names and writes to the INI file only after it is confirmed, reporting a failed write to the
 * user.
 */
#include "FVFrameDialogs.h"

#include "FVDialog.h"
#include "FVDialogParts.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// These are free functions without a QObject class to supply tr(), so the translation context is
// named here. Changing it would detach the existing translations.
QString tr(const char* text)
{
    return QCoreApplication::translate("FVFrameDialogs", text);
}

// A read-only text under a title, closed with OK.
void showText(QWidget* parent, const QString& title, const QString& html, const QString& name)
{
    FVDialog dlg(parent);
    dlg.setWindowTitle(title);
    dlg.setFixedSize(FVUtil_scalePixel(520), FVUtil_scalePixel(420));
    QVBoxLayout* root = FVDialogParts::newBody(QMargins(20, 12, 20, 16));
    auto* text = new QTextBrowser;
    text->setObjectName(name);
    // A clicked link must not make the browser load another page in place of this text.
    text->setOpenLinks(false);
    text->setHtml(html);
    root->addWidget(text, 1);
    FVDialogParts::endBody(&dlg, root, false)->setDefault(true);
    dlg.doModel();
}

// Both strings are read as Latin-1 by the dialogs, so keep them to plain ASCII.
struct Library
{
    const char* name;
    const char* licence;
};

// What the program links, with the licence each is used under.
const Library kLibraries[] = {
    {"Qt 5", "GNU LGPL v3"},
    {"Poppler", "GNU GPL v2"},
    {"QuaZip", "GNU LGPL v2.1"},
    {"zlib", "zlib License"},
    {"OpenSSL", "Apache License 2.0"},
    {"OpenCV", "Apache License 2.0"},
    {"cJSON", "MIT License"},
    {"jbig2dec", "GNU AGPL v3"},
    {"libjpeg-turbo", "IJG License / BSD-3-Clause"},
    {"Noto CJK", "SIL Open Font License 1.1"},
};

} // namespace

namespace FVFrameDialogs {

QString version()
{
    return QStringLiteral(FV_SUITE_VERSION);
}

void showAbout(QWidget* parent)
{
    // The three texts are filled in by one arg() call, so a "%" sequence inside the title is not
    // taken for a placeholder. The title is escaped because the result is parsed as HTML.
    QString html = QStringLiteral("<h3>%1</h3><p>%2</p><p>%3</p><table cellspacing=\"4\">")
                       .arg(FVMainWindow::applicationTitle().toHtmlEscaped(),
                            tr("版本：%1").arg(version()), tr("本软件使用了以下开源库："));
    for (const Library& l : kLibraries)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                    .arg(QString::fromLatin1(l.name), QString::fromLatin1(l.licence));
    html += QStringLiteral("</table><p>Qt %1</p>").arg(QString::fromLatin1(qVersion()));
    showText(parent, tr("关于"), html, QStringLiteral("aboutText"));
}

void showThanks(QWidget* parent)
{
    QString html = QStringLiteral("<p>%1</p><ul>").arg(tr("感谢以下开源项目及其贡献者，本软件建立在他们的工作之上："));
    for (const Library& l : kLibraries)
        html += QStringLiteral("<li>%1</li>").arg(QString::fromLatin1(l.name));
    html += QStringLiteral("</ul><p>%1</p>").arg(tr("也感谢每一位提出意见和报告问题的用户。"));
    showText(parent, tr("致谢"), html, QStringLiteral("thanksText"));
}

bool showSettings(QWidget* parent, const QStringList& names, const QString& current, const QString& iniPath)
{
    // Cleaned in a copy: names itself is still needed below, where its last entry tells the
    // default.
    QStringList components = names;
    components.removeDuplicates();
    components.removeAll(QString());
    FVDialog dlg(parent);
    dlg.setWindowTitle(tr("设置"));
    dlg.setFixedSize(FVUtil_scalePixel(420), FVUtil_scalePixel(200));
    QVBoxLayout* root = FVDialogParts::newBody(QMargins(30, 16, 30, 16));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("默认签章组件：")));
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("sealComponent"));
    box->addItems(components);
    // The caller names the default last; a saved choice wins.
    const int saved = components.indexOf(current);
    // With names A, B, A and nothing saved, components is A, B; the last name is A, so index 0 is
    // chosen. With no names at all the index is -1 and nothing is selected.
    box->setCurrentIndex(saved >= 0 ? saved : components.indexOf(names.value(names.size() - 1)));
    box->setEnabled(!components.isEmpty());
    row->addWidget(box, 1);
    root->addLayout(row);
    if (components.isEmpty())
        root->addWidget(new QLabel(tr("未安装签章组件。")));
    root->addStretch();
    FVDialogParts::endBody(&dlg, root)->setDefault(true);
    // The dialog is shown even without components, to tell the user so, but confirming it then
    // saves nothing.
    if (!dlg.doModel() || components.isEmpty())
        return false;
    QSettings s(iniPath, QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    s.setValue(QStringLiteral("OESProviderName"), box->currentText());
    // QSettings holds writes back, so a failed write shows in status() only after sync().
    s.sync();
    if (s.status() != QSettings::NoError) {
        FVMessageBox::information(parent, tr("提示"), tr("设置无法保存：%1").arg(iniPath), FVMessageBox::Ok, 1);
        return false;
    }
    return true;
}

} // namespace FVFrameDialogs
