#include "mailreader/MessageInfoWindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroMessage.h"
#include "mailreader/FerroState.h"
#include "msgbase/MessageBase.h"
#include "shared/CommonFunctions.h"
#include "shared/WinHelpers.h"

namespace ferro {

frmMessageInfo::frmMessageInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMessageInfo"));
    setWindowTitle(QStringLiteral("Ferro - Message Information"));
    fraMessageInfo = new QGroupBox(QStringLiteral("Information"), this);
    fraMessageInfo->setObjectName(QStringLiteral("fraMessageInfo"));
    auto* grid = new QGridLayout(fraMessageInfo);
    int row = 0;
    auto pair = [&](const char* name, const char* caption) {
        auto* label = new QLabel(QString::fromLatin1(caption), fraMessageInfo);
        label->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name));
        auto* value = new QLabel(fraMessageInfo);
        value->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name) + QStringLiteral("Value"));
        value->setTextFormat(Qt::PlainText);  // header texts come from outside: never markup
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
        return value;
    };
    lblFromUserNoValue = pair("FromUserNo", "From User No.:");
    lblToUserNoValue = pair("ToUserNo", "To User No.:");
    lblFromHandleValue = pair("FromHandle", "From User Handle:");
    lblToHandleValue = pair("ToHandle", "To User Handle:");
    lblFromNetNodeValue = pair("FromNetNode", "From Net Node:");
    lblToNetNodeValue = pair("ToNetNode", "To Net Node:");
    lblFromNetIdValue = pair("FromNetId", "From Net Id:");
    lblToNetIdValue = pair("ToNetId", "To Net Id:");
    lblTimeStampValue = pair("TimeStamp", "TimeStamp:");
    lblDaysOldValue = pair("DaysOld", "Days Old:");
    lblSysMsgNoValue = pair("SysMsgNo", "System Msg No.:");
    lblThreadBkValue = pair("ThreadBk", "Thread Back:");
    lblThreadBkNValue = pair("ThreadBkN", "Thread Back Node:");
    lblSubjectValue = pair("Subject", "Subject:");
    lblDeletedValue = pair("Deleted", "Deleted:");
    lblCreationValue = pair("Creation", "Creation:");
    lblOfflineValue = pair("Offline", "Offline:");
    lblAttFileSizeValue = pair("AttFileSize", "Attached Filesize:");
    lblAttFileNameValue = pair("AttFileName", "Attached Filename:");
    lblAttFilePathValue = pair("AttFilePath", "Attached Filepath:");
    lblDbIdValue = pair("DbId", "DB Id:");
    lblFilenameValue = pair("Filename", "DB Filename:");
    lblMsgPosValue = pair("MsgPos", "Message Position:");
    lblMsgLengthValue = pair("MsgLength", "Message Length:");
    lblOriginNetValue = pair("OriginNet", "Origin Network:");
    lblFidoFlagsValue = pair("FidoFlags", "Fido Flags:");
    lblOriginNodeValue = pair("OriginNode", "Origin Node:");
    grid->setColumnStretch(1, 1);

    cmdCancel = ferro::dialogButton(this, QStringLiteral("Close"), QStringLiteral("cmdCancel"), true);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    ferro::layOutDialog(this, fraMessageInfo, {cmdCancel});
    Form_Load();
}

bool frmMessageInfo::daysOld(qint32 timeStamp, qint16& days) {
    const qint64 age = (qint64(UnixTime(0)) - qint64(timeStamp)) / 86400;
    if (age < -32768 || age > 32767) return false;
    days = ValInteger(QString::number(age));
    return true;
}

void frmMessageInfo::Form_Load() {
    ferro::trapped("Form_Load", objectName(), [this] {
        // A message that cannot be found shows as zeros and empty texts.
        Header = ferro::findMessage(ferro::CurrentMessage).header;
        const auto num = [](qint64 v) { return QString::number(v); };
        lblFromUserNoValue->setText(num(Header.FromUserNo));
        lblToUserNoValue->setText(num(Header.ToUserNo));
        lblFromHandleValue->setText(Header.FromHandle.trimmed());
        lblToHandleValue->setText(Header.ToHandle.trimmed());
        lblFromNetNodeValue->setText(Header.FromNetNode.trimmed());
        lblToNetNodeValue->setText(Header.ToNetNode.trimmed());
        lblFromNetIdValue->setText(num(Header.FromNetId));
        lblToNetIdValue->setText(num(Header.ToNetId));
        lblTimeStampValue->setText(num(Header.TimeStamp));
        qint16 days = 0;
        if (daysOld(Header.TimeStamp, days)) lblDaysOldValue->setText(num(days));
        lblSysMsgNoValue->setText(num(Header.SysMsgNo));
        lblThreadBkValue->setText(num(Header.ThreadBk));
        lblThreadBkNValue->setText(num(Header.ThreadBkN));
        lblSubjectValue->setText(Header.Subject.trimmed());
        lblDeletedValue->setText(num(Header.Deleted));
        lblCreationValue->setText(Header.Creation.trimmed());
        lblOfflineValue->setText(num(Header.Offline));
        lblAttFileSizeValue->setText(num(Header.AttFileSize));
        lblAttFileNameValue->setText(Header.AttFileName.trimmed());
        lblAttFilePathValue->setText(Header.AttFilePath.trimmed());
        lblDbIdValue->setText(num(Header.DbId));
        lblFilenameValue->setText(Header.Filename.trimmed());
        lblMsgPosValue->setText(num(Header.MsgPos));
        lblMsgLengthValue->setText(num(Header.MsgLength));
        lblOriginNetValue->setText(num(Header.OriginNet));
        lblFidoFlagsValue->setText(num(Header.FidoFlags));
        lblOriginNodeValue->setText(num(Header.OriginNode));
    });
}

}  // namespace ferro
