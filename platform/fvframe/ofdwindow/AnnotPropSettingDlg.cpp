/*
 * Shows the properties of one annotation and lets the user change line width, colours,
 * transparency and note; author and creation time are for reading only. The constructor builds the
 * widgets with setupUi, gives them scaled positions with place and fills them in init, which also
 * keeps the loaded values. Edits stay in the widgets and colour members until on_ok_clicked
 * compares them with those values and writes only the differences. The annotation manager is
 * looked up anew through manager() for each of these steps, so a document that has gone is
 * noticed.
 */
#include "AnnotPropSettingDlg.h"
#include "AnnotPropSettingDlg_ui.h"

#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QDateTime>
#include <QTabBar>
#include <QtMath>

namespace {

QRect scaled(int x, int y, int w, int h)
{
    return QRect(FVUtil_scalePixel(x), FVUtil_scalePixel(y), FVUtil_scalePixel(w), FVUtil_scalePixel(h));
}

// Not a usable style sheet as it stands, since FV_POINT in front of a number is no Qt syntax. The
// constructor passes it through stringScalePixel before setting it.
const char* const kTabStyle =
    "QTabBar::tab{width:FV_POINT82px;height:FV_POINT27px;margin-right:FV_POINT7px;background:#e6e6e6;}"
    "QTabBar::tab:hover{border:1px solid #e6e6e6;border-radius:3px;background:#e6e6e6;color:#000000;}"
    "QTabBar::tab:selected{border:1px solid #568FFF;border-radius:3px;background:#568FFF;color:#FFFFFF;}";

} // namespace

void Ui_AnnotPropSettingDlg::setupUi(QWidget* dlg, QWidget* page)
{
    contentGroup = new QWidget(page);
    contentGroup->setObjectName(QStringLiteral("contentGroup"));
    verticalLayout = new QVBoxLayout(contentGroup);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget = new QTabWidget(contentGroup);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));

    // Made without a parent, like the second tab; addTab below hands both over to the tab widget.
    appearanceTab = new QWidget;
    appearanceTab->setObjectName(QStringLiteral("appearanceTab"));
    appearanceTab->setStyleSheet(QStringLiteral("QWidget#appearanceTab\n{\nborder:1px solid #d5d5d5;\n}"));
    auto label = [](QWidget* parent, const char* name, const QString& text, bool right = true) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        l->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        return l;
    };
    strokeColor = new QPushButton(appearanceTab);
    strokeColor->setObjectName(QStringLiteral("strokeColor"));
    strokeColorLabel = label(appearanceTab, "strokeColorLabel", QObject::tr(" 边框颜色："));
    penWidth = new QDoubleSpinBox(appearanceTab);
    penWidth->setObjectName(QStringLiteral("penWidth"));
    // The box clamps to this range, so a stored width outside it is shown as the nearest limit.
    // init and on_ok_clicked allow for that.
    penWidth->setRange(0, 11);
    penWidthLabel = label(appearanceTab, "penWidthLabel", QObject::tr(" 线宽："));
    fillColorLabel = label(appearanceTab, "fillColorLabel", QObject::tr(" 填充颜色："));
    fillColor = new QPushButton(appearanceTab);
    fillColor->setObjectName(QStringLiteral("fillColor"));
    alpha = new QSpinBox(appearanceTab);
    alpha->setObjectName(QStringLiteral("alpha"));
    alpha->setRange(0, 100);
    alphaLabel = label(appearanceTab, "alphaLabel", QObject::tr("    透明度："));

    normalTab = new QWidget;
    normalTab->setObjectName(QStringLiteral("normalTab"));
    normalTab->setStyleSheet(QStringLiteral("QWidget#normalTab\n{\nborder:1px solid #d5d5d5;\n}"));
    creatorLabel = label(normalTab, "creatorLabel", QObject::tr(" 作者："));
    creator = label(normalTab, "creator", QString(), false);
    creator->setAlignment(Qt::Alignment());
    dateLabel = label(normalTab, "dateLabel", QObject::tr("    创建时间："));
    date = label(normalTab, "date", QString(), false);
    date->setAlignment(Qt::Alignment());
    remarkLabel = label(normalTab, "remarkLabel", QObject::tr(" 备注："));
    remark = new QTextEdit(normalTab);
    remark->setObjectName(QStringLiteral("remark"));
    // The note is loaded and written as plain text, so pasted formatting would be lost anyway.
    remark->setAcceptRichText(false);

    tabWidget->addTab(appearanceTab, QObject::tr(" 外观"));
    tabWidget->addTab(normalTab, QObject::tr(" 常规"));
    tabWidget->setCurrentIndex(0);
    verticalLayout->addWidget(tabWidget);

    group = new QWidget(contentGroup);
    group->setObjectName(QStringLiteral("group"));
    hboxLayout = new QHBoxLayout(group);
    hboxLayout->setSpacing(6);
    hboxLayout->setContentsMargins(0, 0, 0, 0);
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ok = new QPushButton(QObject::tr(" 确认"), group);
    ok->setObjectName(QStringLiteral("ok"));
    cancel = new QPushButton(QObject::tr("取消"), group);
    cancel->setObjectName(QStringLiteral("cancel"));
    hboxLayout->addWidget(ok);
    hboxLayout->addWidget(cancel);
    verticalLayout->addWidget(group);

    // Finds slots by the pattern on_object_signal, for example on_ok_clicked for the button named
    // "ok". It must come after all widgets are named and placed below dlg. Renaming an object
    // would leave its slot unconnected without any compile error.
    QMetaObject::connectSlotsByName(dlg);
}

// Positions are relative to the parent widget. Both tabs therefore start at their own origin and
// use the same rows, 40 units apart (8, 48, 88), without overlapping. A new field has to fit into
// the 301 x 301 group, which also holds the tab bar and the buttons.
void Ui_AnnotPropSettingDlg::place()
{
    contentGroup->setGeometry(scaled(40, 40, 301, 301));
    penWidthLabel->setGeometry(scaled(20, 8, 80, 30));
    penWidth->setGeometry(scaled(120, 10, 120, 26));
    strokeColorLabel->setGeometry(scaled(20, 48, 80, 30));
    strokeColor->setGeometry(scaled(120, 48, 40, 30));
    fillColorLabel->setGeometry(scaled(20, 88, 80, 30));
    fillColor->setGeometry(scaled(120, 88, 40, 30));
    alphaLabel->setGeometry(scaled(20, 128, 80, 30));
    alpha->setGeometry(scaled(120, 130, 120, 26));
    creatorLabel->setGeometry(scaled(20, 8, 80, 30));
    creator->setGeometry(scaled(110, 8, 175, 30));
    dateLabel->setGeometry(scaled(20, 48, 80, 30));
    date->setGeometry(scaled(110, 48, 175, 30));
    remarkLabel->setGeometry(scaled(20, 88, 80, 30));
    remark->setGeometry(scaled(110, 98, 175, 120));
    ok->setFixedSize(FVUtil_scalePixel(94), FVUtil_scalePixel(34));
    cancel->setFixedSize(FVUtil_scalePixel(94), FVUtil_scalePixel(34));
    verticalLayout->setSpacing(FVUtil_scalePixel(10));
}

AnnotPropSettingDlg::AnnotPropSettingDlg(stAnnotMark annot, FVDocViewScene* view)
    : FVDialog(view, Qt::WindowFlags()), ui(new Ui_AnnotPropSettingDlg), m_view(view), m_annot(annot)
{
    setWindowTitle(tr("属性设置"));
    auto* page = new QWidget;
    setCentralWidget(page); // first: the slots are connected by name among the dialog's children
    ui->setupUi(this, page);
    resize(FVUtil_scalePixel(378), FVUtil_scalePixel(446));
    ui->place();
    if (FVTheme* theme = FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
    // Set on the widgets themselves, these sheets win over the dialog's skin where the two
    // conflict.
    ui->tabWidget->setStyleSheet(stringScalePixel(QString::fromLatin1(kTabStyle)));
    const QString buttonStyle =
        tr("min-height:%1px;max-height:%2px;").arg(FVUtil_scalePixel(34)).arg(FVUtil_scalePixel(34));
    ui->ok->setStyleSheet(buttonStyle);
    ui->cancel->setStyleSheet(buttonStyle);
    // init returns early when there is no manager, so the colour buttons get a defined look
    // beforehand.
    styleColorButton(ui->strokeColor, m_strokeColor);
    styleColorButton(ui->fillColor, m_fillColor);
    init();
}

AnnotPropSettingDlg::~AnnotPropSettingDlg()
{
    // Frees the structure that holds the pointers. The widgets have Qt parents and are deleted
    // along with the dialog.
    delete ui;
}

// Null without a view, a document or an annotation handle, so callers have to test the result each
// time instead of keeping it.
FVDocAnnotManager* AnnotPropSettingDlg::manager() const
{
    FVDocument* doc = m_view ? m_view->getDoc() : nullptr;
    if (!doc || !m_annot.handle)
        return nullptr;
    return doc->getAnnotManager();
}

void AnnotPropSettingDlg::init()
{
    FVDocAnnotManager* am = manager();
    if (!am)
        return;
    FVDocument* doc = m_view->getDoc();
    m_editable = doc->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool()
                 && doc->getDocProperty(QStringLiteral("PermsAnnot"), -1, true).toBool();
    // Both rights are needed. The disabled tab keeps width, colours and transparency at their
    // loaded values, which is why on_ok_clicked tests m_editable for the note alone.
    ui->appearanceTab->setEnabled(m_editable);
    // Without the right to annotate the note is shown but cannot be changed.
    ui->remark->setReadOnly(!m_editable);

    m_loadedWidth = am->getAnnotProperty(m_annot.handle, ANNOT_PROP_LINE_WIDTH).toFloat();
    ui->penWidth->setValue(m_loadedWidth);
    // Read back from the box, not copied, because the box clamps and rounds to its decimals. A
    // stored width of 15 is shown as 11; on_ok_clicked then compares 11 with 11, sees no change
    // and leaves the 15 alone.
    m_shownWidth = ui->penWidth->value();

    const QVariant stroke = am->getAnnotProperty(m_annot.handle, ANNOT_PROP_BORDER_COLOR);
    // A value that cannot be read as a colour becomes an invalid QColor, which the button shows as
    // "no colour". Both members start out equal, so an untouched colour is not written back.
    m_strokeColor = m_loadedStroke = stroke.canConvert<QColor>() ? stroke.value<QColor>() : QColor();
    styleColorButton(ui->strokeColor, m_strokeColor);
    const QVariant fill = am->getAnnotProperty(m_annot.handle, ANNOT_PROP_FILL_COLOR);
    m_fillColor = m_loadedFill = fill.canConvert<QColor>() ? fill.value<QColor>() : QColor();
    styleColorButton(ui->fillColor, m_fillColor);

    m_loadedOpacity = am->getAnnotProperty(m_annot.handle, ANNOT_PROP_OPACITY).toInt();
    // The annotation stores opacity while the box shows transparency, so the value is converted
    // here and back again in on_ok_clicked.
    ui->alpha->setValue(transparencyOf(m_loadedOpacity));
    ui->creator->setText(am->getAnnotProperty(m_annot.handle, ANNOT_PROP_AUTHOR).toString());
    ui->date->setText(am->getAnnotProperty(m_annot.handle, ANNOT_PROP_CREATION)
                          .toDateTime()
                          .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    m_loadedNote = am->getAnnotProperty(m_annot.handle, ANNOT_PROP_NOTE).toString();
    ui->remark->setPlainText(m_loadedNote);
}

void AnnotPropSettingDlg::styleColorButton(QPushButton* button, const QColor& color)
{
    // Invalid and fully transparent colours get the same picture. Any other colour is drawn from
    // red, green and blue alone, so a half-transparent one looks solid on the button.
    if (!color.isValid() || color.alpha() == 0) {
        FVTheme* theme = FVThemeManager::instance()->theme();
        const QString image = theme ? theme->resource(QStringLiteral("noBg.png")) : QString();
        button->setStyleSheet(tr("border-image:url(%1)").arg(image));
        return;
    }
    button->setStyleSheet(tr("background-color:rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue()));
}

// Changes only the given member and its button; the annotation is not touched before OK. An
// invalid choice leaves both as they were and returns false.
bool AnnotPropSettingDlg::chooseColor(QColor* color, QPushButton* button)
{
    if (!manager())
        return false;
    const QColor chosen = FVGetColor(*color, parentWidget());
    if (!chosen.isValid())
        return false;
    *color = chosen;
    styleColorButton(button, chosen);
    return true;
}

void AnnotPropSettingDlg::on_strokeColor_clicked()
{
    chooseColor(&m_strokeColor, ui->strokeColor);
}

void AnnotPropSettingDlg::on_fillColor_clicked()
{
    chooseColor(&m_fillColor, ui->fillColor);
}

void AnnotPropSettingDlg::on_cancel_clicked()
{
    // Nothing has been written up to this point, so there is nothing to undo.
    reject();
}

void AnnotPropSettingDlg::on_ok_clicked()
{
    FVDocAnnotManager* am = manager();
    if (!am) {
        reject();
        return;
    }
    bool anyWritten = false;
    // The call stands to the left of ||, so it is carried out even when anyWritten is already
    // true. With the operands swapped, the first successful write would suppress all later ones.
    auto write = [&](int id, const QVariant& value) { anyWritten = am->setAnnotProperty(m_annot.handle, id, value) != 0 || anyWritten; };
    // Compared with what the box showed after loading: a stored width it clamped stays.
    if (qAbs(m_shownWidth - ui->penWidth->value()) > 0.001)
        write(ANNOT_PROP_LINE_WIDTH, double(ui->penWidth->value()));
    if (m_strokeColor != m_loadedStroke)
        write(ANNOT_PROP_BORDER_COLOR, m_strokeColor);
    if (m_fillColor != m_loadedFill)
        write(ANNOT_PROP_FILL_COLOR, m_fillColor);
    // Compared in the unit of the box. Several opacities may share one transparency step, and
    // converting back unasked could alter a value the user never touched.
    if (ui->alpha->value() != transparencyOf(m_loadedOpacity))
        write(ANNOT_PROP_OPACITY, opacityOf(ui->alpha->value()));
    const QString note = ui->remark->document()->toPlainText();
    if (m_editable && note != m_loadedNote)
        write(ANNOT_PROP_NOTE, note);
    // The page is redrawn only if at least one property was accepted.
    if (anyWritten)
        m_view->updateView(m_annot.pageNo);
    accept();
}
