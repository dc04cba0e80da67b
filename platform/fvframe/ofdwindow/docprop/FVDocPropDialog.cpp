/*
 * Builds and runs the properties window of an OFD document, with tabs for information, security,
 * fonts, metadata and official-document metadata. The constructor creates the widgets, fills them
 * from the document, connects the slots and then applies the permissions, in that order. Edits go
 * into the document as soon as a field is left or a button is pressed, and OK saves the window's
 * document. The metadata table and the official fields are two views of one store, matched by
 * name, so a change made through one refreshes the other. The security tab follows the state of
 * the permission password.
 */
#include "FVDocPropDialog.h"

#include "FVDocPropDecrypt.h"
#include "FVDocPropEncrypt.h"
#include "FVDocPropText.h"
#include "FVDocument_Ofd.h"
#include "FVFixedChildFrame.h"
#include "FVInfoLabel.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVPushButton.h"
#include "FVScrollCentralArea.h"
#include "FVSignedEdit.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalMapper>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

int S(int n) { return FVUtil_scalePixel(n); }

// A free function has no tr() of the class, so the context is named explicitly; the text is then
// looked up among the translations of FVDocPropDialog.
QString allowText(bool allowed)
{
    return allowed ? QCoreApplication::translate("FVDocPropDialog", "允许")
                   : QCoreApplication::translate("FVDocPropDialog", "不允许");
}

// The button is created without a parent. The layout the caller adds it to hands it to the page,
// which then deletes it.
FVPushButton* smallButton(const QString& text, int w, int h)
{
    auto* b = new FVPushButton;
    b->setText(text);
    b->setBorder(1);
    b->setRound(2);
    b->setSize(w, h);
    return b;
}

// The end date alone decides: a missing or unreadable one means permanently valid, whatever the
// start says. With both dates set the result reads like "2024-01-01 到 2024-12-31"; with an end but
// no valid start, the part before 到 is empty.
QString validityText(FVDocument* doc)
{
    const QDate end = doc->getDocProperty(QStringLiteral("PermsValidPriodEnd"), -1, true).toDate();
    if (end.isNull())
        return QCoreApplication::translate("FVDocPropDialog", "永久有效");
    const QDate start = doc->getDocProperty(QStringLiteral("PermsValidPriodStart"), -1, true).toDate();
    return start.toString(Qt::ISODate) + QStringLiteral(" 到 ") + end.toString(Qt::ISODate);
}

} // namespace

// The order matters. initDlgData writes into widgets that createWindow makes, and createConnects
// attaches slots to those same widgets. updatePrems comes last because it takes the connection of
// the security list away and puts it back itself.
FVDocPropDialog::FVDocPropDialog(FVFixedChildFrame* frame) : FVDocPropDialogBase(frame)
{
    createWindow();
    setFixedSize(S(830), S(664));
    setTitleFontSize(22);
    initDlgData();
    createConnects();
    updatePrems();
}

FVDocPropDialog::~FVDocPropDialog() = default;

// Null for a document of another kind as well as for none at all, so callers test the result
// before they touch metadata.
FVDocument_Ofd* FVDocPropDialog::ofd() const { return dynamic_cast<FVDocument_Ofd*>(m_doc); }

// ---------------------------------------------------------------- building

void FVDocPropDialog::createWindow()
{
    createFrame(tr("保存"));
    connect(m_ok, &QPushButton::clicked, this, &FVDocPropDialog::slotOkClicked);
    m_infoPage = new FVScrollCentralArea(nullptr);
    auto* safe = new FVScrollCentralArea(nullptr);
    m_metaPage = new FVScrollCentralArea(nullptr);
    m_officialPage = new FVScrollCentralArea(nullptr);
    createDocInfo(m_infoPage);
    createDocSafe(safe);
    // createDocMeta has to run before createDocOfficialMeta: it fills m_officialNames, from which
    // the official tab takes its captions. The other way round those captions would be empty.
    createDocMeta(m_metaPage);
    createDocOfficialMeta(m_officialPage);
    addPage(m_infoPage, "dialog/docprop/docprop.svg", tr("文档信息"));
    addPage(safe, "dialog/docprop/safe.svg", tr("安全"));
    addPage(createFontPage(), "dialog/docprop/font.svg", tr("字体"));
    addPage(m_metaPage, "dialog/docprop/metadata.svg", tr("元数据"));
    addPage(m_officialPage, "dialog/docprop/official_metadata.png", tr("公文元数据"));
}

// The shared rows with the OFD's document number and abstract.
void FVDocPropDialog::createDocInfo(FVScrollCentralArea* page)
{
    QList<QPair<QString, QWidget*>> rows = infoRows();
    m_docId = new QLabel;
    m_abstract = new QLineEdit;
    m_abstract->setPlaceholderText(tr("请输入"));
    rows.insert(2, {tr("文档编号"), m_docId});
    // This index already counts the row inserted just before: 7 here is position 6 in the list
    // that infoRows() returned. Swapping the two inserts would move the abstract one row down.
    rows.insert(7, {tr("摘要"), m_abstract});
    page->setWidget(captionedColumns(rows, 2));
}

// Lays out the security list with its button, and below them the summary of what the document
// allows. The summary labels stay empty here; initDlgData and updatePrems give them their text.
void FVDocPropDialog::createDocSafe(FVScrollCentralArea* page)
{
    if (!page)
        return;
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(S(5), 0, 0, 0);
    auto* inner = new QVBoxLayout;
    outer->addLayout(inner);
    inner->addWidget(new QLabel(tr("　文档安全性")));
    auto* modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(S(30), S(5), 0, 0);
    modeRow->addWidget(new QLabel(tr("安全方式：")));
    m_securityMode = new QComboBox;
    m_securityMode->setObjectName(QStringLiteral("securityMode"));
    m_securityMode->setItemDelegate(new QStyledItemDelegate(m_securityMode));
    m_securityMode->addItems({tr("无安全设置"), tr("口令安全设置")});
    // Only a starting value. It is set before createConnects attaches slotEncryptTypeChanged, so
    // it opens no password window, and updatePrems replaces it with the document's real state.
    m_securityMode->setCurrentIndex(1);
    modeRow->addWidget(m_securityMode);
    m_changeButton = smallButton(tr("更改设置"), 90, 23);
    m_changeButton->setObjectName(QStringLiteral("changeSecurity"));
    m_changeButton->setDisabledColor(QColor(227, 227, 227, 255));
    connect(m_changeButton, &QPushButton::clicked, this, &FVDocPropDialog::slotEncryClicked);
    modeRow->addWidget(m_changeButton);
    modeRow->addStretch();
    inner->addLayout(modeRow);
    inner->addStretch(1);
    inner->addWidget(new QLabel(tr("　文档限制小结")));

    auto* summary = new QHBoxLayout;
    auto* captionBox = new QHBoxLayout;
    captionBox->setContentsMargins(S(30), 0, 0, 0);
    auto* captions = new QVBoxLayout;
    auto* values = new QVBoxLayout;
    captions->setSpacing(S(5));
    values->setSpacing(S(5));
    // The two arrays run in parallel: entry i of targets receives the label that belongs to
    // caption i of names. A new row needs an entry at the same place in both and a higher loop
    // limit. The targets are addresses of members, so the loop can create the labels and store
    // them in one step.
    QLabel** targets[] = {&m_signValue,  &m_watermarkValue, &m_printValue,    &m_editValue,         &m_exportValue,
                          &m_annotValue, &m_infoEditValue,  &m_metaEditValue, &m_officialEditValue, &m_validValue};
    const char* names[] = {"签章操作：", "水印操作：", "打印操作：",   "文档编辑：",   "导出操作：",
                           "批注操作：", "文档信息：", "元  数  据：", "公文元数据：", "有  效  期："};
    for (int i = 0; i < 10; ++i) {
        auto* caption = new FVInfoLabel(tr(names[i]), nullptr);
        *targets[i] = new QLabel;
        (*targets[i])->setObjectName(QStringLiteral("summary%1").arg(i));
        // Each value sits level with its caption.
        (*targets[i])->setFixedHeight(caption->sizeHint().height());
        captions->addWidget(caption);
        values->addWidget(*targets[i]);
        // The row for document editing is created but hidden. Its label must still exist, because
        // initDlgData writes the PermsEdit state into it and writePermission takes it as an
        // argument.
        if (targets[i] == &m_editValue) {
            caption->hide();
            m_editValue->hide();
        }
    }
    captions->addStretch();
    values->addStretch();
    captionBox->addLayout(captions);
    summary->addLayout(captionBox);
    summary->addLayout(values);
    summary->addStretch();
    inner->addLayout(summary);
    inner->addStretch(3);
    page->setWidget(content);
}

// Besides its own widgets this fills the two lists that other methods read by position:
// m_officialNames for the official tab and m_metaTypes for the type column of the table.
void FVDocPropDialog::createDocMeta(FVScrollCentralArea* page)
{
    if (!page)
        return;
    m_officialNames = QStringList{
        QStringLiteral("公文标识"),       QStringLiteral("文种"),     QStringLiteral("份号"),
        QStringLiteral("密级和保密期限"), QStringLiteral("紧急程度"), QStringLiteral("发文机关标志"),
        QStringLiteral("发文字号"),       QStringLiteral("签发人"),   QStringLiteral("标题"),
        QStringLiteral("主送机关"),       QStringLiteral("附件说明"), QStringLiteral("发文机关或签发人署名"),
        QStringLiteral("成文日期"),       QStringLiteral("附注"),     QStringLiteral("抄送机关"),
        QStringLiteral("印发机关"),       QStringLiteral("印发日期"), QStringLiteral("发布层次")};
    m_metaTypes = QStringList{tr("纯文本"), tr("日期(例:YYYY/MM/DD或YYYY-MM-DD)")};

    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    auto* editGroup = new QGroupBox(tr("元数据编辑"));
    auto* editBox = new QVBoxLayout(editGroup);
    auto* inner = new QGroupBox(tr("编辑"));
    auto* innerBox = new QVBoxLayout(inner);
    auto* grid = new QGridLayout;
    m_metaName = new QComboBox;
    m_metaName->setObjectName(QStringLiteral("metaName"));
    // The official names are suggestions; being editable, the list lets the user type another
    // name, and slotAddDocMetaData takes whatever text stands there.
    m_metaName->setEditable(true);
    m_metaName->setItemDelegate(new QStyledItemDelegate(m_metaName));
    m_metaName->addItems(m_officialNames);
    m_metaType = new QComboBox;
    m_metaType->setObjectName(QStringLiteral("metaType"));
    m_metaType->setItemDelegate(new QStyledItemDelegate(m_metaType));
    // The number stored with each entry equals its place in m_metaTypes: 0 for plain text, 1 for a
    // date. slotAddDocMetaData tests this number and not the translated text.
    m_metaType->addItem(m_metaTypes.at(0), 0);
    m_metaType->addItem(m_metaTypes.at(1), 1);
    m_metaValue = new QLineEdit;
    m_metaValue->setObjectName(QStringLiteral("metaValue"));
    grid->addWidget(new FVInfoLabel(tr("数据名称"), nullptr), 0, 0);
    grid->addWidget(m_metaName, 0, 1);
    grid->addWidget(new FVInfoLabel(tr("数据类型"), nullptr), 1, 0);
    grid->addWidget(m_metaType, 1, 1);
    grid->addWidget(new FVInfoLabel(tr("数据值"), nullptr), 2, 0);
    grid->addWidget(m_metaValue, 2, 1);
    innerBox->addLayout(grid);
    innerBox->addSpacerItem(new QSpacerItem(100, 2, QSizePolicy::Expanding, QSizePolicy::Fixed));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    m_addMeta = smallButton(tr("添加"), 60, 25);
    m_removeMeta = smallButton(tr("删除"), 60, 25);
    m_addMeta->setObjectName(QStringLiteral("addMeta"));
    m_removeMeta->setObjectName(QStringLiteral("removeMeta"));
    buttonRow->addWidget(m_addMeta);
    buttonRow->addWidget(m_removeMeta);
    innerBox->addLayout(buttonRow);
    editBox->addWidget(inner);
    v->addWidget(editGroup);

    auto* propGroup = new QGroupBox(tr("属性"));
    propGroup->setFlat(false);
    auto* propBox = new QVBoxLayout(propGroup);
    m_metaTable = new QTableWidget(0, 3);
    m_metaTable->setObjectName(QStringLiteral("metaTable"));
    m_metaTable->setHorizontalHeaderLabels({tr("名称"), tr("内容"), tr("类型")});
    // The table cannot be edited in place and selects one whole row at a time. Changes go through
    // the fields above it, and slotRemoveDocMetaData can rely on the current row to name one
    // entry.
    m_metaTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_metaTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_metaTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_metaTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_metaTable->verticalHeader()->hide();
    m_metaTable->setStyleSheet(QStringLiteral("QTableWidget{ gridline-color : rgb(204, 204, 204)}"));
    propBox->addWidget(m_metaTable);
    auto* syncRow = new QHBoxLayout;
    syncRow->addStretch();
    m_syncMeta = smallButton(tr("同步"), 60, 25);
    m_syncMeta->hide();
    syncRow->addWidget(m_syncMeta);
    propBox->addLayout(syncRow);
    v->addWidget(propGroup);
    page->setWidget(content);
}

void FVDocPropDialog::createDocOfficialMeta(FVScrollCentralArea* page)
{
    if (!page)
        return;
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    // Fields are numbered from 1 and names from 0, so field n edits the name at n - 1: "official7"
    // stands for 发文字号, the seventh name. The limit of 18 equals the length of m_officialNames. The
    // order of m_officialEdits must stay the same as that of the names, since the filling and the
    // change slot both pair them by position.
    for (int n = 1; n <= 18; ++n) {
        grid->addWidget(new FVInfoLabel(m_officialNames.value(n - 1), nullptr), n - 1, 0);
        auto* e = new QLineEdit;
        e->setObjectName(QStringLiteral("official%1").arg(n));
        grid->addWidget(e, n - 1, 1);
        m_officialEdits << e;
    }
    page->setWidget(content);
}

// ---------------------------------------------------------------- filling

QString FVDocPropDialog::displayPath(const QString& fileName)
{
    return FVDocPropText::displayPath(fileName);
}

// For anything but an OFD document the fields stay as they were built. fillInfo runs first, so
// that the version and the dates set further down replace what it may have put there.
void FVDocPropDialog::initDlgData()
{
    if (!ofd())
        return;
    fillInfo();
    auto prop = [this](const char* key) { return m_doc->getDocProperty(QLatin1String(key), -1, true); };
    m_docId->setText(prop("DocID").toString());
    m_abstract->setText(prop("Abstract").toString());
    // The OFD shows its producer's version and its dates as stored.
    m_version->setText(prop("CreateVersion").toString());
    m_created->setText(prop("CreationDate").toString());
    m_modified->setText(prop("ModDate").toString());
    m_editValue->setText(allowText(prop("PermsEdit").toBool()));
    updateMetaDataView();
    updateOfficialMetaDataView();
}

// The text fields report through editingFinished, which comes when Return is pressed or the focus
// leaves, not on every keystroke. Setting their text from code does not raise it, so refreshing a
// view writes nothing back.
void FVDocPropDialog::createConnects()
{
    connect(m_title, &QLineEdit::editingFinished, this, &FVDocPropDialog::slotDocTitleChanged);
    connect(m_subject, &QLineEdit::editingFinished, this, &FVDocPropDialog::slotDocThemeChanged);
    connect(m_author, &QLineEdit::editingFinished, this, &FVDocPropDialog::slotDocAuthorChanged);
    connect(m_abstract, &QLineEdit::editingFinished, this, &FVDocPropDialog::slotDocAbstractChanged);
    connect(m_keywords, &QLineEdit::editingFinished, this, &FVDocPropDialog::slotDocKeywordChanged);
    // One mapper serves all official fields: it turns the signal of field n into the number n,
    // which slotDocMetaDataChanged uses to find both the field and its name. The numbers start at
    // 1, matching the object names.
    m_mapper = new QSignalMapper(this);
    for (int n = 1; n <= m_officialEdits.size(); ++n) {
        QLineEdit* e = m_officialEdits.at(n - 1);
        connect(e, &QLineEdit::editingFinished, m_mapper, QOverload<>::of(&QSignalMapper::map));
        m_mapper->setMapping(e, n);
    }
    connect(m_mapper, &QSignalMapper::mappedInt, this, &FVDocPropDialog::slotDocMetaDataChanged);
    connect(m_addMeta, &QPushButton::clicked, this, &FVDocPropDialog::slotAddDocMetaData);
    connect(m_removeMeta, &QPushButton::clicked, this, &FVDocPropDialog::slotRemoveDocMetaData);
    connect(m_syncMeta, &QPushButton::clicked, this, &FVDocPropDialog::slotSyncDocMetaData);
    connect(m_securityMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FVDocPropDialog::slotEncryptTypeChanged);
}

// ---------------------------------------------------------------- information tab

// A signed document's user is warned first; declined, the field shows the stored value again.
void FVDocPropDialog::writeInfo(const char* key, QLineEdit* edit)
{
    if (!m_doc)
        return;
    const QString stored = m_doc->getDocProperty(QLatin1String(key), -1, true).toString();
    // editingFinished also comes when the user merely passes through a field. Without this
    // comparison, that would raise the question about the signature and write an unchanged value.
    if (edit->text() == stored)
        return;
    if (!FVSignedEdit::confirm(this, m_doc)) {
        edit->setText(stored);
        return;
    }
    m_doc->setDocProperty(QLatin1String(key), QVariant(edit->text()), -1);
}

void FVDocPropDialog::slotDocTitleChanged() { writeInfo("Title", m_title); }
void FVDocPropDialog::slotDocThemeChanged() { writeInfo("Subject", m_subject); }
void FVDocPropDialog::slotDocAuthorChanged() { writeInfo("Author", m_author); }
void FVDocPropDialog::slotDocTypeChanged() {}
void FVDocPropDialog::slotDocAbstractChanged() { writeInfo("Abstract", m_abstract); }
void FVDocPropDialog::slotDocKeywordChanged() { writeInfo("Keywords", m_keywords); }

void FVDocPropDialog::slotOkClicked()
{
    // Acts only as a response to the OK button's own signal. Called directly, sender() is null and
    // nothing happens.
    if (qobject_cast<QPushButton*>(sender()) != m_ok)
        return;
    // A failed save keeps the dialog open: the edits stay in the document for another try. The
    // window's save has told the user already.
    if (m_window && !m_window->save())
        return;
    accept();
}

// ---------------------------------------------------------------- security tab

bool FVDocPropDialog::hasPermissionPassword() const { return m_doc && m_doc->verifyDocproperty(QString()) != 2; }

// The flag is read from the document each time and not kept in the dialog, so the answer follows
// the document's current state.
bool FVDocPropDialog::unlocked() const
{
    return m_doc && m_doc->getDocProperty(QStringLiteral("docPremsDecrypt"), -1, true).toBool();
}

// Finds this window's tab by way of the main window, its title bar and the navigation bar. If a
// link in that chain is absent, for instance when the window has no main window, the mark is left
// out silently.
void FVDocPropDialog::markTab(bool protectedMark)
{
    FVMainWindow* mw = m_window ? m_window->mainWindow() : nullptr;
    FVTitleBarTabItem* tab =
        mw && mw->titleBar() && mw->titleBar()->naviBar() ? mw->titleBar()->naviBar()->findItem(m_window) : nullptr;
    if (!tab)
        return;
    if (protectedMark)
        tab->setEncrypt(1);
    else
        tab->decrypt(1);
}

// Brings the tabs into line with the document: enables or disables the editable pages, rewrites
// the summary and sets the security list. The other methods of this tab call it after each
// attempt, successful or not, so that the widgets show what the document holds and not what the
// user picked.
void FVDocPropDialog::updatePrems()
{
    // The list is set by code further down. Still connected, that change would be taken for a
    // choice of the user and open the password windows. Disconnecting first also keeps the later
    // connect from adding a second connection, which would run the slot twice.
    disconnect(m_securityMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &FVDocPropDialog::slotEncryptTypeChanged);
    auto prop = [this](const char* key) { return m_doc->getDocProperty(QLatin1String(key), -1, true); };
    // Without a document the test stops at the first part, so prop is not called on a null pointer
    // and the pages count as editable. With PermsEdit false, the information, metadata and
    // official pages are greyed out and their three summary rows read 不允许. The security page is
    // left alone, so the password can still be entered there.
    const bool editable = !m_doc || prop("PermsEdit").toBool();
    for (QWidget* page :
         {static_cast<QWidget*>(m_infoPage), static_cast<QWidget*>(m_metaPage), static_cast<QWidget*>(m_officialPage)})
        page->setEnabled(editable);
    if (m_doc) {
        m_signValue->setText(allowText(prop("PermsSignature").toBool()));
        m_watermarkValue->setText(allowText(prop("PermsWatermark").toBool()));
        m_printValue->setText(allowText(prop("PermsPrint").toBool()));
        m_exportValue->setText(allowText(prop("PermsExport").toBool()));
        m_annotValue->setText(allowText(prop("PermsAnnot").toBool()));
        m_validValue->setText(validityText(m_doc));
        for (QLabel* l : {m_infoEditValue, m_metaEditValue, m_officialEditValue})
            l->setText(allowText(editable));
    }
    // A document counts as locked unless verifyDocproperty answers an empty password with 2.
    // Locked selects entry 1 of the list and enables the button for changing the settings;
    // otherwise entry 0 is selected and the button is off. Without a document the result is not
    // locked.
    const bool locked = hasPermissionPassword();
    m_securityMode->setCurrentIndex(locked ? 1 : 0);
    m_changeButton->setEnabled(locked);
    connect(m_securityMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FVDocPropDialog::slotEncryptTypeChanged);
}

// Leads from the old password to the window for the new settings. The result is false when there
// is no document or the password question was given up; it is true once the settings window has
// been shown, even if that was cancelled.
bool FVDocPropDialog::slotEncryClicked()
{
    if (!m_doc)
        return false;
    // The current password is asked for only if there is one and the document is not yet unlocked.
    if (!unlocked() && hasPermissionPassword()) {
        FVDocPropDecrypt ask(this, m_doc);
        if (!ask.doModel())
            return false;
    }
    updatePrems();
    FVDocPropEncrypt set(this, m_doc);
    // The tab is marked only for a password that now exists.
    if (set.doModel() && hasPermissionPassword())
        markTab(true);
    updatePrems();
    return true;
}

// Entry 1 opens the password settings, entry 0 removes the password. The list has already changed
// when this runs, so each path that has a document ends in updatePrems, which moves the selection
// back if the user gave up on the way.
void FVDocPropDialog::slotEncryptTypeChanged(int index)
{
    if (index == 1) {
        slotEncryClicked();
        // Needed even though slotEncryClicked refreshes at its end: that method may return early
        // without doing so, and the list would then go on showing a password that was not set.
        updatePrems();
        return;
    }
    if (!m_doc)
        return;
    // Whoever wants to remove the password must know it: a locked document asks for it before the
    // question about clearing is shown.
    if (hasPermissionPassword() && !unlocked()) {
        FVDocPropDecrypt ask(this, m_doc);
        if (!ask.doModel()) {
            updatePrems();
            return;
        }
    }
    // The checks run from left to right: the document is asked to drop the password only after
    // Yes, and the permissions are reset only if that succeeded. After No or a failure they stay
    // as they were and updatePrems selects the password entry again.
    if (FVMessageBox::information(this, tr("提示"), tr("确定清除权限密码吗？"), FVMessageBox::Yes | FVMessageBox::No,
                                  FVMessageBox::Information)
            == FVMessageBox::Yes
        && m_doc->encryptDocproperty(QString())) {
        for (const char* key : {"PermsEdit", "PermsSignature", "PermsWatermark", "PermsAnnot"})
            m_doc->setDocProperty(QLatin1String(key), true, -1);
        // Printing stays out of the loop because its permission is written as text and not as a
        // truth value, in the same form as slotPrintOpeChanged writes it.
        m_doc->setDocProperty(QStringLiteral("PermsPrint"), QStringLiteral("1,-1"), -1);
        m_doc->setDocProperty(QStringLiteral("PermsExport"), true, -1);
        // Emptying both dates lifts the time limit: validityText reports a missing end date as
        // permanently valid.
        m_doc->setDocProperty(QStringLiteral("PermsValidPriodStart"), QString(), -1);
        m_doc->setDocProperty(QStringLiteral("PermsValidPriodEnd"), QString(), -1);
        markTab(false);
    }
    updatePrems();
}

// Common path of the permission slots. On a signed document the user is asked first; if the answer
// is no, the stored permission stays unchanged.
void FVDocPropDialog::writePermission(QLabel* summary, const char* key, const QVariant& value)
{
    if (m_doc && summary && FVSignedEdit::confirm(this, m_doc))
        m_doc->setDocProperty(QLatin1String(key), value, -1);
}

// Index 1 of the choice means allowed; any other index is written as false.
void FVDocPropDialog::slotSignOpeChanged(int index) { writePermission(m_signValue, "PermsSignature", index == 1); }
void FVDocPropDialog::slotWatermarkOpeChanged(int index)
{
    writePermission(m_watermarkValue, "PermsWatermark", index == 1);
}
void FVDocPropDialog::slotPrintOpeChanged(int index)
{
    // The chosen index becomes the first of two numbers in the text: index 1 gives "1,-1", the
    // value also written when the password is cleared.
    writePermission(m_printValue, "PermsPrint", QStringLiteral("%1,-1").arg(index));
}
void FVDocPropDialog::slotDocEditOpeChanged(int index) { writePermission(m_editValue, "PermsEdit", index == 1); }
void FVDocPropDialog::slotExportOpeChanged(int index) { writePermission(m_exportValue, "PermsExport", index == 1); }
void FVDocPropDialog::slotAnnotOpe(int index) { writePermission(m_annotValue, "PermsAnnot", index == 1); }

// ---------------------------------------------------------------- metadata tabs

bool FVDocPropDialog::checkDateRight(const QString& text)
{
    // Judges the form only, not the calendar: four digits, a separator, two digits, a separator,
    // two digits. 2024-01-31 and 2024/01/31 match, 2024-1-31 does not. The pattern is anchored, so
    // a date inside a longer text does not count, and it is static so that it is built once.
    static const QRegularExpression date(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}(-|/)\\d{2}(-|/)\\d{2}")));
    return date.match(text).hasMatch();
}

// Goes by the value, not the name: an entry stored with empty text counts as not existing, as does
// any entry when the document is not an OFD.
bool FVDocPropDialog::checkDataExist(const QString& name) const
{
    FVDocument_Ofd* d = ofd();
    return d && !d->getDocumentMetaData(name).isEmpty();
}

// Rebuilds the whole table from the document, in the order of the document's entries. The table
// owns the items passed to it and deletes the old ones when they are cleared.
void FVDocPropDialog::updateMetaDataView()
{
    FVDocument_Ofd* d = ofd();
    if (!d)
        return;
    m_metaTable->clearContents();
    const int n = d->getDocumentMetaDataCount();
    m_metaTable->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        QString name, value;
        d->getDocumentMetaDataByIndex(i, name, value);
        m_metaTable->setItem(i, 0, new QTableWidgetItem(name));
        m_metaTable->setItem(i, 1, new QTableWidgetItem(value));
        // The type is worked out from the look of the value: "2024/01/31" is listed as a date,
        // "2024" as plain text.
        m_metaTable->setItem(i, 2, new QTableWidgetItem(m_metaTypes.value(checkDateRight(value) ? 1 : 0)));
    }
}

// Fetches each field by its official name, so a change made in the metadata tab shows up here as
// well.
void FVDocPropDialog::updateOfficialMetaDataView()
{
    FVDocument_Ofd* d = ofd();
    if (!d)
        return;
    for (int n = 1; n <= m_officialEdits.size(); ++n)
        m_officialEdits.at(n - 1)->setText(d->getDocumentMetaData(m_officialNames.value(n - 1)));
}

// The id is the number given to the mapper, from 1 up to the number of fields; anything outside
// that range is ignored. Id 1 leads to position 0 in both lists.
void FVDocPropDialog::slotDocMetaDataChanged(int id)
{
    FVDocument_Ofd* d = ofd();
    if (!d || id < 1 || id > m_officialEdits.size())
        return;
    const QString name = m_officialNames.value(id - 1);
    const QString text = m_officialEdits.at(id - 1)->text();
    // Leaving a field unchanged writes nothing: no empty entries appear in the file.
    if (text == d->getDocumentMetaData(name))
        return;
    d->setDocumentMetaData(name, text);
    // The name may be new to the document, so the table is rebuilt and not just one cell changed.
    updateMetaDataView();
}

// Checks the input, then either appends a new entry or asks before replacing one of the same name.
// A refused input leaves document and table untouched and the typed text in its field.
void FVDocPropDialog::slotAddDocMetaData()
{
    FVDocument_Ofd* d = ofd();
    if (!d)
        return;
    const QString value = m_metaValue->text();
    if (value.isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("数据值不能为空"), FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    // The form is checked only if the user chose the date type; as plain text, a value of any
    // shape is accepted as long as it is not empty.
    if (m_metaType->currentData().toInt() == 1 && !checkDateRight(value)) {
        FVMessageBox::information(this, tr("提示"), tr("日期格式错误"), FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    const QString name = m_metaName->currentText();
    // A new name needs only one more row at the end of the table. Replacing a value changes a row
    // somewhere in the middle, so that branch reads the whole table again, and only after Yes.
    if (!checkDataExist(name)) {
        d->setDocumentMetaData(name, value);
        const int row = m_metaTable->rowCount();
        m_metaTable->insertRow(row);
        m_metaTable->setItem(row, 0, new QTableWidgetItem(name));
        m_metaTable->setItem(row, 1, new QTableWidgetItem(value));
        m_metaTable->setItem(row, 2, new QTableWidgetItem(m_metaType->currentText()));
    } else {
        FVMessageBox box(this);
        box.setStandardButtons(FVMessageBox::Yes | FVMessageBox::No);
        box.setText(tr("提示"), tr("是否覆盖现有公文数据?"));
        box.setButtonText(FVMessageBox::Yes, tr("覆盖"));
        box.setButtonText(FVMessageBox::No, tr("取消"));
        box.setIcon(FVMessageBox::Information);
        if (box.doModel() == FVMessageBox::Yes) {
            d->setDocumentMetaData(name, value);
            updateMetaDataView();
        }
    }
    // The name may be one of the official ones, whether picked from the list or typed, so the
    // official fields are read again in either case.
    updateOfficialMetaDataView();
}

void FVDocPropDialog::slotRemoveDocMetaData()
{
    FVDocument_Ofd* d = ofd();
    // currentRow() is -1 when no row is current, as in an empty table; then nothing is deleted.
    const int row = m_metaTable->currentRow();
    if (!d || row < 0 || !m_metaTable->item(row, 0))
        return;
    // The entry is deleted by the name in the first column. This has to come before removeRow,
    // which destroys the item that holds the name. Removing the same row from the table keeps it
    // level with the document without a rebuild.
    d->deleteDocumentMateData(m_metaTable->item(row, 0)->text());
    m_metaTable->removeRow(row);
    updateOfficialMetaDataView();
}

void FVDocPropDialog::slotSyncDocMetaData() {}
