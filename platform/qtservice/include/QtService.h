#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>

// Base of a service: reads the kit's options from the command line, or runs the service in the
// started process (never as a detached copy). SIGTERM and SIGINT end an in-process run's event
// loop with status 0, so that the service stops as on a normal quit.
class QtServiceBase {
public:
    enum ServiceFlag { Default = 0x00, CanBeSuspended = 0x01, CannotBeStopped = 0x02, NeedsStopOnShutdown = 0x04 };
    Q_DECLARE_FLAGS(ServiceFlags, ServiceFlag)

    // argv must outlive the service object.
    QtServiceBase(int argc, char** argv, const QString& name);
    virtual ~QtServiceBase();

    QString serviceName() const;
    QString serviceDescription() const;
    void setServiceDescription(const QString& description);
    ServiceFlags serviceFlags() const;
    void setServiceFlags(ServiceFlags flags);

    // Handles the first argument (see the option table printed by "-h") and answers the exit status:
    // the event loop's for a run, else the option's.
    int exec();

    // The service object of this process, null before one is made.
    static QtServiceBase* instance();

protected:
    virtual void start() = 0;
    virtual void stop() {}
    virtual void pause() {}
    virtual void resume() {}
    virtual void processCommand(int code) { Q_UNUSED(code); }
    // Creates the application object; argc and argv live as long as the service object.
    virtual void createApplication(int& argc, char** argv) = 0;
    virtual int executeApplication() = 0;

private:
    int runInProcess();
    int handleOption(const QString& option);

    struct Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtServiceBase::ServiceFlags)

// A service whose application object is an Application (a QCoreApplication or a subclass).
template <typename Application>
class QtService : public QtServiceBase {
public:
    QtService(int argc, char** argv, const QString& name) : QtServiceBase(argc, argv, name) {}

protected:
    // Null until createApplication, and again once the kit has deleted it.
    Application* application() const { return m_app && QCoreApplication::instance() == m_app ? m_app : nullptr; }
    void createApplication(int& argc, char** argv) override { m_app = new Application(argc, argv); }
    int executeApplication() override { return Application::exec(); }

private:
    Application* m_app = nullptr;
};
