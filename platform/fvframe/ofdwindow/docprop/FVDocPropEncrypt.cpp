/*
 * Loads a document's current restrictions into a password form and, on OK, checks the input, hands
 * the password to the document and then writes the permission properties. The check boxes and date
 * fields are the only working state; the OK handler reads them directly. A ticked print or export
 * box means forbidden, so it is the inverse of the permission property both when loading and when
 * writing. The slots are linked by name inside setupUi, so they also run when code ticks a box.
 */
#include "FVDocPropEncrypt.h"
#include "ui_FVDocPropEncrypt.h"

#include "FVDocument.h"
#include "FVMessageBox.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QCalendarWidget>
#include <QToolButton>

namespace {

QString themeResource(const QString& name) { return FVThemeManager::instance()->theme()->resource(name); }

} // namespace

FVDocPropEncrypt::FVDocPropEncrypt(QWidget* parent, FVDocument* doc)
    : FVDialog(parent, Qt::WindowFlags()), ui(new Ui::FVDocPropEncrypt), m_doc(doc)
{
    FVTool::setModelSkin(this, themeResource(QStringLiteral("dialog/dialog.qss")));
    ui->setupUi(this);
    setFixedSize(FVUtil_scalePixel(602), FVUtil_scalePixel(470));
    ui->outerLayout->setContentsMargins(FVUtil_scalePixel(30), FVUtil_scalePixel(20), FVUtil_scalePixel(30),
                                        FVUtil_scalePixel(30));
    styleCalendars();
    ui->passwordEdit->setEchoMode(QLineEdit::Password);
    ui->repasswordEdit->setEchoMode(QLineEdit::Password);
    // A box that is already unticked sends no change signal, so the disabled start state is
    // applied by hand.
    on_openEncrypt_stateChanged(0);
    setCentralWidget(ui->widget);
    setWindowTitle(tr("加密"));
    setTitleFontSize(22);
    // Without a document nothing is prefilled, and OK closes the dialog without writing.
    if (!m_doc)
        return;

    const QDate end = m_doc->getDocProperty(QStringLiteral("PermsValidPriodEnd"), -1, true).toDate();
    // The end date alone decides whether a period exists; without one the form proposes today to
    // seven days from today.
    if (!end.isNull()) {
        ui->validPeriodCB->setChecked(true);
        ui->startDate->setDate(m_doc->getDocProperty(QStringLiteral("PermsValidPriodStart"), -1, true).toDate());
        ui->endDate->setDate(end);
    } else {
        ui->startDate->setDate(QDate::currentDate());
        ui->endDate->setDate(QDate::currentDate().addDays(7));
    }
    if (!m_doc->getDocProperty(QStringLiteral("PermsPrint"), -1, false).toBool())
        ui->printCB->setChecked(true);
    if (!m_doc->getDocProperty(QStringLiteral("PermsExport"), -1, false).toBool())
        ui->exportCB->setChecked(true);
    if (m_doc->getDocProperty(QStringLiteral("docPremsDecrypt"), -1, true).toBool()) {
        // Ticking the box runs on_openEncrypt_stateChanged, which enables the fields.
        ui->openEncrypt->setChecked(true);
        const QString known = m_doc->getDocProperty(QStringLiteral("docPremsPassWord"), -1, true).toString();
        ui->passwordEdit->setText(known);
        ui->repasswordEdit->setText(known);
    }
}

FVDocPropEncrypt::~FVDocPropEncrypt() { delete ui; }

void FVDocPropEncrypt::styleCalendars()
{
    QCalendarWidget* calendars[] = {ui->startDate->calendarWidget(), ui->endDate->calendarWidget()};
    // QDateEdit returns null here unless its calendar popup is switched on.
    if (!calendars[0] || !calendars[1])
        return;
    const QPixmap prev(themeResource(QStringLiteral("ribbon/shangyiye.png")));
    const QPixmap next(themeResource(QStringLiteral("ribbon/xiayiye.png")));
    for (QCalendarWidget* c : calendars) {
        c->setFixedSize(FVUtil_scalePixel(250), FVUtil_scalePixel(200));
        // The buttons are found by the object names Qt gives them inside QCalendarWidget; if a
        // lookup fails, that calendar keeps its stock icons.
        auto* p = c->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
        auto* n = c->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
        if (!p || !n)
            continue;
        if (!prev.isNull())
            p->setIcon(prev.scaled(15, 15, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        if (!next.isNull())
            n->setIcon(next.scaled(15, 15, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void FVDocPropEncrypt::notice(const QString& text)
{
    FVMessageBox::information(this, tr("提示"), text, FVMessageBox::Ok, FVMessageBox::Information);
}

void FVDocPropEncrypt::on_openEncrypt_stateChanged(int state)
{
    const QList<QWidget*> controls = {ui->passwordEdit, ui->repasswordEdit, ui->selectAll, ui->printCB,
                                      ui->exportCB,     ui->validPeriodCB,  ui->startDate, ui->endDate};
    for (QWidget* w : controls)
        w->setEnabled(state != 0);
}

void FVDocPropEncrypt::on_selectAll_stateChanged(int state)
{
    QCheckBox* boxes[] = {ui->printCB, ui->exportCB, ui->validPeriodCB};
    if (state != 0) {
        for (QCheckBox* b : boxes)
            b->setChecked(true);
        return;
    }
    // Tells a user's untick from one caused by a single box. If the user unticks "select all", the
    // three boxes are still ticked and all get cleared. If only printing was unticked,
    // on_printCB_stateChanged brings control here with that box already off, so the other two keep
    // their ticks.
    const bool all = ui->printCB->isChecked() && ui->exportCB->isChecked() && ui->validPeriodCB->isChecked();
    if (all) {
        for (QCheckBox* b : boxes)
            b->setChecked(false);
    }
}

void FVDocPropEncrypt::on_printCB_stateChanged(int state)
{
    if (state == 0)
        ui->selectAll->setChecked(false);
}

void FVDocPropEncrypt::on_exportCB_stateChanged(int state)
{
    if (state == 0)
        ui->selectAll->setChecked(false);
}

void FVDocPropEncrypt::on_validPeriodCB_stateChanged(int state)
{
    if (state == 0)
        ui->selectAll->setChecked(false);
}

void FVDocPropEncrypt::on_dlgOK_clicked()
{
    if (!ui->openEncrypt->isChecked() || !m_doc) {
        accept();
        return;
    }
    const QString password = ui->passwordEdit->text();
    if (password.isEmpty()) {
        notice(tr("请输入密码"));
        return;
    }
    if (ui->repasswordEdit->text() != password) {
        notice(tr("两次密码不一致"));
        return;
    }
    // The date comparison below is strict, so a period that starts and ends on the same day is
    // accepted.
    const bool limited = ui->validPeriodCB->isChecked();
    // A reversed period is refused before the document is touched.
    if (limited && ui->endDate->date() < ui->startDate->date()) {
        notice(tr("有效期结束时间不应该早于开始时间"));
        return;
    }
    // This handler writes no permission until the password is accepted, so a failure returns with
    // the dialog still open.
    if (!m_doc->encryptDocproperty(password)) {
        notice(tr("加密失败"));
        return;
    }
    // These four have no box on the form: setting a password turns them off whatever they were
    // before.
    for (const char* key : {"PermsEdit", "PermsSignature", "PermsWatermark", "PermsAnnot"})
        m_doc->setDocProperty(QLatin1String(key), false, -1);
    // Print is written as text, "0,-1" when the box is ticked and "1,-1" when it is not, while
    // export takes a plain bool.
    m_doc->setDocProperty(QStringLiteral("PermsPrint"), QStringLiteral("%1,-1").arg(ui->printCB->isChecked() ? 0 : 1),
                          -1);
    m_doc->setDocProperty(QStringLiteral("PermsExport"), !ui->exportCB->isChecked(), -1);
    // Both ends are written even without a period; empty strings are then passed in place of the
    // dates.
    m_doc->setDocProperty(QStringLiteral("PermsValidPriodStart"),
                          limited ? QVariant(ui->startDate->date()) : QVariant(QString()), -1);
    m_doc->setDocProperty(QStringLiteral("PermsValidPriodEnd"),
                          limited ? QVariant(ui->endDate->date()) : QVariant(QString()), -1);
    accept();
}
