/*
 * Builds by hand the three program controls of an edit dialog (the command with its "..." button,
 * the parameters and the run mode), lays them into a grid and fills the run-mode list.
 * makeProgramBoxes comes first; addProgramRows then places what it made, and fillRunModes gives
 * the combo its entries.
 */
#include "server/settings/ProgramEditDialog.h"
#include "server/forms/KeyFilter.h"

#include <QGridLayout>
#include <QLabel>

namespace edit {

// Every control is parented to the frame, so the frame owns and deletes them. The caller receives
// plain pointers.
ProgramBoxes makeProgramBoxes(QWidget* frame) {
    ProgramBoxes b;
    b.command = new QLineEdit(frame);
    b.command->setObjectName(QStringLiteral("command"));
    b.command->setMaxLength(250);
    b.command->setToolTip(QStringLiteral("The program to execute."));
    b.cmdBrowse = new QPushButton(QStringLiteral("..."), frame);
    b.cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    // Not auto-default, so pressing Enter elsewhere in the dialog does not open the file picker.
    b.cmdBrowse->setAutoDefault(false);
    b.parameters = new QLineEdit(frame);
    b.parameters->setObjectName(QStringLiteral("parameters"));
    b.parameters->setMaxLength(80);
    b.parameters->setToolTip(QStringLiteral("Enter any parameters needed for the application."));
    b.runminimized = new QComboBox(frame);
    b.runminimized->setObjectName(QStringLiteral("runminimized"));
    b.runminimized->setToolTip(QStringLiteral("How to display this program when it is loaded."));

    QLineEdit* command = b.command;
    forms::setKeyFilter(command, forms::Keys::FileName);
    // The command box is recoloured after every text change, typed or set in code. Using the box
    // as the connection's context ends the connection when the box is destroyed.
    QObject::connect(command, &QLineEdit::textChanged, command, [command] { colourFileBox(command); });
    return b;
}

// Takes three consecutive grid rows from row onwards: label in column 0, box in column 1, and the
// browse button alone in column 2.
void addProgramRows(QGridLayout* grid, QWidget* frame, const ProgramBoxes& b, int row) {
    auto label = [frame](const char* name, const char* text, QWidget* box) {
        auto* l = new QLabel(QString::fromLatin1(text), frame);
        l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(box);
        return l;
    };
    grid->addWidget(label("lblCommand", "Command:", b.command), row, 0);
    grid->addWidget(b.command, row, 1);
    grid->addWidget(b.cmdBrowse, row, 2);
    grid->addWidget(label("lblParameters", "Parameters:", b.parameters), row + 1, 0);
    // Parameters and Run span columns 1 and 2, so they line up with the command box plus its
    // button.
    grid->addWidget(b.parameters, row + 1, 1, 1, 2);
    grid->addWidget(label("lblRunMinimized", "Run:", b.runminimized), row + 2, 0);
    grid->addWidget(b.runminimized, row + 2, 1, 1, 2);
}

void fillRunModes(QComboBox* box) {
    // The list is cleared first, so calling this again never doubles the entries.
    box->clear();
    // Each item's data equals its index, Normal 0 and Minimized 1, matching the stored
    // runminimized value.
    box->addItem(QStringLiteral("Normal"), 0);
    box->addItem(QStringLiteral("Minimized"), 1);
}

}  // namespace edit
