// The command protocol: a message names two shared-memory segments (ftok of the path with 0 and 1);
// the request segment holds a NUL-ended UTF-8 JSON request, the answer goes into the response
// segment. TCP notices "connected" and "response" go to a listener on 127.0.0.1:7090.
#include "MainWindow.h"

#include "CLogger.h"
#include "FVFrame.h"
#include "ShareMem.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QEventLoop>
#include <QTimer>
#include <QTextCodec>
#include <QUrl>
#include <QtDebug>

#include <cJSON.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/ipc.h>

namespace {
const quint16 kNoticePort = 7090;
// The copy counts a print request may ask for.
const int kMinCopies = 1;
const int kMaxCopies = 999;
const int kNoticeConnectMs = 200;
const char kPrintOk[] = "打印成功";

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// A member looked up without regard to ASCII letter case (the first match); null when absent.
cJSON* member(const cJSON* object, const char* name)
{
    return cJSON_IsObject(object) ? cJSON_GetObjectItem(object, name) : nullptr;
}

// A text parameter: other types read as empty text.
QByteArray textOf(const cJSON* item)
{
    return cJSON_IsString(item) && item->valuestring ? QByteArray(item->valuestring) : QByteArray();
}

// An integer parameter: a number cut towards zero and kept within 32 bits, 1 for true, else 0.
int intOf(const cJSON* item)
{
    if (cJSON_IsTrue(item))
        return 1;
    if (!cJSON_IsNumber(item))
        return 0;
    const double v = std::trunc(item->valuedouble);
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

// A JSON number without a fraction (true, 1.9 and texts are not).
bool isWholeNumber(const cJSON* item)
{
    return cJSON_IsNumber(item) && std::isfinite(item->valuedouble)
           && item->valuedouble == std::trunc(item->valuedouble);
}

QByteArray printJson(const cJSON* object)
{
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(object), &cJSON_free);
    return text ? QByteArray(text.get()) : QByteArray();
}

QByteArray answer(int retCode, const QByteArray& msg)
{
    JsonPtr obj(cJSON_CreateObject(), &cJSON_Delete);
    cJSON_AddNumberToObject(obj.get(), "ret_code", retCode);
    cJSON_AddStringToObject(obj.get(), "msg", msg.constData());
    return printJson(obj.get());
}

bool isValidUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The result notification of one print request; printed: the copies handed to the printer.
QByteArray notification(const cJSON* params, int copies, int printed, const QByteArray& result)
{
    const bool ok = result == kPrintOk;
    JsonPtr root(cJSON_CreateObject(), &cJSON_Delete);
    cJSON_AddNumberToObject(root.get(), "code", ok ? 1 : 0);
    cJSON_AddStringToObject(root.get(), "message", result.constData());
    cJSON* data = cJSON_AddObjectToObject(root.get(), "paramData");
    const cJSON* custom = member(params, "customParam");
    if (cJSON_IsString(custom))
        cJSON_AddStringToObject(data, "customParam", custom->valuestring);
    cJSON* printParam = cJSON_AddObjectToObject(data, "printParam");
    const cJSON* url = member(params, "fileUrl");
    if (cJSON_IsString(url))
        cJSON_AddStringToObject(printParam, "docUrl", url->valuestring);
    cJSON_AddStringToObject(printParam, "direction", "vertical");
    cJSON_AddNumberToObject(printParam, "number", copies);
    cJSON* machine = cJSON_AddObjectToObject(printParam, "machine");
    const cJSON* printer = member(params, "printerName");
    if (cJSON_IsString(printer))
        cJSON_AddStringToObject(machine, "name", printer->valuestring);
    cJSON_AddNumberToObject(machine, "id", 1);
    cJSON* res = cJSON_AddObjectToObject(data, "printRes");
    cJSON_AddStringToObject(res, "Result", ok ? "1" : "0");
    cJSON_AddNumberToObject(res, "successCount", printed);
    return printJson(root.get());
}

// The path of a message: single quotes around it are taken off.
QString messagePath(const QString& message)
{
    if (!message.startsWith(QLatin1Char('\'')))
        return message;
    return message.size() < 2 ? QString() : message.mid(1, message.size() - 2);
}

key_t keyOf(const QByteArray& path, int project)
{
    std::printf("ShareMem:%s\n", path.constData());
    std::fflush(stdout);
    // A NUL inside would make ftok look at another, shorter path.
    if (path.isEmpty() || path.contains('\0'))
        return key_t(-1);
    return ::ftok(path.constData(), project);
}

void sendNotice(QTcpSocket& socket, const char* text)
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return;
    socket.write(text);
    socket.waitForBytesWritten(kNoticeConnectMs);
}
} // namespace

void MainWindow::handleMessage(const QString& message)
{
    // A message delivered while a request waits (for a download) is answered after that request.
    if (m_busy) {
        m_pending << message;
        return;
    }
    m_busy = true;
    handleOne(message);
    while (!m_pending.isEmpty())
        handleOne(m_pending.takeFirst());
    m_busy = false;
}

bool MainWindow::isPrintRequest(const QString& message)
{
    ShareMem request;
    request.key = keyOf(messagePath(message).toUtf8(), 0);
    if (!request.attach())
        return false;
    const char* bytes = static_cast<const char*>(request.addr);
    const QByteArray text(bytes, int(qMin<size_t>(::strnlen(bytes, request.size), INT_MAX)));
    request.detach();
    JsonPtr json(cJSON_ParseWithLengthOpts(text.constData(), size_t(text.size()), nullptr, 0), &cJSON_Delete);
    return json && textOf(member(json.get(), "interface")) == "printFile";
}

QByteArray MainWindow::logged(const QString& message)
{
    const int kLoggedBytes = 1024;
    const QByteArray bytes = message.toUtf8();
    if (bytes.size() <= kLoggedBytes)
        return bytes;
    QByteArray cut = bytes.left(kLoggedBytes);
    // Never half a character.
    while (!cut.isEmpty() && (uchar(cut.at(cut.size() - 1)) & 0xC0) == 0x80)
        cut.chop(1);
    if (!cut.isEmpty() && uchar(cut.at(cut.size() - 1)) >= 0xC0)
        cut.chop(1);
    return cut + "... (" + QByteArray::number(bytes.size()) + " bytes)";
}

void MainWindow::handleOne(const QString& message, const QByteArray* fixedResult)
{
    // A print can take long: it runs in a process of its own, and the next message is served now.
    if (!m_jobMode && !fixedResult && isPrintRequest(message)) {
        startJob(message);
        return;
    }
    LogLogA(1, "MainWindow handleMessage:%s", logged(message).constData());
    QTcpSocket notice;
    notice.connectToHost(QHostAddress(QHostAddress::LocalHost), kNoticePort);
    if (notice.waitForConnected(kNoticeConnectMs))
        sendNotice(notice, "connected");

    const QByteArray path = messagePath(message).toUtf8();
    ShareMem request;
    request.key = keyOf(path, 0);
    ShareMem response;
    response.key = keyOf(path, 1);

    QByteArray result;
    if (request.attach()) {
        const char* bytes = static_cast<const char*>(request.addr);
        // The client may have filled the segment without a NUL: never read past its end.
        result =
            answerRequest(QByteArray(bytes, int(qMin<size_t>(::strnlen(bytes, request.size), INT_MAX))), fixedResult);
    } else {
        LogLogA(5, "pszParams=NULL");
    }
    LogLogA(1, "result=%s\n", result.constData());

    if (response.attach() && response.size > 0) {
        // An answer longer than the segment is cut so that it and its NUL fit.
        const size_t n = qMin<size_t>(size_t(result.size()), response.size - 1);
        std::memcpy(response.addr, result.constData(), n);
        static_cast<char*>(response.addr)[n] = '\0';
    }
    request.detach();
    sendNotice(notice, "response");
    response.detach();
    response.Delete();
    request.Delete();
    if (notice.state() == QAbstractSocket::ConnectedState) {
        notice.disconnectFromHost();
        if (notice.state() != QAbstractSocket::UnconnectedState)
            notice.waitForDisconnected(kNoticeConnectMs);
    }
}

QByteArray MainWindow::answerRequest(const QByteArray& request, const QByteArray* fixedResult)
{
    JsonPtr json(cJSON_ParseWithLengthOpts(request.constData(), size_t(request.size()), nullptr, 0), &cJSON_Delete);
    if (!json)
        return answer(3, "param error!");
    const cJSON* iface = member(json.get(), "interface");
    const QByteArray name = textOf(iface);
    const cJSON* params = member(json.get(), "params");

    if (name == "getPrinterNameList") {
        const QByteArray list = m_frame->getPrinterNameList().toUtf8();
        return answer(list.isEmpty() ? 1 : 0, list);
    }
    if (name == "setNotifyAddress") {
        const cJSON* uri = member(params, "uri");
        if (!uri)
            return answer(3, "Param not found!");
        m_notifyAddress = QString::fromUtf8(textOf(uri));
        return answer(0, QByteArray());
    }
    if (name == "printFile") {
        for (const char* required : {"fileUrl", "copies", "printerName", "pageArea", "signsatus", "doublesideprint"})
            if (!member(params, required))
                return answer(3, "Param not found!");
        // A value of another type would be read as something the caller did not ask for.
        for (const char* text : {"fileUrl", "printerName", "pageArea"})
            if (!cJSON_IsString(member(params, text)))
                return answer(3, "param error!");
        if (!isWholeNumber(member(params, "copies")))
            return answer(3, "param error!");
        const QByteArray url = textOf(member(params, "fileUrl"));
        const int copies = intOf(member(params, "copies"));
        const QByteArray printer = textOf(member(params, "printerName"));
        const QByteArray pages = textOf(member(params, "pageArea"));
        const int signstatus = intOf(member(params, "signsatus"));
        const bool duplex = intOf(member(params, "doublesideprint")) == 1;
        // A printer would be given another count than asked for: nothing is printed.
        if (copies < kMinCopies || copies > kMaxCopies)
            return answer(3, "param error!");
        QByteArray result;
        m_printedCopies = 0;
        // A path that is not UTF-8 would be opened under a replaced name: it names no document.
        if (fixedResult)
            result = *fixedResult;
        else if (!isValidUtf8(url) || !isValidUtf8(printer) || !isValidUtf8(pages))
            result = QCoreApplication::translate("MainWindow", "文档打开失败：路径不是 UTF-8 文本").toUtf8();
        else
            result = printFile(QString::fromUtf8(url), copies, QString::fromUtf8(printer), QString::fromUtf8(pages),
                               false, signstatus, duplex)
                         .toUtf8();
        if (!m_notifyAddress.isEmpty())
            postNotification(notification(params, copies, result == kPrintOk ? m_printedCopies : 0, result));
        return answer(result == kPrintOk ? 0 : 1, result);
    }
    QByteArray frameAnswer = m_frame->parseCmd(QString::fromUtf8(request));
    const int nul = frameAnswer.indexOf('\0');
    return nul < 0 ? frameAnswer : frameAnswer.left(nul);
}

void MainWindow::postNotification(const QByteArray& body)
{
    qDebug().noquote() << QString::fromUtf8(body);
    const QUrl url(m_notifyAddress);
    // The notification is an HTTP post; other schemes (file:, ftp:) are not posted to.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        LogLogA(5, "MainWindow notify address is not http: %s", m_notifyAddress.toUtf8().constData());
        return;
    }
    QNetworkReply* reply = m_network->post(QNetworkRequest(url), body);
    ++m_postsUnderWay;
    connect(reply, &QNetworkReply::finished, this, [this] { --m_postsUnderWay; });
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void MainWindow::waitForNotifications(int timeoutMs)
{
    if (m_postsUnderWay <= 0)
        return;
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (m_postsUnderWay <= 0)
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}
