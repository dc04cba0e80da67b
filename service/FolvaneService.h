#pragma once
// The print service: a single instance per user and program that serves commands in a hidden window.
#include "QtService.h"
#include "QtSingleApplication.h"

#include <QStringList>

class MainWindow;

class FolvaneService : public QtService<QtSingleApplication> {
public:
    FolvaneService(int argc, char** argv);
    ~FolvaneService() override;

    // True when this process was started by the service to run one print job.
    static bool isJob();
    // Runs the print job of this process: answers its one message and ends; the exit status.
    static int runJob(int argc, char** argv);

protected:
    // Builds the window and handles the process's own arguments as commands.
    void start() override;
    // Answers the messages already taken, then deletes the window (and with it the frame and every
    // document window).
    void stop() override;
    // Makes the application; a later start hands its arguments to the running instance and ends
    // the process: status 0 when every message was taken, else 1.
    void createApplication(int& argc, char** argv) override;

private:
    // Hands a message taken by the instance socket to the window, or keeps it until start() made it.
    void take(const QString& message);

    MainWindow* m_window = nullptr;
    QStringList m_early; // taken before the window was made
};
