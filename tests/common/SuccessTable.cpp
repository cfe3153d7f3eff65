/*
 * Each Row runs on a fresh TempBoard once per Stranger, with the stranger laid at the row's file
 * after prepare. The plain file at that name is read before and after the job. The job runs with a
 * ui::Script that gathers its boxes and notes any critical one. The success message must then
 * appear exactly when new bytes stand in a plain file there, and otherwise a critical box or new
 * error-log lines must tell the failure. A file outside the job's path must keep its bytes.
 */
#include "tests/common/SuccessTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "shared/ui/Ui.h"
#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"
#include "tests/common/WrittenNames.h"

namespace successes {

const char* strangerName(Stranger s) {
    switch (s) {
    case Stranger::None: return "nothing in the way";
    case Stranger::Folder: return "a folder";
    case Stranger::Channel: return "a channel";
    case Stranger::Dangling: return "a link to nothing";
    case Stranger::Immutable: return "an immutable file";
    }
    // Reached only for a value outside the enum's listed cases.
    return "?";
}

namespace {

// The bytes of the plain file at `host`, or nothing when no plain file (a
// link, a folder, a channel, nothing) is there.
std::optional<QByteArray> plainFile(const QString& host) {
    const QFileInfo fi(host);
    // The link is checked first because QFileInfo::isFile follows links, so a link to a plain file
    // would otherwise count as one.
    if (fi.isSymLink() || !fi.isFile()) return std::nullopt;
    QFile f(host);
    // A plain file that cannot be opened also counts as none, the same as nothing there.
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

}  // namespace

void runTable(const std::vector<Row>& rows, int* cases) {
    for (const Row& row : rows) {
        for (Stranger s : kStrangers) {
            SCOPED_TRACE(std::string(row.name) + " with " + strangerName(s) + " at " + row.file.toStdString());
            // A new board for each case, so no case sees what an earlier job or stranger left
            // behind.
            TempBoard board;
            if (row.prepare) row.prepare(board);
            const QString host = board.root() + QLatin1Char('/') + row.file;
            // Handed to written::lay with each stranger; the check at the end expects its bytes
            // unchanged, so a job that writes through the stranger into it fails.
            const QString outside = board.root() + QStringLiteral("/outside.txt");
            board.write(QStringLiteral("outside.txt"), "not the board's\r\n");
            std::optional<SystemMark> mark;
            switch (s) {
            case Stranger::None: break;
            case Stranger::Folder: ASSERT_TRUE(written::lay(written::Stand::Folder, host, outside)); break;
            case Stranger::Channel: ASSERT_TRUE(written::lay(written::Stand::Channel, host, outside)); break;
            case Stranger::Dangling: ASSERT_TRUE(written::lay(written::Stand::Dangling, host, outside)); break;
            case Stranger::Immutable:
                // What the job found there stays; a job that finds nothing
                // finds a file of somebody else's.
                if (!QFileInfo::exists(host)) board.write(row.file, "somebody else's\r\n");
                mark.emplace(host, SystemMark::Immutable);
                if (!mark->ok()) {
                    std::cout << "[ SKIPPED  ] " << row.name << " with an immutable file: " << mark->why().toStdString()
                              << "\n";
                    // Skips the case before the count at the end, so `cases` holds only the cases
                    // that ran.
                    continue;
                }
                break;
            }
            // For a folder, channel or dangling link this is nothing, so any plain file found
            // there afterwards counts as written.
            const std::optional<QByteArray> before = plainFile(host);
            // Only lines added after this count as the job telling a failure.
            const int logged = int(board.errorLogLines().size());
            QStringList said;
            bool critical = false;
            {
                ui::Script script;
                said = row.act(board, script);
                said += script.messages();
                for (const ui::Asked& a : script.asked) critical = critical || a.icon == ui::Icon::Critical;
            }
            if (mark) mark->release();
            const std::optional<QByteArray> after = plainFile(host);
            // The work is written when a plain file stands at the name and
            // it is not what stood there before.
            const bool writtenThere = after && (!before || *after != *before);
            bool shown = false;
            // A substring match, since `success` may be only the message's first line.
            for (const QString& t : said) shown = shown || t.contains(row.success);
            EXPECT_EQ(shown, writtenThere) << "said: " << said.join(QStringLiteral(" | ")).toStdString();
            // With nothing in the way the job must write, or the row checks nothing.
            if (s == Stranger::None) {
                EXPECT_TRUE(writtenThere) << "the job's own case did not write";
            }
            if (!shown) {
                EXPECT_TRUE(critical || board.errorLogLines().size() > logged)
                    << "nothing tells the failure; said: " << said.join(QStringLiteral(" | ")).toStdString();
            }
            EXPECT_EQ(board.read(QStringLiteral("outside.txt")), QByteArray("not the board's\r\n"));
            // `cases` may be null, and then nothing is counted.
            if (cases) ++*cases;
        }
    }
}

}  // namespace successes
