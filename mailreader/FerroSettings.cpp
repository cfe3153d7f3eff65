#include "mailreader/FerroSettings.h"

#include <QFileInfo>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QStyle>
#include <QScreen>
#include <cmath>

#include "platform/DosPath.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"

namespace ferro {

double twipsPerPixel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

int twipsToPixels(qint32 twips) { return int(std::lround(twips / twipsPerPixel())); }
qint32 pixelsToTwips(int pixels) { return qint32(std::lround(pixels * twipsPerPixel())); }

QSize screenTwips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize px = screen ? screen->geometry().size() : QSize(1024, 768);
    return QSize(pixelsToTwips(px.width()), pixelsToTwips(px.height()));
}

ListLayout defaultListLayout() {
    ListLayout out{kDefaultColumnWidths, kDesignWidth};
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return out;
    const QStyle* style = QApplication::style();
    const QFont font = QApplication::font("QTreeView");
    QFont boldFont = font;
    boldFont.setBold(true);
    const QFontMetrics plain(font), bold(boldFont);
    const int cellPad = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 4;
    const int picture = 16;
    const int headerPad = 2 * style->pixelMetric(QStyle::PM_HeaderMargin) + picture + 8;
    const QFontMetrics header(QApplication::font("QHeaderView"));
    auto column = [&](const QFontMetrics& fm, const QString& widest, const QString& title) {
        return qMax(fm.horizontalAdvance(widest) + cellPad, header.horizontalAdvance(title) + headerPad);
    };
    // The widest creation text: the longest day and month names of the
    // system's language in the creation format.
    const QLocale locale = QLocale::system();
    QString day, month;
    for (int i = 1; i <= 7; ++i)
        if (bold.horizontalAdvance(locale.dayName(i, QLocale::ShortFormat)) > bold.horizontalAdvance(day))
            day = locale.dayName(i, QLocale::ShortFormat);
    for (int i = 1; i <= 12; ++i)
        if (bold.horizontalAdvance(locale.monthName(i, QLocale::ShortFormat)) > bold.horizontalAdvance(month))
            month = locale.monthName(i, QLocale::ShortFormat);
    const QString date = day + QLatin1Char(' ') + month + QStringLiteral(" 30, 2000 00:00:00 +0000");

    std::array<int, 6> px{};
    px[0] = qMax(picture + cellPad + 4, headerPad);
    px[1] = column(bold, QStringLiteral("00000"), QStringLiteral("#"));
    px[2] = column(bold, QString(16, QLatin1Char('x')), QStringLiteral("From"));
    px[4] = column(bold, date, QStringLiteral("Date"));
    px[5] = column(plain, QStringLiteral("000000"), QStringLiteral("Size"));
    const int subjectLeast = column(bold, QString(24, QLatin1Char('x')), QStringLiteral("Subject"));
    // Beside the list: the layout's margins, the list's frame and its
    // scroll bar, and a little room so no column ends under the bar.
    const int chrome = 2 * style->pixelMetric(QStyle::PM_LayoutLeftMargin) +
                       2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                       style->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    const int others = px[0] + px[1] + px[2] + px[4] + px[5];
    const int designList = twipsToPixels(kDesignWidth) - chrome;
    px[3] = qMax(subjectLeast, designList - others);
    for (size_t i = 0; i < 6; ++i) out.columns[i] = pixelsToTwips(px[i]);
    out.windowWidth = qMax(kDesignWidth, pixelsToTwips(others + px[3] + chrome));
    return out;
}

FerroDat defaultFerroDat(const QSize& screen) {
    const ListLayout layout = defaultListLayout();
    FerroDat d;
    d.WindowTop = (screen.height() - kDesignHeight) / 2;
    d.WindowLeft = (screen.width() - layout.windowWidth) / 2;
    d.WindowWidth = layout.windowWidth;
    d.WindowHeight = kDesignHeight;
    d.WindowState = 0;
    d.SortedColumn = 2;
    d.SortOrder = 1;
    d.ColumnWidths = layout.columns;
    return d;
}

FerroDat applyLoadRules(FerroDat s, const QSize& screen) {
    if (s.WindowTop > screen.height() || s.WindowLeft > screen.width() || s.WindowTop < -kDesignHeight ||
        s.WindowLeft < -kDesignWidth) {
        const FerroDat d = defaultFerroDat(screen);
        s.WindowTop = d.WindowTop;
        s.WindowLeft = d.WindowLeft;
        s.WindowWidth = d.WindowWidth;
        s.WindowHeight = kDesignHeight;
    }
    if (s.SortedColumn < 1 || s.SortedColumn > 6) s.SortedColumn = 2;
    s.SortOrder = s.SortOrder >= 1 ? 1 : 0;
    const ListLayout layout = defaultListLayout();
    for (size_t i = 0; i < 6; ++i)
        if (s.ColumnWidths[i] < 100) s.ColumnWidths[i] = layout.columns[i];
    return s;
}

namespace {
QString ferroDatFile() { return dataFile(BoardDir::Main, QStringLiteral("FERRO.DAT")); }
const ModuleLog logFailure{QStringLiteral("modFerro")};
}  // namespace

FerroDat LoadDat() {
    const QSize screen = ferro::screenTwips();
    const FerroDat defaults = ferro::defaultFerroDat(screen);
    const QString file = ferroDatFile();
    QString error;
    // Only a missing file is made with the defaults: one that is there but
    // cannot be read keeps the sysop's settings, and the defaults are used
    // for this run only.
    const BoardFile state = boardFileState(file, error);
    if (state == BoardFile::Unreadable) {
        logFailure("LoadDat", error);
        return defaults;
    }
    if (state == BoardFile::Missing) {
        if (!rec::writeOwnRecord(file, 1, defaults, error))
            logFailure("LoadDat", error);
        return defaults;
    }
    QByteArray image;
    if (!rec::readRecordBytes(file, FerroDat::kLength, 1, image, error)) {
        logFailure("LoadDat", error);
        return defaults;
    }
    // A file too short to hold the record holds no setting at all.
    if (rec::recordCount(file, FerroDat::kLength).orNone() < 1) return defaults;
    return ferro::applyLoadRules(rec::decodeRecord<FerroDat>(image), screen);
}

bool SaveDat(const FerroDat& settings) {
    QString error;
    if (rec::writeOwnRecord(ferroDatFile(), 1, settings, error)) return true;
    logFailure("SaveDat", error);
    return false;
}

}  // namespace ferro
