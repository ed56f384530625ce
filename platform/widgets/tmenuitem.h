// A menu entry. The form description's compiler builds entries as plain actions (and a
// drop-down as a plain menu), so an entry is the toolkit's action under the platform's
// name; there is nothing to add to it.
#pragma once

#include <QAction>

using TMenuItem = QAction;
