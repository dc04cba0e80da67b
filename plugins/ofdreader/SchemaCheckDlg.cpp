/*
 * Builds its widgets, then fills the tree with one row per package part that the checker reports
 * and ends with their count, all within the constructor. A file that cannot be opened leaves the
 * tree empty and only a message in the status label.
 */
#include "SchemaCheckDlg.h"
#include "FVDocComplianceCheck_Ofd.h"

#include <QLabel>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

SchemaCheckDlg::SchemaCheckDlg(const QString& path, QWidget* parent) : FVDialog(parent)
{
    setWindowTitle(tr("合规性检查"));
    auto* body = new QWidget;
    m_tree = new QTreeWidget(body);
    m_tree->setHeaderLabels({tr("文件"), tr("类型")});
    m_status = new QLabel(body);
    auto* box = new QVBoxLayout(body);
    box->addWidget(m_tree, 1);
    box->addWidget(m_status);
    setCentralWidget(body);
    resize(600, 480);
    check(path);
}

void SchemaCheckDlg::check(const QString& path)
{
    FVDocComplianceCheck_Ofd checker;
    const QString local = QUrl::fromUserInput(path).isLocalFile() ? QUrl::fromUserInput(path).toLocalFile() : path;
    if (!checker.openDoc(local)) {
        m_status->setText(tr("无法打开文件"));
        return;
    }
    // The lambda captures nothing, so the dialog reaches it through the user argument of
    // schemaCheck().
    auto add = [](const unsigned char*, unsigned int, const char* type, const char* part, void* user) {
        auto* self = static_cast<SchemaCheckDlg*>(user);
        new QTreeWidgetItem(self->m_tree, {QString::fromUtf8(part), QString::fromUtf8(type)});
        ++self->m_parts;
        return 0;
    };
    checker.schemaCheck(add, this);
    m_status->setText(tr("共%1个文件").arg(m_parts));
}
