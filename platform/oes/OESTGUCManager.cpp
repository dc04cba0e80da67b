#include "OESTGUCManager.h"

#include <QUrlQuery>

namespace OES {

const char* const strModeAction = "sign.mode";
const char* const strUKeyAction = "sign.ukey";
const char* const strScanAction = "sign.scan";

QString remoteSignQuery(int pages, const QString& fileName, int mode, bool needsAuthOrg)
{
    // QUrlQuery encodes "&" and "=" in a value and keeps "%XX" as written; the client also reads
    // "+", ";" and "#" as separators, and a literal "%" must not turn into an escape.
    QString name = fileName;
    name.replace(QLatin1Char('%'), QLatin1String("%25"));
    name.replace(QLatin1Char('+'), QLatin1String("%2B"));
    name.replace(QLatin1Char(';'), QLatin1String("%3B"));
    name.replace(QLatin1Char('#'), QLatin1String("%23"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("pagesize"), QString::number(pages));
    q.addQueryItem(QStringLiteral("fileName"), name);
    q.addQueryItem(QStringLiteral("SignatureMode"), QString::number(mode));
    if (needsAuthOrg)
        q.addQueryItem(QStringLiteral("isNeedAuthOrg"), QStringLiteral("1"));
    // Delimiters stay encoded; spaces and other letters stay as the name has them.
    return q.toString(QUrl::EncodeDelimiters);
}

TGUCManager* TGUCManager::instance()
{
    static TGUCManager manager;
    return &manager;
}

void TGUCManager::SetParent(FVFixedChildFrame* window) { m_parent = window; }

stSignature* TGUCManager::ShowSignDialog(const char* action, const QByteArray& queryUtf8, const QByteArray& titleUtf8,
                                         long windowId, int, int)
{
    if (!m_installed)
        return nullptr;
    const SignRequest request{QString::fromLatin1(action ? action : ""), queryUtf8, titleUtf8, windowId};
    m_requests << request;
    return m_answer ? m_answer(request) : nullptr;
}

void TGUCManager::installStandIn(const Answer& answer, const QString& clientCode)
{
    m_installed = true;
    m_answer = answer;
    m_clientCode = clientCode;
    m_requests.clear();
}

void TGUCManager::uninstall()
{
    m_installed = false;
    m_answer = nullptr;
    m_clientCode.clear();
    m_parent = nullptr;
    m_requests.clear();
}

} // namespace OES
