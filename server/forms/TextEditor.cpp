#include "server/forms/TextEditor.h"

#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/ShellOpen.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace forms {
namespace {

const QString kErrorTitle = QStringLiteral("ZELK32 - Error");

bool fail(QWidget* owner, const QString& procedure, const QString& why) {
    ErrorLog(procedure, ProgramVersion, QStringLiteral("frmMain"), why);
    ui::error(owner, kErrorTitle, why);
    return false;
}

}  // namespace

bool openInTextEditor(QWidget* owner, const QString& path, const QString& procedure) {
    const plat::ResolvedPath resolved = plat::resolveDosPath(path.trimmed());
    if (!resolved.ok() || resolved.host.isEmpty())
        return fail(owner, procedure, QStringLiteral("The file ") + path.trimmed() + QStringLiteral(" cannot be opened: ") +
                                          resolved.error);
    const QString host = resolved.host;
    const plat::PathState state = plat::pathState(host);
    if (state.kind == plat::PathKind::Folder)
        return fail(owner, procedure, host + QStringLiteral(" is a folder, not a text file."));
    // Only a missing file is offered to be made: one that is there but cannot
    // be looked at is named, never made anew over.
    if (state.unusable()) return fail(owner, procedure, plat::unreadableText(state.reason, path.trimmed()));
    if (state.missing()) {
        const ui::Answer a = ui::message(owner, QStringLiteral("ZELK32"),
                                         QStringLiteral("Cannot find the ") + path.trimmed() +
                                             QStringLiteral(" file.\r\n\r\nDo you want to create a new file?"),
                                         ui::Icon::Question, ui::Buttons::YesNo, ui::Answer::Yes);
        if (a != ui::Answer::Yes) return false;
        QString error;
        if (!plat::writeFileAtomic(host, QByteArray(), error))
            return fail(owner, procedure, error);  // the file in the board's form and why
    }
    const plat::ShellResult started = plat::openWithTextEditor(host);
    if (!started.ok) return fail(owner, procedure, started.error);
    return true;
}

}  // namespace forms
