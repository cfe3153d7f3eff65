#pragma once
// The edit dialog of a list of programs to run (startup programs, shortcuts):
// the command with its "..." file picker, its parameters and how its window
// is shown, over records whose members are named command, parameters and
// runminimized. The final class adds its own rows around them, in one field
// table.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "server/forms/FieldForm.h"
#include "server/forms/RecordEditDialog.h"
#include "shared/CommonFunctions.h"

namespace settings {

// The rows "Command:" (a file picked as the host names it, "cmdBrowse"),
// "Parameters:" and "Run:" (Normal, Minimized) of a program record.
template <class R>
std::vector<forms::FieldRow<R>> programRows() {
    return {
        forms::pathRow(QStringLiteral("command"), &R::command, QStringLiteral("Command:"),
                       QStringLiteral("The program to execute."), 250, forms::Pick::File, forms::Keys::FileName,
                       forms::PathForm::Host, QStringLiteral("cmdBrowse"))
            .labelled(QStringLiteral("lblCommand")),
        forms::textRow(QStringLiteral("parameters"), &R::parameters, QStringLiteral("Parameters:"),
                       QStringLiteral("Enter any parameters needed for the application."), 80)
            .labelled(QStringLiteral("lblParameters")),
        forms::choiceRow(QStringLiteral("runminimized"), &R::runminimized, QStringLiteral("Run:"),
                         QStringLiteral("How to display this program when it is loaded."),
                         {QStringLiteral("Normal"), QStringLiteral("Minimized")})
            .labelled(QStringLiteral("lblRunMinimized")),
    };
}

}  // namespace settings

template <class R>
class ProgramEditDialog : public forms::TypedRecordEditDialog<R> {
public:
    using forms::TypedRecordEditDialog<R>::TypedRecordEditDialog;

    // The controls, found by the member they show.
    const forms::FormSet<R>& form() const { return fields_; }

protected:
    // Makes the frame's controls from `rows` (the program's among them), in
    // table order, which is also the Tab order.
    void buildFields(std::vector<forms::FieldRow<R>> rows) {
        fields_.add(std::move(rows), this->frame(), this->frameGrid());
        runminimized = fields_.template control<QComboBox>(QStringLiteral("runminimized"));
        this->setInputs(fields_.inputs());
    }

    // A run mode the list does not have cannot be shown.
    bool display(const R& r, QString& error) override {
        if (r.runminimized < -1 || r.runminimized >= runminimized->count()) {
            error = QStringLiteral("Invalid property value");
            return false;
        }
        fields_.show(r);
        return true;
    }
    bool collect(R& r) override {
        if (const auto [why, box] = fields_.refusal(); !why.isEmpty()) {
            forms::refuseField(this, this->windowTitle(), why, box);
            return false;
        }
        fields_.collect(r);
        rec::clearReserved(r);
        return true;
    }

private:
    forms::FormSet<R> fields_;
    QComboBox* runminimized = nullptr;
};
