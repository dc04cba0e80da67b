// Commands whose dialogs and tools come with the page-mark, annotation and
// document-property work of the window. Each is reachable now and does nothing yet.
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "OfdChildFrame.h"

void OfdChildFrame::on_appmenu_docEncrypt_clicked() {}

void OfdChildFrame::triggeredWatermarkDialog() {}
void OfdChildFrame::triggeredAntiFakeDialog() {}
void OfdChildFrame::triggeredWatermarkMngDialog() {}
void OfdChildFrame::triggeredChapter() {}
void OfdChildFrame::triggeredPreSeal() {}
void OfdChildFrame::triggeredStamp() {}
void OfdChildFrame::triggeredAffix() {}

void OfdChildFrame::createAnnotMenu() {}

stAnnotation* OfdChildFrame::annotPenSettings()
{
    return nullptr;
}

// Annotation command: index -> annotation type, view tool and tool mode. The pen panel's
// pop-ups (35, 36) and the revision tools come with the annotation commands.
void OfdChildFrame::triggeredAnnotPanel(int index)
{
    static const struct {
        int index, tool, mode;
    } rows[] = {
        {0, 5, 4},   {1, 5, 3},   {2, 5, 19},  {3, 5, 20},  {4, 5, 13},  {5, 5, 2},   {6, 5, 15},
        {7, 5, 9},   {8, 5, 14},  {9, 5, 16},  {10, 5, 17}, {11, 5, 18}, {12, 5, 21}, {13, 7, 8},
        {14, 8, 10}, {15, 9, 11}, {16, 10, 12}, {17, 5, 22}, {33, 5, 41},
    };
    for (const auto& r : rows) {
        if (r.index != index)
            continue;
        if (m_document) {
            if (FVDocAnnotManager* am = m_document->getAnnotManager())
                if (stAnnotation* arg = am->getAnnotationArg())
                    arg->type = index;
        }
        setTool(r.tool, r.mode);
        return;
    }
}
void OfdChildFrame::onDelAnnotMenuEvent() {}
void OfdChildFrame::onAnnotPropSettingMenuEvent() {}
void OfdChildFrame::onRightAnnotMenu(QPoint pos, enAnnotType type)
{
    Q_UNUSED(pos)
    Q_UNUSED(type)
}
void OfdChildFrame::onAddLinkAnnot(QVector<QPoint> points, int page)
{
    Q_UNUSED(points)
    Q_UNUSED(page)
}

bool OfdChildFrame::WateMark(int, int, const QString&, int, int, int, bool, int, int) { return false; }
bool OfdChildFrame::InsertImageExt(int, int, int, int, int, const QString&, bool, float, int) { return false; }
bool OfdChildFrame::PrintWaterMark(const QString&, const QString&, int, int, int, int, int) { return false; }
bool OfdChildFrame::antiFake(const QString&, const QString&, int, int, int, int) { return false; }
void OfdChildFrame::SetPostilPenColor() {}
void OfdChildFrame::SetPostilPenWidth(int) {}
