#pragma once
// Qt names a label that has no text after the frame it lies in: a screen
// reader reads an empty value of a group box as the box's title (an empty
// "Attached Filename" of a frame "Information" is read as "Information").
// Once installed, a label directly inside a group box is named by its own
// accessible name or text alone, so an empty value reads as empty.
//
// Installed once the application object exists (it must come after Qt's own
// interfaces for its widgets, which the application installs), before the
// first window; later calls do nothing.
namespace ui {

void installLabelNames();

}  // namespace ui
