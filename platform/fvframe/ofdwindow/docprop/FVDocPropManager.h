#pragma once
// Runs the document properties dialog without a window (nothing is read or written then).
#include <QObject>

class FVDocPropManager : public QObject {
    Q_OBJECT
public:
    explicit FVDocPropManager(QObject* parent);

    void showDocumentSet();

private:
    qint32 m_value32 = 0;
    qint16 m_value16 = 0;
};
