// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Clock.h"
#include "support/Interface.h"
#include "support/InterfaceStack.h"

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

class ProfileHandle final : public IProfileHandle {
public:
    static IProfileHandlePtr create();
    static IProfileHandlePtr create(const QString &text);

    ProfileHandle(std::shared_ptr<const Clock> clock, QString text);
    // A handle with a text reports "Profile: <start>:<elapsed> <text>" to the process-wide log.
    ~ProfileHandle() override;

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
    virtual void addLine(int debugLevel, const QString &x) = 0;
    virtual void addTimeLine(int debugLevel, const QString &x) = 0;
    virtual void startProfile(int debugLevel) = 0;
    virtual void endProfile(int debugLevel, const QString &text) = 0;
    virtual int getDebugLevel() const = 0;
    virtual void setDebugLevel(int debugLevel) = 0;
    virtual QString fileName() const = 0;
    virtual const QStringList &currentEvents() const = 0;
    virtual void setFileName(const QString &value) = 0;
    virtual void logAssert(int debugLevel, bool expression, const QString &text) = 0;
    virtual int getLineMemory() const = 0;
    virtual void setLineMemory(int value) = 0;
    virtual IProfileHandlePtr profile(int debugLevel, const QString &text) = 0;
    virtual void deleteFile() = 0;
    virtual bool isSystemFailure() const = 0;
    virtual void setKillOnOutOfMemory(bool value) = 0;
};

class EventLog : public QObject, public IEventLog {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)

public:
    // Reads the process's command line and uses the system clock.
    explicit EventLog(QObject *owner = nullptr);
    // For tests and tools: an explicit command line (without the program path) and clock.
    EventLog(QObject *owner, const QStringList &parameters, std::shared_ptr<const Clock> clock);

    void addLine(const QString &x) override;
    void addTimeLine(const QString &x) override;
    void addLine(int debugLevel, const QString &x) override;
    void addTimeLine(int debugLevel, const QString &x) override;
    void startProfile(int debugLevel) override;
    void endProfile(int debugLevel, const QString &text) override;
    int getDebugLevel() const override { return _debugLevel; }
    void setDebugLevel(int debugLevel) override { _debugLevel = debugLevel; }
    QString fileName() const override { return _fileName; }
    const QStringList &currentEvents() const override { return _currentEvents; }
    void setFileName(const QString &value) override { _fileName = value; }
    void logAssert(int debugLevel, bool expression, const QString &text) override;
    int getLineMemory() const override { return _lineMemory; }
    void setLineMemory(int value) override { _lineMemory = value; }
    IProfileHandlePtr profile(int debugLevel, const QString &text) override;
    void deleteFile() override;
    bool isSystemFailure() const override { return _isSystemFailure; }
    void setKillOnOutOfMemory(bool value) override { _killOnFailure = value; }

    // The log folder, always ending in a path separator.
    const QString &path() const { return _path; }
    bool consoleOutput() const { return _consoleOutput; }
    // The file that a line added now goes to.
    QString currentFileName() const;

protected:
    // Sets the level mask, console copy and log folder from the command line.
    virtual void readCommandLine(const QStringList &parameters);

private:
    bool passes(int debugLevel) const { return (debugLevel & _debugLevel) == debugLevel; }
    QString timeLine(const QString &x) const;

    QStringList _currentEvents;
    int _debugLevel = 0;
    QString _fileName;
    std::shared_ptr<IInterfaceStack> _stack;
    int _lineMemory = 1024;
    QMutex _lock;
    bool _consoleOutput = false;
    QString _path;
    bool _isSystemFailure = false;
    bool _killOnFailure = false;
    std::shared_ptr<const Clock> _clock;
};

// The process-wide log, created on first use.
IEventLog *globalEventLog();
// Destroys the process-wide log; the program calls it last, after its windows and modules are gone.
void destroyGlobalEventLog();

// Whether the process writes to a console (the "-CONSOLEDEBUGOUT" switch needs one).
bool isConsoleProcess();
