#pragma once
// The document's electronic signatures: listing, verification through the seal
// components' function tables, and placing new ones.
#include "FVDocRecords.h"
#include "OESRecords.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QVector>

class FVDocument;
namespace fixdoc {
struct SignatureStamp;
}

class FVDocSignatureManager : public QObject
{
    Q_OBJECT
public:
    explicit FVDocSignatureManager(FVDocument* doc);

    virtual bool addSignature(int page, const QPointF& pos, stSignature* record, bool straddle);
    virtual bool addSignatureOnAnnot(int page, const QPointF& pos, stSignature* record, void* annotHandle,
                                     int widthMM, int heightMM);
    virtual stVerifySignData* verifySignAt(int page, const QPoint& pt, stSignature* record, bool online);
    virtual QString deleteSignAt(int page, const QPoint& pt, stSignature* record);
    virtual void deleteAllSigns(QVector<stOESinterface*>& components);
    virtual void verifyAllSigns(QVector<stOESinterface*>& components);
    virtual void setPrintStatus(int status);
    virtual void batchVerifySigns(const QString& providerName, QVector<stOESinterface*>& components,
                                  QVector<stVerifySignData*>& results);
    void verifyAllSignatures(QVector<stOESinterface*> components);

    int signCount();
    FVSignatureInfo getSignInfo(int index);
    int printStatus() const { return m_printStatus; }
    // The index of the signature whose stamp covers the point, -1 when none.
    int signAt(int page, const QPointF& pt);
    // Verifies one signature with `funcTable` (null: the suite's own component) and
    // answers its FVSignVerifyState; *message gets the reason of any other verdict than valid.
    int verifySign(int index, void* funcTable, QString* message = nullptr);

signals:
    void addSignatureSuccess(QString sealName);
    void addSignatureFail(QString message);
    void deleteSignatureSuccess(QString sealName);
    void veritySignatureSuccess(QString sealName, bool valid);
    void veritySignatureFail(QString message);

private:
    void reload();
    QString sealName(int index) const;
    void* tableFor(const QVector<stOESinterface*>& components, int index) const;
    stVerifySignData* resultFor(int index, int valid, const QString& message);
    // The seal's size in page units from the record; invalid with *message set when unusable.
    QSizeF sealSize(const stSignature* record, QString* message) const;
    bool place(const QList<fixdoc::SignatureStamp>& stamps, stSignature* record);

    FVDocument* m_doc;
    QList<FVSignatureInfo> m_infos;
    bool m_loaded = false;
    int m_printStatus = 0;
};
