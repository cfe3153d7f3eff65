#pragma once
// The transfer protocol lists: one pair of windows, two configurations -
// downloads (zelkdownload / zelkdownloadedit over DOWNLOAD.CFG) and uploads
// (zelkupload / zelkuploadedit over UPLOAD.CFG), at most 49 protocols each.
#include <QCheckBox>
#include <QLineEdit>

#include "server/board/BoardPair.h"
#include "shared/RecordsBoard.h"

namespace board {

// What tells the two lists apart.
struct ProtocolList {
    RecordFileLayout file;  // DOWNLOAD.CFG
    QString formName;   // "zelkdownload"; the edit dialog adds "edit"
    QString caption;    // "ZELK - Download Protocols"
    QString frameName;  // "fraDownload"
    QString listName;   // "lstDownload"
    QString title;      // "Download Protocols"
    QString frameWord;  // "Download Protocol "
    bool upperCaseWhileTyping = false;  // the command line's key filter
};

const ProtocolList& downloadProtocols();
const ProtocolList& uploadProtocols();

class ProtocolEdit : public forms::TableRecordDialog<ProtocolCfg> {
public:
    ProtocolEdit(const ProtocolList& list, QWidget* parent = nullptr, int entry = 0);
};

forms::RecordEditor protocolEditor(const ProtocolList& list);

// The Settings menu's "&Download Protocols" and "&Upload Protocols".
void ShowDownloadProtocols(QWidget* owner);
void ShowUploadProtocols(QWidget* owner);

}  // namespace board
