// The navigation verbs and the page grid's rotation.
#include "Log.h"
#include "OfdChildFrame.h"
#include "PageEditScene.h"

bool OfdChildFrame::GotoFirstPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoFirstPage"));
    triggeredHeadPage();
    return true;
}

bool OfdChildFrame::GotoLastPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoLastPage"));
    triggeredTailPage();
    return true;
}

bool OfdChildFrame::GotoPreviousPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoPreviousPage"));
    triggeredFrontPage();
    return true;
}

bool OfdChildFrame::GotoNextPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoNextPage"));
    triggeredNextPage();
    return true;
}

void OfdChildFrame::triggeredPageLeftTurn()
{
    m_pageEdit->setRotate(-90);
}

void OfdChildFrame::triggeredPageRightTurn()
{
    m_pageEdit->setRotate(90);
}
