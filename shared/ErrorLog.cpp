#include "shared/ErrorLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

#include "platform/Clock.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "shared/Globals.h"

namespace {
QString& nameSlot() {
    static QString name;
    return name;
}
}  // namespace

QString programName() {
    QString& n = nameSlot();
    if (n.isEmpty()) {
        QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        n = QFileInfo(exe).completeBaseName().trimmed();
        if (n.isEmpty()) n = QStringLiteral("ZELK");
    }
    return n;
}

void setProgramName(const QString& name) { nameSlot() = name.trimmed(); }

QString logTimeStamp() {
    return QLocale::c().toString(plat::Clock::now(), QStringLiteral("ddd yyyy-MM-dd HH:mm:ss"));
}

namespace {
// A line break inside a piece would split one error over several lines of the
// log, and the next reader would take the second half for an error of its own.
QString oneLine(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A path made from a blank directory carries a zero character: it is
    // written as the reason it names.
    s = plat::shownText(s);
    s.remove(QChar(0));
    return s;
}
}  // namespace

QString errorLogLine(const QString& procedure, const QString& version, const QString& module,
                     const QString& description) {
    return oneLine(logTimeStamp() + QLatin1Char(' ') + programName() + QStringLiteral(" v") + version +
           QStringLiteral("  ") + module.trimmed() + QLatin1Char(' ') + procedure.trimmed() +
           QStringLiteral(" - ") + description.trimmed());
}

namespace {
int& loggedCount() {
    static int n = 0;
    return n;
}
bool& unwrittenToErrorOutput() {
    static bool on = false;
    return on;
}
}  // namespace

int errorsLogged() { return loggedCount(); }

void tellUnwrittenErrors(bool on) { unwrittenToErrorOutput() = on; }

void ErrorLog(const QString& procedure, const QString& version, const QString& module,
              const QString& description) {
    // The logger never retries or raises: a failure here is dropped, or
    // told on the error output where the program asks for it (one that
    // shows nothing else would otherwise fail unseen).
    // The log lies in the current folder; when that cannot be read (it was
    // removed), nothing is written anywhere else instead.
    ++loggedCount();
    const QString line = errorLogLine(procedure, version, module, description);
    auto unwritten = [&](const QString& why) {
        if (!unwrittenToErrorOutput()) return;
        const QByteArray text = (programName() + QStringLiteral(": Z32ERROR.LOG cannot be written (") + why +
                                 QStringLiteral("): ") + line + QLatin1Char('\n'))
                                    .toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
    };
    const plat::ResolvedPath log = plat::resolveDosPath(QStringLiteral("Z32ERROR.LOG"));
    if (!log.ok()) return unwritten(log.error);
    // One write per line, so lines of the three programs never merge.
    QString why;
    if (!plat::appendToFile(log.host, plat::toCp1252(line) + "\r\n", why)) unwritten(why);
}

void ModuleLog::operator()(const QString& procedure, const QString& description) const {
    ErrorLog(procedure, ProgramVersion, module_, description);
}
