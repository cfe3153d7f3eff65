#include "server/users/UserEditDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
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
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsBoard.h"
#include "shared/Ui.h"
#include "shared/WinHelpers.h"

namespace {

const QString kForm = QStringLiteral("zelkusereditoredit");
const QString kErrorTitle = QStringLiteral("ZELK32 - Error");

QString userFileDat() { return dataFile(BoardDir::Dat, QStringLiteral("USERFILE.DAT")); }
QString userFileIdx() { return dataFile(BoardDir::Dat, QStringLiteral("USERFILE.IDX")); }

QChar upperAscii(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

QString upperAscii(const QString& s) {
    QString out = s;
    for (QChar& c : out) c = upperAscii(c);
    return out;
}

// What a text box lets through as the sysop types or pastes, and how much.
// The limit is the filter's typing limit rather than the box's maximum
// length, which would cut a longer stored value as soon as it is shown and
// so change it on OK.
struct KeyFilter {
    enum Kind { Any, Digits, Letters, Upper };
};

QLineEdit* makeBox(QWidget* parent, const char* name, KeyFilter::Kind kind, int maxInput, const QString& tip) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    switch (kind) {
    case KeyFilter::Any: forms::setKeyFilter(b, forms::Keys::Any, maxInput); break;
    case KeyFilter::Digits: forms::setKeyFilter(b, forms::Keys::Digits, maxInput); break;
    case KeyFilter::Letters: forms::setKeyFilter(b, forms::Keys::Letters, maxInput, forms::Case::Upper); break;
    case KeyFilter::Upper: forms::setKeyFilter(b, forms::Keys::Any, maxInput, forms::Case::Upper); break;
    }
    return b;
}

QLabel* makeValue(QWidget* parent, const char* name, const QString& tip = {}) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    if (!tip.isEmpty()) l->setToolTip(tip);
    return l;
}

void addRow(QGridLayout* g, const QString& caption, QWidget* w, QWidget* after = nullptr) {
    const int row = g->rowCount();
    g->addWidget(new QLabel(caption), row, 0);
    g->addWidget(w, row, 1);
    if (after) g->addWidget(after, row, 2);
}

QString grouped(qint64 n) { return QLocale().toString(n); }

QString videoModeText(qint16 v) {
    static const char* const names[] = {"ASCII", "ANSI", "Enh. ANSI", "RIP", "ZTM"};
    return (v >= 0 && v <= 4) ? QLatin1String(names[v]) : QStringLiteral("Error");
}

// A number rounded to 4 decimals as the ratio label writes it: period, no
// grouping, no trailing zeros, no 0 before the period (2.5, .3333, 0).
QString ratioText(double ratio) {
    const double units = std::nearbyint(ratio * 10000.0);  // halves to even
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

qint16 fromCheckState(Qt::CheckState s) {
    switch (s) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

QString profileLine(int k, const QuickValCfg& p) {
    qint16 flag = 0;
    return QString::number(k) + QStringLiteral(": ") + QStringLiteral("SL=") + QString::number(p.seclevel) +
           QStringLiteral("  ") + QStringLiteral("TL=") + QString::number(p.timelimit) + QStringLiteral("  ") +
           QStringLiteral("Access Flags=") + GetAccFlags(p.accflags, flag).trimmed();
}

}  // namespace

zelkusereditoredit::zelkusereditoredit(QWidget* parent) : zelkusereditoredit(qint32(RecordNumber), parent) {}

zelkusereditoredit::zelkusereditoredit(qint32 userNumber, QWidget* parent) : QDialog(parent), userNumber_(userNumber) {
    setObjectName(kForm);
    setModal(true);
    buildForm();
    Form_Load();
}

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
    using K = KeyFilter::Kind;
    handle = makeBox(fraUser, "handle", K::Any, 40, QStringLiteral("The user's handle."));
    realname = makeBox(fraUser, "realname", K::Any, 40, QStringLiteral("The user's real name."));
    address = makeBox(fraUser, "address", K::Any, 40, QStringLiteral("The user's address."));
    city = makeBox(fraUser, "city", K::Any, 32, QStringLiteral("The user's city of residence."));
    state = makeBox(fraUser, "state", K::Letters, 3, QStringLiteral("The user's state of residence."));
    zipcode = makeBox(fraUser, "zipcode", K::Any, 10, QStringLiteral("The user's zip code."));
    phone1 = makeBox(fraUser, "phone1", K::Any, 12, QStringLiteral("The user's phone number."));
    phone2 = makeBox(fraUser, "phone2", K::Any, 12, QStringLiteral("The user's data/fax phone number."));
    password = makeBox(fraUser, "password", K::Upper, 8, QStringLiteral("The user's password."));
    forms::maskWithStars(password);
    flags = makeBox(fraUser, "flags", K::Letters, 26, QStringLiteral("This user's user flags."));
    accflags = makeBox(fraUser, "accflags", K::Letters, 26, QStringLiteral("This user's access flags."));
    securitylevel =
        makeBox(fraUser, "securitylevel", K::Digits, 3, QStringLiteral("The security level given to this user."));
    maxtime = makeBox(fraUser, "maxtime", K::Digits, 4,
                      QStringLiteral("The maximum amount of time the user can be on the BBS per day (in minutes)."));
    timeleft = makeBox(fraUser, "timeleft", K::Any, 4,
                       QStringLiteral("The amount of time the user has left on the BBS today (in minutes)."));
    credits =
        makeBox(fraUser, "credits", K::Digits, 8, QStringLiteral("The number of credits the user currently has."));
    quickvalidate = new QComboBox(fraUser);
    quickvalidate->setObjectName(QStringLiteral("quickvalidate"));
    quickvalidate->setToolTip(QStringLiteral("Choose a quick validation setup."));
    addRow(ug, QStringLiteral("Handle:"), handle);
    addRow(ug, QStringLiteral("Name:"), realname);
    addRow(ug, QStringLiteral("Address:"), address);
    addRow(ug, QStringLiteral("City:"), city);
    addRow(ug, QStringLiteral("State:"), state);
    addRow(ug, QStringLiteral("Zip:"), zipcode);
    addRow(ug, QStringLiteral("Phone1:"), phone1);
    addRow(ug, QStringLiteral("Phone2:"), phone2);
    addRow(ug, QStringLiteral("Password:"), password);
    addRow(ug, QStringLiteral("Flags:"), flags);
    addRow(ug, QStringLiteral("Acc Flags:"), accflags);
    addRow(ug, QStringLiteral("Security:"), securitylevel);
    addRow(ug, QStringLiteral("Max. Time:"), maxtime);
    addRow(ug, QStringLiteral("Time Left:"), timeleft);
    addRow(ug, QStringLiteral("Credits:"), credits);
    addRow(ug, QStringLiteral("Quick-Validate:"), quickvalidate);
    generalLayout->addWidget(fraUser, 1);
    tbsOptions->addTab(general, QStringLiteral("General"));

    // --- Miscellaneous ----------------------------------------------------
    auto* misc = new QWidget;
    misc->setObjectName(QStringLiteral("picOptions1"));
    auto* miscLayout = new QHBoxLayout(misc);

    auto* extras = new QGroupBox(QStringLiteral("Extra User Values"), misc);
    auto* eg = new QGridLayout(extras);
    for (int k = 0; k < 8; ++k) {
        const QByteArray name = "extra" + QByteArray::number(k + 1);
        extra[size_t(k)] = makeBox(extras, name.constData(), K::Any, 12,
                                   QStringLiteral("User extra value #%1.").arg(k + 1));
        addRow(eg, QStringLiteral("Ex%1:").arg(k + 1), extra[size_t(k)]);
    }
    miscLayout->addWidget(extras);

    auto* right = new QVBoxLayout;
    auto* ratios = new QGroupBox(QStringLiteral("File Ratios"), misc);
    auto* rg = new QGridLayout(ratios);
    uploadkb = makeBox(ratios, "uploadkb", K::Digits, 10,
                       QStringLiteral("The number of kilobytes the user has uploaded."));
    downloadkb = makeBox(ratios, "downloadkb", K::Digits, 10,
                         QStringLiteral("The number of kilobytes the user has downloaded."));
    filesuploaded = makeValue(ratios, "filesuploaded", QStringLiteral("The number of files the user has uploaded."));
    filesdownloaded =
        makeValue(ratios, "filesdownloaded", QStringLiteral("The number of files the user has downloaded."));
    lblratiovalue = makeValue(ratios, "lblratiovalue", QStringLiteral("The upload:download ratio."));
    ratioexempt = new QCheckBox(QStringLiteral("Ratio Exempt?"), ratios);
    ratioexempt->setObjectName(QStringLiteral("ratioexempt"));
    ratioexempt->setToolTip(QStringLiteral(
        "If enabled, the user is not subject to the upload/download ratio set in the main configuration."));
    addRow(rg, QStringLiteral("Upload:"), uploadkb, new QLabel(QStringLiteral("k")));
    addRow(rg, QStringLiteral("Download:"), downloadkb, new QLabel(QStringLiteral("k")));
    addRow(rg, QStringLiteral("Total Uploads:"), filesuploaded);
    addRow(rg, QStringLiteral("Total Downloads:"), filesdownloaded);
    rg->addWidget(lblratiovalue, rg->rowCount(), 0, 1, 3);
    rg->addWidget(ratioexempt, rg->rowCount(), 0, 1, 3);
    right->addWidget(ratios);

    auto* birthday = new QGroupBox(QStringLiteral("Birthday"), misc);
    auto* bg = new QGridLayout(birthday);
    bdaymonth = makeBox(birthday, "bdaymonth", K::Digits, 2, QStringLiteral("The month the user was born."));
    bdayday = makeBox(birthday, "bdayday", K::Digits, 2, QStringLiteral("The day the user was born."));
    bdayyear =
        makeBox(birthday, "bdayyear", K::Digits, 4, QStringLiteral("The year the user was born (four digits)."));
    lblUserAge = makeValue(birthday, "lblUserAge");
    verifybday = new QCheckBox(QStringLiteral("Verify Birthday?"), birthday);
    verifybday->setObjectName(QStringLiteral("verifybday"));
    verifybday->setToolTip(
        QStringLiteral("If enabled, the user will be asked to reenter their birthday on the next login."));
    addRow(bg, QStringLiteral("Month:"), bdaymonth);
    addRow(bg, QStringLiteral("Day:"), bdayday);
    addRow(bg, QStringLiteral("Year:"), bdayyear);
    bg->addWidget(lblUserAge, bg->rowCount(), 0, 1, 2);
    bg->addWidget(verifybday, bg->rowCount(), 0, 1, 2);
    right->addWidget(birthday);
    right->addStretch(1);
    miscLayout->addLayout(right);
    tbsOptions->addTab(misc, QStringLiteral("Miscellaneous"));

    // --- buttons ----------------------------------------------------------
    auto* buttons = new QDialogButtonBox(this);
    cmdOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    top->addWidget(buttons);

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
    loaded_ = LoadUser(userNumber_);
    cmdOk->setEnabled(loaded_);
}

void zelkusereditoredit::FillCombos() {
    AddComboItem(quickvalidate, QStringLiteral("Choose..."), 0);
    AddComboItem(quickvalidate, QStringLiteral("Reset to Original Values"), 1);
    for (int k = 1; k <= 9; ++k) {
        qint16 flag = 0;
        AddComboItem(quickvalidate, profileLine(k, GetQuickValCfg(qint16(k), flag)), k + 1);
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

    qint16 accFlag = 0;
    handle->setText(u.handle.trimmed());
    realname->setText(u.realname.trimmed());
    address->setText(u.address.trimmed());
    city->setText(u.city.trimmed());
    state->setText(u.state.trimmed());
    zipcode->setText(u.zipcode.trimmed());
    phone1->setText(u.phone1.trimmed());
    phone2->setText(u.phone2.trimmed());
    password->setText(u.password.trimmed());
    flags->setText(QString(u.flags).remove(QLatin1Char(' ')));
    accflags->setText(GetAccFlags(u.accflags, accFlag).trimmed());
    securitylevel->setText(QString::number(u.securitylevel));
    maxtime->setText(QString::number(u.maxtime));
    credits->setText(QString::number(u.credits));
    for (int k = 0; k < 8; ++k) extra[size_t(k)]->setText(u.extra[size_t(k)].trimmed());
    uploadkb->setText(QString::number(u.uploadkb));
    downloadkb->setText(QString::number(u.downloadkb));
    ratioexempt->setChecked(u.ratioexempt == 0);
    bdaymonth->setText(QString::number(u.bdaymonth));
    bdayday->setText(QString::number(u.bdayday));
    bdayyear->setText(QString::number(u.bdayyear));
    verifybday->setCheckState(verify);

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

    // Today's minutes count only when the user has called today.
    qint32 left = qint32(u.maxtime) - qint32(u.timeused);
    if (plat::Clock::today().toString(QStringLiteral("yyMMdd")) != u.laston) left = u.maxtime;
    timeleft->setText(QString::number(left));

    const qint64 slotCount = qMax<qint64>(0, rec::recordCount(userFileDat(), User::kLength));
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
    const QuickValCfg p = GetQuickValCfg(qint16(index - 1), flag);
    securitylevel->setText(QString::number(p.seclevel));
    maxtime->setText(QString::number(p.timelimit));
    accflags->setText(GetAccFlags(p.accflags, flag).trimmed());
}

void zelkusereditoredit::saveFailed(const QString& why) {
    ui::error(this, kErrorTitle, QStringLiteral("Error saving user %1, closing editor.").arg(userNumber_));
    ErrorLog(QStringLiteral("cmdOk_Click"), ProgramVersion, kForm, why);
    reject();
}

void zelkusereditoredit::cmdOk_Click() {
    if (!loaded_) return;
    const qint32 n = userNumber_;
    qint16 flag = 0;
    // Afresh: members the dialog does not show keep what the nodes wrote.
    User u = GetUser(n, flag);
    if (flag != 0) return saveFailed(QStringLiteral("The user record could not be read"));

    u.handle = handle->text().trimmed();
    u.realname = realname->text().trimmed();
    u.address = address->text().trimmed();
    u.city = city->text().trimmed();
    u.state = upperAscii(state->text().trimmed());
    u.zipcode = zipcode->text().trimmed();
    u.securitylevel = ValInteger(securitylevel->text());
    u.accflags = MakeAccFlags(accflags->text().trimmed());
    u.flags = MakeAccString(flags->text().trimmed());
    u.password = upperAscii(password->text().trimmed());
    u.phone1 = phone1->text().trimmed();
    u.phone2 = phone2->text().trimmed();
    u.maxtime = ValInteger(maxtime->text());
    u.credits = ValLong(credits->text());
    u.verifybday = fromCheckState(verifybday->checkState());
    u.bdaymonth = ValInteger(bdaymonth->text());
    u.bdayday = ValInteger(bdayday->text());
    u.bdayyear = ValInteger(bdayyear->text());
    u.ratioexempt = ratioexempt->isChecked() ? 0 : 1;
    u.uploadkb = ValLong(uploadkb->text());
    u.downloadkb = ValLong(downloadkb->text());
    for (int k = 0; k < 8; ++k) u.extra[size_t(k)] = extra[size_t(k)]->text().trimmed();
    const qint32 used = qint32(u.maxtime) - qint32(ValInteger(timeleft->text()));
    if (used < -32768 || used > 32767) return saveFailed(QStringLiteral("Overflow"));
    u.timeused = qint16(used);

    UserIdx idx = rec::freshRecord<UserIdx>();
    idx.realname = realname->text().trimmed();
    idx.handle = handle->text().trimmed();
    idx.usernumber = qint16(n);

    PutUser(n, u, flag);
    if (flag != 0) return saveFailed(QStringLiteral("The user record could not be written"));
    if (!CheckFileExists(userFileIdx())) CreateUserfileIdx();
    PutUserIdx(n, idx, flag);
    if (flag != 0) return saveFailed(QStringLiteral("The user index could not be written"));
    accept();
}
