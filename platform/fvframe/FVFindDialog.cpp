/*
 * Steps through the places where a typed text occurs in the document of the active window. Both
 * buttons and the public slots end in step(), which finds the active document, has
 * refreshMatches() renew the match list when needed, moves the index and lets showMatch() turn the
 * page and mark the text. The list and the index are shared state: dropMatches() resets them
 * together, and the destructor uses it to free what the last search returned.
 */
#include "FVFindDialog.h"
#include "FVDocTextManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FVFindDialog::FVFindDialog(FVMainWindow* mainWindow) : QDialog(mainWindow), m_mainWindow(mainWindow)
{
    setWindowTitle(tr("查找"));
    setModal(false);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("findText"));
    m_edit->setPlaceholderText(tr("请输入查找内容"));
    auto* next = new QPushButton(tr("下一个"), this);
    next->setObjectName(QStringLiteral("findNext"));
    next->setDefault(true);
    auto* prev = new QPushButton(tr("上一个"), this);
    prev->setObjectName(QStringLiteral("findPrevious"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    auto* row = new QHBoxLayout;
    row->addWidget(m_edit, 1);
    row->addWidget(prev);
    row->addWidget(next);
    auto* box = new QVBoxLayout(this);
    box->addLayout(row);
    box->addWidget(m_status);
    connect(next, &QPushButton::clicked, this, &FVFindDialog::findNext);
    // Return in the field reaches the dialog, which clicks "下一个" as its default button: one step.
    connect(prev, &QPushButton::clicked, this, &FVFindDialog::findPrevious);
    // The mark shows the search only while the box is open.
    connect(this, &QDialog::finished, this, &FVFindDialog::unmarkMatch);
    resize(420, sizeHint().height());
}

FVFindDialog::~FVFindDialog()
{
    dropMatches();
}

void FVFindDialog::setText(const QString& text)
{
    // Starts no search: the next step compares the field with m_searched and notices the new text.
    m_edit->setText(text);
}

QString FVFindDialog::text() const
{
    return m_edit->text();
}

bool FVFindDialog::findNext()
{
    return step(1);
}

bool FVFindDialog::findPrevious()
{
    return step(-1);
}

void FVFindDialog::dropMatches()
{
    for (FVTextInfo* chain : m_matches)
        FVDocTextManager::freeChain(chain);
    m_matches.clear();
    // With -1, currentMatch() reports 0 and the next step starts from an end of the list.
    m_current = -1;
}

// Searches again when the document or the text changed since the last search.
void FVFindDialog::refreshMatches(FVDocument* doc)
{
    const QString text = m_edit->text();
    // An empty result is not reused, so a text that was not found is searched for again on each
    // step. m_doc turns null when its document is destroyed, so a new document at the same address
    // is not taken for the old one.
    if (doc == m_doc && text == m_searched && !m_matches.isEmpty())
        return;
    dropMatches();
    m_doc = doc;
    m_searched = text;
    FVDocTextManager* tm = doc ? doc->getTextManager() : nullptr;
    if (!tm || text.isEmpty())
        return;
    Log::instance()->info(1, QStringLiteral("FVFindDialog: search \"%1\"").arg(text));
    m_matches = tm->searchDoc(text, 0, 0);
    for (FVTextInfo* chain : m_matches)
        chain->matchLink = nullptr; // each chain is ours alone
}

bool FVFindDialog::step(int delta)
{
    auto* window = m_mainWindow ? qobject_cast<FVFixedChildFrame*>(m_mainWindow->activeMdiChild()) : nullptr;
    FVDocument* doc = window ? window->getDoc() : nullptr;
    refreshMatches(doc);
    if (m_matches.isEmpty()) {
        // An empty field clears the status line instead of reporting a failed search.
        m_status->setText(m_edit->text().isEmpty() ? QString() : tr("未找到“%1”").arg(m_edit->text()));
        return false;
    }
    const int n = m_matches.size();
    // Wraps at both ends. With three matches, the first step gives 0 forwards or 2 backwards;
    // later, back from 0 is (0 - 1 + 3) % 3 = 2 and on from 2 is (2 + 1 + 3) % 3 = 0. Adding n
    // matters because % keeps a negative sign in C++.
    m_current = m_current < 0 ? (delta > 0 ? 0 : n - 1) : (m_current + delta + n) % n;
    showMatch();
    return true;
}

void FVFindDialog::showMatch()
{
    auto* window = qobject_cast<FVFixedChildFrame*>(m_mainWindow->activeMdiChild());
    FVDocViewScene* view = window ? window->getView() : nullptr;
    FVTextInfo* chain = m_matches.value(m_current);
    m_status->setText(tr("第%1个，共%2个").arg(m_current + 1).arg(m_matches.size()));
    if (!view || !chain)
        return;
    Log::instance()->info(1, QStringLiteral("FVFindDialog: match %1 of %2 on page %3")
                                 .arg(m_current + 1)
                                 .arg(m_matches.size())
                                 .arg(chain->pageNo));
    view->gotoPage(int(chain->pageNo));
    view->setHighLightText(chain, HIGHLIGHT_SEARCH);
    m_shownIn = view;
}

void FVFindDialog::unmarkMatch()
{
    // A highlight of another kind set since then is left alone.
    if (m_shownIn && m_shownIn->highLightType() == HIGHLIGHT_SEARCH)
        m_shownIn->setHighLightText(nullptr, HIGHLIGHT_NONE);
    m_shownIn = nullptr;
}
