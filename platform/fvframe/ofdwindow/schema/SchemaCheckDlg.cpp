/*
 * Validates the XML parts of an OFD package on a pool thread and lets the user correct the failing
 * ones in an editor. startCheck() launches validate(), whose callback collects failures in
 * m_invalid; onFutureCheckTimeout() polls for the end and then fills the list. Showing or editing
 * a part runs the same schemaCheck() again on the GUI thread, this time with a message handler for
 * the fault's text and place. The checker, m_invalid and m_openFailed are shared with the task
 * without a lock, so GUI code must test isChecking() before it touches them.
 */
#include "SchemaCheckDlg.h"
#include "FVBusyMark.h"
#include "FVDocComplianceCheck_Ofd.h"
#include "FVDocManager.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "XmlSyntaxHighlighter.h"
#include "fvbase/cores.h"
#include "ui_SchemaCheckDlg.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTextDocumentFragment>
#include <QTextBlock>
#include <QUrl>
#include <QXmlSchema>
#include <QXmlSchemaValidator>
#include <QtConcurrent>

namespace {
const char* const kPartTypes[] = {"OFD",        "Document",   "Res",         "Annotations", "PageAnnot",  "Signatures",
                                  "Signature",  "CustomTags", "Extensions",  "Attachments", "DocVersion", "Page"};
}

// The validator's message (English, in HTML, names with their namespace in braces) in the
// user's words; a message not known here keeps its own text after a Chinese lead.
static QString schemaFaultText(const QString& html)
{
    QString text = QTextDocumentFragment::fromHtml(html).toPlainText().trimmed();
    // Drops the namespace so that the patterns see bare names: "{ns}Page" becomes "Page".
    text.remove(QRegularExpression(QStringLiteral("\\{[^}]*\\}")));
    static const struct {
        const char* pattern;
        // QT_TRANSLATE_NOOP only marks the text for translation; the lookup itself happens when a
        // pattern matches.
        const char* chinese;
    } kKnown[] = {
        {"^Element (\\S+?) is not defined in this scope\\.?$", QT_TRANSLATE_NOOP("SchemaCheckDlg", "元素 %1 不应出现在此处（位置或顺序不符合标准）")},
        {"^Element (\\S+?) is missing child element\\.?$", QT_TRANSLATE_NOOP("SchemaCheckDlg", "元素 %1 缺少必需的子元素")},
        {"^Element (\\S+) is missing required attribute (\\S+?)\\.?$", QT_TRANSLATE_NOOP("SchemaCheckDlg", "元素 %1 缺少必需的属性 %2")},
        {"^Element (\\S+?) contains not allowed attributes\\.?$", QT_TRANSLATE_NOOP("SchemaCheckDlg", "元素 %1 带有标准未定义的属性")},
        {"^Element (\\S+?) contains not allowed child element\\.?$", QT_TRANSLATE_NOOP("SchemaCheckDlg", "元素 %1 含有不允许的子元素")},
        {"^Element (\\S+?) contains not allowed text content\\.?$", QT_TRANSLATE_NOOP("SchemaCheckDlg", "元素 %1 不应含有文本")},
        {"^Content of element (\\S+) does not match its type definition", QT_TRANSLATE_NOOP("SchemaCheckDlg", "元素 %1 的内容不符合其类型定义")},
        {"^Content of attribute (\\S+) does not match its type definition", QT_TRANSLATE_NOOP("SchemaCheckDlg", "属性 %1 的值不符合其类型定义")},
        {"^Attribute (\\S+?) contains invalid content\\.?$", QT_TRANSLATE_NOOP("SchemaCheckDlg", "属性 %1 的值无效")},
        {"^No definition for element (\\S+?) available\\.?$", QT_TRANSLATE_NOOP("SchemaCheckDlg", "元素 %1 不是该类文件的根元素")},
        {"^ID value '?([^' ]+?)'? is not unique\\.?$", QT_TRANSLATE_NOOP("SchemaCheckDlg", "标识 %1 重复")},
    };
    // The first matching pattern wins. "Element Page is missing required attribute ID." captures
    // "Page" and "ID", which fill %1 and %2; the lazy group leaves the closing full stop out of
    // the name.
    for (const auto& k : kKnown) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(k.pattern)).match(text);
        if (!m.hasMatch())
            continue;
        QString out = QCoreApplication::translate("SchemaCheckDlg", k.chinese);
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            out = out.arg(m.captured(i));
        return out;
    }
    return QCoreApplication::translate("SchemaCheckDlg", "不符合标准：%1").arg(text);
}

// Each message overwrites the one before, and the text is turned into the user's words at once, so
// description() needs no further translation.
void MessageHandler::handleMessage(QtMsgType type, const QString& description, const QUrl&,
                                   const QSourceLocation& sourceLocation)
{
    m_type = type;
    m_description = schemaFaultText(description);
    m_location = sourceLocation;
}

// Bridges the checker's plain callback to the dialog passed as userData. Returns 0 for a part that
// passes and 1 for one that fails, or when there is no dialog. No handler is passed, since only
// the verdict counts in the full run.
int schemaCheckCallback(const unsigned char*, unsigned int, const char* type, const char* path, void* userData)
{
    if (!userData)
        return 1;
    auto* dlg = static_cast<SchemaCheckDlg*>(userData);
    return dlg->schemaCheck(QString::fromUtf8(path), QString::fromUtf8(type), nullptr) ? 0 : 1;
}

SchemaCheckDlg::SchemaCheckDlg(const QString& path, QWidget* parent) : FVDialog(parent), m_ui(new Ui::SchemaCheckDlg)
{
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
    m_ui->setupUi(this);
    resize(FVUtil_scalePixel(841), FVUtil_scalePixel(720));
    setCentralWidget(m_ui->widget);
    setWindowTitle(tr("合规性检查"));
    setTitleFontSize(FVUtil_scalePixel(22));
    const QString buttonStyle = QStringLiteral("min-width:%1px;max-width:%2px;")
                                    .arg(FVUtil_scalePixel(60))
                                    .arg(FVUtil_scalePixel(60));
    m_ui->selectBtn->setStyleSheet(buttonStyle);
    m_ui->checkFile->setStyleSheet(buttonStyle);
    m_ui->xmlListLabel->setFixedHeight(FVUtil_scalePixel(30));
    m_ui->xmlList->setStyleSheet(QStringLiteral("QListView{border:1px solid black;}"));
    // QStringListModel items are editable by default, and the row text is the key used to fetch
    // the part, so renaming a row would break the lookup.
    m_ui->xmlList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui->xmlPath->setFixedHeight(FVUtil_scalePixel(30));
    m_ui->warning->setStyleSheet(QStringLiteral("color:red;"));
    m_ui->warning->setFixedHeight(FVUtil_scalePixel(40));
    m_ui->warning->hide();
    m_ui->dlgOK->setFixedSize(FVUtil_scalePixel(94), FVUtil_scalePixel(34));
    // The document owns the highlighter, which is why no pointer is kept.
    new XmlSyntaxHighlighter(m_ui->xmlContent->document());

    m_ui->selectFile->setText(path);
    m_poll.setInterval(10);
    // Single shot: onFutureCheckTimeout() re-arms the timer while the task runs, so polling stops
    // by itself once it has ended.
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &SchemaCheckDlg::onFutureCheckTimeout);
    // Must come last: it uses the file box, the timer and its connection, all set up above.
    startCheck();
}

SchemaCheckDlg::~SchemaCheckDlg()
{
    // The task works on this object's members, so it has to end before they are destroyed.
    m_future.waitForFinished();
    delete m_ui;
}

// Taken from the model, not from m_invalid, so it is empty until the first check has been
// evaluated and gives the previous result while a later one runs.
QStringList SchemaCheckDlg::invalidParts() const
{
    return m_model ? m_model->stringList() : QStringList();
}

// The busy mark covers the whole dialog while the package is checked on a pool thread.
void SchemaCheckDlg::startCheck()
{
    if (!m_busy) {
        m_busy = new FVBusyMark(tr("正在加载中，请耐心等待"), this);
        m_busy->setGeometry(0, 0, width(), height());
        m_busy->setCancelBtnVisible(false);
        m_busy->show();
    }
    // The results are reset before the task starts, because from then on the task writes them.
    m_invalid.clear();
    m_openFailed = false;
    m_ui->warning->hide();
    // Callers must have ruled out a running check, since the task would still be using the old
    // checker.
    delete m_checker;
    m_checker = new FVDocComplianceCheck_Ofd(this);
    // A copy of the box's text: choosing another file later changes the box but not the package
    // this checker holds.
    m_checkedPath = m_ui->selectFile->text();
    m_future = QtConcurrent::run(fvbase::longJobPool(), this, &SchemaCheckDlg::validate, m_checkedPath);
    // Called directly to start the polling; a task that has already ended is evaluated right here.
    onFutureCheckTimeout();
}

// Runs on the pool thread and so touches no widget. An empty path or a package that cannot be
// opened sets m_openFailed, which keeps the empty list from being taken for a pass.
void SchemaCheckDlg::validate(const QString& path)
{
    if (path.isEmpty() || !m_checker || !m_checker->openDoc(path)) {
        m_openFailed = true;
        return;
    }
    m_checker->schemaCheck(schemaCheckCallback, this);
}

// The type is matched in any case, but the resource path is built from the table's spelling
// because resource names are case-sensitive: "page" loads Page.xsd. An unknown type or an
// unreadable resource gives an empty array.
QByteArray SchemaCheckDlg::getSchema(const QString& type)
{
    for (const char* name : kPartTypes) {
        if (type.compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
            continue;
        QFile f(QStringLiteral(":/resources/ofdSchema/%1.xsd").arg(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    return QByteArray();
}

// A part is listed once however often it fails.
bool SchemaCheckDlg::schemaCheck(const QString& path, const QString& type, MessageHandler* handler)
{
    if (!m_checker)
        return false;
    const QByteArray schemaBytes = getSchema(type);
    const QByteArray part = m_checker->getXmlFileStream(path);
    QXmlSchema schema;
    if (handler)
        schema.setMessageHandler(handler);
    // A schema that does not load counts as a failure of the part, so a type without a schema ends
    // up in the list too.
    if (schema.load(schemaBytes, QUrl()) && schema.isValid()) {
        QXmlSchemaValidator validator(schema);
        if (handler)
            validator.setMessageHandler(handler);
        if (validator.validate(part, QUrl()))
            return true;
    }
    // The type is stored with the path because checkFile() needs it to validate the part again. A
    // pass removes nothing, so a corrected part stays listed and can still be edited.
    const QPair<QString, QString> entry(path, type);
    if (!m_invalid.contains(entry))
        m_invalid.append(entry);
    return false;
}

void SchemaCheckDlg::onFutureCheckTimeout()
{
    // While the task runs, only the timer is re-armed; m_invalid must not be read yet.
    if (m_future.isRunning()) {
        m_poll.start();
        return;
    }
    delete m_busy;
    m_busy = nullptr;
    QStringList paths;
    for (const auto& entry : qAsConst(m_invalid))
        paths << entry.first;
    if (!m_model) {
        m_model = new QStringListModel(this);
        m_ui->xmlList->setModel(m_model);
    }
    m_model->setStringList(paths);
    m_ui->xmlPath->clear();
    // clear() emits textChanged, which would otherwise be handled as an edit by the user.
    m_loading = true;
    m_ui->xmlContent->clear();
    m_loading = false;
    // An empty list alone would not tell a passed check from one that never ran.
    if (m_openFailed)
        showOutcome(tr("无法读取该文档，未能检查"), false);
    else if (paths.isEmpty())
        showOutcome(tr("检查通过"), true);
    // Opens the first failing part. With an empty list the index is invalid and the call returns
    // at once, leaving the outcome shown above in place.
    on_xmlList_clicked(m_model->index(0, 0));
}

void SchemaCheckDlg::showOutcome(const QString& text, bool passed)
{
    m_ui->warning->setStyleSheet(passed ? QStringLiteral("color:green;") : QStringLiteral("color:red;"));
    m_ui->warning->setText(text);
    m_ui->warning->show();
}

// Showing a part leaves its bytes as they are: only the user's edits are written back.
void SchemaCheckDlg::on_xmlList_clicked(const QModelIndex& index)
{
    if (!index.isValid() || !m_checker || isChecking())
        return;
    m_ui->xmlList->setCurrentIndex(index);
    const QString path = m_model->stringList().value(index.row());
    m_ui->xmlPath->setText(path);
    m_ui->xmlPath->setToolTip(path);
    m_loading = true;
    m_ui->xmlContent->setPlainText(QString::fromUtf8(m_checker->getXmlFileStream(path)));
    m_loading = false;
    checkFile(path);
}

QString SchemaCheckDlg::currentPath() const
{
    const QModelIndex current = m_ui->xmlList->currentIndex();
    return m_model && current.isValid() ? m_model->stringList().value(current.row()) : QString();
}

void SchemaCheckDlg::on_xmlContent_textChanged()
{
    // The model test also covers signals that arrive during construction, before any result
    // exists.
    if (m_loading || !m_model || !m_checker || isChecking())
        return;
    const QString path = currentPath();
    if (path.isEmpty())
        return;
    // The checker gets the new text first, because checkFile() reads the part back from it.
    m_checker->changeXmlFile(path, m_ui->xmlContent->toPlainText().toUtf8());
    checkFile(path);
}

// Finds the part's type among the recorded failures and validates again with a handler. A pass
// clears the shading and the warning; a failure shades the reported line and shows its message.
void SchemaCheckDlg::checkFile(const QString& path)
{
    QString type;
    for (const auto& entry : qAsConst(m_invalid)) {
        if (entry.first == path) {
            type = entry.second;
            break;
        }
    }
    // A fresh handler for each check, so no message or position is left over from the previous
    // one.
    MessageHandler handler;
    if (schemaCheck(path, type, &handler)) {
        m_ui->xmlContent->setExtraSelections({});
        m_ui->warning->hide();
        return;
    }
    moveCursor(handler.sourceLocation().line(), handler.sourceLocation().column());
    showOutcome(handler.description(), false);
}

// Shades the fault's line and leaves the caret where the user is typing. Lines are the text's
// own lines, whatever the editor's wrapping shows.
void SchemaCheckDlg::moveCursor(int line, int column)
{
    QTextEdit* edit = m_ui->xmlContent;
    const QTextCursor saved = edit->textCursor();
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::Start);
    if (line > 1)
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, line - 1);
    if (column > 1)
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column - 1);
    cursor.clearSelection();
    QTextEdit::ExtraSelection selection;
    selection.cursor = cursor;
    selection.format.setBackground(QColor(Qt::red).lighter(160));
    // Shades the whole width of the line although the cursor selects no text.
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    edit->setExtraSelections({selection});
    edit->setTextCursor(saved);
    edit->setFocus();
}

// Only fills in the file box; the new file is not checked until the check button is pressed, and
// saving still concerns the package checked last.
void SchemaCheckDlg::on_selectBtn_clicked()
{
    const QString path = getOpenFileName(this, "打开文件", FVGlobalManager::instance()->lastOpenFilePath(),
                                         tr("版式文档(*.ofd)"));
    if (path.isEmpty())
        return;
    m_ui->selectFile->setText(path);
    m_ui->selectFile->setToolTip(path);
}

void SchemaCheckDlg::on_checkFile_clicked()
{
    if (isChecking())
        return;
    startCheck();
}

// The package written is the one checked last, so the open-or-not test and the proposed path
// are taken from it, not from the file box.
void SchemaCheckDlg::on_dlgOK_clicked()
{
    if (isChecking())
        return;
    if (!m_checker) {
        accept();
        return;
    }
    bool saved;
    // A package the document manager does not have open is saved in place; one that it has open
    // goes to a path the user chooses. Cancelling that choice keeps the dialog open.
    if (!FVDocManager::instance()->getDoc(m_checkedPath)) {
        saved = m_checker->save();
    } else {
        const QString path = getSaveFileName(this, "保存文件", m_checkedPath, tr("OFD版式文档(*.ofd)"));
        if (path.isEmpty())
            return;
        saved = m_checker->saveAs(path);
    }
    // The dialog stays open after a failed save, so the corrections are still there for another
    // try.
    if (!saved) {
        FVMessageBox::information(this, tr("错误"), tr("保存失败！"), 0x400, 1);
        return;
    }
    accept();
}

void SchemaCheckDlg::reject()
{
    if (isChecking())
        return;
    FVDialog::reject();
}
