// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/EventLog.h"

#include "support/CommandLine.h"
#include "support/DateTimeHelpers.h"
#include "support/ProgramFolders.h"
#include "support/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

// Stands in for the debugger output on systems without one; enable with
// QT_LOGGING_RULES="quarvel.eventlog.debug=true".
Q_LOGGING_CATEGORY(lcEventLog, "quarvel.eventlog", QtInfoMsg)

namespace {

// globalEventLog fills this slot on first use and destroyGlobalEventLog empties it; a call after
// that creates a new log.
std::unique_ptr<EventLog> &globalLogSlot() {
    static std::unique_ptr<EventLog> log;
    return log;
}

void writeToDebugger(const QString &x) {
#ifdef Q_OS_WIN
    OutputDebugStringW(reinterpret_cast<const wchar_t *>(x.utf16()));
#else
    // Silent unless debug output is enabled for lcEventLog.
    qCDebug(lcEventLog).noquote() << x;
#endif
}

// The value of a "/D:" switch: the integer in characters 4 to 11, or -1 (everything passes).
int levelMaskFromSwitch(const QString &parameter) {
    bool ok = false;
    // Example: "/D:12" gives mid(3, 8) = "12", mask 12; "/D:" alone or with non-numeric text gives
    // -1, all bits set.
    const int mask = parameter.mid(3, 8).toInt(&ok);
    return ok ? mask : -1;
}

} // namespace

bool isConsoleProcess() {
#ifdef Q_OS_WIN
    return GetConsoleWindow() != nullptr;
#else
    // Redirected standard output counts as no console.
    return isatty(STDOUT_FILENO) != 0;
#endif
}

// ---- ProfileHandle ----

IProfileHandlePtr ProfileHandle::create() {
    // Empty text: the destructor writes nothing.
    return std::make_shared<ProfileHandle>(Clock::system(), QString());
}

IProfileHandlePtr ProfileHandle::create(const QString &text) {
    return std::make_shared<ProfileHandle>(Clock::system(), text);
}

ProfileHandle::ProfileHandle(std::shared_ptr<const Clock> clock, QString text)
    : _clock(std::move(clock))
    , _time(_clock->tickCount())
    , _text(std::move(text)) {}

ProfileHandle::~ProfileHandle() {
    if (_text.isEmpty())
        return;
    // Reports to the process-wide log without a level, so no mask filters it, whichever log
    // created the handle.
    globalEventLog()->addTimeLine(QStringLiteral("Profile: %1:%2 %3").arg(_time).arg(getTime()).arg(_text));
}

quint32 ProfileHandle::getTime() {
    return _clock->tickCount() - _time;
}

// ---- EventLog ----

EventLog::EventLog(QObject *owner)
    : EventLog(owner, commandLineParameters(), Clock::system()) {}

EventLog::EventLog(QObject *owner, const QStringList &parameters, std::shared_ptr<const Clock> clock)
    : QObject(owner)
    , _stack(std::make_shared<InterfaceStack>())
    , _clock(std::move(clock)) {
    // Called from the constructor, so this always runs EventLog's own readCommandLine, never a
    // subclass override.
    readCommandLine(parameters);
}

void EventLog::readCommandLine(const QStringList &parameters) {
    // With no "/D:" switch the mask stays 0 and only level 0 passes; with several, the last one
    // wins.
    _debugLevel = 0;
    for (const QString &parameter : parameters) {
        if (parameter.left(3).compare(QLatin1String("/D:"), Qt::CaseInsensitive) == 0)
            _debugLevel = levelMaskFromSwitch(parameter);
        else if (parameter.compare(QLatin1String("-CONSOLEDEBUGOUT"), Qt::CaseInsensitive) == 0)
            _consoleOutput = isConsoleProcess();
    }
    const QString logPathSwitch = QStringLiteral("-logpath");
    // A "-logpath" folder is used as given and not created; the default "log" folder under the
    // data folder is created.
    if (isSwitchPresent(parameters, logPathSwitch)) {
        _path = getSwitchValue(parameters, logPathSwitch);
    } else {
        _path = getDataFolder(dataFolderExecutablePath()) + QStringLiteral("log") + QDir::separator();
        QDir().mkpath(_path);
    }
    // Accepts either separator at the end, so "C:/logs/" gets no second one.
    if (!_path.endsWith(QDir::separator()) && !_path.endsWith(QLatin1Char('/')))
        _path += QDir::separator();
}

QString EventLog::currentFileName() const {
    if (!_fileName.isEmpty())
        return _path + _fileName;
    const QDate today = _clock->now().date();
    // The month is padded to two digits, so the monthly files sort by name.
    return _path + QString::asprintf("Log%4d%.2d.log", today.year(), today.month());
}

QString EventLog::timeLine(const QString &x) const {
    // Tick count, blank, regional date-time, semicolon, then the text.
    return QString::number(_clock->tickCount()) + QLatin1Char(' ') + dateTimeToStr(_clock->now()) +
           QLatin1Char(';') + x;
}

void EventLog::addLine(const QString &x) {
    // Never fails towards the caller: the line is in memory even when the file cannot be written.
    if (x.toUpper().contains(QLatin1String("OUT OF")))
        _isSystemFailure = true;
    // The check runs before appending, so memory holds at most _lineMemory + 1 lines, dropping the
    // oldest; a value of 0 or less keeps just the newest.
    if (_currentEvents.size() > _lineMemory)
        _currentEvents.removeFirst();
    _currentEvents.append(x);

    QFile file(currentFileName());
    // The file is opened per line; when that fails, the console and debugger copies are skipped as
    // well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // Local 8-bit encoding with CR LF endings on every platform.
    const QByteArray line = x.toLocal8Bit() + "\r\n";
    if (_consoleOutput) {
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fflush(stdout);
    }
    file.write(line);
    writeToDebugger(x);
}

void EventLog::addTimeLine(const QString &x) {
    addLine(timeLine(x));
}

void EventLog::addLine(int debugLevel, const QString &x) {
    if (passes(debugLevel))
        addLine(x);
}

void EventLog::addTimeLine(int debugLevel, const QString &x) {
    if (passes(debugLevel))
        addLine(dateTimeToStr(_clock->now()) + QLatin1Char(';') + x);
}

void EventLog::startProfile(int debugLevel) {
    if (passes(debugLevel))
        _stack->push(std::make_shared<ProfileHandle>(_clock, QString()));
}

void EventLog::endProfile(int debugLevel, const QString &text) {
    if (!passes(debugLevel))
        return;
    std::shared_ptr<IProfileHandle> handle;
    try {
        // An empty stack, e.g. endProfile without a passing startProfile, throws and is caught
        // here; that, or a popped object that is no profile handle, leaves handle null and logs
        // "profiling failed".
        handle = std::dynamic_pointer_cast<IProfileHandle>(_stack->pop());
    } catch (const StackEmptyError &) {
    }
    if (handle)
        addTimeLine(text + QStringLiteral("  : ") + QString::number(handle->getTime()));
    else
        addTimeLine(text + QStringLiteral("  : profiling failed"));
}

void EventLog::logAssert(int debugLevel, bool expression, const QString &text) {
    if (passes(debugLevel) && !expression)
        addTimeLine(QStringLiteral("ASSERTION FAILED: ") + text);
}

IProfileHandlePtr EventLog::profile(int debugLevel, const QString &text) {
    if (!passes(debugLevel))
        return nullptr;
    // Null when the level is filtered, so callers check before use.
    return std::make_shared<ProfileHandle>(_clock, text);
}

void EventLog::deleteFile() {
    QMutexLocker locker(&_lock);
    // Only the file a line would go to now is removed; lines in memory stay.
    QFile::remove(currentFileName());
}

IEventLog *globalEventLog() {
    auto &slot = globalLogSlot();
    if (!slot)
        slot = std::make_unique<EventLog>();
    return slot.get();
}

void destroyGlobalEventLog() {
    globalLogSlot().reset();
}
