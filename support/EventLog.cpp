#include "support/EventLog.h"

#include "support/DateTimeHelpers.h"
#include "support/ProgramFolders.h"
#include "support/commandlinetools.h"
#include "support/helperfunctions.h"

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

std::unique_ptr<TEventLog> &globalLogSlot() {
    static std::unique_ptr<TEventLog> log;
    return log;
}

void writeToDebugger(const QString &x) {
#ifdef Q_OS_WIN
    OutputDebugStringW(reinterpret_cast<const wchar_t *>(x.utf16()));
#else
    qCDebug(lcEventLog).noquote() << x;
#endif
}

// The value of a "/D:" switch: the integer in characters 4 to 11, or -1 (everything passes).
int levelMaskFromSwitch(const QString &parameter) {
    bool ok = false;
    const int mask = parameter.mid(3, 8).toInt(&ok);
    return ok ? mask : -1;
}

} // namespace

bool isConsoleProcess() {
#ifdef Q_OS_WIN
    return GetConsoleWindow() != nullptr;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

// ---- TProfileHandle ----

IProfileHandlePtr TProfileHandle::create() {
    return std::make_shared<TProfileHandle>(Clock::system(), QString());
}

IProfileHandlePtr TProfileHandle::create(const QString &text) {
    return std::make_shared<TProfileHandle>(Clock::system(), text);
}

TProfileHandle::TProfileHandle(std::shared_ptr<const Clock> clock, QString text)
    : _clock(std::move(clock))
    , _time(_clock->tickCount())
    , _text(std::move(text)) {}

TProfileHandle::~TProfileHandle() {
    if (_text.isEmpty())
        return;
    globalEventLog()->addTimeLine(QStringLiteral("Profile: %1:%2 %3").arg(_time).arg(getTime()).arg(_text));
}

quint32 TProfileHandle::getTime() {
    return _clock->tickCount() - _time;
}

// ---- TEventLog ----

TEventLog::TEventLog(QObject *AOwner)
    : TEventLog(AOwner, commandLineParameters(), Clock::system()) {}

TEventLog::TEventLog(QObject *AOwner, const QStringList &parameters, std::shared_ptr<const Clock> clock)
    : QObject(AOwner)
    , _stack(std::make_shared<TInterfaceStack>())
    , _clock(std::move(clock)) {
    readCommandLine(parameters);
}

void TEventLog::readCommandLine(const QStringList &parameters) {
    _debuglevel = 0;
    for (const QString &parameter : parameters) {
        if (parameter.left(3).compare(QLatin1String("/D:"), Qt::CaseInsensitive) == 0)
            _debuglevel = levelMaskFromSwitch(parameter);
        else if (parameter.compare(QLatin1String("-CONSOLEDEBUGOUT"), Qt::CaseInsensitive) == 0)
            _consolenoutput = isConsoleProcess();
    }
    const QString logPathSwitch = QStringLiteral("-logpath");
    if (isSwitchPresent(parameters, logPathSwitch)) {
        _path = getSwitchValue(parameters, logPathSwitch);
    } else {
        _path = getDataFolder(dataFolderExecutablePath()) + QStringLiteral("log") + QDir::separator();
        QDir().mkpath(_path);
    }
    if (!_path.endsWith(QDir::separator()) && !_path.endsWith(QLatin1Char('/')))
        _path += QDir::separator();
}

QString TEventLog::currentFileName() const {
    if (!_filename.isEmpty())
        return _path + _filename;
    const QDate today = _clock->now().date();
    return _path + QString::asprintf("Log%4d%.2d.log", today.year(), today.month());
}

QString TEventLog::timeLine(const QString &x) const {
    return QString::number(_clock->tickCount()) + QLatin1Char(' ') + dateTimeToStr(_clock->now()) +
           QLatin1Char(';') + x;
}

void TEventLog::addLine(const QString &x) {
    // Never fails towards the caller: the line is in memory even when the file cannot be written.
    if (x.toUpper().contains(QLatin1String("OUT OF")))
        _issystemfailure = true;
    if (_currentevents.size() > _linememory)
        _currentevents.removeFirst();
    _currentevents.append(x);

    QFile file(currentFileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray line = x.toLocal8Bit() + "\r\n";
    if (_consolenoutput) {
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fflush(stdout);
    }
    file.write(line);
    writeToDebugger(x);
}

void TEventLog::addTimeLine(const QString &x) {
    addLine(timeLine(x));
}

void TEventLog::addLine(int debuglevel, const QString &x) {
    if (passes(debuglevel))
        addLine(x);
}

void TEventLog::addTimeLine(int debuglevel, const QString &x) {
    if (passes(debuglevel))
        addLine(dateTimeToStr(_clock->now()) + QLatin1Char(';') + x);
}

void TEventLog::startProfile(int debuglevel) {
    if (passes(debuglevel))
        _stack->push(std::make_shared<TProfileHandle>(_clock, QString()));
}

void TEventLog::endprofile(int debuglevel, const QString &text) {
    if (!passes(debuglevel))
        return;
    std::shared_ptr<IProfileHandle> handle;
    try {
        handle = std::dynamic_pointer_cast<IProfileHandle>(_stack->pop());
    } catch (const EStackEmpty &) {
    }
    if (handle)
        addTimeLine(text + QStringLiteral("  : ") + QString::number(handle->getTime()));
    else
        addTimeLine(text + QStringLiteral("  : profiling failed"));
}

void TEventLog::Assert(int debuglevel, bool expression, const QString &text) {
    if (passes(debuglevel) && !expression)
        addTimeLine(QStringLiteral("ASSERTION FAILED: ") + text);
}

IProfileHandlePtr TEventLog::profile(int debuglevel, const QString &text) {
    if (!passes(debuglevel))
        return nullptr;
    return std::make_shared<TProfileHandle>(_clock, text);
}

void TEventLog::Delete() {
    QMutexLocker locker(&_lock);
    QFile::remove(currentFileName());
}

IEventLog *globalEventLog() {
    auto &slot = globalLogSlot();
    if (!slot)
        slot = std::make_unique<TEventLog>();
    return slot.get();
}

void destroyGlobalEventLog() {
    globalLogSlot().reset();
}
