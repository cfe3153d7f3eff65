#include "mailreader/FerroSettings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/DosPath.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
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

FerroDat defaultFerroDat(const QSize& screen) {
    FerroDat d;
    d.WindowTop = (screen.height() - kDesignHeight) / 2;
    d.WindowLeft = (screen.width() - kDesignWidth) / 2;
    d.WindowWidth = kDesignWidth;
    d.WindowHeight = kDesignHeight;
    d.WindowState = 0;
    d.SortedColumn = 2;
    d.SortOrder = 1;
    d.ColumnWidths = kDefaultColumnWidths;
    return d;
}

FerroDat applyLoadRules(FerroDat s, const QSize& screen) {
    if (s.WindowTop > screen.height() || s.WindowLeft > screen.width() || s.WindowTop < -kDesignHeight ||
        s.WindowLeft < -kDesignWidth) {
        const FerroDat d = defaultFerroDat(screen);
        s.WindowTop = d.WindowTop;
        s.WindowLeft = d.WindowLeft;
        s.WindowWidth = kDesignWidth;
        s.WindowHeight = kDesignHeight;
    }
    if (s.SortedColumn < 1 || s.SortedColumn > 6) s.SortedColumn = 2;
    s.SortOrder = s.SortOrder >= 1 ? 1 : 0;
    for (size_t i = 0; i < 6; ++i)
        if (s.ColumnWidths[i] < 100) s.ColumnWidths[i] = kDefaultColumnWidths[i];
    return s;
}

namespace {
QString ferroDatFile() { return dataFile(BoardDir::Main, QStringLiteral("FERRO.DAT")); }
void logFailure(const char* procedure, const QString& why) {
    ErrorLog(QString::fromLatin1(procedure), ProgramVersion, QStringLiteral("modFerro"), why);
}
}  // namespace

FerroDat LoadDat() {
    const QSize screen = ferro::screenTwips();
    const FerroDat defaults = ferro::defaultFerroDat(screen);
    const QString file = ferroDatFile();
    const QString host = plat::hostPath(file);
    QString error;
    if (host.isEmpty() || !QFileInfo::exists(host)) {
        if (!rec::writeRecordBytes(file, FerroDat::kLength, 1, rec::encodeRecord(defaults), error))
            logFailure("LoadDat", error);
        return defaults;
    }
    QByteArray image;
    if (!rec::readRecordBytes(file, FerroDat::kLength, 1, image, error)) {
        logFailure("LoadDat", error);
        return defaults;
    }
    // A file too short to hold the record holds no setting at all.
    if (rec::recordCount(file, FerroDat::kLength) < 1) return defaults;
    return ferro::applyLoadRules(rec::decodeRecord<FerroDat>(image), screen);
}

bool SaveDat(const FerroDat& settings) {
    QString error;
    if (rec::writeRecordBytes(ferroDatFile(), FerroDat::kLength, 1, rec::encodeRecord(settings), error)) return true;
    logFailure("SaveDat", error);
    return false;
}

}  // namespace ferro
