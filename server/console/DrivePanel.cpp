/*
 * Fills the main window's drive panel: five rows, each showing a drive letter, total size, free
 * size and free percentage, coloured by how much is free. ShowDiskSpace takes the letters from
 * MainConfig.wfcdrives and measures each through the installed disk query, which is queryDisk
 * unless setDiskQuery replaced it. It formats the byte counts with sizeText and chooses green or
 * red from freePercent. The constructor builds the rows once and has the panel filter each drive
 * label's events, so a double-click reaches lblHdDrive_DblClick under the console's error trap.
 */
#include "server/console/DrivePanel.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QStorageInfo>

#include "platform/DosPath.h"
#include "platform/Process.h"
#include "platform/ShellOpen.h"
#include "server/console/ToolsContext.h"
#include "shared/Globals.h"

namespace drives {
namespace {

using u128 = unsigned __int128;

// num / den rounded to a whole number, ties to even.
u128 roundHalfEven(u128 num, u128 den) {
    // Example: num 35, den 10 gives q 3 and r 5; 2r equals den and q is odd, so the result is 4.
    // num 25 stays at 2.
    u128 q = num / den;
    const u128 r = num % den;
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
    return q;
}

}  // namespace

QString sizeText(quint64 n) {
    if (n == 0) return QStringLiteral("0");
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    int k = 0;
    u128 scale = 1;
    // Steps up by 1024 while the count fills at least one of the next unit, stopping at TB (k 4).
    // u128 keeps scale*1024 and n*10000 from overflowing for counts near the top of quint64.
    while (k < 4 && u128(n) >= scale * 1024) {
        scale *= 1024;
        ++k;
    }
    // Four decimal places first, then two.
    const u128 tenThousandths = roundHalfEven(u128(n) * 10000, scale);
    // Example: 1536 bytes gives k 1 and scale 1024, then 15000 ten-thousandths, 150 hundredths,
    // whole 1 and frac 50. The 50 loses its trailing zero, so the text is "1.5KB".
    const u128 hundredths = roundHalfEven(tenThousandths, 100);
    const quint64 whole = quint64(hundredths / 100);
    const int frac = int(hundredths % 100);
    QString text = QString::number(whole);
    if (frac != 0) {
        QString digits = QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
        // Only one zero can trail, because frac 0 skips this branch entirely.
        if (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return text + QLatin1String(kUnits[k]);
}

int freePercent(quint64 free, quint64 total) {
    if (total == 0) return 0;
    // Truncates: 59 free of 1000 gives 5.9, shown as 5 and painted red. A zero total gives 0
    // rather than dividing by zero.
    return int(double(free) / double(total) * 100.0);
}

bool queryDisk(QChar letter, quint64& total, quint64& free) {
    // Zeroed first, so every false return leaves both outputs at 0.
    total = free = 0;
    const QString root = plat::driveRoot(letter);
    if (root.isEmpty()) return false;
    const QStorageInfo info(root);
    if (!info.isValid() || !info.isReady()) return false;
    // Negative sizes from QStorageInfo are clamped to 0 before the unsigned cast.
    total = quint64(qMax<qint64>(0, info.bytesTotal()));
    free = quint64(qMax<qint64>(0, info.bytesFree()));
    return true;
}

}  // namespace drives

DrivePanel::DrivePanel(QWidget* parent) : QWidget(parent), query_(drives::queryDisk) {
    setObjectName(QStringLiteral("DrivePanel"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(1);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    auto make = [this, &font](const QString& name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setFont(font);
        return l;
    };
    for (int k = 1; k <= 5; ++k) {
        // Row k of the grid (0-based k-1) holds rows_[k-1]; object names run 1..5 to match the
        // handler names.
        Row& r = rows_[size_t(k - 1)];
        r.drive = make(QStringLiteral("lblHdDrive%1").arg(k));
        r.total = make(QStringLiteral("lblHdTotal%1").arg(k));
        r.free = make(QStringLiteral("lblHdFree%1").arg(k));
        r.pct = make(QStringLiteral("lblHdPct%1").arg(k));
        for (QLabel* l : {r.total, r.free, r.pct}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(r.drive, k - 1, 0);
        grid->addWidget(r.total, k - 1, 1);
        grid->addWidget(r.free, k - 1, 2);
        grid->addWidget(r.pct, k - 1, 3);
        // Only the drive label is watched, so double-clicks on the size columns do nothing.
        r.drive->installEventFilter(this);
    }
    // Without autoFillBackground the black Window colour would not be painted.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

// Falling back keeps query_ callable, so ShowDiskSpace never calls an empty function.
void DrivePanel::setDiskQuery(drives::DiskQuery q) { query_ = q ? std::move(q) : drives::DiskQuery(drives::queryDisk); }

QColor DrivePanel::rowColour(int k) const {
    const QVariant v = rows_[size_t(k - 1)].drive->property("rowColour");
    // An invalid QColor means the row has never been painted.
    return v.isValid() ? v.value<QColor>() : QColor();
}

void DrivePanel::paintRow(int k, const QColor& c) {
    const Row& r = rows_[size_t(k - 1)];
    const QString sheet = QStringLiteral("color: rgb(%1, %2, %3);").arg(c.red()).arg(c.green()).arg(c.blue());
    for (QLabel* l : {r.drive, r.total, r.free, r.pct}) l->setStyleSheet(sheet);
    // Kept as a property on the drive label because style sheets cannot be read back as a colour.
    r.drive->setProperty("rowColour", c);
}

void DrivePanel::ShowDiskSpace() {
    // Captions and tips go; the colours stay until a row is filled again.
    for (Row& r : rows_) {
        for (QLabel* l : {r.drive, r.total, r.free, r.pct}) l->setText(QString());
        r.drive->setToolTip(QString());
    }
    // Each remaining character is one drive letter, so "C D" becomes "CD", row 1 is C and row 2 is
    // D.
    const QString list = QString(MainConfig.wfcdrives.trimmed()).remove(QLatin1Char(' '));
    for (int i = 1; i <= list.size(); ++i) {
        const QChar letter = list[i - 1];
        quint64 total = 0, free = 0;
        // Letters after the fifth are still queried, but their results are dropped.
        if (!query_(letter, total, free)) total = free = 0;
        if (i > 5) continue;
        // A drive that reports nothing leaves its row empty.
        if (total == 0) continue;
        const Row& r = rows_[size_t(i - 1)];
        r.drive->setText(QString(letter) + QLatin1Char(':'));
        r.drive->setToolTip(QStringLiteral("Double-click for a DOS Prompt"));
        r.total->setText(drives::sizeText(total));
        r.free->setText(drives::sizeText(free));
        const int pct = drives::freePercent(free, total);
        r.pct->setText(QString::number(pct) + QLatin1Char('%'));
        // Exactly 5 % is painted red.
        paintRow(i, pct > 5 ? drives::kGreen : drives::kRed);
    }
}

void DrivePanel::lblHdDrive_DblClick(int k) {
    const QString drive = rows_[size_t(k - 1)].drive->text().trimmed();
    // An empty row, one that was cleared or never filled, opens nothing.
    if (drive.isEmpty()) return;
    // The prompt stays open on that drive; whether it started is not looked at.
    plat::shellOpen(QStringLiteral("cmd.exe"), QStringLiteral("/k cd /d ") + drive, QString(), plat::SW_SHOWNORMAL);
}

bool DrivePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int k = 1; k <= 5; ++k) {
            if (watched != rows_[size_t(k - 1)].drive) continue;
            console::trapped(QStringLiteral("lblHdDrive%1_DblClick").arg(k), [this, k] { lblHdDrive_DblClick(k); });
            // Consuming the event keeps the label from handling it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
