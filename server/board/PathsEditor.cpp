#include "server/board/PathsEditor.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/DosPath.h"
#include "server/core/ServerConfig.h"
#include "server/forms/ConfigDialog.h"
#include "shared/CommonFunctions.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"
#include "shared/RecordSave.h"
#include "shared/ui/Ui.h"

namespace board {

namespace {

const QString kForm = QStringLiteral("zelkpaths");
const QString kCaption = QStringLiteral("ZELK - Paths Configuration");

using Row = forms::FieldRow<SysPathsCfg>;

struct Directory {
    const char* member;
    QString SysPathsCfg::*m;
    const char* button;
    const char* caption;
    const char* tip;
};

const Directory kDirectories[] = {
    {"main", &SysPathsCfg::main, "cmdMainBrowse", "Main Directory:", "ZELK's main directory."},
    {"script", &SysPathsCfg::script, "cmdScriptBrowse", "Scripts Directory:",
     "Where scripts and function blocks are stored."},
    {"dat", &SysPathsCfg::dat, "cmdDatBrowse", "Data Directory:", "Where data information and logs are stored."},
    {"txt", &SysPathsCfg::txt, "cmdTxtBrowse", "Text Directory:", "Where text files and menus are stored."},
    {"control", &SysPathsCfg::control, "cmdControlBrowse", "Control Directory:", "Where CONTROL.DAT resides."},
    {"temp", &SysPathsCfg::temp, "cmdTempBrowse", "Temporary Directory:",
     "Used for temporary files and node information."},
    {"db", &SysPathsCfg::db, "cmdDbBrowse", "Database Directory:", "Where ZELK's database files are stored."},
    {"sysop", &SysPathsCfg::sysop, "cmdSysopBrowse", "Upload/Email Directory:", "Used for storage of new uploads."},
    {"fdx", &SysPathsCfg::fdx, "cmdFdxBrowse", "FDX Database Directory:", "Used for temporary storage of file indexes."},
};

// Saved trimmed and upper-cased (a longer path than the member's 40
// characters is refused, never cut), then without trailing backslashes
// ("C:\" is the drive's current folder, "C:").
QString directoryText(const QString& typed) { return withoutTrailingBackslashes(typed).toUpper(); }

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const Directory& d : kDirectories) {
        // The Linux programs read the table too: a folder outside every
        // mapped drive is kept as the host names it.
        Row r = forms::pathRow(QLatin1String(d.member), d.m, QLatin1String(d.caption), QLatin1String(d.tip), 40,
                               forms::Pick::Folder, forms::Keys::Directory, forms::PathForm::BoardOrHost,
                               QLatin1String(d.button));
        r.set = [m = d.m](SysPathsCfg& c, const QString& v) { c.*m = directoryText(v); };
        out.push_back(r);
    }
    return out;
}

// Two board paths naming one folder.
bool sameFolder(const QString& a, const QString& b) {
    const QFileInfo fa(plat::hostPath(a)), fb(plat::hostPath(b));
    return fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

zelkpaths::zelkpaths(std::function<void()> reload, QWidget* parent)
    : SingleRecordForm<SysPathsCfg>(kForm, kCaption, parent), reload_(std::move(reload)) {
    auto* frame = new QGroupBox(QStringLiteral("Paths"), this);
    frame->setObjectName(QStringLiteral("fraPaths"));
    auto* grid = new QGridLayout(frame);
    addFrame(rows(), frame, grid);

    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOK"), cmdOK, cmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame);
    top->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    if (auto error = caughtError([this] { loadRecord(); })) failAndClose(QStringLiteral("Form_Load"), *error);
    forms::finishWindow(this, frames().inputs(), {cmdOK, cmdCancel});
}

QPushButton* zelkpaths::browseButton(const QString& member) const {
    for (const Directory& d : kDirectories)
        if (member == QLatin1String(d.member)) return findChild<QPushButton*>(QLatin1String(d.button));
    return nullptr;
}

bool zelkpaths::readRecord(SysPathsCfg& r, QString&) {
    CreateFile(sysPathsCfgLayout().dosPath());
    // The boxes show the table the server works with, not the file.
    r = SysPaths;
    return true;
}

bool zelkpaths::baseRecord(SysPathsCfg& r, QString&) {
    r = SysPaths;  // spare as the server holds it now
    return true;
}

bool zelkpaths::check(SysPathsCfg& r) {
    for (const Directory& d : kDirectories)
        if (!CheckDirExists(r.*(d.m))) {
            ui::message(this, QStringLiteral("ZELK32 - Error"),
                        QStringLiteral("A path is invalid or missing! Paths will not be saved."), ui::Icon::Information);
            return false;
        }
    // The reload makes the new main directory current and needs the
    // board's configuration there; without it nothing is written.
    const QString main = r.main.trimmed();
    QString unreadable;
    const BoardFile mainCfg = sameFolder(main, SysPaths.main.trimmed())
                                  ? BoardFile::Present
                                  : boardFileState(plat::dosJoin(main, mainCfgLayout().name), unreadable);
    if (mainCfg != BoardFile::Present) {
        // One that is there but cannot be read is told with its reason, not
        // as missing.
        ui::message(this, QStringLiteral("ZELK32 - Error"),
                    (mainCfg == BoardFile::Missing ? QStringLiteral("Cannot find ") + main + QStringLiteral("\\MAIN.CFG!")
                                                   : unreadable + QStringLiteral("!")) +
                        QStringLiteral(" The main directory must hold the board's MAIN.CFG. Paths will not be saved."),
                    ui::Icon::Information);
        control(QStringLiteral("main"))->setFocus();
        return false;
    }
    return true;
}

bool zelkpaths::writeRecord(const SysPathsCfg& r, QString& error) {
    // The reload right after the save reads the table in the current (old)
    // main directory; every later one reads it in the new main directory.
    // When the main directory moves, both get the new table.
    const QString main = r.main.trimmed();
    const RecordFileLayout table = sysPathsCfgLayout();
    if (!sameFolder(main, SysPaths.main.trimmed()) &&
        !rec::saveRecord(plat::dosJoin(main, table.name), table.putName, 1, r, error))
        return false;
    return rec::saveRecord(table, 1, r, error);
}

QString zelkpaths::saveHeadline() const { return QStringLiteral("The paths have not been saved."); }

void zelkpaths::afterWrite(const SysPathsCfg&) {
    if (reload_)
        reload_();
    else
        LoadCfg(CfgLoad::Reload);
}

void zelkpaths::cmdOK_Click() {
    forms::guarded(QStringLiteral("cmdOK_Click"), kForm, [this] {
        if (saveRecord()) accept();
    });
}

void zelkpaths::cmdCancel_Click() { reject(); }

void ShowPaths(QWidget* owner) {
    zelkpaths form({}, owner);
    form.exec();
}

}  // namespace board
