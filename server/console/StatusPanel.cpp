/*
 * Builds the status panel's widgets and keeps them up to date from board files: four indicators,
 * each an active and a greyed picture painted at run time, a grid of fourteen statistics labels
 * filled from the counter record, the drive panel, and the two-line listing-service label. Timers
 * poll the Check methods. The file-based checks run inside console::trapped and change a picture
 * only when their helper gives a definite answer, so a file that cannot be read leaves the
 * indicator as it was. Failures are told through tellOnce and tellFileOnce, keyed by path, so a
 * file that keeps failing is told once until it reads again. Double-clicks on the feedback and
 * pager pictures reach onMailDblClick and onPagerDblClick through the panel's event filter.
 */
#include "server/console/StatusPanel.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtEndian>
#include <cmath>
#include <optional>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "server/console/DrivePanel.h"
#include "server/console/ToolsContext.h"
#include "msgbase/HeaderScan.h"
#include "msgbase/MessageBase.h"
#include "msgbase/MessageHeader.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/NetLookup.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordsStatus.h"
#include "shared/TextLines.h"

namespace {

// The form name under which this file's errors are logged.
const QString kForm = QStringLiteral("frmMain");

const ModuleLog logError{kForm};

// Which of the four indicator pictures indicatorPicture paints.
enum class Glyph { Mail, File, Validate, Pager };

// Paints a 24x24 pixmap on a transparent background. When active, the glyph's own colour is used
// with a darker outline; when inactive, both fill and outline are grey, so the two pictures of an
// indicator differ only in colour.
QPixmap indicatorPicture(Glyph g, bool active) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour;
    switch (g) {
    case Glyph::Mail: colour = QColor(230, 180, 0); break;
    case Glyph::File: colour = QColor(40, 120, 220); break;
    case Glyph::Validate: colour = QColor(200, 60, 60); break;
    case Glyph::Pager: colour = QColor(30, 160, 60); break;
    }
    if (!active) colour = QColor(170, 170, 170);
    p.setPen(QPen(active ? colour.darker(160) : QColor(130, 130, 130), 1.5));
    p.setBrush(colour);
    switch (g) {
    case Glyph::Mail:
        p.drawRect(QRectF(2, 6, 20, 13));
        p.drawLine(QPointF(2, 6), QPointF(12, 13));
        p.drawLine(QPointF(22, 6), QPointF(12, 13));
        break;
    case Glyph::File:
        p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(15, 2), QPointF(20, 7), QPointF(20, 22), QPointF(5, 22)}));
        p.drawLine(QPointF(8, 12), QPointF(17, 12));
        p.drawLine(QPointF(8, 16), QPointF(17, 16));
        break;
    case Glyph::Validate:
        p.drawEllipse(QRectF(2, 2, 20, 20));
        // The check mark is drawn in white with a thicker pen over the filled circle.
        p.setPen(QPen(Qt::white, 2.5));
        p.drawLine(QPointF(7, 12), QPointF(11, 16));
        p.drawLine(QPointF(11, 16), QPointF(17, 7));
        break;
    case Glyph::Pager:
        p.drawRoundedRect(QRectF(5, 2, 14, 20), 3, 3);
        // Only the active pager picture gets the light screen; the inactive one gets a grey
        // screen.
        p.setBrush(active ? QColor(200, 255, 200) : QColor(210, 210, 210));
        p.drawRect(QRectF(8, 5, 8, 6));
        break;
    }
    p.end();
    return pm;
}

// Creates both labels of an indicator, names them name and name_Disabled (the double-click trap
// names follow these names), paints them and stores the tips that Indicator::set applies. The
// inactive picture shows first, with its tip, so isOn is false before any check.
void makeIndicator(Indicator& ind, QWidget* parent, QHBoxLayout* row, const QString& name, Glyph g,
                   const QString& activeTip, const QString& inactiveTip) {
    ind.active = new QLabel(parent);
    ind.active->setObjectName(name);
    ind.active->setPixmap(indicatorPicture(g, true));
    ind.inactive = new QLabel(parent);
    ind.inactive->setObjectName(name + QStringLiteral("_Disabled"));
    ind.inactive->setPixmap(indicatorPicture(g, false));
    ind.activeTip = activeTip;
    ind.inactiveTip = inactiveTip;
    // Both at one place: a stack of two, one hidden.
    auto* place = new QWidget(parent);
    auto* l = new QHBoxLayout(place);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(ind.active);
    l->addWidget(ind.inactive);
    ind.active->hide();
    ind.inactive->setToolTip(inactiveTip);
    row->addWidget(place);
}

// Whether a board file the indicators read is there: nullopt when it is
// there but cannot be looked at, which is told once (the indicators are
// asked every few seconds) until it can be looked at again.
std::optional<bool> indicatorFile(const QString& dosPath, const QString& trap) {
    // The key contains the path, so each file's failure is told and cleared on its own, apart from
    // every other file.
    const QString key = QStringLiteral("look at ") + dosPath;
    QString error;
    const BoardFile state = boardFileState(dosPath, error);
    tellOnce(state != BoardFile::Unreadable, key, trap, logError.module(), error);
    // Unreadable becomes nullopt, so callers keep the current picture instead of showing a guess.
    if (state == BoardFile::Unreadable) return std::nullopt;
    return state == BoardFile::Present;
}

// First undeleted message of the uploads base; nullopt after an error,
// which is logged.
std::optional<bool> uploadsWaiting() {
    const QString name = dataFile(BoardDir::Db, QStringLiteral("UPLOADS.DAT"));
    const std::optional<bool> there = indicatorFile(name, QStringLiteral("CheckNewFileIcon"));
    if (!there) return std::nullopt;
    // A missing UPLOADS.DAT means nothing is waiting, and no header scan is made.
    if (!*there) return false;
    bool waiting = false;
    QString error;
    // The callback sets waiting from each header's deleted field, a little-endian 16-bit value at
    // mb::kOffDeleted where zero means not deleted. It answers false once waiting is true, so the
    // scan can stop at the first undeleted message.
    const bool read = mb::scanHeaders(
        plat::hostPath(name),
        [&waiting](char* h, qint64) {
            waiting = qFromLittleEndian<qint16>(h + mb::kOffDeleted) == 0;
            return !waiting;
        },
        error);
    // (Asked every few seconds: told once, until the base can be read.)
    tellFileOnce(read, QStringLiteral("read"), name, QStringLiteral("CheckNewFileIcon"), logError.module(), error);
    if (!read) return std::nullopt;
    return waiting;
}

// A network number before the first comma as a 16-bit integer; nullopt
// when it is not one.
std::optional<qint16> networkNumber(const QString& text) {
    // The text is trimmed and parsed as a double, so " 3 " and "3.0" are both accepted. It is then
    // rounded with RoundHalfEven. Anything that does not parse, is not finite, or rounds outside
    // -32768..32767 (for example "40000") gives nullopt.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    const double r = RoundHalfEven(v);
    if (r < -32768 || r > 32767) return std::nullopt;
    return qint16(r);
}

// Messages waiting for validation; nullopt after an error, which is logged.
std::optional<bool> messagesToValidate() {
    // Looks at the local VALIDATE.0 first, then at each network listed in the network list; the
    // first non-empty validation file answers true.
    const QString trap = QStringLiteral("CheckNewMessageIcon");
    auto length = [](const QString& dos) { return QFileInfo(plat::hostPath(dos)).size(); };
    const QString v0 = dataFile(BoardDir::Dat, QStringLiteral("VALIDATE.0"));
    const std::optional<bool> local = indicatorFile(v0, trap);
    if (!local) return std::nullopt;
    // An empty or absent local file falls through to the network files.
    if (*local && length(v0) > 0) return true;
    // When no VALIDATE file exists at all, the answer is false without reading the network list.
    if (!CheckFileExists(dataFile(BoardDir::Dat, QStringLiteral("VALIDATE.*")), true)) return false;
    const QString list = networkListPath();
    const std::optional<bool> networks = indicatorFile(list, trap);
    if (!networks) return std::nullopt;
    // Without a network list only VALIDATE.0 counts, and it was empty or absent.
    if (!*networks) return false;
    QStringList lines;
    bool exists = false;
    QString error;
    // Asked every few seconds: each failure told once, until it mends.
    const bool read = readTextLines(list, lines, exists, error);
    tellFileOnce(read, QStringLiteral("read"), list, trap, logError.module(), error);
    if (!read) return std::nullopt;
    // The list's numbers are told wrong until it holds none such.
    bool numbers = true;
    // This first pass only decides whether every comma line carries a number. That way the
    // clearing below happens before the second pass, which can return early.
    for (const QString& line : lines) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma >= 0 && !networkNumber(line.left(comma))) numbers = false;
    }
    if (numbers) tellFileOnce(true, QStringLiteral("take the networks of"), list, QString(), QString(), QString());
    for (const QString& line : lines) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        // Lines without a comma are not network entries and are skipped, here as in the first
        // pass.
        if (comma < 0) continue;
        const std::optional<qint16> n = networkNumber(line.left(comma));
        if (!n) {
            tellFileOnce(false, QStringLiteral("take the networks of"), list, trap, logError.module(),
                         QStringLiteral("Type mismatch: ") + line.left(comma) + QStringLiteral(" in ") + list);
            // A bad number ends the check with nullopt, so the validate picture stays as it was
            // until the list is mended.
            return std::nullopt;
        }
        // For example, a line beginning "5," looks at VALIDATE.5, and "-3," at VALIDATE.-3.
        const QString v = dataFile(BoardDir::Dat, QStringLiteral("VALIDATE.%1").arg(*n));
        // Only a file that is there and empty is removed; one that cannot be
        // looked at is told and left.
        const std::optional<bool> there = indicatorFile(v, trap);
        if (!there) return std::nullopt;
        if (!*there) continue;
        // The first non-empty network file answers true. Lines after it are not looked at, and
        // their empty files stay until a later poll reaches them.
        if (length(v) > 0) return true;
        // An empty validation file of a listed network is left over: it goes.
        QString why;
        const bool removed = plat::removeFile(plat::hostPath(v), why);
        tellFileOnce(removed, QStringLiteral("remove"), v, trap, logError.module(), why);
        // A removal that failed gives nullopt and leaves the indicator unchanged.
        if (!removed) return std::nullopt;
    }
    // False: neither the local file nor any listed network's file held anything.
    return false;
}

// One statistics row: its heading, the name used in its labels' object names, and two counter
// indexes into StatKorbDat::c.
struct StatRow {
    const char* heading;
    const char* name;
    int total, today;  // counter numbers: byte offset / 4
};
// Seven rows of two labels each fill the fourteen stats_ slots in this order. The constructor and
// ShowStats walk the same table, so slots and counters stay paired.
constexpr StatRow kStatRows[] = {{"Calls", "Calls", 0, 1},     {"Nets", "Nets", 2, 3},
                                 {"Posts", "Posts", 15, 16},    {"Emails", "Emails", 17, 18},
                                 {"Downloads", "Downloads", 11, 12}, {"Uploads", "Uploads", 13, 14},
                                 {"Activity", "Activity", 4, 5}};

}  // namespace

// Exactly one picture is visible afterwards, and the tip is set on the visible one only.
void Indicator::set(bool on) {
    active->setVisible(on);
    inactive->setVisible(!on);
    (on ? active : inactive)->setToolTip(on ? activeTip : inactiveTip);
}

// This reads the active picture's own hidden flag rather than its visibility, so the answer is
// right even while the panel itself is not yet shown.
bool Indicator::isOn() const { return !active->isHidden(); }

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatusPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);

    auto* icons = new QHBoxLayout;
    makeIndicator(feedback_, this, icons, QStringLiteral("imgMailIcon"), Glyph::Mail,
                  QStringLiteral("You Have New Feedback!"), QStringLiteral("No New Feedback"));
    makeIndicator(files_, this, icons, QStringLiteral("imgFileIcon"), Glyph::File, QStringLiteral("New Files to Review!"),
                  QStringLiteral("No Files to Review"));
    makeIndicator(validate_, this, icons, QStringLiteral("imgValidateIcon"), Glyph::Validate,
                  QStringLiteral("There are Messages to Validate"), QStringLiteral("No Messages to Validate"));
    makeIndicator(pager_, this, icons, QStringLiteral("imgPager"), Glyph::Pager, QStringLiteral("SysOp is Available"),
                  QStringLiteral("SysOp is Not Available"));
    icons->addStretch();
    column->addLayout(icons);
    // Only the feedback and pager pictures are watched; the file and validate indicators take no
    // double-click.
    for (QLabel* l : {feedback_.active, feedback_.inactive, pager_.active, pager_.inactive}) l->installEventFilter(this);

    // The statistics use a monospaced font, with the TypeWriter hint as a fallback when Courier
    // New is missing, so the numbers line up in their columns.
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(1);
    auto label = [this, &mono](const QString& name, const QString& text, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        if (!name.isEmpty()) l->setObjectName(name);
        l->setFont(mono);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    grid->addWidget(label(QStringLiteral("lblStatsTotal"), QStringLiteral("Total"), Qt::AlignRight), 0, 1);
    grid->addWidget(label(QStringLiteral("lblStatsToday"), QStringLiteral("Today"), Qt::AlignRight), 0, 2);
    int i = 0;
    for (const StatRow& r : kStatRows) {
        // i goes 0, 2, … 12, so the rows are 1..7 under the header row 0. For example, Posts (i =
        // 4) lands on grid row 3 and uses slots 4 and 5.
        const int row = i / 2 + 1;
        grid->addWidget(label(QString(), QLatin1String(r.heading), Qt::AlignLeft), row, 0);
        // Object names such as lblStatsCallsTotal and lblStatsCallsToday.
        stats_[size_t(i)] = label(QStringLiteral("lblStats%1Total").arg(QLatin1String(r.name)), QStringLiteral("0"), Qt::AlignRight);
        stats_[size_t(i + 1)] = label(QStringLiteral("lblStats%1Today").arg(QLatin1String(r.name)), QStringLiteral("0"), Qt::AlignRight);
        grid->addWidget(stats_[size_t(i)], row, 1);
        grid->addWidget(stats_[size_t(i + 1)], row, 2);
        i += 2;
    }
    column->addLayout(grid);
    drives_ = new DrivePanel(this);
    column->addWidget(drives_);
    lblLodestar_ = new QLabel(this);
    lblLodestar_->setObjectName(QStringLiteral("lblLodestar"));
    // Plain text, so whatever the listing service answered is shown as it is and never read as
    // markup.
    lblLodestar_->setTextFormat(Qt::PlainText);
    // A minimum height of two lines keeps the layout still whether the label is empty or holds its
    // two lines.
    lblLodestar_->setMinimumHeight(2 * lblLodestar_->fontMetrics().lineSpacing());
    lblLodestar_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(lblLodestar_);
    column->addStretch();
}

void StatusPanel::setLodestarText(const QString& text) {
    QString shown = text;
    // Each CR LF pair becomes a single line break.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblLodestar_->setText(shown);
}

void StatusPanel::ShowStats() {
    // GetStatKorbDat fills flag, and nothing here looks at it.
    qint16 flag = 0;
    const StatKorbDat s = GetStatKorbDat(flag);
    int i = 0;
    for (const StatRow& r : kStatRows) {
        // Each row's counter numbers index s.c. For example, the Nets row shows c[2] as its total
        // and c[3] as today.
        stats_[size_t(i)]->setText(QString::number(s.c[size_t(r.total)]));
        stats_[size_t(i + 1)]->setText(QString::number(s.c[size_t(r.today)]));
        i += 2;
    }
}

// Any count above zero shows the active picture. Unlike the file checks, this one does not run
// inside console::trapped.
void StatusPanel::CheckFeedbackIcon() { feedback_.set(CountEmail(1) > 0); }

void StatusPanel::CheckNewFileIcon() {
    console::trapped(QStringLiteral("CheckNewFileIcon"), [this] {
        // Only a definite answer changes the picture; nullopt keeps the last one.
        if (const std::optional<bool> waiting = uploadsWaiting()) files_.set(*waiting);
    });
}

void StatusPanel::CheckNewMessageIcon() {
    console::trapped(QStringLiteral("CheckNewMessageIcon"), [this] {
        if (const std::optional<bool> waiting = messagesToValidate()) validate_.set(*waiting);
    });
}

bool StatusPanel::CheckPager() {
    // The flag is looked for in SysPaths.main, trimmed, plus \PAGER.FLG. The result is returned so
    // callers can set the pager captions from this same check.
    const bool on = CheckFileExists(SysPaths.main.trimmed() + QStringLiteral("\\PAGER.FLG"));
    pager_.set(on);
    return on;
}

bool StatusPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == feedback_.active || watched == feedback_.inactive) {
            // The trap name follows the picture that was clicked; for example, the greyed pager
            // gives imgPager_Disabled_DblClick.
            const QString trap = watched == feedback_.active ? QStringLiteral("imgMailIcon_DblClick")
                                                             : QStringLiteral("imgMailIcon_Disabled_DblClick");
            if (onMailDblClick) console::trapped(trap, onMailDblClick);
            // The double-click is consumed even when no callback is set.
            return true;
        }
        if (watched == pager_.active || watched == pager_.inactive) {
            const QString trap = watched == pager_.active ? QStringLiteral("imgPager_DblClick")
                                                          : QStringLiteral("imgPager_Disabled_DblClick");
            if (onPagerDblClick) console::trapped(trap, onPagerDblClick);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
