#pragma once
#include "FVDialog.h"
#include <QFlags>
#include <QMap>
#include <QString>

class QCheckBox;
class QLabel;
class QHBoxLayout;
class QPushButton;

// Notice and question box; answerable by FVTestSeams and silent in service mode.
class FVMessageBox : public FVDialog
{
    Q_OBJECT
public:
    // Values are QMessageBox's.
    enum StandardButton { NoButton = 0, Ok = 0x400, Yes = 0x4000, No = 0x10000, Cancel = 0x400000 };
    Q_DECLARE_FLAGS(StandardButtons, StandardButton)
    Q_FLAG(StandardButtons)
    enum Icon { NoIcon = 0, Information = 1 };
    Q_DECLARE_FLAGS(Icons, Icon)

    explicit FVMessageBox(QWidget* parent);
    ~FVMessageBox() override;

    // Modal notice or question; returns the pressed button (0 when closed without one).
    static int information(QWidget* parent, const QString& title, const QString& text,
                           StandardButtons buttons = Ok, Icons icon = Information);
    // Callers write literal numbers, e.g. information(w, t, s, 1024, 1); the mixed forms keep
    // calls such as information(w, t, s, Yes | No, Information) unambiguous.
    static int information(QWidget* parent, const QString& title, const QString& text,
                           int buttons, int icon = Information);
    static int information(QWidget* parent, const QString& title, const QString& text,
                           StandardButtons buttons, int icon);
    static int information(QWidget* parent, const QString& title, const QString& text,
                           int buttons, Icons icon);
    // As information, with a "remember" check box; its final state is written to remember.
    static int informationByRemember(QWidget* parent, const QString& title, const QString& text,
                                     bool& remember, StandardButtons buttons, Icons icon);
    static int informationByRemember(QWidget* parent, const QString& title, const QString& text,
                                     bool& remember, int buttons, int icon);
    static int informationByRemember(QWidget* parent, const QString& title, const QString& text,
                                     bool& remember, StandardButtons buttons, int icon);
    static int informationByRemember(QWidget* parent, const QString& title, const QString& text,
                                     bool& remember, int buttons, Icons icon);

    // Process-wide: while on, no box is shown; the answer is Ok if offered, else No, else Cancel,
    // else the lowest button. Boxes are still logged and recorded.
    static void setServiceMode(bool on);
    static bool serviceMode();
    // The answer service mode gives for a button set.
    static int serviceAnswer(StandardButtons buttons);

    void setStandardButtons(StandardButtons buttons);
    StandardButtons standardButtons() const { return m_buttons; }
    void setButtonText(StandardButton button, const QString& text);
    QString buttonText(StandardButton button) const;
    void setText(const QString& title, const QString& text);
    QString text() const { return m_text; }
    void setIcon(Icons icon);

    void setRememberVisible(bool on);
    void setRememberChecked(bool on);
    bool isRememberChecked() const;

    // Modal run; returns the pressed button (0 when closed without one).
    int doModel() override;
    // The button that closed the box; 0 when it was closed otherwise.
    int getStandardButtons() const { return m_clicked; }

    void setVisible(bool visible) override;

public slots:
    void done(int r) override;

private slots:
    void onButtonClicked();

private:
    void rebuildButtons();
    void finishWith(int button);
    StandardButtons effectiveButtons() const;
    bool scriptedAnswer(int* answer);
    void record(int answer);

    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QCheckBox* m_remember = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QMap<int, QPushButton*> m_buttonWidgets;
    QMap<int, QString> m_buttonTexts;
    StandardButtons m_buttons = Ok;
    Icons m_icon = Information;
    QString m_text;
    int m_clicked = 0;
    bool m_recorded = false;
    bool m_scriptPending = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FVMessageBox::StandardButtons)
Q_DECLARE_OPERATORS_FOR_FLAGS(FVMessageBox::Icons)
