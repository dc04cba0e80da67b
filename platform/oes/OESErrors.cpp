/*
 * Turns the component's error codes into user-visible text and sorts out those that leave a
 * signature undecided.
 */
#include "OESErrors.h"

namespace OES {

QString errorText(int code)
{
    // There is no default case, so a code without a text reaches the empty string below, and
    // getErrMessage in the function table then answers OES_ERR_PARAM. A new code needs its text
    // here.
    switch (code) {
    case OES_OK: return QStringLiteral("成功");
    case OES_ERR_PARAM: return QStringLiteral("参数错误");
    case OES_ERR_BUFFER: return QStringLiteral("输出缓冲区太小");
    case OES_ERR_METHOD: return QStringLiteral("不支持的算法");
    case OES_ERR_SEAL_NOT_FOUND: return QStringLiteral("印章不存在");
    case OES_ERR_PASSWORD: return QStringLiteral("印章密码错误");
    case OES_ERR_KEY: return QStringLiteral("印章密钥无效");
    case OES_ERR_SEAL_DATA: return QStringLiteral("印章数据格式错误");
    case OES_ERR_SIGN: return QStringLiteral("签名失败");
    case OES_ERR_SIGNATURE_FORMAT: return QStringLiteral("签名数据格式错误");
    case OES_ERR_SIGNATURE_INVALID: return QStringLiteral("签名值验证失败");
    case OES_ERR_SEAL_INVALID: return QStringLiteral("印章签名验证失败");
    case OES_ERR_HASH_MISMATCH: return QStringLiteral("文档摘要与签名不符");
    case OES_ERR_PROPERTY_MISMATCH: return QStringLiteral("文档属性与签名不符");
    case OES_ERR_TIME_MISMATCH: return QStringLiteral("签章时间与签名不符");
    case OES_ERR_SEAL_MISMATCH: return QStringLiteral("印章数据与签名不符");
    case OES_ERR_CERT: return QStringLiteral("签章证书无效");
    case OES_ERR_SEAL_EXPIRED: return QStringLiteral("印章不在有效期内");
    case OES_ERR_STORE: return QStringLiteral("印章库读写失败");
    case OES_ERR_PICTURE: return QStringLiteral("印章图片无效");
    case OES_ERR_HASH: return QStringLiteral("摘要计算失败");
    case OES_ERR_NO_CERT: return QStringLiteral("签名值不含签名者证书，无法验证");
    }
    return QString();
}

// OES_OK gives false as well, so false alone does not mean that the signature is bad; codes such
// as OES_ERR_HASH_MISMATCH, where a comparison failed, also give false.
bool isUnverifiable(int code)
{
    return code == OES_ERR_METHOD || code == OES_ERR_SIGNATURE_FORMAT || code == OES_ERR_NO_CERT;
}

} // namespace OES
