#pragma once
// In-place editing of an OFD document's page objects. A group is one top-level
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
#include <memory>
#include <vector>

class FVDocument;
class QDomDocument;
class QDomElement;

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
    void createTextBlock(int page, const FontInfo& run);
    void setGroupContent(int page, int group, const QList<FontInfo>& runs);
    // Places the image file with its top-left corner at `pos` (page units) on the page's
    // body layer, at its size at 96 dpi (shrunk to fit the page). The new object's
    // handle, null when refused. The view calls it by name.
    Q_INVOKABLE void* addImageObject(int page, const QPointF& pos, const QString& imagePath);

private:
    struct Handle {
        int page = 0;
        qint64 id = 0;
    };
    struct PageXml;
    PageXml* pageXml(int page);
    QDomElement groupElement(int page, int group);
    QDomElement objectElement(void* object, int* page = nullptr);
    bool commitPage(int page);
    void* handleFor(int page, qint64 id);
    QString pagePath(int page) const;
    QString newId();

    FVDocument* m_doc;
    std::vector<std::unique_ptr<Handle>> m_handles;
    std::vector<std::unique_ptr<PageXml>> m_pages;
};

Q_DECLARE_METATYPE(FVDocObjectManager_Ofd::FontInfo)
