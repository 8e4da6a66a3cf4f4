// Tab-bar menus and moving tabs between the panes.
#include "window/editormain.h"

void EditorMain::_setup_tabbar_context_menus()
{
    // The tab bars gain their menus together with moving tabs between panes.
}
