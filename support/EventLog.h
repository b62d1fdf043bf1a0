#pragma once

#include "support/Clock.h"
#include "support/Interface.h"
#include "support/interfacestack.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <memory>

// A running time measurement.
class IProfileHandle : public IInterface {
public:
    // Milliseconds since the handle was created (tick count difference, modulo 2^32).
    virtual quint32 getTime() = 0;
};

using IProfileHandlePtr = std::shared_ptr<IProfileHandle>;

class TProfileHandle final : public IProfileHandle {
public:
    static IProfileHandlePtr create();
    static IProfileHandlePtr create(const QString &text);

    TProfileHandle(std::shared_ptr<const Clock> clock, QString text);
    // A handle with a text reports "Profile: <start>:<elapsed> <text>" to the process-wide log.
    ~TProfileHandle() override;

    quint32 getTime() override;

private:
    std::shared_ptr<const Clock> _clock;
    quint32 _time;
    QString _text;
};

// The system's log facility: appends lines to a monthly file, keeps the latest lines in memory,
// filters by a level mask from the command line and measures elapsed times.
// A level passes when all its bits are set in the mask; level 0 always passes.
// `Assert` and `Delete` are the operations the log's users know as assert and delete, renamed
// because those names are taken in C++.
class IEventLog {
public:
    virtual ~IEventLog() = default;

    virtual void addLine(const QString &x) = 0;
    virtual void addTimeLine(const QString &x) = 0;
    virtual void addLine(int debuglevel, const QString &x) = 0;
    virtual void addTimeLine(int debuglevel, const QString &x) = 0;
    virtual void startProfile(int debuglevel) = 0;
    virtual void endprofile(int debuglevel, const QString &text) = 0;
    virtual int getDebugLevel() const = 0;
    virtual void setDebuglevel(int debuglevel) = 0;
    virtual QString GetFileName() const = 0;
    virtual const QStringList &currentEvents() const = 0;
    virtual void SetFileName(const QString &Value) = 0;
    virtual void Assert(int debuglevel, bool expression, const QString &text) = 0;
    virtual int getLineMemory() const = 0;
    virtual void setLineMemory(int Value) = 0;
    virtual IProfileHandlePtr profile(int debuglevel, const QString &text) = 0;
    virtual void Delete() = 0;
    virtual bool isSystemFailure() const = 0;
    virtual void setkillMeInCaseOfOutOfMemory(bool avalue) = 0;
};

class TEventLog : public QObject, public IEventLog {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ GetFileName WRITE SetFileName)

public:
    // Reads the process's command line and uses the system clock.
    explicit TEventLog(QObject *AOwner = nullptr);
    // For tests and tools: an explicit command line (without the program path) and clock.
    TEventLog(QObject *AOwner, const QStringList &parameters, std::shared_ptr<const Clock> clock);

    void addLine(const QString &x) override;
    void addTimeLine(const QString &x) override;
    void addLine(int debuglevel, const QString &x) override;
    void addTimeLine(int debuglevel, const QString &x) override;
    void startProfile(int debuglevel) override;
    void endprofile(int debuglevel, const QString &text) override;
    int getDebugLevel() const override { return _debuglevel; }
    void setDebuglevel(int debuglevel) override { _debuglevel = debuglevel; }
    QString GetFileName() const override { return _filename; }
    const QStringList &currentEvents() const override { return _currentevents; }
    void SetFileName(const QString &Value) override { _filename = Value; }
    void Assert(int debuglevel, bool expression, const QString &text) override;
    int getLineMemory() const override { return _linememory; }
    void setLineMemory(int Value) override { _linememory = Value; }
    IProfileHandlePtr profile(int debuglevel, const QString &text) override;
    void Delete() override;
    bool isSystemFailure() const override { return _issystemfailure; }
    void setkillMeInCaseOfOutOfMemory(bool avalue) override { _killmeincaseoffailure = avalue; }

    // The log folder, always ending in a path separator.
    const QString &path() const { return _path; }
    bool consoleOutput() const { return _consolenoutput; }
    // The file that a line added now goes to.
    QString currentFileName() const;

protected:
    // Sets the level mask, console copy and log folder from the command line.
    virtual void readCommandLine(const QStringList &parameters);

private:
    bool passes(int debuglevel) const { return (debuglevel & _debuglevel) == debuglevel; }
    QString timeLine(const QString &x) const;

    QStringList _currentevents;
    int _debuglevel = 0;
    QString _filename;
    std::shared_ptr<IInterfaceStack> _stack;
    int _linememory = 1024;
    QMutex _lock;
    bool _consolenoutput = false;
    QString _path;
    bool _issystemfailure = false;
    bool _killmeincaseoffailure = false;
    std::shared_ptr<const Clock> _clock;
};

// The process-wide log, created on first use.
IEventLog *globalEventLog();
// Destroys the process-wide log; the program calls it last, after its windows and modules are gone.
void destroyGlobalEventLog();

// Whether the process writes to a console (the "-CONSOLEDEBUGOUT" switch needs one).
bool isConsoleProcess();
