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
#include "platform/FileFault.h"
#include "shared/CommonFunctions.h"
#include "shared/RecordFile.h"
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
    rec::RecordScan how;
    how.missing = plat::MissingFile::ReadsEmpty;
    how.between = [] { QCoreApplication::processEvents(); };
    const rec::ScanResult read = rec::scanBoardRecords(
        userFileDatLayout().dosPath(), User::kLength,
        [this](char* p, qint64 index) {
            if (index >= 0x7fffffff) return false;
            if (qFromLittleEndian<qint16>(p + 373) <= 0) return true;  // a free record
            const qint32 n = qint32(index + 1);
            lstUsers->addItem(userRow(n, rec::trimStored(plat::fromCp1252(p, 40)),
                                      rec::trimStored(plat::fromCp1252(p + 40, 40))));
            UserNumbers.push_back(n);
            return true;
        },
        how);
    QCoreApplication::processEvents();
    if (read.fault == rec::ScanFault::CannotOpen)
        ErrorLog(QStringLiteral("ListUsers"), ProgramVersion, objectName(),
                 plat::fileFault(QStringLiteral("Cannot read"), userFileDatLayout().dosPath(), read.reason));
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
