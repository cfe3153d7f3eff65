#include "shared/RecordsCore.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/FileLock.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/RecordFile.h"
#include "platform/PathState.h"
#include "shared/ReadableFiles.h"

namespace {

// A part of a time: the whole number it begins with, read by the board's
// number rule (blanks anywhere are skipped, an E or D exponent is read), as
// two digits; "00" when that lies outside 0 to max.
QString timePart(const QString& text, int max) {
    const double v = std::floor(ValNumber(text));
    if (!(v >= 0 && v <= max)) return QStringLiteral("00");
    return QString::number(int(v)).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

QString NormaliseTime(const QString& stored) {
    const QString t = stored.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (colon < 0) return QStringLiteral("00:00");
    return timePart(t.left(colon), 23) + QLatin1Char(':') + timePart(t.mid(colon + 1), 59);
}

RecordFileLayout sysPathsCfgLayout() {
    return rec::layoutOf<SysPathsCfg>(BoardDir::Main, QStringLiteral("SYSPATHS.CFG"), QStringLiteral("GetSysPathsCfg"),
                                      QStringLiteral("PutSysPathsCfg"));
}

RecordFileLayout mainCfgLayout() {
    return rec::layoutOf<MainCfg>(BoardDir::Main, QStringLiteral("MAIN.CFG"), QStringLiteral("GetMainCfg"),
                                  QStringLiteral("PutMainCfg"));
}

namespace {

// Record 1 of a settings table, or the record routines' reason it cannot be
// read ("Permission denied", "File not found", a file shorter than the
// record): every program reads its settings here, and none takes a table
// it does not hold whole as a blank one.
template <class R>
bool readTable(const QString& dosPath, R& r, QString& why) {
    QByteArray image;
    if (!rec::readWholeRecordBytes(dosPath, R::kLength, 1, image, why)) {
        r = R{};
        return false;
    }
    r = rec::decodeRecord<R>(image);
    return true;
}

// A table the record routines read: a failure sets the flag and logs its
// reason under the routine's name, as every Get routine does.
template <class R>
R getTable(const QString& dosPath, const QString& procedure, qint16& flag) {
    flag = 0;
    R r;
    QString why;
    if (!readTable(dosPath, r, why)) rec::recordFailed(flag, procedure, why);
    return r;
}

}  // namespace

namespace {

QString sysPathsCfgPath(bool fromCurrentDir) {
    const RecordFileLayout file = sysPathsCfgLayout();
    return fromCurrentDir ? file.name : file.dosPath();
}

// The record of MAIN.CFG as every reader takes it.
MainCfg normalised(MainCfg r) {
    r.netlowtime = NormaliseTime(r.netlowtime);
    r.nethightime = NormaliseTime(r.nethightime);
    return r;
}

}  // namespace

bool ReadSysPathsCfg(bool fromCurrentDir, SysPathsCfg& r, QString& error) {
    const QString path = sysPathsCfgPath(fromCurrentDir);
    return readTable(path, r, error);
}

SysPathsCfg GetSysPathsCfg(bool fromCurrentDir, qint16& flag) {
    return getTable<SysPathsCfg>(sysPathsCfgPath(fromCurrentDir), sysPathsCfgLayout().getName, flag);
}

void PutSysPathsCfg(const SysPathsCfg& r, qint16& flag) { rec::putRecord(sysPathsCfgLayout(), 1, r, flag); }

bool ReadMainCfg(MainCfg& r, QString& error) {
    const QString path = mainCfgLayout().dosPath();
    if (!readTable(path, r, error)) return false;
    r = normalised(r);
    return true;
}

MainCfg GetMainCfg(qint16& flag) {
    const MainCfg r = getTable<MainCfg>(mainCfgLayout().dosPath(), mainCfgLayout().getName, flag);
    return flag == 0 ? normalised(r) : r;
}

void PutMainCfg(const MainCfg& r, qint16& flag) { rec::putRecord(mainCfgLayout(), 1, r, flag); }

bool UpdateMainCfg(const std::function<void(MainCfg&)>& change, qint16& flag) {
    // Raw read: the stored times go back as stored, not normalised.
    const RecordFileLayout file = mainCfgLayout();
    MainCfg r = getTable<MainCfg>(file.dosPath(), file.getName, flag);
    if (flag != 0) return false;
    change(r);
    rec::putRecord(file, 1, r, flag);
    return flag == 0;
}

bool TruncateRecords(const QString& dosPath, int recordLength, int keep) {
    const QString host = plat::hostPath(dosPath.trimmed());
    if (host.isEmpty() || !QFileInfo(host).isFile() || keep < 1 || recordLength < 1) return false;
    // The record count and the cut position are 16-bit quantities: beyond
    // them the cut is refused rather than made at a wrapped position.
    const qint64 count = QFileInfo(host).size() / recordLength;
    if (count > 32767 || count < keep || count < 2) return false;
    if (qint64(keep) * recordLength > 32767) return false;
    // The board's exclusive open: refused while anyone else has the file.
    if (plat::isOpenElsewhere(host, plat::OpenAccess::ReadWrite)) return false;
    // A cut that could not be made is reported as such, not as done; a file
    // we may not change (read-only, or not ours to write) is not cut.
    QString refused;
    if (!plat::mayChange(host, refused)) return false;
    QFile f(host);
    if (!plat::openFile(f, QIODevice::ReadWrite | QIODevice::ExistingOnly)) return false;
    return f.resize(qint64(keep) * recordLength);
}
