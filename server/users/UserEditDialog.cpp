#include "server/users/UserEditDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "platform/Clock.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "shared/ui/DialogFit.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordSave.h"
#include "shared/RecordsBoard.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"

namespace {

const QString kForm = QStringLiteral("zelkusereditoredit");
const QString kErrorTitle = QStringLiteral("ZELK32 - Error");

QString userFileDat() { return userFileDatLayout().dosPath(); }
QString userFileIdx() { return userFileIdxLayout().dosPath(); }

// Why user n cannot be edited, empty when it can: the index record holds
// user numbers in 16 bits, and a slot past the end of USERFILE.DAT would be
// written as the file's growth by zeroed slots.
// (A number below 1 is no user at all: its read fails as such.)
QString userRefusal(qint32 n) {
    if (n > 32767)
        return QStringLiteral("User number %1 cannot be edited: user numbers run from 1 to 32767.").arg(n);
    const rec::RecordCount users = userCount();
    if (users.unreadable()) return users.error;
    const qint64 held = users.orNone();
    if (n > held) return QStringLiteral("User %1 does not exist: the user file holds %2 users.").arg(n).arg(held);
    return {};
}

using Row = forms::FieldRow<User>;
using forms::Case;
using forms::Keys;

// The dialog stores what it is given: a number beyond its member's range is
// clamped as the board reads numbers, never refused.
constexpr forms::OutOfRange kClamped = forms::OutOfRange::Clamped;

// A text member: shown trimmed, stored trimmed (upper case when the box
// upper-cases what is typed). The limit is the filter's typing limit rather
// than the box's maximum length, which would cut a longer stored value as
// soon as it is shown and so change it on OK.
Row text(const QString& member, QString User::*m, const QString& caption, const QString& tip, int limit,
         Keys keys = Keys::Any, Case c = Case::AsTyped, forms::Control kind = forms::Control::Text) {
    Row r = forms::textRow(member, m, caption, tip, limit, keys, c, kind);
    r.get = [m](const User& u) { return (u.*m).trimmed(); };
    r.set = [m, c](User& u, const QString& v) { u.*m = c == Case::Upper ? upperAscii(v.trimmed()) : v.trimmed(); };
    return r;
}

// A box whose value is worked out from the record rather than one member.
Row derived(const QString& member, const QString& caption, const QString& tip, int limit, Keys keys, Case c,
            std::function<QString(const User&)> get, std::function<void(User&, const QString&)> set) {
    return {member, forms::Control::Text, caption, tip, limit, keys, c, std::move(get), std::move(set), {}};
}

// An extra value holds its text's width in the record, as a text member
// does.
Row extraRow(int k) {
    return derived(
               QStringLiteral("extra%1").arg(k + 1), QStringLiteral("Ex%1:").arg(k + 1),
               QStringLiteral("User extra value #%1.").arg(k + 1), 12, Keys::Any, Case::AsTyped,
               [k](const User& u) { return u.extra[size_t(k)].trimmed(); },
               [k](User& u, const QString& v) { u.extra[size_t(k)] = v.trimmed(); })
        .holding(forms::elementWidth(&User::extra, size_t(k)));
}

// Minutes left today: the max. time less today's minutes when the user has
// called today, else the max. time itself. Stored back as the minutes used,
// from the max. time collected before it.
Row timeLeftRow() {
    return derived(
        QStringLiteral("timeleft"), QStringLiteral("Time Left:"),
        QStringLiteral("The amount of time the user has left on the BBS today (in minutes)."), 4, Keys::Any,
        Case::AsTyped,
        [](const User& u) {
            qint32 left = qint32(u.maxtime) - qint32(u.timeused);
            if (plat::Clock::today().toString(QStringLiteral("yyMMdd")) != u.laston) left = u.maxtime;
            return QString::number(left);
        },
        [](User& u, const QString& v) { u.timeused = qint16(qint32(u.maxtime) - qint32(ValInteger(v))); });
}

// The editable controls of each frame, in tab order.
std::vector<Row> userRows() {
    Row flags = text("flags", &User::flags, "Flags:", "This user's user flags.", 26, Keys::Letters, Case::Upper);
    flags.get = [](const User& u) { return QString(u.flags).remove(QLatin1Char(' ')); };
    flags.set = [](User& u, const QString& v) { u.flags = MakeAccString(v.trimmed()); };
    Row accflags = derived(
        QStringLiteral("accflags"), QStringLiteral("Acc Flags:"), QStringLiteral("This user's access flags."), 26,
        Keys::Letters, Case::Upper,
        [](const User& u) {
            qint16 flag = 0;
            return GetAccFlags(u.accflags, flag).trimmed();
        },
        [](User& u, const QString& v) { u.accflags = MakeAccFlags(v.trimmed()); });
    // Quick validation changes other boxes; it shows no member itself and
    // opens on "Choose...".
    Row quick = derived(
        QStringLiteral("quickvalidate"), QStringLiteral("Quick-Validate:"),
        QStringLiteral("Choose a quick validation setup."), 0, Keys::Any, Case::AsTyped,
        [](const User&) { return QStringLiteral("0"); }, [](User&, const QString&) {});
    quick.kind = forms::Control::Choice;
    return {
        text("handle", &User::handle, "Handle:", "The user's handle.", 40),
        text("realname", &User::realname, "Name:", "The user's real name.", 40),
        text("address", &User::address, "Address:", "The user's address.", 40),
        text("city", &User::city, "City:", "The user's city of residence.", 32),
        text("state", &User::state, "State:", "The user's state of residence.", 3, Keys::Letters, Case::Upper),
        text("zipcode", &User::zipcode, "Zip:", "The user's zip code.", 10),
        text("phone1", &User::phone1, "Phone1:", "The user's phone number.", 12),
        text("phone2", &User::phone2, "Phone2:", "The user's data/fax phone number.", 12),
        text("password", &User::password, "Password:", "The user's password.", 8, Keys::Any, Case::Upper,
             forms::Control::Password),
        flags,
        accflags,
        forms::numberRow("securitylevel", &User::securitylevel, "Security:", "The security level given to this user.",
                         3, kClamped),
        forms::numberRow("maxtime", &User::maxtime, "Max. Time:",
                         "The maximum amount of time the user can be on the BBS per day (in minutes).", 4, kClamped),
        timeLeftRow(),
        forms::numberRow("credits", &User::credits, "Credits:", "The number of credits the user currently has.", 8,
                         kClamped),
        quick,
    };
}

std::vector<Row> extraRows() {
    std::vector<Row> rows;
    for (int k = 0; k < 8; ++k) rows.push_back(extraRow(k));
    return rows;
}

std::vector<Row> kilobyteRows() {
    return {
        forms::numberRow("uploadkb", &User::uploadkb, "Upload:", "The number of kilobytes the user has uploaded.", 10,
                         kClamped)
            .measuredIn(QStringLiteral("k")),
        forms::numberRow("downloadkb", &User::downloadkb,
                         "Download:", "The number of kilobytes the user has downloaded.", 10, kClamped)
            .measuredIn(QStringLiteral("k")),
    };
}

// Ticked when the member is 0.
std::vector<Row> exemptRows() {
    Row r = forms::checkRow(QStringLiteral("ratioexempt"), &User::ratioexempt, QStringLiteral("Ratio Exempt?"),
                            QStringLiteral("If enabled, the user is not subject to the upload/download ratio set "
                                           "in the main configuration."));
    r.get = [](const User& u) { return QStringLiteral("%1").arg(u.ratioexempt == 0 ? 1 : 0); };
    r.set = [](User& u, const QString& v) { u.ratioexempt = v == QLatin1String("1") ? 0 : 1; };
    return {r};
}

std::vector<Row> birthdayRows() {
    return {
        forms::numberRow("bdaymonth", &User::bdaymonth, "Month:", "The month the user was born.", 2, kClamped),
        forms::numberRow("bdayday", &User::bdayday, "Day:", "The day the user was born.", 2, kClamped),
        forms::numberRow("bdayyear", &User::bdayyear, "Year:", "The year the user was born (four digits).", 4,
                         kClamped),
    };
}

// 0 clear, 1 ticked, 2 greyed.
std::vector<Row> verifyRows() {
    return {forms::checkRow(QStringLiteral("verifybday"), &User::verifybday, QStringLiteral("Verify Birthday?"),
                            QStringLiteral("If enabled, the user will be asked to reenter their birthday on the "
                                           "next login."))};
}

QLabel* makeValue(QWidget* parent, const char* name, const QString& tip = {}) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // A figure of the record: the sysop can select and copy it.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!tip.isEmpty()) l->setToolTip(tip);
    return l;
}

// A figure on the next row of `g`, its caption in the label column.
void addRow(QGridLayout* g, const QString& caption, QWidget* w) {
    forms::placeControlAt(g, g->rowCount(), 0, w, forms::Control::Text, caption);
}

QString grouped(qint64 n) { return QLocale().toString(n); }

QString videoModeText(qint16 v) {
    static const char* const names[] = {"ASCII", "ANSI", "Enh. ANSI", "RIP", "ZTM"};
    return (v >= 0 && v <= 4) ? QLatin1String(names[v]) : QStringLiteral("Error");
}

// A number rounded to 4 decimals as the ratio label writes it: period, no
// grouping, no trailing zeros, no 0 before the period (2.5, .3333, 0).
QString ratioText(double ratio) {
    const double units = RoundHalfEven(ratio * 10000.0);
    if (!std::isfinite(units) || std::fabs(units) > 9.0e18) return QStringLiteral("0");
    qint64 v = qint64(units);
    const bool negative = v < 0;
    if (negative) v = -v;
    QString s = v / 10000 ? QString::number(v / 10000) : QString();
    if (v % 10000) {
        QString frac = QStringLiteral("%1").arg(v % 10000, 4, 10, QLatin1Char('0'));
        while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
        s += QLatin1Char('.') + frac;
    }
    if (s.isEmpty()) return QStringLiteral("0");
    return negative ? QLatin1Char('-') + s : s;
}

// "yymmdd" shown as "yy.mm.dd  (YY.MM.DD)".
QString lastOnText(const QString& stored) {
    const QString d = stored.mid(0, 2) + QLatin1Char('.') + stored.mid(2, 2) + QLatin1Char('.') + stored.mid(4, 2);
    return d.trimmed() + QStringLiteral("  (YY.MM.DD)");
}

// The check box shows 0 clear, 1 ticked, 2 greyed.
bool toCheckState(qint16 v, Qt::CheckState& s) {
    switch (v) {
    case 0: s = Qt::Unchecked; return true;
    case 1: s = Qt::Checked; return true;
    case 2: s = Qt::PartiallyChecked; return true;
    default: return false;
    }
}

// Quick-validation profile k. A board without QUICKVAL.CFG has set none
// (every profile zero), which is no fault to report; one that is there but
// cannot be read is told by the reader.
QuickValCfg quickProfile(int k) {
    QString error;
    if (boardFileState(quickValCfgLayout().dosPath(), error) == BoardFile::Missing) return QuickValCfg{};
    qint16 flag = 0;
    return GetQuickValCfg(qint16(k), flag);
}

QString profileLine(int k, const QuickValCfg& p) {
    qint16 flag = 0;
    return QString::number(k) + QStringLiteral(": ") + QStringLiteral("SL=") + QString::number(p.seclevel) +
           QStringLiteral("  ") + QStringLiteral("TL=") + QString::number(p.timelimit) + QStringLiteral("  ") +
           QStringLiteral("Access Flags=") + GetAccFlags(p.accflags, flag).trimmed();
}

}  // namespace

zelkusereditoredit::zelkusereditoredit(QWidget* parent) : zelkusereditoredit(qint32(RecordNumber), parent) {}

zelkusereditoredit::zelkusereditoredit(qint32 userNumber, QWidget* parent)
    : QDialog(parent), userNumber_(userNumber), fields_(std::make_unique<forms::FormSet<User>>()) {
    setObjectName(kForm);
    setModal(true);
    buildForm();
    Form_Load();
}

zelkusereditoredit::~zelkusereditoredit() = default;

void zelkusereditoredit::buildForm() {
    setWindowTitle(QStringLiteral("ZELK - User Editor"));
    auto* top = new QVBoxLayout(this);
    tbsOptions = new QTabWidget(this);
    tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    top->addWidget(tbsOptions);

    // --- General --------------------------------------------------------
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("picOptions0"));
    auto* generalLayout = new QHBoxLayout(general);

    auto* stats = new QGroupBox(QStringLiteral("UserStats"), general);
    auto* sg = new QGridLayout(stats);
    totalemails = makeValue(stats, "totalemails");
    totalposts = makeValue(stats, "totalposts");
    totaltime = makeValue(stats, "totaltime");
    totalcalls = makeValue(stats, "totalcalls");
    videomode = makeValue(stats, "videomode");
    pagebreak = makeValue(stats, "pagebreak");
    laston = makeValue(stats, "laston");
    laston->setText(QStringLiteral("00.00.00  (YY.MM.DD)"));
    addRow(sg, QStringLiteral("Total Emails:"), totalemails);
    addRow(sg, QStringLiteral("Total Posts:"), totalposts);
    addRow(sg, QStringLiteral("Total Time:"), totaltime);
    addRow(sg, QStringLiteral("Total Calls:"), totalcalls);
    addRow(sg, QStringLiteral("Video Mode:"), videomode);
    addRow(sg, QStringLiteral("Page Break:"), pagebreak);
    addRow(sg, QStringLiteral("Last On:"), laston);
    sg->setRowStretch(sg->rowCount(), 1);
    generalLayout->addWidget(stats);

    fraUser = new QGroupBox(general);
    fraUser->setObjectName(QStringLiteral("fraUser"));
    auto* ug = new QGridLayout(fraUser);
    fields_->add(userRows(), fraUser, ug);
    generalLayout->addWidget(fraUser, 1);
    tbsOptions->addTab(general, QStringLiteral("General"));

    // --- Miscellaneous ----------------------------------------------------
    auto* misc = new QWidget;
    misc->setObjectName(QStringLiteral("picOptions1"));
    auto* miscLayout = new QHBoxLayout(misc);

    auto* extras = new QGroupBox(QStringLiteral("Extra User Values"), misc);
    auto* eg = new QGridLayout(extras);
    fields_->add(extraRows(), extras, eg);
    miscLayout->addWidget(extras);

    auto* right = new QVBoxLayout;
    auto* ratios = new QGroupBox(QStringLiteral("File Ratios"), misc);
    auto* rg = new QGridLayout(ratios);
    fields_->add(kilobyteRows(), ratios, rg);
    filesuploaded = makeValue(ratios, "filesuploaded", QStringLiteral("The number of files the user has uploaded."));
    filesdownloaded =
        makeValue(ratios, "filesdownloaded", QStringLiteral("The number of files the user has downloaded."));
    lblratiovalue = makeValue(ratios, "lblratiovalue", QStringLiteral("The upload:download ratio."));
    addRow(rg, QStringLiteral("Total Uploads:"), filesuploaded);
    addRow(rg, QStringLiteral("Total Downloads:"), filesdownloaded);
    rg->addWidget(lblratiovalue, rg->rowCount(), 0, 1, 3);
    fields_->add(exemptRows(), ratios, rg);
    right->addWidget(ratios);

    auto* birthday = new QGroupBox(QStringLiteral("Birthday"), misc);
    auto* bg = new QGridLayout(birthday);
    fields_->add(birthdayRows(), birthday, bg);
    lblUserAge = makeValue(birthday, "lblUserAge");
    bg->addWidget(lblUserAge, bg->rowCount(), 0, 1, 2);
    fields_->add(verifyRows(), birthday, bg);
    right->addWidget(birthday);
    right->addStretch(1);
    miscLayout->addLayout(right);
    tbsOptions->addTab(misc, QStringLiteral("Miscellaneous"));

    // --- buttons ----------------------------------------------------------
    top->addLayout(forms::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk, cmdCancel));

    const forms::FormSet<User>& f = *fields_;
    handle = f.control<QLineEdit>(QStringLiteral("handle"));
    realname = f.control<QLineEdit>(QStringLiteral("realname"));
    address = f.control<QLineEdit>(QStringLiteral("address"));
    accflags = f.control<QLineEdit>(QStringLiteral("accflags"));
    securitylevel = f.control<QLineEdit>(QStringLiteral("securitylevel"));
    maxtime = f.control<QLineEdit>(QStringLiteral("maxtime"));
    timeleft = f.control<QLineEdit>(QStringLiteral("timeleft"));
    quickvalidate = f.control<QComboBox>(QStringLiteral("quickvalidate"));
    uploadkb = f.control<QLineEdit>(QStringLiteral("uploadkb"));
    downloadkb = f.control<QLineEdit>(QStringLiteral("downloadkb"));
    bdaymonth = f.control<QLineEdit>(QStringLiteral("bdaymonth"));
    bdayday = f.control<QLineEdit>(QStringLiteral("bdayday"));
    bdayyear = f.control<QLineEdit>(QStringLiteral("bdayyear"));

    // The 40-character boxes show a whole value; the window is as wide as
    // its title needs. Tab runs through the frames in table order, then OK
    // and Cancel; the dialog opens on the handle.
    for (QLineEdit* box : {handle, realname, address}) fit::showChars(box, 40);
    f.chainTabs({cmdOk, cmdCancel});
    fit::fitTitle(this);
    handle->setFocus();

    connect(cmdOk, &QPushButton::clicked, this, &zelkusereditoredit::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(quickvalidate, &QComboBox::activated, this, &zelkusereditoredit::quickvalidate_Click);
    for (QLineEdit* b : {bdaymonth, bdayday, bdayyear})
        connect(b, &QLineEdit::textChanged, this, &zelkusereditoredit::updateAge);
    for (QLineEdit* b : {uploadkb, downloadkb})
        connect(b, &QLineEdit::textChanged, this, &zelkusereditoredit::updateRatio);
}

void zelkusereditoredit::Form_Load() {
    FillCombos();
    tbsOptions->setCurrentIndex(0);
    quickvalidate->setCurrentIndex(0);
    if (!CreateFile(userFileDat(), false)) {
        loadFailed(QStringLiteral("An error occurred; closing configuration."), QStringLiteral("Form_Load"),
                   QStringLiteral("USERFILE.DAT could not be created"));
        return;
    }
    if (const QString why = userRefusal(userNumber_); !why.isEmpty()) {
        loadFailed(why, QStringLiteral("Form_Load"), why);
        return;
    }
    loaded_ = LoadUser(userNumber_);
    cmdOk->setEnabled(loaded_);
}

void zelkusereditoredit::FillCombos() {
    AddComboItem(quickvalidate, QStringLiteral("Choose..."), 0);
    AddComboItem(quickvalidate, QStringLiteral("Reset to Original Values"), 1);
    for (int k = 1; k <= 9; ++k) {
        AddComboItem(quickvalidate, profileLine(k, quickProfile(k)), k + 1);
    }
}

bool zelkusereditoredit::LoadUser(qint32 n) {
    if (n < 1) n = userNumber_;
    qint16 flag = 0;
    const User u = GetUser(n, flag);
    const QString readError = QStringLiteral("Error reading user %1, closing editor.").arg(userNumber_);
    // Blank boxes standing for an unread record would be saved over it.
    if (flag != 0) {
        loadFailed(readError, QStringLiteral("LoadUser"), QStringLiteral("The user record could not be read"));
        return false;
    }
    Qt::CheckState verify = Qt::Unchecked;
    if (!toCheckState(u.verifybday, verify)) {
        loadFailed(readError, QStringLiteral("LoadUser"), QStringLiteral("Invalid property value"));
        return false;
    }
    original_ = u;

    fields_->show(u);

    videomode->setText(videoModeText(u.videomode));
    pagebreak->setText(QString::number(u.pagebreak));
    totalemails->setText(grouped(u.totalemails));
    totalposts->setText(grouped(u.totalposts));
    totaltime->setText(grouped(u.totaltime));
    totalcalls->setText(grouped(u.totalcalls));
    updateAge();
    updateRatio();
    filesuploaded->setText(grouped(u.filesuploaded));
    filesdownloaded->setText(grouped(u.filesdownloaded));
    laston->setText(lastOnText(u.laston));

    const qint64 slotCount = userCount().orNone();
    fraUser->setTitle(QStringLiteral("User %1 / %2").arg(userNumber_).arg(slotCount));
    return true;
}

void zelkusereditoredit::loadFailed(const QString& text, const QString& procedure, const QString& why) {
    ui::error(this, kErrorTitle, text);
    ErrorLog(procedure, ProgramVersion, kForm, why);
    CloseRequested = true;
    loaded_ = false;
    cmdOk->setEnabled(false);
}

void zelkusereditoredit::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (CloseRequested) QTimer::singleShot(0, this, &QDialog::reject);
}

void zelkusereditoredit::updateAge() {
    const qint32 age = CalcAge(ValLong(bdaymonth->text()), ValLong(bdayday->text()), ValLong(bdayyear->text()));
    lblUserAge->setText(QStringLiteral("(Age: %1)").arg(age));
}

void zelkusereditoredit::updateRatio() {
    const double up = ValNumber(uploadkb->text());
    const double down = ValNumber(downloadkb->text());
    const QString ratio = down > 0 ? ratioText(up / down) : QStringLiteral("0");
    lblratiovalue->setText(QStringLiteral("(Ratio: %1)").arg(ratio));
}

void zelkusereditoredit::quickvalidate_Click(int index) {
    if (index < 1 || index > 10) return;
    qint16 flag = 0;
    if (index == 1) {
        securitylevel->setText(QString::number(original_.securitylevel));
        maxtime->setText(QString::number(original_.maxtime));
        accflags->setText(GetAccFlags(original_.accflags, flag).trimmed());
        return;
    }
    const QuickValCfg p = quickProfile(index - 1);
    securitylevel->setText(QString::number(p.seclevel));
    maxtime->setText(QString::number(p.timelimit));
    accflags->setText(GetAccFlags(p.accflags, flag).trimmed());
}

void zelkusereditoredit::saveFailed(const QString& why, const QString& headline) {
    // As in every other editor: the window stays open with what the sysop
    // typed, for another try or Cancel.
    forms::reportSaveFailed(this, QStringLiteral("cmdOk_Click"), kForm, why,
                            headline.isEmpty() ? QStringLiteral("Error saving user %1; it was not saved.").arg(userNumber_)
                                               : headline);
}

void zelkusereditoredit::cmdOk_Click() {
    if (!loaded_) return;
    const qint32 n = userNumber_;
    if (const QString why = userRefusal(n); !why.isEmpty()) return saveFailed(why);
    // Afresh: members the dialog does not show keep what the nodes wrote.
    User u;
    QString error;
    if (!rec::loadRecord(userFileDatLayout(), n, u, error)) return saveFailed(error);

    const qint32 used = qint32(ValInteger(maxtime->text())) - qint32(ValInteger(timeleft->text()));
    if (used < -32768 || used > 32767) {
        forms::refuseField(this, windowTitle(),
                           QStringLiteral("Max Time less Time Left is %1; the user record holds -32768 to 32767.").arg(used),
                           timeleft);
        return;
    }
    // A value its member cannot hold is refused, as in every other editor,
    // never cut when the record is written.
    if (!forms::takeFields(this, windowTitle(), *fields_, u)) return;

    UserIdx idx = rec::freshRecord<UserIdx>();
    idx.realname = realname->text().trimmed();
    idx.handle = handle->text().trimmed();
    idx.usernumber = qint16(n);

    // The index is made anew when it is missing only: one that is there but
    // cannot be looked at refuses the save before the record is written.
    const BoardFile index = boardFileState(userFileIdx(), error);
    if (index == BoardFile::Unreadable) return saveFailed(error);
    if (!rec::saveRecord(userFileDatLayout(), n, u, error)) return saveFailed(error);
    if (index == BoardFile::Missing) CreateUserfileIdx();
    if (!rec::saveRecord(userFileIdxLayout(), n, idx, error))
        return saveFailed(error, QStringLiteral("User %1 was saved, but its entry in the user index was not.").arg(n));
    accept();
}
