#pragma once
// A check box that governs other controls: they (and their captions) are
// enabled while it is ticked and greyed while it is not. The controls
// follow every change of its state - a click, the Space key, a value the
// window loads, or assistive technology setting the state as a screen
// reader does - not the mouse alone.
//
//     forms::governs(lodestarenable, {lodestarusername, lodestarpassword});
//
// `also` runs after the controls have followed, with the new state, for a
// window that does more on a change (it runs inside the window's trap).
#include <QList>
#include <functional>

class QCheckBox;
class QWidget;

namespace forms {

void governs(QCheckBox* box, const QList<QWidget*>& controls, std::function<void(bool on)> also = {});

}  // namespace forms
