#pragma once
// The service's hidden window: it owns the application frame in which documents are opened and
// printed, and answers the commands that other programs send (see handleMessage).
#include <QMainWindow>
#include <QString>
#include <QStringList>

class FVFrame;
class QNetworkAccessManager;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    FVFrame* frame() const { return m_frame; }

public slots:
    // One command: message names the shared-memory segments of a request. Messages that arrive
    // while one is handled wait and are handled after it, in order.
    void handleMessage(const QString& message);
    void switchLayoutDirection();
    void resizeFrame();
    void WindMaximized(bool bMaxinized);
    // Keeps every window of the process as visible as this one: hidden.
    void focusChanged(QWidget* old, QWidget* now);
    // Opens fileUri in the frame and has its window print it; one of "打印成功", "打印失败",
    // "文档打开失败", "下载失败".
    QString printFile(QString fileUri, int copies, QString printerName, QString pageArea, bool showDlg, int signstatus,
                      bool doubleSidePrint);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void handleOne(const QString& message);
    // The response text for a request text (UTF-8 JSON); the print result notification is posted here.
    QByteArray answerRequest(const QByteArray& request);
    void postNotification(const QByteArray& body);
    // Waits for a remote document's download; false when it ended without a document.
    bool waitForDownload(const QString& fileUri);

    FVFrame* m_frame = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    int m_shadowWidth = 0;
    QString m_notifyAddress;
    bool m_busy = false;
    QStringList m_pending;
};
