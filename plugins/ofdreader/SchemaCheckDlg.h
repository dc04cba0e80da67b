#pragma once
#include "FVDialog.h"

class QTreeWidget;
class QLabel;

// The compliance-check dialog of an OFD file: opens the package when built and lists its XML
// parts by type.
class SchemaCheckDlg : public FVDialog
{
    Q_OBJECT
public:
    SchemaCheckDlg(const QString& path, QWidget* parent);

    int partCount() const { return m_parts; }

private:
    void check(const QString& path);

    QTreeWidget* m_tree = nullptr;
    QLabel* m_status = nullptr;
    int m_parts = 0;
};
