#include "server/board/ProtocolEditor.h"

#include "shared/CommonFunctions.h"

namespace board {

namespace {

RecordFileLayout listFile(const ProtocolList& l) {
    return mainList(l.stem + QStringLiteral(".CFG"), &ProtocolCfg::cmd, l.routine);
}

std::vector<forms::FieldRow<ProtocolCfg>> rows(const ProtocolList& l) {
    // The command line is saved upper-cased; one of the two lists also
    // turns it to capitals while it is typed.
    forms::FieldRow<ProtocolCfg> cmd =
        forms::upperRow(QStringLiteral("cmd"), &ProtocolCfg::cmd, QStringLiteral("Command Line:"),
                        QStringLiteral("The protocol's command line."), 48)
            .labelled(QStringLiteral("command"));
    cmd.caseRule = l.upperCaseWhileTyping ? forms::Case::Upper : forms::Case::AsTyped;
    return {
        forms::upperRow(QStringLiteral("hotkey"), &ProtocolCfg::hotkey, QStringLiteral("Select Key:"),
                        QStringLiteral("The key to represent this protocol."), 1)
            .labelled(QStringLiteral("lblHotKey")),
        forms::textRow(QStringLiteral("desc"), &ProtocolCfg::desc, QStringLiteral("Descriptive Name:"),
                       QStringLiteral("The protocol description."), 23)
            .labelled(QStringLiteral("lblDesc")),
        cmd,
        forms::switchRow(QStringLiteral("batch"), &ProtocolCfg::batch, QStringLiteral("Batch Only"),
                         QStringLiteral("Check this if the protocol supports batch downloads.")),
    };
}

}  // namespace

const ProtocolList& downloadProtocols() {
    static const ProtocolList l{QStringLiteral("DOWNLOAD"),           QStringLiteral("DownloadCfg"),
                                QStringLiteral("zelkdownload"),       QStringLiteral("ZELK - Download Protocols"),
                                QStringLiteral("fraDownload"),        QStringLiteral("lstDownload"),
                                QStringLiteral("Download Protocols"), QStringLiteral("Download Protocol "),
                                true};
    return l;
}

const ProtocolList& uploadProtocols() {
    static const ProtocolList l{QStringLiteral("UPLOAD"),           QStringLiteral("UploadCfg"),
                                QStringLiteral("zelkupload"),       QStringLiteral("ZELK - Upload Protocols"),
                                QStringLiteral("fraUpload"),        QStringLiteral("lstUpload"),
                                QStringLiteral("Upload Protocols"), QStringLiteral("Upload Protocol "),
                                false};
    return l;
}

ProtocolEdit::ProtocolEdit(const ProtocolList& l, QWidget* parent, int entry)
    : TableRecordDialog<ProtocolCfg>(boardDialog(l.formName + QStringLiteral("edit"), l.caption, l.frameName,
                                                 l.frameWord, QStringLiteral("protocol"), listFile(l)),
                                     rows(l), parent, entry) {
    setStayOpenOnSaveError(true);
    hotkey = form().control<QLineEdit>(QStringLiteral("hotkey"));
    desc = form().control<QLineEdit>(QStringLiteral("desc"));
    cmd = form().control<QLineEdit>(QStringLiteral("cmd"));
    batch = form().control<QCheckBox>(QStringLiteral("batch"));
    formLoad();
}

RecordEditor protocolEditor(const ProtocolList& l) {
    RecordEditor d = boardEditor(listFile(l), l.formName, l.caption, l.frameName, l.listName, l.title,
                                 QStringLiteral("LoadProtocols"), QStringLiteral("protocol"), 49);
    d.records.newRecord = recordMaker<ProtocolCfg>([] {
        ProtocolCfg r = rec::freshRecord<ProtocolCfg>();
        r.desc = QStringLiteral("New");
        return r;
    });
    d.records.lineText = recordLine<ProtocolCfg>([](const ProtocolCfg& r) {
        QString line = trimBlanks(r.hotkey).leftJustified(1, QLatin1Char(' '), true) + QStringLiteral(" - ") +
                       trimBlanks(r.desc).leftJustified(23, QLatin1Char(' '), true);
        if (r.batch == 1) line += QStringLiteral(" - Batch");
        return line;
    });
    d.form.openEditor = [&l](QWidget* owner, int entry) {
        ProtocolEdit e(l, owner, entry);
        e.exec();
    };
    return d;
}

void ShowDownloadProtocols(QWidget* owner) { showListEditor(protocolEditor(downloadProtocols()), owner); }
void ShowUploadProtocols(QWidget* owner) { showListEditor(protocolEditor(uploadProtocols()), owner); }

}  // namespace board
