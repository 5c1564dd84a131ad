// What each command does: every action of the window's command table connected, once,
// to the object whose behaviour it is.
#pragma once

namespace nalo {

class MainWindow;
class ViewerCommands;

void ConnectCommands(MainWindow& window, ViewerCommands& viewers);

}  // namespace nalo
