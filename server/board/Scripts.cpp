#include "server/board/Scripts.h"

#include "server/forms/TextEditor.h"
#include "server/core/ServerGlobals.h"

namespace board {

namespace scripts {

ScriptFileSetup scriptFiles() {
    ScriptFileSetup s;
    s.formName = QStringLiteral("zelkscripteditor");
    s.caption = QStringLiteral("ZELK - Script Editor");
    s.extension = QStringLiteral(".V");
    s.frameName = QStringLiteral("fraScript");
    s.frameTitle = QStringLiteral("Script Files");
    s.listName = QStringLiteral("flbScript");
    s.nameBox = QStringLiteral("newScript");
    s.nameTip = QStringLiteral("Enter the name of the script to create (without an extension).");
    s.newTip = QStringLiteral("Create a new script.");
    s.openTip = QStringLiteral("Open the current script.");
    s.deleteTip = QStringLiteral("Delete the selected script.");
    s.closeTip = QStringLiteral("Close this window.");
    s.kind = QStringLiteral("script");
    s.createTitle = QStringLiteral("ZELK - Create New Script");
    s.existsText = QStringLiteral("The script already exists!");
    s.upperFirstLine = false;
    // The path goes to the editor as one argument, blanks and all; the
    // editor runs on its own and the list does not wait for it.
    s.open = [](QWidget* owner, const QString&, const QString& hostPath) {
        forms::openInTextEditor(owner, hostPath, QStringLiteral("cmdOpen_Click"));
    };
    return s;
}

}  // namespace scripts

void ShowScriptFiles(QWidget* owner) {
    DialogOpenScope open;
    ScriptFileList files(scripts::scriptFiles(), owner);
    files.exec();
}

}  // namespace board
