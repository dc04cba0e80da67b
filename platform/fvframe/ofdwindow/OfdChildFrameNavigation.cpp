// The page grid's rotation.
#include "OfdChildFrame.h"
#include "PageEditScene.h"

// Both commands hand m_pageEdit a signed angle, negative for left turns.
void OfdChildFrame::triggeredPageLeftTurn()
{
    m_pageEdit->setRotate(-90);
}

void OfdChildFrame::triggeredPageRightTurn()
{
    m_pageEdit->setRotate(90);
}
