#pragma once
// In-place editing of an OFD document's page objects through the engine's typed
// calls, in the body and version shown. A group is one top-level
// object of a page's content layers, in content order.
#include "FVDocRecords.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

class FVDocument;
namespace fixdoc {
class Document;
struct PageObject;
}

class FVDocObjectManager_Ofd : public QObject
{
    Q_OBJECT
public:
    enum enObjectPropertyType { Alpha = 3, Boundary = 5, ZOrder = 7, Rotation = 8 };
    struct FontInfo {
        qint32 reserved = 0;
        QFont font;        // point size at zoom 1
        QColor color;
        QColor backColor;
        QString text;
        QRectF rect;       // page coordinates
        // Page units from each character (code point) of `text` to the next, NaN where the font's
        // own advance (with its letter spacing) holds; empty when it holds for all.
        QVector<double> advances;
    };

    explicit FVDocObjectManager_Ofd(FVDocument* doc);
    ~FVDocObjectManager_Ofd() override;

    virtual int getGroupCount(int page);
    QRectF getGroupRect(int page, int group);
    int getGroupType(int page, int group);
    void* getObject(int page, int group);
    QVariant getObjectProperty(void* object, enObjectPropertyType prop);
    void setObjectProperty(void* object, enObjectPropertyType prop, const QVariant& value);
    void setGroupRect(int page, int group, const QRectF& r);
    void setObjectRectClip(void* object, const QPoint& a, const QPoint& b);
    void invertObject(int page, int group, int mode);
    void replaceImageObject(void* object, int page, const QString& path, int width, int height);
    void deleteGroup(int page, int group);
    void deleteObject(void* object);
    QList<QPair<FontInfo, FVTextInfo*>> getText(int page, int group);
    void setGroupVisible(int page, int group, bool visible);
    // Adds the run as new text; false when the engine took none of it.
    bool createTextBlock(int page, const FontInfo& run);
    // Replaces the text group's content by the runs (no text at all removes it) and shows it;
    // false when refused, the group then shown as it was.
    bool setGroupContent(int page, int group, const QList<FontInfo>& runs);
    // Places the image file with its top-left corner at `pos` (page units) on the page's
    // body layer, at its size at 96 dpi (shrunk to fit the page). The new object's
    // handle, null when refused. The view calls it by name.
    Q_INVOKABLE void* addImageObject(int page, const QPointF& pos, const QString& imagePath);

    // Rectangle (page units) and type (as getGroupType) of every group of the page, in group
    // order, from one read of the page: the editing overlay lists thousands at each scroll step.
    struct GroupInfo {
        QRectF rect;
        int type = -1;
        bool visible = true; // false: the page does not draw it
    };
    QList<GroupInfo> getGroups(int page);

private:
    struct Handle {
        int page = 0;
        qint64 id = 0;
    };
    fixdoc::Document* engine() const;
    // The group's object; false when the page or group does not exist.
    bool groupObject(int page, int group, fixdoc::PageObject* out) const;
    // The handle's object and page; false when it is gone.
    bool handleObject(void* object, fixdoc::PageObject* out, int* page) const;
    // Writes `fields` of `o` and marks the document changed; false when refused.
    bool update(int page, const fixdoc::PageObject& o, int fields);
    void changed();
    void* handleFor(int page, qint64 id);
    using PageObject = fixdoc::PageObject;
    // The runs as new text objects (IDs 0, codes relative to their boundary), formats and
    // look not given by a run taken from `like`; empty when no font can be written.
    QList<PageObject> textObjects(int page, const QList<FontInfo>& runs, const PageObject& like);

    FVDocument* m_doc;
    std::vector<std::unique_ptr<Handle>> m_handles;
};

Q_DECLARE_METATYPE(FVDocObjectManager_Ofd::FontInfo)
