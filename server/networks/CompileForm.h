#pragma once
// The nodelist compile window: the networks whose nodelist is present, and
// OK, which writes and starts CMP<n>.BAT for the chosen one. The window stays
// open so that another network can be compiled; Cancel closes it.
#include <QDialog>
#include <QList>
#include <memory>

#include "server/networks/NodelistCompile.h"

class QComboBox;
class QPushButton;

namespace forms {
template <class R>
class FieldForm;
}

namespace net {

// The window's one field: the row of the chosen network, -1 for none.
struct CompileChoice {
    int row = -1;
};

class CompileForm : public QDialog {
    Q_OBJECT
public:
    explicit CompileForm(QWidget* parent = nullptr);
    ~CompileForm() override;

    const QList<CompilableNetwork>& networks() const { return networks_; }

private:
    void fill();
    void ok();

    QList<CompilableNetwork> networks_;
    std::unique_ptr<forms::FieldForm<CompileChoice>> form_;
    QComboBox* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Shows the window modally (the Tools menu entry).
void showCompileForm(QWidget* owner);

}  // namespace net
