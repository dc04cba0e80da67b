#pragma once
#include "FVDialog.h"
#include "FVDocRecords.h"

#include <QColor>

class FVDocAnnotManager;
class FVDocViewScene;
class QPushButton;
class Ui_AnnotPropSettingDlg;

// Shows and changes one annotation's appearance (width, colours, transparency) and note.
// Reads every value from the document's annotation manager when built; OK writes back only
// what the user changed and redraws the annotation's page when a write took effect.
class AnnotPropSettingDlg : public FVDialog
{
    Q_OBJECT
public:
    // `view` is also the parent; only the record's handle and page number are used.
    AnnotPropSettingDlg(stAnnotMark annot, FVDocViewScene* view);
    ~AnnotPropSettingDlg() override;

    void init();

    // Transparency in percent shown for an opacity 0..255, and the opacity written back.
    static int transparencyOf(int opacity) { return 100 - opacity * 100 / 255; }
    static int opacityOf(int transparency) { return 255 - transparency * 255 / 100; }

    Ui_AnnotPropSettingDlg* form() const { return ui; }

private slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_strokeColor_clicked();
    void on_fillColor_clicked();

private:
    FVDocAnnotManager* manager() const;
    void styleColorButton(QPushButton* button, const QColor& color);
    bool chooseColor(QColor* color, QPushButton* button);

    Ui_AnnotPropSettingDlg* ui;
    FVDocViewScene* m_view;
    stAnnotMark m_annot;
    QColor m_strokeColor;
    QColor m_fillColor;
    QColor m_loadedStroke;
    QColor m_loadedFill;
    float m_loadedWidth = 0.0f;
    double m_shownWidth = 0.0; // the spin box after loading: a width it clamped is not a change
    int m_loadedOpacity = 100;
    QString m_loadedNote;
    bool m_editable = false;   // "PermsEdit" and "PermsAnnot"
};
