#pragma once
// The edit dialog of a list of programs to run (startup programs, shortcuts):
// the command with its "..." file picker, its parameters and how its window
// is shown, over records whose members are named command, parameters and
// runminimized. The final class adds its own controls around them.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "server/forms/EditBoxes.h"
#include "shared/CommonFunctions.h"
#include "server/forms/RecordEditDialog.h"

class QGridLayout;

namespace edit {

struct ProgramBoxes {
    QLineEdit* command = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLineEdit* parameters = nullptr;
    QComboBox* runminimized = nullptr;
};

// The four controls in `frame`, with their names, lengths and tool tips; the
// command box takes file-name keys only and turns light blue while it names
// no file.
ProgramBoxes makeProgramBoxes(QWidget* frame);
// The rows "Command:" (with the "..." button), "Parameters:" and "Run:" of
// the frame's grid, from `row` down.
void addProgramRows(QGridLayout* grid, QWidget* frame, const ProgramBoxes& b, int row);
// The run modes: Normal (0) and Minimized (1).
void fillRunModes(QComboBox* box);

}  // namespace edit

template <class R>
class ProgramEditDialog : public TypedRecordEditDialog<R> {
public:
    using TypedRecordEditDialog<R>::TypedRecordEditDialog;

    QLineEdit* command = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLineEdit* parameters = nullptr;
    QComboBox* runminimized = nullptr;

    void cmdBrowse_Click() { edit::browseForFile(this, command); }

protected:
    // Makes the program's controls; the final class calls it where they
    // come among its own.
    void createProgramBoxes() {
        const edit::ProgramBoxes b = edit::makeProgramBoxes(this->frame());
        command = b.command;
        cmdBrowse = b.cmdBrowse;
        parameters = b.parameters;
        runminimized = b.runminimized;
        QObject::connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    }
    void addProgramRows(QGridLayout* grid, int row) {
        edit::addProgramRows(grid, this->frame(), {command, cmdBrowse, parameters, runminimized}, row);
    }
    // Tab from the command through the run mode to OK and Cancel.
    void chainProgramTabs() {
        QWidget::setTabOrder(command, cmdBrowse);
        QWidget::setTabOrder(cmdBrowse, parameters);
        QWidget::setTabOrder(parameters, runminimized);
        QWidget::setTabOrder(runminimized, this->cmdOk());
        QWidget::setTabOrder(this->cmdOk(), this->cmdCancel());
    }

    // A run mode the list does not have cannot be shown.
    bool runModeFits(const R& r, QString& error) const {
        if (r.runminimized < -1 || r.runminimized >= runminimized->count()) {
            error = QStringLiteral("Invalid property value");
            return false;
        }
        return true;
    }
    void showProgram(const R& r) {
        command->setText(r.command);
        parameters->setText(r.parameters);
        runminimized->setCurrentIndex(r.runminimized);
    }
    void collectProgram(R& r) const {
        r.command = trimBlanks(command->text());
        r.parameters = trimBlanks(parameters->text());
        r.runminimized = qint16(runminimized->currentIndex());
    }

    void fillCombos() override { edit::fillRunModes(runminimized); }
    void afterLoad() override { edit::colourFileBox(command); }
};
