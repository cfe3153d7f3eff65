#include "mailreader/FerroUserListing.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtEndian>

#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroState.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "shared/CommonFunctions.h"
#include "shared/RecordsStatus.h"

namespace ferro {

frmUserListing::frmUserListing(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmUserListing"));
    setWindowTitle(QStringLiteral("Ferro - User Listing"));
    fraUserListing = new QGroupBox(QStringLiteral("Users"), this);
    fraUserListing->setObjectName(QStringLiteral("fraUserListing"));
    lstUsers = new QListWidget(fraUserListing);
    lstUsers->setObjectName(QStringLiteral("lstUsers"));
    lstUsers->setFont(ferro::fixedFont());
    (new QVBoxLayout(fraUserListing))->addWidget(lstUsers);
    cmdOk = ferro::dialogButton(this, QStringLiteral("Select"), QStringLiteral("cmdOk"), true);
    cmdCancel = ferro::dialogButton(this, QStringLiteral("Cancel"), QStringLiteral("cmdCancel"));
    connect(cmdOk, &QPushButton::clicked, this, &frmUserListing::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstUsers, &QListWidget::itemDoubleClicked, this, &frmUserListing::cmdOk_Click);
    ferro::layOutDialog(this, fraUserListing, {cmdOk, cmdCancel});
    resize(520, 360);

    ferro::DialogParameter.clear();
    ferro::trapped("Form_Load", objectName(), [this] {
        ListUsers();
        if (lstUsers->count() > 0) lstUsers->setCurrentRow(0);
    });
}

QString frmUserListing::userRow(qint32 n, const QString& handle, const QString& realname) {
    return StrPad(QString::number(n) + QLatin1Char(':'), 6) + QLatin1Char(' ') + StrPad(handle.trimmed(), 20) +
           QStringLiteral("  ") + realname.trimmed();
}

void frmUserListing::ListUsers() {
    const QString host = plat::hostPath(userFileDatLayout().dosPath());
    if (host.isEmpty() || !QFileInfo(host).isFile()) return;
    QFile f(host);
    if (!f.open(QIODevice::ReadOnly)) {
        ErrorLog(QStringLiteral("ListUsers"), ProgramVersion, objectName(), f.errorString());
        return;
    }
    const qint64 count = qMin<qint64>(f.size() / User::kLength, 0x7fffffff);
    constexpr qint64 kBlockRecords = 256;
    qint64 n = 0;
    while (n < count) {
        const QByteArray block = f.read(qMin(kBlockRecords, count - n) * User::kLength);
        if (block.size() < User::kLength) break;
        for (qint64 at = 0; at + User::kLength <= block.size(); at += User::kLength) {
            ++n;
            const char* p = block.constData() + at;
            if (qFromLittleEndian<qint16>(p + 373) <= 0) continue;  // a free record
            lstUsers->addItem(userRow(qint32(n), rec::trimStored(plat::fromCp1252(p, 40)),
                                      rec::trimStored(plat::fromCp1252(p + 40, 40))));
            UserNumbers.push_back(qint32(n));
        }
        QCoreApplication::processEvents();
    }
}

void frmUserListing::cmdOk_Click() {
    ferro::trapped("cmdOk_Click", objectName(), [this] {
        const int row = lstUsers->currentRow();
        if (row < 0 || size_t(row) >= UserNumbers.size()) return;  // nothing chosen: stay open
        ferro::DialogParameter = QString::number(UserNumbers[size_t(row)]);
        accept();
    });
}

}  // namespace ferro
