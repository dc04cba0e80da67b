// Records and enumerations of the document model. Plain structs: the package core
// may include this header without linking the framework.
#ifndef FVDOCRECORDS_H
#define FVDOCRECORDS_H

#include <functional>
#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstring>

// Pen settings of the drawing tools.
struct stAnnotation {
    int type = 0;
    QString author = QStringLiteral("");
    QStringList list;
    QColor color1 = QColor(255, 0, 0, 255);
    QColor color2 = QColor(234, 234, 234, 255);
    QString fontFamily = QString::fromUtf8("宋体");
    int fontSize = 10;
    bool flag1 = false, flag2 = false, flag3 = false;
    int lineWidth = 2;
    int opacity = 0;
    QColor penColor = QColor(255, 0, 0, 255);
};

// One annotation as listed by the annotation manager.
struct stAnnotMark {
    QString creator;
    QString note;
    QString modifyTime;
    QString detail;
    int pageNo = 0;
    bool visible = true;
    void* handle = nullptr;
    int type = 0;
    qint64 reserved[4] = {0, 0, 0, 0};
};

enum enAnnotType {
    ANNOT_PEN = 0,
    ANNOT_RANGE = 1,
    ANNOT_PRINT_MASK = 2,
    ANNOT_DISPLAY_MASK = 3,
    ANNOT_CIRCLE = 4,
    ANNOT_LINE = 5,
    ANNOT_ARROW = 6,
    ANNOT_FREETEXT = 7,
    ANNOT_NOTEBOX = 8,
    ANNOT_POLYGON = 9,
    ANNOT_POLYLINE = 10,
    ANNOT_HANDWRITING = 11,
    ANNOT_CLOUD = 12,
    ANNOT_HIGHLIGHT = 13,
    ANNOT_UNDERLINE = 14,
    ANNOT_SQUIGGLY = 15,
    ANNOT_STRIKEOUT = 16,
    ANNOT_LINK = 17,
    ANNOT_REVISE_INCREASE_SPACING = 18,
    ANNOT_REVISE_REDUCE_SPACING = 19,
    ANNOT_REVISE_MOVE_BACK = 20,
    ANNOT_REVISE_MOVE_FORWARD = 21,
    ANNOT_REVISE_COMMENT = 22,
    ANNOT_REVISE_DELETION = 23,
    ANNOT_REVISE_INSERTION = 24,
    ANNOT_REVISE_REPLACEMENT = 25,
    ANNOT_REVISE_MOVE = 26,
    ANNOT_REVISE_GROUP_MEMBER = 27,
    ANNOT_STAMP = 28,
    ANNOT_DELETE_ONLY_1 = 29,
    ANNOT_DELETE_ONLY_2 = 30,
    ANNOT_DELETE_ONLY_3 = 31,
    ANNOT_RECT_MASK = 32,
    ANNOT_PRINT_AREA = 33,
    ANNOT_NONE = 34
};

// Property numbers of getAnnotProperty/setAnnotProperty.
enum enAnnotProperty {
    ANNOT_PROP_LINE_WIDTH = 0,
    ANNOT_PROP_FILL_COLOR = 1,
    ANNOT_PROP_BORDER_COLOR = 2,
    ANNOT_PROP_OPACITY = 3,
    ANNOT_PROP_NOTE = 6,
    ANNOT_PROP_AUTHOR = 7,
    ANNOT_PROP_CREATION = 8,
    ANNOT_PROP_RECT = 10,
    ANNOT_PROP_PAGE = 12
};

// A render request for FVDocument::printPage.
struct stPrintParam {
    int flags = 0;
    float scale = 1;
    float rotation = 0;
    float dpiY = 96;
    float dpiX = 96;
    QRectF pageRect;
    QList<QRectF> areas;
    // Asked between page objects on the rendering thread: true stops the render (null image).
    std::function<bool()> abort;
};

enum enPrintFlag {
    PRINT_BODY = 0x1,
    PRINT_ANNOT = 0x2,
    PRINT_SEAL = 0x4,
    PRINT_FORM = 0x8,
    PRINT_GREY = 0x10,
    PRINT_OPEN = 0x20,
    PRINT_BACKGROUND_TEMPLATE = 0x100,
    PRINT_MASK = 0x200
};

struct stWatermarkParam {
    int kind = 0;
    int position = 0;
    int offsetX = 0;
    int offsetY = 0;
    float opacity = 0;
    float scale = 0;
    float angle = 0;
    QColor colour;
    QString pages;
    QString host;
    QString text;
    QString font;
    int size = 0;
    bool above = true;
    bool tile = false;
    QPixmap image;
};

struct stStampInfo {
    QPixmap* image = nullptr;  // the receiver owns it
    bool keepRatio = false;
    int height = 0;
    int width = 0;
    int signMode = 0;
    bool applySign = false;
};

struct stPerSealInfo {
    QPixmap* image = nullptr;
    QString id;
    QString name;
    int heightMM = 0;
    int widthMM = 0;
};

struct stChapterInfo {
    QPixmap* image = nullptr;
    bool applySign = false;
};

// One verification result. The record owns its two buffers (allocated with new[]).
// Verdicts of FVSignatureInfo::verifyState and stVerifySignData::result.
enum FVSignVerifyState {
    FVSignInvalid = 0,      // a check failed
    FVSignValid = 1,
    FVSignUnknown = 2,      // not verified yet
    FVSignModified = 3,     // the value verifies, but the document changed after signing
    FVSignUnverifiable = 4  // unreadable value or unknown algorithm: neither valid nor invalid
};

struct stVerifySignData {
    int result = 0;   // an FVSignVerifyState
    bool flag = false;
    int third = 0;
    unsigned char* sealData = nullptr;
    int sealDataLen = 0;
    unsigned char* signData = nullptr;
    int signDataLen = 0;
    QString text1, text2;
    QString text3;  // signing time
    QString text4;  // company
    QString text5;  // provider name
    QString text6;

    stVerifySignData() = default;
    stVerifySignData(const stVerifySignData& o) { *this = o; }
    stVerifySignData& operator=(const stVerifySignData& o)
    {
        if (this == &o)
            return *this;
        unsigned char* seal = copyBuffer(o.sealData, o.sealDataLen);
        unsigned char* sign = copyBuffer(o.signData, o.signDataLen);
        delete[] sealData;
        delete[] signData;
        result = o.result; flag = o.flag; third = o.third;
        sealData = seal; sealDataLen = o.sealDataLen;
        signData = sign; signDataLen = o.signDataLen;
        text1 = o.text1; text2 = o.text2; text3 = o.text3;
        text4 = o.text4; text5 = o.text5; text6 = o.text6;
        return *this;
    }
    ~stVerifySignData()
    {
        delete[] sealData;
        delete[] signData;
    }
    static unsigned char* copyBuffer(const unsigned char* src, int len)
    {
        if (!src || len <= 0)
            return nullptr;
        unsigned char* p = new unsigned char[len];
        std::memcpy(p, src, size_t(len));
        return p;
    }
};

struct FVSignatureInfo {
    int verifyState = 2;  // an FVSignVerifyState
    QString text0;
    QString company;
    QString text2, text3, text4, text5;
    QString signTime;
    QString pages;
    QString signer;
    int posX = 0, posY = 0;
    int kind = 0;         // non-zero: signature field; 0: seal
};

struct FVAttachedInfo {
    QString fileSize;
    QString fileName;
    QString createTime;
    QString modifyTime;
    QString usage;
    bool visible = true;
};

struct FVFontInfo {
    QString text0;
    QString name;
    QString encoding;
    QString fontType;
    bool substituted = false;
};

struct FVTextInfo {
    qint64 pageNo = 0;
    quint32 charCode = 0;
    QRectF rect;
    int objectId = 0;
    FVTextInfo* next = nullptr;
    FVTextInfo* matchLink = nullptr;
};

struct FVResourceInfo {
    int id = 0;
    int type = 0;  // 2 audio, 3 video
    QString name;
};

enum enBoxType {
    BOX_PAGE = 0,
    BOX_APPLICATION = 1,
    BOX_CROP = 2,
    BOX_CONTENT = 3,
    BOX_BLEED = 4
};

enum HighlightType {
    HIGHLIGHT_NONE = 0,
    HIGHLIGHT_SEARCH = 1,
    HIGHLIGHT_SELECT = 2,
    HIGHLIGHT_CUSTOMTAG = 3
};

enum enViewMouseStatus {
    VIEW_MOUSE_MOVE = 0,
    VIEW_MOUSE_SIGN_HOVER = 1,
    VIEW_MOUSE_SELECT = 3,
    VIEW_MOUSE_SEAL = 4
};

// The value of the "PermsPrint" property: the text "p,c" (printable 0/1, copies,
// -1 unlimited). Registered converters make toString() give the text and toBool()
// give p != 0 (a plain text "0,5" would convert to true).
struct FVPermsPrint {
    int printable = 1;
    int copies = -1;
    QString toString() const { return QString::number(printable) + QLatin1Char(',') + QString::number(copies); }
    bool toBool() const { return printable != 0; }
    static FVPermsPrint fromString(const QString& text, bool* ok = nullptr)
    {
        FVPermsPrint v;
        const QStringList parts = text.split(QLatin1Char(','));
        bool ok1 = false, ok2 = true;
        v.printable = parts.value(0).trimmed().toInt(&ok1);
        if (parts.size() > 1)
            v.copies = parts.at(1).trimmed().toInt(&ok2);
        if (ok)
            *ok = ok1 && ok2 && parts.size() <= 2;
        return v;
    }
    bool operator==(const FVPermsPrint& o) const { return printable == o.printable && copies == o.copies; }
};
Q_DECLARE_METATYPE(FVPermsPrint)

#endif
