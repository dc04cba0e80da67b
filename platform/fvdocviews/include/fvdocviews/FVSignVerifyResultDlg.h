#pragma once
#include "FVDialog.h"
#include "FVDocRecords.h"

#include <QColor>
#include <QList>
#include <QVector>

class QLabel;
class QTreeWidget;
class QWidget;

// Shows signature verification results; shown without blocking (setVisible).
// Record texts as the signature manager fills them: text1 seal name, text2 signer,
// text3 signing time, text4 company, text5 provider, text6 message.
class FVSignVerifyResultDlg : public FVDialog
{
    Q_OBJECT
public:
    // batch: the results of a whole document rather than of one signature.
    FVSignVerifyResultDlg(bool batch, QWidget* parent);
    ~FVSignVerifyResultDlg() override;

    // Copies what it shows (the caller keeps its records); false when there is nothing.
    bool initData(const QVector<stVerifySignData*>& results);

    void setSignMsgVisible(bool visible);
    void setSealInfoVisible(bool visible);
    void setDocIdVisible(bool visible);
    // Results without a provider name are shown as made by the default component.
    void useDefaultOES(bool on);

    int resultCount() const { return m_results.size(); }
    const stVerifySignData& result(int i) const { return m_results.at(i); }

    // The texts and colour of one FVSignVerifyState.
    static QString stateText(int state);
    static QColor stateColor(int state);
    static QString summaryText(int state);

private:
    void showDetail(int row);

    bool m_batch;
    bool m_useDefault = false;
    QList<stVerifySignData> m_results;
    QLabel* m_summary = nullptr;
    QTreeWidget* m_table = nullptr;
    QWidget* m_sealInfo = nullptr;
    QLabel* m_sealImage = nullptr;
    QLabel* m_sealText = nullptr;
    QWidget* m_docIdRow = nullptr;
    QLabel* m_docId = nullptr;
    QWidget* m_msgRow = nullptr;
    QLabel* m_msg = nullptr;
};
