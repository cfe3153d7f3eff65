#include "server/board/ProtocolEditor.h"

#include "shared/CommonFunctions.h"

namespace board {

namespace {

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

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup protocolDialog(const ProtocolList& l) {
    return {.formName = l.formName + QStringLiteral("edit"),
            .caption = l.caption,
            .frameName = l.frameName,
            .frameWord = l.frameWord,
            .itemWord = QStringLiteral("protocol")};
}

}  // namespace

const ProtocolList& downloadProtocols() {
    static const ProtocolList l{
        .file = downloadCfgLayout(),
        .formName = QStringLiteral("zelkdownload"),
        .caption = QStringLiteral("ZELK - Download Protocols"),
        .frameName = QStringLiteral("fraDownload"),
        .listName = QStringLiteral("lstDownload"),
        .title = QStringLiteral("Download Protocols"),
        .frameWord = QStringLiteral("Download Protocol "),
        .upperCaseWhileTyping = true,
    };
    return l;
}

const ProtocolList& uploadProtocols() {
    static const ProtocolList l{
        .file = uploadCfgLayout(),
        .formName = QStringLiteral("zelkupload"),
        .caption = QStringLiteral("ZELK - Upload Protocols"),
        .frameName = QStringLiteral("fraUpload"),
        .listName = QStringLiteral("lstUpload"),
        .title = QStringLiteral("Upload Protocols"),
        .frameWord = QStringLiteral("Upload Protocol "),
        .upperCaseWhileTyping = false,
    };
    return l;
}

ProtocolEdit::ProtocolEdit(const ProtocolList& l, QWidget* parent, int entry)
    : forms::TableRecordDialog<ProtocolCfg>(boardDialog(protocolDialog(l), l.file), rows(l), parent, entry) {
    formLoad();
}

forms::RecordEditor protocolEditor(const ProtocolList& l) {
    forms::RecordEditor d = boardEditor(l.file);
    d.form.formName = l.formName;
    forms::shareNames(d.form, protocolDialog(l));
    d.form.listName = l.listName;
    d.form.title = l.title;
    d.form.loaderName = QStringLiteral("LoadProtocols");
    d.form.limit = 49;
    d.records.newRecord = forms::recordMaker<ProtocolCfg>([] {
        ProtocolCfg r = rec::freshRecord<ProtocolCfg>();
        r.desc = QStringLiteral("New");
        return r;
    });
    d.records.lineText = forms::recordLine<ProtocolCfg>([](const ProtocolCfg& r) {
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

void ShowDownloadProtocols(QWidget* owner) { forms::showListEditor(protocolEditor(downloadProtocols()), owner); }
void ShowUploadProtocols(QWidget* owner) { forms::showListEditor(protocolEditor(uploadProtocols()), owner); }

}  // namespace board
