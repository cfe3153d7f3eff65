/*
 * Edits the single MainCfg record in one window with three tabbed pages. buildFrames describes the
 * frames of rows and the page each belongs to, and mainFrames keeps that description for the life
 * of the program. The zelkmain constructor lays each page's frames out in two columns, gives boxes
 * that share a caption names that tell them apart, and loads the record. Loading goes through
 * readRecord, which also publishes the record as MainConfig. Saving goes through baseRecord,
 * writeRecord and afterWrite: the record is started from MainConfig, written as record 1,
 * published again, and the configuration is reloaded.
 */
#include "server/board/MainConfigEditor.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <map>

#include "platform/DosPath.h"
#include "server/core/ServerConfig.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldKit.h"
#include "shared/CommonFunctions.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordSave.h"
#include "shared/RecordsStatus.h"

namespace board {

namespace {

// Also the form name that guarded reports errors under in cmdOK_Click.
const QString kForm = QStringLiteral("zelkmain");
const QString kCaption = QStringLiteral("ZELK - Main Configuration");

using Row = forms::FieldRow<MainCfg>;
using forms::Case;
using forms::Control;
using forms::Keys;

std::vector<MainFrame> buildFrames() {
    // Takes up to five letters, shown in capitals.
    Row drives = forms::textRow(QStringLiteral("wfcdrives"), &MainCfg::wfcdrives, QStringLiteral("WFC Drive List: (eg CD)"),
                                QStringLiteral("List of drives to show information about on the WFC screen."), 5,
                                Keys::Letters, Case::Upper);
    // The typed letters go through ReduceAccString before they are stored, the same reduction the
    // function-block topics get on Save.
    drives.set = [](MainCfg& c, const QString& v) { c.wfcdrives = ReduceAccString(v); };

    Row channels = forms::numberRow("maxchannelno", &MainCfg::maxchannelno,
                                    "# Active Channels:", "The number of active ports your BBS is running.", 3);
    // The box never shows more than 100, so a stored 250 shows as 100.
    channels.get = [](const MainCfg& c) { return QString::number(std::min<int>(c.maxchannelno, 100)); };
    // Wraps the default setter and then clamps. The box takes three digits, so a typed 150 is
    // stored as 100.
    channels.set = [set = channels.set](MainCfg& c, const QString& v) {
        set(c, v);
        if (c.maxchannelno > 100) c.maxchannelno = 100;
    };

    // A decimal value of up to four characters, unlike the whole-number rows.
    Row ratio = forms::floatRow(QStringLiteral("fileratio"), &MainCfg::fileratio, QStringLiteral("UL/DL Ratio:"),
                                QStringLiteral("Ratio = (Required Uploads) / (Allowed Downloads)"), 4);

    // Each frame gives its page (0 General, 1 Options, 2 Security / Time, in the order of
    // makePages), its caption and its rows, and may add a column count, as the 2 given to Options.
    return {
        {0,
         QStringLiteral("General"),
         {
             forms::textRow("bbsname", &MainCfg::bbsname, "BBS Name:", "Your BBS's name.", 40),
             forms::textRow("sysopname", &MainCfg::sysopname, "SysOp Name:", "The BBS SysOp's real name or handle.",
                            40),
             forms::textRow(
                 "timezone", &MainCfg::timezone, "Local Time Zone:",
                 "Your local time zone information. Its a good idea to put the timezone abbreviation and the time "
                 "difference from GMT.",
                 12),
             forms::upperRow("systempw", &MainCfg::systempw, "System Password:", "", 16, Keys::Any, Control::Password),
             forms::upperRow("newuserpw", &MainCfg::newuserpw, "New User Password:", "", 8, Keys::Any,
                             Control::Password),
             drives,
             forms::upperRow("qwkfilename", &MainCfg::qwkfilename,
                             "QWK Packet Name:", "The name you wish to give your outgoing QWK packets.", 6),
             forms::listRow("logdetail", &MainCfg::logdetail,
                            "Log Detail:", "Level of detail to maintain in the BBS.LOG file.",
                            {QStringLiteral("Normal"), QStringLiteral("Extended")}),
             forms::listRow("logoffbat", &MainCfg::logoffbat,
                            "Run LOGOFF.BAT:", "Options regarding the LOGOFF.BAT file.",
                            {QStringLiteral("No"), QStringLiteral("Channel 1 Only"), QStringLiteral("All Channels")}),
             forms::listRow(
                 "tossopt", &MainCfg::tossopt, "Tossing Options:", "Options regarding how messages are tossed.",
                 {QStringLiteral("Standard"), QStringLiteral("Direct"), QStringLiteral("Background"),
                  QStringLiteral("Direct Background"), QStringLiteral("Loadsense"), QStringLiteral("Direct Loadsense"),
                  QStringLiteral("Background Loadsense"), QStringLiteral("Direct Background Loadsense")}),
             forms::listRow(
                 "uploadscan", &MainCfg::uploadscan,
                 "New Upload Scanner:", "Options regarding the scanning of newly uploaded files for viruses.",
                 {QStringLiteral("Disabled"), QStringLiteral("Scan & Warn"), QStringLiteral("Scan & Delete")}),
         }},
        {1,
         QStringLiteral("Reserved Network Time"),
         {
             forms::timeRow(
                 "netlowtime", &MainCfg::netlowtime, "Net Low Time:",
                 "The beginning of the network period (as hh:mm). During this period, no user connections are "
                 "allowed."),
             forms::timeRow(
                 "nethightime", &MainCfg::nethightime, "Net High Time:",
                 "The end of the network period (as hh:mm). During this period, no user connections are allowed."),
         }},
        {1,
         QStringLiteral("Options"),
         {
             forms::switchRow("allowhandle", &MainCfg::allowhandle, "Allow Handles",
                              "Enable to allow handles to be used on the BBS."),
             forms::switchRow(
                 "needwfcpw", &MainCfg::needwfcpw, "Need WFC Password",
                 "Enable to require the system password to be entered to access certain functions from the WFC "
                 "screen."),
             forms::switchRow("ignoreext", &MainCfg::ignoreext, "Ignore Extensions",
                              "Ignore file extensions when a user is uploading files."),
             forms::switchRow("forcefilename", &MainCfg::forcefilename, "Require Filename Entry",
                              "Enable to require the user to enter filenames and descriptions before uploading."),
             forms::switchRow("inversebar", &MainCfg::inversebar, "Inverse Bar",
                              "Enable to show an inverse-color bar on certain input fields."),
             forms::switchRow("displaynet", &MainCfg::displaynet, "Display Networks",
                              "Enable to show full network information when a user does an online database listing."),
             forms::switchRow("forcefeedback", &MainCfg::forcefeedback, "Force Feedback",
                              "Enable to prompt new users to leave feedback to the SysOp."),
             forms::switchRow("checkpolls", &MainCfg::checkpolls, "Auto-Check Polls",
                              "Enable to make ZELK check for new voting questions the user has not answered yet."),
             forms::switchRow("quillpost", &MainCfg::quillpost, "Allow QUILLpost", "Enable or disable QUILLpost."),
             forms::switchRow(
                 "secuploads", &MainCfg::secuploads, "Secure Uploads",
                 "If enabled, all new uploads are stored in the \\SYSOP directory until the SysOp moves them. If "
                 "disabled, new uploads are directly uploaded into the database directory."),
             forms::switchRow("sysfkey", &MainCfg::sysfkey, "SysOp F-key Lockout",
                              "Enable to disable the local SysOp function keys."),
             forms::switchRow("detectfido", &MainCfg::detectfido, "Detect FIDOnet",
                              "If enabled, ZELK internal FIDOnet detection handles incoming FIDOnet calls."),
             forms::switchRow(
                 "allowremote", &MainCfg::allowremote, "Allow Remote SysOp",
                 "If enabled, users with a security level greater than or equal to 255 are allowed to login. If "
                 "disabled, the user can login but only with a security level of 254."),
         },
         2},
        {1,
         QStringLiteral("Miscellaneous"),
         {
             forms::numberRow(
                 "timeout", &MainCfg::timeout, "Inactivity Timeout:",
                 "The number of seconds of inactivity that may pass before a user is automatically logged off.", 10),
             forms::numberRow("sblank", &MainCfg::sblank,
                              "Blank WFC:", "The number of seconds that may pass before the WFC screen is blanked.", 4),
             forms::numberRow("reservekb", &MainCfg::reservekb, "Reserve Space (KB):",
                              "The number of kilobytes to reserve on your hard drive for BBS operation.", 5),
             channels,
             forms::numberRow(
                 "polldelay", &MainCfg::polldelay, "Network Poll Delay:",
                 "The number of seconds before ZELK checks to see if some type of network polling should be "
                 "performed.",
                 4),
             ratio,
             forms::numberRow("qwklimit", &MainCfg::qwklimit, "QWK Message Limit:",
                              "The maximum number of messages to put into a single QWK packet.", 4),
             forms::numberRow(
                 "mailholdtime", &MainCfg::mailholdtime, "Mail Hold Time:",
                 "The number of days that email should be kept active on the system. After this limit, the email "
                 "will be discarded.",
                 4),
             forms::numberRow("maxtimebank", &MainCfg::maxtimebank, "Max Time Bank:",
                              "The maximum number of minutes a user may store in their time bank.", 4),
             forms::numberRow(
                 "redials", &MainCfg::redials, "Redial Attempts:",
                 "The number of network redial attempts ZELK's network utilities should make for each try.", 3),
             forms::numberRow("ringtoanswer", &MainCfg::ringtoanswer, "Rings To Answer On:",
                              "How many times the phone will be allowed to ring before ZELK answers.", 2),
         }},
        {2,
         QStringLiteral("Security Levels"),
         {
             forms::numberRow("autopostsl", &MainCfg::autopostsl,
                              "Autopost:", "Minimum security level required to write an autopost.", 3),
             forms::numberRow("emlother", &MainCfg::emlother,
                              "Email Others:", "Minimum security required to email other users.", 3),
             forms::numberRow("emlotherfile", &MainCfg::emlotherfile, "Email Others w/ Att:",
                              "Minimum security level required to email other users with an attached file.", 3),
             forms::numberRow("emlsysfile", &MainCfg::emlsysfile, "Email SysOp w/ Att:",
                              "Minimum security level required to email the SysOp with attached files.", 3),
             forms::numberRow("multimail", &MainCfg::multimail, "Multimail:",
                              "Minimum security level required to use the system's multi-mail facilities.", 3),
             forms::numberRow("carboncopy", &MainCfg::carboncopy, "Email Carbon-Copy:",
                              "Minimum security level required to use the carbon copy feature.", 3),
         }},
        {2,
         QStringLiteral("New User Defaults"),
         {
             forms::numberRow("newusersl", &MainCfg::newusersl,
                              "Security Level:", "The security level assigned to new users.", 3),
             forms::numberRow("newusertime", &MainCfg::newusertime,
                              "Time Limit:", "The time limit assigned to new users.", 4),
             forms::numberRow("nucredits", &MainCfg::nucredits, "Credits:", "The number of credits given to new users.",
                              3),
         }},
        {2,
         QStringLiteral("Credit Accounting"),
         {
             forms::numberRow("creditcost", &MainCfg::creditcost,
                              "Cost/Minute:", "The number of credits deducted per minute of online time.", 5),
             forms::numberRow("credperdlk", &MainCfg::credperdlk,
                              "Cost/Download KB:", "The number of credits deducted per kilobyte downloaded.", 5),
             forms::numberRow("credperpost", &MainCfg::credperpost,
                              "Given/Post:", "The number of credits awarded per message posted.", 5),
             forms::numberRow("credperuplk", &MainCfg::credperuplk,
                              "Given/Upload KB:", "The number of credits awarded per kilobyte uploaded.", 5),
         }},
        {2,
         QStringLiteral("Call-Back Verifier"),
         {
             forms::numberRow("cbvsl", &MainCfg::cbvsl, "Security Level:",
                              "The security level assigned to new users who successfully pass call-back verification.",
                              3),
             forms::numberRow("cbvtime", &MainCfg::cbvtime, "Time Limit:",
                              "The time limit assigned to new users who successfully complete call-back verification.",
                              4),
         }},
        {2,
         QStringLiteral("Auto-SysOp Validation"),
         {
             forms::numberRow("autosysopsl", &MainCfg::autosysopsl, "Security Level:",
                              "The security level assigned to new users who request auto-SysOp validation.", 3),
             forms::numberRow("autosysoptime", &MainCfg::autosysoptime, "Time Limit:",
                              "The time limit assigned to new users who request auto-SysOp validation.", 4),
         }},
    };
}

}  // namespace

const std::vector<MainFrame>& mainFrames() {
    // A static local, built once on the first call; the reference stays valid for the rest of the
    // program.
    static const std::vector<MainFrame> frames = buildFrames();
    return frames;
}

// reload_ may be empty; afterWrite then reloads the configuration itself.
zelkmain::zelkmain(std::function<void()> reload, QWidget* parent)
    : SingleRecordForm<MainCfg>(kForm, kCaption, parent), reload_(std::move(reload)) {
    QWidget* pages = makePages({QStringLiteral("&General"), QStringLiteral("&Options"), QStringLiteral("&Security / Time")});

    // The frames of a page in two columns, split where the taller column is
    // lowest, so that every page fits a 1024 by 768 screen.
    std::vector<QGridLayout*> grids;
    // One list per page widget. Each frame's page number must be below the number of pages made
    // above.
    std::vector<std::vector<const MainFrame*>> byPage(picOptions.size());
    for (QWidget* page : picOptions) grids.push_back(new QGridLayout(page));
    for (const MainFrame& f : mainFrames()) byPage[size_t(f.page)].push_back(&f);
    for (size_t p = 0; p < byPage.size(); ++p) {
        const std::vector<const MainFrame*>& frames = byPage[p];
        // A frame's height in rows: its rows in its columns, and its caption.
        std::vector<int> height;
        // A frame's height is its rows divided among its columns, rounded up, plus one for the
        // caption. Options, with 13 rows in 2 columns, gives 7 + 1 = 8.
        for (const MainFrame* f : frames) height.push_back(int((f->rows.size() + f->columns - 1) / f->columns) + 1);
        // The first `split` frames go into the left column.
        size_t split = frames.size();
        int best = std::numeric_limits<int>::max();
        // Tries each split, keeping at least one frame on the left. The strict comparison keeps
        // the smallest split on ties. On page 1 (heights 3, 8, 12), k = 1 gives 20, k = 2 gives
        // max(11, 12) = 12 and k = 3 gives 23, so Misc goes alone into the right column. An empty
        // page skips the loop and keeps split = 0.
        for (size_t k = 1; k <= frames.size(); ++k) {
            int left = 0, right = 0;
            for (size_t i = 0; i < frames.size(); ++i) (i < k ? left : right) += height[i];
            if (std::max(left, right) < best) {
                best = std::max(left, right);
                split = k;
            }
        }
        for (size_t i = 0; i < frames.size(); ++i) {
            const MainFrame& f = *frames[i];
            auto* box = new QGroupBox(f.caption, picOptions[p]);
            auto* grid = new QGridLayout(box);
            addFrame(f.rows, box, grid, f.columns);
            // A stretching row after the last one keeps each frame's rows at the top of its box.
            grid->setRowStretch(grid->rowCount(), 1);
            const bool right = i >= split;
            // Frames below the split fill the left column from row 0; those from the split on fill
            // the right column from row 0.
            grids[p]->addWidget(box, int(right ? i - split : i), right ? 1 : 0);
        }
    }
    // Boxes of one caption in several frames ("Security Level:") are told
    // apart by their frame.
    std::map<QString, int> captions;
    // Counts each caption across every frame. "Security Level:" comes three times, and "Time
    // Limit:" three times as well.
    for (const MainFrame& f : mainFrames())
        for (const auto& row : f.rows) ++captions[row.caption];
    for (const MainFrame& f : mainFrames())
        for (const auto& row : f.rows)
            if (captions[row.caption] > 1) {
                QString name = row.caption;
                if (name.endsWith(QLatin1Char(':'))) name.chop(1);
                // The caption without its colon, after the frame's caption, as in "Call-Back
                // Verifier Security Level".
                control(row.member)->setAccessibleName(f.caption + QLatin1Char(' ') + name);
            }

    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOK"), cmdOK, cmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(pages);
    top->addLayout(buttons);
    previewKeys();

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // The window always opens on the General page.
    tbsOptions->setCurrentIndex(0);
    // A load that throws is reported under "Form_Load", and the window is closed.
    if (auto error = caughtError([this] { loadRecord(); })) failAndClose(QStringLiteral("Form_Load"), *error);
    // The page strip after the buttons: Tab leaves the page's last box for OK.
    forms::finishWindow(this, frames().inputs(), {cmdOK, cmdCancel, tbsOptions});
}

bool zelkmain::readRecord(MainCfg& r, QString& error) {
    CreateFile(mainCfgLayout().dosPath());
    qint16 flag = 0;
    // The file the editor has just made (or an empty one) starts from a
    // blank record; one cut short is no record to edit.
    const QFileInfo made(plat::hostPath(mainCfgLayout().dosPath()));
    // An empty file decodes as kLength zero bytes. Any other file is read through GetMainCfg,
    // which sets flag to a value other than 0 on failure.
    MainCfg stored = made.isFile() && made.size() == 0 ? rec::decodeRecord<MainCfg>(QByteArray(MainCfg::kLength, '\0'))
                                                       : GetMainCfg(flag);
    if (flag != 0) {
        error = QStringLiteral("MAIN.CFG could not be read");
        return false;
    }
    // The same limit the channels row applies, so the record shown and the record published agree.
    if (stored.maxchannelno > 100) stored.maxchannelno = 100;
    // Published on load, so that baseRecord starts each save from the record as last read or
    // stamped.
    MainConfig = stored;
    r = stored;
    return true;
}

bool zelkmain::baseRecord(MainCfg& r, QString&) {
    // maintdate and the spares as they stand now: the daily maintenance
    // may have stamped the date while the window was open.
    r = MainConfig;
    // Every save writes savemark as 2, whatever the record held.
    r.savemark = 2;
    return true;
}

// MainCfg is always written as record 1 of its layout.
bool zelkmain::writeRecord(const MainCfg& r, QString& error) { return rec::saveRecord(mainCfgLayout(), 1, r, error); }

QString zelkmain::saveHeadline() const { return QStringLiteral("The configuration has not been saved."); }

void zelkmain::afterWrite(const MainCfg& r) {
    // Published before the reload, so the reload and later saves see the record just written.
    MainConfig = r;
    if (reload_)
        reload_();
    else
        LoadCfg(CfgLoad::Reload);
}

void zelkmain::cmdOK_Click() {
    forms::guarded(QStringLiteral("cmdOK_Click"), kForm, [this] {
        // The window closes only when saveRecord succeeds; otherwise it stays open with its boxes
        // as typed.
        if (saveRecord()) accept();
    });
}

void zelkmain::cmdCancel_Click() { reject(); }

void ShowMainConfig(QWidget* owner) {
    // No reload callback is given, so after a save afterWrite calls LoadCfg with Reload.
    zelkmain form({}, owner);
    form.exec();
}

}  // namespace board
