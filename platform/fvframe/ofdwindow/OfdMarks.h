#pragma once
#include "FVDocRecords.h"

#include <QColor>
#include <QString>

class OfdChildFrame;

// The page marks of an OFD window: the watermark and anti-fake dialogs, clearing every
// watermark, the four stamp placing tools and the watermark verbs of automation.
class OfdMarks {
public:
    explicit OfdMarks(OfdChildFrame& window) : m_w(window) {}

    // Watermark verbs: a record for the document's watermark manager, its answer returned
    // (false without a document or without "PermsEdit" and "PermsWatermark").
    bool WateMark(int firstPage, int lastPage, const QString& text, int opacityPercent, int fontSize, int angle,
                  bool behind, int x, int y);
    // False also when the image does not load.
    bool InsertImageExt(int page, int x, int y, int width, int height, const QString& imagePath, bool above,
                        float opacity, int angle);
    bool PrintWaterMark(const QString& strContent, const QString& strFName, int fontSize, int red, int green, int blue,
                        int angle);
    // printOnly non-zero: a print-only mark.
    bool antiFake(const QString& text, const QString& fontName, int fontSize, int colourLevel, int angle,
                  int printOnly);
    // (253, 254, b): b = 224 for level 16, 210 for 17, else 255 - level.
    static QColor antiFakeColor(int level);

    // The ribbon's mark and stamp commands.
    void triggeredWatermarkDialog();
    void triggeredAntiFakeDialog();
    void triggeredWatermarkMngDialog();
    void triggeredChapter();
    void triggeredPreSeal();
    void triggeredStamp();
    void triggeredAffix();
    void onOpenAntiFakeTestFileClicked();

private:
    void refreshThumbnails();
    void armPlacingTool(int tool, int mode, const char* event);
    QString userName() const;
    bool addMark(stWatermarkParam& p, int target);

    OfdChildFrame& m_w;
};
