#pragma once
// What the console-menu tests share: a board whose outside programs are the
// call-noting stand-ins (SETMOOR.EXE and its kind), copied under the names
// the board uses, with their calls read back from one log.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <string>

#include "platform/Process.h"
#include "platform/ShellOpen.h"
#include "server/console/ToolsContext.h"
#include "tests/common/EnvScope.h"
#include "tests/common/TempBoard.h"

namespace toolstest {

// Texts compared as std::string, so that a failure shows them readably.
inline std::string str(const QString& s) { return s.toStdString(); }
inline std::string str(const QByteArray& b) { return b.toStdString(); }

// Watches the shell while it lives: documents and web addresses are noted
// in opened as "<target>|<parameters given>" and not handed to the desktop;
// programs start for real.
class DocumentWatch {
public:
    DocumentWatch() {
        plat::setShellInterceptor([this](const plat::ShellRequest& q) {
            if (q.target.isEmpty()) return plat::ShellResult{false, 0, {}, QStringLiteral("File not found: ") + q.file};
            if (!q.document) return plat::performShellRequest(q);
            opened << q.target + QLatin1Char('|') + q.givenParameters;
            return plat::ShellResult{true, 0, q.target, {}};
        });
    }
    ~DocumentWatch() { plat::setShellInterceptor({}); }
    DocumentWatch(const DocumentWatch&) = delete;
    DocumentWatch& operator=(const DocumentWatch&) = delete;

    // The targets alone, for documents opened without parameters.
    QStringList targets() const {
        QStringList out;
        for (const QString& o : opened) out << o.section(QLatin1Char('|'), 0, 0);
        return out;
    }

    QStringList opened;
};

// A menu context with only its owner.
inline ConsoleMenuContext menuContext(QWidget* owner) {
    ConsoleMenuContext c;
    c.owner = owner;
    return c;
}

// One line of the stand-ins' call log.
struct Call {
    QString program, cwd, window;
    QStringList args;
};

// A TempBoard with its own window registry, call log and hold file. The
// stand-ins started during its life note their calls in calls(); while
// holding() they stay alive until release().
class ToolBoard : public TempBoard {
public:
    ToolBoard() {
        windowsEnv_.set(QFile::encodeName(root() + QStringLiteral("/windows")));
        qputenv("ZELK_CALLS", QFile::encodeName(callLog()));
    }
    ~ToolBoard() {
        release();
        // Whatever is still alive of ours goes with the board.
        for (qint64 pid : started_) KillProcessTree(qint32(pid), false);
        qunsetenv("ZELK_STANDIN_HOLD");
        qunsetenv("ZELK_CALLS");
    }

    QString callLog() const { return root() + QStringLiteral("/calls.log"); }
    QString holdFile() const { return root() + QStringLiteral("/release"); }

    // Stand-ins started from now on stay alive until release().
    void hold() { qputenv("ZELK_STANDIN_HOLD", QFile::encodeName(holdFile())); }
    void release() {
        QFile f(holdFile());
        if (f.open(QIODevice::WriteOnly)) f.close();
    }

    QList<Call> calls() const {
        QList<Call> out;
        QFile f(callLog());
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            const QStringList fields = QString::fromLocal8Bit(line).split(QLatin1Char('\t'));
            Call c;
            c.program = fields.value(0);
            c.cwd = fields.value(1);
            c.window = fields.value(2);
            c.args = fields.mid(3);
            out << c;
        }
        return out;
    }

    // Waits (serving events) until at least n calls are noted.
    bool waitForCalls(int n, int ms = 10000) const {
        return QTest::qWaitFor([&] { return calls().size() >= n; }, ms);
    }

    // Copies the built stand-in `builtName` to `relPath` below the root, so
    // that it runs under that file name.
    QString installTool(const QString& builtName, const QString& relPath) const {
        const QString built = plat::findProgram(builtName);
        const QString dest = root() + QLatin1Char('/') + relPath;
        QDir().mkpath(QFileInfo(dest).path());
        QFile::remove(dest);
        if (built.isEmpty() || !QFile::copy(built, dest)) return {};
        QFile::setPermissions(dest, QFile::permissions(dest) | QFileDevice::ExeOwner);
        return dest;
    }

    // A process started by the test, ended with the board at the latest.
    void track(qint64 pid) { started_ << pid; }

private:
    QList<qint64> started_;
    EnvScope windowsEnv_{"ZELK_WINDOWS"};
};

}  // namespace toolstest
