/*
 * Asks the user before a change, save or merge that would break signatures. confirm and
 * confirmSave share one agreement, kept as a property of the document, so a yes to either silences
 * both for as long as that property stays set.
 */
#include "FVSignedEdit.h"

#include "FVDocSignatureManager.h"
#include "FVDocument.h"
#include "FVMessageBox.h"

#include <fixdoc/fixdocument.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const char kAgreed[] = "fvSignedEditAgreed";

QString tr(const char* text)
{
    return QCoreApplication::translate("FVSignedEdit", text);
}

// A null document or manager counts as unsigned.
bool isSigned(FVDocument* doc)
{
    FVDocSignatureManager* sm = doc ? doc->getSignatureManager() : nullptr;
    return sm && sm->signCount() > 0;
}

bool ask(QWidget* parent, const QString& text)
{
    return FVMessageBox::information(parent, tr("提示"), text, FVMessageBox::Yes | FVMessageBox::No,
                                     FVMessageBox::Information) == FVMessageBox::Yes;
}

} // namespace

namespace FVSignedEdit {

bool confirm(QWidget* parent, FVDocument* doc)
{
    if (!isSigned(doc) || doc->property(kAgreed).toBool())
        return true;
    if (!ask(parent, tr("该文档已签章，修改后其签章将无法通过验证。\n是否继续修改？")))
        return false;
    // Only a yes is remembered; after a refusal the next change asks again.
    doc->setProperty(kAgreed, true);
    return true;
}

bool confirmSave(QWidget* parent, FVDocument* doc)
{
    fixdoc::Document* e = doc ? doc->engine() : nullptr;
    // Unlike confirm, this asks only when the engine lists signatures broken by the changes.
    if (!e || doc->property(kAgreed).toBool() || e->signaturesBrokenByChanges().isEmpty())
        return true;
    if (!ask(parent, tr("该文档已签章，修改后其签章将无法通过验证。\n是否继续修改？")))
        return false;
    doc->setProperty(kAgreed, true);
    return true;
}

bool confirmMerge(QWidget* parent, const QStringList& files)
{
    QStringList signedNames;
    for (const QString& f : files) {
        // Each file is opened just for this check; one that fails to load is passed over.
        FVDocument doc;
        if (doc.loadFile(f) && isSigned(&doc))
            signedNames << QFileInfo(f).fileName();
    }
    if (signedNames.isEmpty())
        return true;
    return ask(parent, tr("以下文档已签章，合并后的文档中其签章将无法通过验证：\n%1\n是否继续合并？")
                           .arg(signedNames.join(QLatin1Char('\n'))));
}

} // namespace FVSignedEdit
