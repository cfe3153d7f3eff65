#include "server/settings/IpListEditor.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "server/core/IpList.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"
#include "server/forms/ListEditForm.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"

namespace {

const QString kForm = QStringLiteral("frmIpConfig");
constexpr int kLimit = 500;
constexpr QChar kBackspace(8);

// The leading decimal number of a text, 0 when there is none. Large numbers
// stop growing past a million: they only need to compare above 255.
qint64 leadingNumber(const QString& text) {
    const QString t = text.trimmed();
    qint64 n = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        if (n < 1000000) n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

bool ValidOctetKey(QChar c) {
    return c == kBackspace || c == QLatin1Char('*') || c == QLatin1Char('.') ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

}  // namespace

frmIpConfig::frmIpConfig(QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("ZELK32 - IP Restrictions"));
    setModal(true);

    auto* octets = new QWidget(this);
    octets->setObjectName(QStringLiteral("shpIpBack"));
    octets->setAutoFillBackground(true);
    auto* octetRow = new QHBoxLayout(octets);
    for (int i = 0; i < 4; ++i) {
        txtIp[i] = new QLineEdit(octets);
        txtIp[i]->setObjectName(QStringLiteral("txtIp%1").arg(i + 1));
        txtIp[i]->setFixedWidth(40);
        // The boxes have no label: each says which octet it holds.
        txtIp[i]->setAccessibleName(QStringLiteral("IP address, octet %1").arg(i + 1));
        txtIp[i]->installEventFilter(this);
        octetRow->addWidget(txtIp[i]);
        if (i < 3) {
            dot[i] = new QLabel(QStringLiteral("."), octets);
            dot[i]->setObjectName(QStringLiteral("dot%1").arg(i + 1));
            octetRow->addWidget(dot[i]);
        }
    }
    // A dot leads into the octet after it (which keeps its own name).
    for (int i = 0; i < 3; ++i) dot[i]->setBuddy(txtIp[i + 1]);
    cmdAdd = new QPushButton(QStringLiteral("Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setToolTip(QStringLiteral("Add this IP address."));

    fraIp = new QGroupBox(QStringLiteral("IP Addresses"), this);
    fraIp->setObjectName(QStringLiteral("fraIp"));
    lstIp = new QListWidget(fraIp);
    lstIp->setObjectName(QStringLiteral("lstIp"));
    lstIp->setSelectionMode(QAbstractItemView::SingleSelection);
    ui::currentFollowsSelection(lstIp);
    auto* frameLayout = new QVBoxLayout(fraIp);
    frameLayout->addWidget(lstIp);

    cmdDelete = new QPushButton(QStringLiteral("Remove"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    cmdDelete->setToolTip(QStringLiteral("Remove the selected IP address."));
    optAllowBlock[0] = new QRadioButton(QStringLiteral("Allow"), this);
    optAllowBlock[0]->setToolTip(QStringLiteral("Only allow the IP's listed to connect."));
    optAllowBlock[1] = new QRadioButton(QStringLiteral("Block"), this);
    optAllowBlock[1]->setToolTip(QStringLiteral("Block the listed IP's from connecting."));
    for (int i = 0; i < 2; ++i) optAllowBlock[i]->setObjectName(QStringLiteral("optAllowBlock%1").arg(i));
    cmdCancel = new QPushButton(QStringLiteral("Close"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Close this window."));

    auto* entry = new QHBoxLayout;
    entry->addWidget(octets);
    entry->addWidget(cmdAdd);
    auto* side = new QVBoxLayout;
    side->addWidget(cmdDelete);
    side->addWidget(optAllowBlock[0]);
    side->addWidget(optAllowBlock[1]);
    side->addStretch();
    side->addWidget(cmdCancel);
    auto* middle = new QHBoxLayout;
    middle->addWidget(fraIp, 1);
    middle->addLayout(side);
    auto* top = new QVBoxLayout(this);
    top->addLayout(entry);
    top->addLayout(middle);

    connect(cmdAdd, &QPushButton::clicked, this, &frmIpConfig::cmdAdd_Click);
    ui::enableWhileSelected(lstIp, {cmdDelete});
    connect(cmdDelete, &QPushButton::clicked, this, &frmIpConfig::cmdDelete_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmIpConfig::cmdCancel_Click);
    // The mode follows every change of the choice - a click, a key, or a
    // screen reader checking a button, which clicks nothing.
    for (int i = 0; i < 2; ++i)
        connect(optAllowBlock[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optAllowBlock_Click(i);
        });
    forms::radioTabStop({optAllowBlock[0], optAllowBlock[1]});

    forms::guarded("Form_Load", kForm, [this] { Form_Load(); });
}

void frmIpConfig::Form_Load() {
    busy_ = true;
    optAllowBlock[ServerConfig.ipmode != 0 ? 0 : 1]->setChecked(true);
    QString error;
    if (!LoadIps(error)) return failed(QStringLiteral("LoadIps"), error);
    FillIpList();
    if (lstIp->count() > 0) lstIp->setCurrentRow(0);
    busy_ = false;
}

bool frmIpConfig::LoadIps(QString& error) { return ReadIpList(ips_, error); }

void frmIpConfig::FillIpList() {
    lstIp->clear();
    lstIp->addItems(ips_);
    cmdAdd->setDefault(false);
    cmdCancel->setDefault(true);
    busy_ = false;
}

bool frmIpConfig::SaveIps(QString& error) {
    // Every octet three characters wide, so that the text order of the
    // entries is the numeric order octet by octet ("*" before 000).
    QStringList keys;
    for (const QString& e : ips_) {
        QStringList parts = Explode(QStringLiteral("."), e, 4, 4);
        for (QString& p : parts) p = p.trimmed().rightJustified(3, QLatin1Char('0'));
        keys << parts.join(QLatin1Char('.'));
    }
    SortArray(keys);
    QStringList out;
    for (const QString& k : keys) {
        QStringList parts = Explode(QStringLiteral("."), k, 4, 4);
        for (QString& p : parts)
            p = p == QLatin1String("00*") ? QStringLiteral("*") : QString::number(leadingNumber(p));
        const QString entry = parts.join(QLatin1Char('.'));
        if (!entry.isEmpty() && entry != QLatin1String("0.0.0.0")) out << entry;
    }
    return WriteIpList(out, error);
}

bool frmIpConfig::store(const QStringList& before) {
    QString error;
    if (!SaveIps(error)) {
        // The window stays open: the list as it was before the change (the
        // file, refused, still holds it; one that cannot be read now is no
        // reason to close), the address typed still in its boxes, for
        // another try.
        forms::reportSaveFailed(this, QStringLiteral("SaveIps"), kForm, error);
        ips_ = before;
        FillIpList();
        return false;
    }
    if (!LoadIps(error)) {
        failed(QStringLiteral("LoadIps"), error);
        return false;
    }
    FillIpList();
    return true;
}

void frmIpConfig::failed(const QString& procedure, const QString& error) {
    forms::reportClosing(this, procedure, kForm, error);
    busy_ = false;
    closeRequested_ = true;
    forms::closeWhenShown(this);
}

void frmIpConfig::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) forms::closeWhenShown(this);
}

void frmIpConfig::cmdAdd_Click() {
    forms::guarded("cmdAdd_Click", kForm, [this] {
        if (busy_ || lstIp->count() >= kLimit) return;
        QStringList parts;
        for (QLineEdit* box : txtIp) {
            const QString t = box->text().trimmed();
            if (t.isEmpty()) return;
            parts << t;
        }
        for (int i = 0; i < 4; ++i) {
            if (parts[i] == QLatin1String("*")) continue;
            const qint64 n = leadingNumber(parts[i]);
            if (n > 255) {
                ui::message(this, QStringLiteral("ZELK32 - Error"),
                            QStringLiteral("Each part of an IP address must be a number from 0 to 255, or *."),
                            ui::Icon::Critical);
                txtIp[i]->setFocus();
                txtIp[i]->selectAll();
                return;
            }
            parts[i] = QString::number(n);
        }
        const QStringList before = ips_;
        ips_ << parts.join(QLatin1Char('.'));
        if (!store(before)) return;
        for (QLineEdit* box : txtIp) box->clear();
        txtIp[0]->setFocus();
        if (lstIp->count() > 0) lstIp->setCurrentRow(lstIp->count() - 1);
    });
}

void frmIpConfig::cmdDelete_Click() {
    forms::guarded("cmdDelete_Click", kForm, [this] {
        const int k = ui::selectedRow(lstIp);
        if (busy_ || k < 0 || k >= ips_.size()) return;
        busy_ = true;
        const QStringList before = ips_;
        ips_[k].clear();
        if (!store(before)) {
            lstIp->setCurrentRow(k);
            return;
        }
        const int n = lstIp->count();
        if (n > 0) lstIp->setCurrentRow(k < n ? k : n - 1);
    });
}

void frmIpConfig::optAllowBlock_Click(int index) {
    forms::guarded("optAllowBlock_Click", kForm, [this, index] {
        if (busy_) return;
        ServerConfig.ipmode = index == 0 ? 1 : 0;
        SaveCfg();
    });
}

void frmIpConfig::cmdCancel_Click() { done(QDialog::Rejected); }

bool frmIpConfig::txtIp_KeyPress(int k, QChar key) {
    if (!ValidOctetKey(key)) return true;
    cmdCancel->setDefault(false);
    cmdAdd->setDefault(true);  // Enter now adds
    QLineEdit* box = txtIp[k - 1];
    QLineEdit* next = k < 4 ? txtIp[k] : nullptr;
    if (key == QLatin1Char('*')) {
        box->setText(QStringLiteral("*"));
        box->setCursorPosition(1);
        if (next) next->setFocus();
        return true;
    }
    if (key == QLatin1Char('.')) {
        if (next) next->setFocus();
        return true;
    }
    if (key == kBackspace) {
        if (k > 1 && box->text().trimmed().isEmpty()) {
            box->clear();
            txtIp[k - 2]->setFocus();
            return true;
        }
        return false;
    }
    // A digit; the third one ends the octet.
    const bool ends = box->text().trimmed().size() >= 2;
    box->insert(QString(key));
    if (ends && next) next->setFocus();
    return true;
}

bool frmIpConfig::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        for (int i = 0; i < 4; ++i) {
            if (watched != txtIp[i]) continue;
            const auto* k = static_cast<QKeyEvent*>(event);
            QChar c;
            if (k->key() == Qt::Key_Backspace)
                c = kBackspace;
            else if (k->text().size() == 1 && k->text()[0].unicode() >= 32 && !(k->modifiers() & Qt::ControlModifier))
                c = k->text()[0];
            else
                break;  // editing and control keys reach the box as they are
            bool handled = true;
            forms::guarded("txtIp_KeyPress", kForm, [&] { handled = txtIp_KeyPress(i + 1, c); });
            return handled;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmIpConfig::closeEvent(QCloseEvent* e) {
    if (busy_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void frmIpConfig::done(int r) {
    if (busy_) return;
    forms::guarded("Form_Unload", kForm, [] {
        const QString host = plat::hostPath(ipListPath());
        // An empty list goes; one that cannot go stays, and says why.
        if (!host.isEmpty() && QFileInfo(host).isFile() && QFileInfo(host).size() == 0) {
            QString why;
            if (!plat::removeFile(host, why)) ErrorLog(QStringLiteral("Form_Unload"), ProgramVersion, kForm, why);
        }
    });
    QDialog::done(r);
}

void ShowIpConfig(QWidget* owner) {
    frmIpConfig form(owner);
    forms::showConfigWindow(form);
}
