#pragma once
#include "FVReaderPlugin.h"

class compareChildFrame;

// The comparison plug-in: puts the compare button into the OFD and PDF windows' ribbons and runs
// the compare command. It opens no files by path.
class FVCOMPARE : public FVReaderPlugin {
    Q_OBJECT
public:
    explicit FVCOMPARE(FVMainWindow* mainWindow);
    ~FVCOMPARE() override;

    QString icon() override;
    QString text() override;
    // Beside "annot_button_display_mask" adds the button "modify_button_compareofd" in a new group.
    void createControl(const QString& id, FVRibbonBar* bar, FVChildFrame* frame) override;

public slots:
    // The compare command: asks for the two documents and opens their comparison.
    void funcBtnClicked() override;

private:
    // Closes the window showing `path`, if any; false (after telling the user) when it refused.
    bool closeWindowOf(const QString& path);
    // As closeWindowOf, but a window that can give its document over to the comparison stays
    // until the comparison has opened.
    bool closeWindowKeepingSharedOf(const QString& path);
    // The windows showing the pair's documents give them over to `comparison` and close.
    void handOverWindowsOf(compareChildFrame* comparison, const QStringList& paths);
    // Opens the comparison of the two files; false, with the message naming the file that failed
    // and why in `failure` (empty when unknown), when they cannot be opened.
    bool openComparison(const QString& source, const QString& compared, int kind, QString* failure);
};
