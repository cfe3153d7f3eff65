#pragma once
// frmMessageInfo: every interpreted member of one message's header, read
// when the window opens (message CurrentMessage of the current folder's
// base, found by its identity). It only reads; "Close" closes it.
#include <QDialog>

#include "msgbase/MessageHeader.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace ferro {

class frmMessageInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmMessageInfo(QWidget* parent = nullptr);

    // The message's age in whole days at the programs' clock, cut towards
    // zero; false when it lies outside -32768..32767 (it is then not shown).
    static bool daysOld(qint32 timeStamp, qint16& days);

    MessageHeader Header;
    QGroupBox* fraMessageInfo = nullptr;
    QLabel *lblFromUserNoValue = nullptr, *lblToUserNoValue = nullptr, *lblFromHandleValue = nullptr,
           *lblToHandleValue = nullptr, *lblFromNetNodeValue = nullptr, *lblToNetNodeValue = nullptr,
           *lblFromNetIdValue = nullptr, *lblToNetIdValue = nullptr, *lblTimeStampValue = nullptr,
           *lblDaysOldValue = nullptr, *lblSysMsgNoValue = nullptr, *lblThreadBkValue = nullptr,
           *lblThreadBkNValue = nullptr, *lblSubjectValue = nullptr, *lblDeletedValue = nullptr,
           *lblCreationValue = nullptr, *lblOfflineValue = nullptr, *lblAttFileSizeValue = nullptr,
           *lblAttFileNameValue = nullptr, *lblAttFilePathValue = nullptr, *lblDbIdValue = nullptr,
           *lblFilenameValue = nullptr, *lblMsgPosValue = nullptr, *lblMsgLengthValue = nullptr,
           *lblOriginNetValue = nullptr, *lblFidoFlagsValue = nullptr, *lblOriginNodeValue = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void Form_Load();
};

}  // namespace ferro
