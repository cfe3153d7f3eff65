#pragma once
// The console of the server's main window. The window itself runs the
// server - listening, nodes, timers - and reaches the console only through
// the hooks installed here; the program installs the console once, right
// after making the window.
class NodeCommands;
class frmMain;

namespace console {

// Builds the console into `window` (its menus, status panels and tray icon)
// and hands the window its hooks: the console jobs, the layout buttons, and
// the node commands' user editor and support address.
void install(frmMain& window);
// The node commands' part of it: the user editor and the support address.
void installNodeHooks(NodeCommands& commands);

}  // namespace console
