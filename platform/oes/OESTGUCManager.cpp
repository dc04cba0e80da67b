#include "OESTGUCManager.h"

namespace OES {

const char* const strModeAction = "sign.mode";
const char* const strUKeyAction = "sign.ukey";
const char* const strScanAction = "sign.scan";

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
