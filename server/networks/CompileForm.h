#pragma once
// The nodelist compile window: the networks whose nodelist is present, and
// OK, which writes and starts CMP<n>.BAT for the chosen one. The window stays
// open so that another network can be compiled; Cancel closes it.
#include <QDialog>
#include <QList>

#include "server/networks/NodelistCompile.h"

class QComboBox;
class QPushButton;

namespace net {

class CompileForm : public QDialog {
    Q_OBJECT
public:
    explicit CompileForm(QWidget* parent = nullptr);

    const QList<CompilableNetwork>& networks() const { return networks_; }

private:
    void fill();
    void ok();

    QList<CompilableNetwork> networks_;
    QComboBox* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Shows the window modally (the Tools menu entry).
void showCompileForm(QWidget* owner);

}  // namespace net
