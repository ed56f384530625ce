// Turns the program's Windows-1252 texts into the toolkit's strings, once, where a text
// reaches a control. Nothing else in the program decodes; the chart keeps its bytes.
#pragma once

#include "text.h"

#include <QString>

// The five codes Windows-1252 leaves unused come out as U+FFFD.
QString fromCp1252(text::Text cp1252);
