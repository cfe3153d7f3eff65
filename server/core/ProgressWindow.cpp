#include "server/core/ProgressWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A percentage cut down to a whole number the way its printed form reads:
// 29 / 100 * 100 is 28.999999999999996 in binary but prints, and counts, as 29.
double roundDown(double v) {
    const double printed = QString::number(v, 'g', 15).toDouble();
    return std::trunc(printed);
}

}  // namespace

frmStatusBar::frmStatusBar(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    resetState();
}

void frmStatusBar::resetState() {
    Total = 0;
    counter_ = 0;
    Label1->setText(QStringLiteral("Please wait... (0% Complete)"));
    ProgressBar1->setValue(0);
}

bool frmStatusBar::StepProgress(qint16 passes) {
    // A job of no items has no percentage; the step is refused instead of
    // dividing by zero.
    if (Total < 1) return false;
    if (passes < 1) passes = 1;
    if (counter_ < 32767) ++counter_;
    double pct = roundDown(double(counter_) / double(Total) / double(passes) * 100.0);
    if (pct > 100) pct = 100;
    const int whole = int(pct);
    Label1->setText(QStringLiteral("Please wait... (%1% Complete)").arg(whole));
    ProgressBar1->setValue(whole);
    repaint();
    return true;
}

void frmStatusBar::closeEvent(QCloseEvent* e) {
    resetState();
    QWidget::closeEvent(e);
}
