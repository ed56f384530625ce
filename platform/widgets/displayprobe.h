// Tells, before the toolkit starts, whether a display will answer. Qt itself aborts with
// a core dump when none does; asking first lets start-up fail with one clear line.
// It predicts the toolkit's choice of platform; it does not choose one.
#pragma once

bool displayAvailable();
