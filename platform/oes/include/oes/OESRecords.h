#pragma once
// Records of the seal-component interface. Plain structs: the package core
// and the document model include this header without linking the component.

#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <cstdlib>
#include <string>

// One entry of a component's seal list.
struct stSealInfo {
    std::string sealId;
    std::string sealName; // 8-bit: UTF-8 or GBK
};

// A seal handed out by a component; buffers are malloc'ed.
struct stSeal {
    std::string sealId;
    std::string sealName;
    unsigned char* sealData = nullptr; // SES_Seal
    int sealDataLen = 0;
    unsigned char* imageData = nullptr; // encoded image (PNG)
    int imageLength = 0;
    float widthMM = 0;
    float heightMM = 0;
};

namespace OES {

// One installed component.
struct stOESInfo {
    void* funcTable = nullptr; // OES_FunctionTable*, handed on unchanged
    QString providerName;
    QList<stSealInfo> sealList;
};

// Frees the record, its texts and its buffers; null is fine.
inline void freeSeal(stSeal* seal)
{
    if (!seal)
        return;
    std::free(seal->sealData);
    std::free(seal->imageData);
    delete seal;
}

} // namespace OES

// One component handed to the signature manager.
struct stOESinterface {
    void* funcTable = nullptr;
    QString providerName;
};

// A prepared seal for the seal tools and the signature manager.
struct stSignature {
    void* funcTable = nullptr;
    int sealIndex = 0;
    int signKind = 0;      // 0 ordinary, 1 cross-page, 2 keyword
    int signatureMode = 1;
    unsigned char* sealData = nullptr;
    qint64 sealDataLen = 0;
    unsigned char* sealId = nullptr;
    qint64 sealIdLen = 0;
    unsigned char* sealImage = nullptr;
    qint64 sealImageLen = 0;
    float widthMM = 0;
    float heightMM = 0;
    char* buf1 = nullptr;
    char* buf2 = nullptr;
    char* buf3 = nullptr;
    long windowId = 0;
    qint64 reserved2 = 0;
    char* buf4 = nullptr;
    QString providerName = QStringLiteral("");

    // Derived records are released through base pointers.
    virtual ~stSignature() = default;
};

// Seal buffers are borrowed from a stSeal: release this record first.
struct stNormalSignature : stSignature {
    int signMode = 0; // 2 for page-range signing
    QString pageRange = QStringLiteral("");
    QString text = QStringLiteral("");
};

// A prepared seal that owns the seal record its buffers point into.
struct stOwnedSignature : stNormalSignature {
    stSeal* seal = nullptr;
    ~stOwnedSignature() override { OES::freeSeal(seal); }
};

namespace OES {
// Points the record's seal fields at the seal's buffers (no copy): the seal must outlive
// the record, or be owned by it.
inline void fillFromSeal(stSignature* record, const stSeal* seal)
{
    record->sealData = seal->sealData;
    record->sealDataLen = seal->sealDataLen;
    record->sealId = reinterpret_cast<unsigned char*>(const_cast<char*>(seal->sealId.data()));
    record->sealIdLen = qint64(seal->sealId.size());
    record->sealImage = seal->imageData;
    record->sealImageLen = seal->imageLength;
    record->widthMM = seal->widthMM;
    record->heightMM = seal->heightMM;
}
} // namespace OES

namespace OES {
// A new empty record naming the component, for verifying or revoking a placed signature.
inline stSignature* recordFor(const stOESInfo* component)
{
    auto* record = new stSignature;
    record->funcTable = component->funcTable;
    record->providerName = component->providerName;
    return record;
}
} // namespace OES

struct stStraddleSignature : stSignature {
    stStraddleSignature() { signKind = 1; }
    int pageValue = 0;
    int shareMode = 0;
    int firstShare = 20; // percent
    int fixedValue = 2;
    QString shareList;   // "i-r" entries joined by ","
};

struct stMakeSealData {
    QString text1;
    QPixmap image;
    int i1 = 0;
    int i2 = 0;
    QString text2;
    int i3 = 0;
    bool fromImage = false; // the seal is made from image
};
Q_DECLARE_METATYPE(stMakeSealData)
