#pragma once

#include <QStringList>

// The inputs that fuzzing once found a reader failing on, kept under fuzz/regressions/<harness>/
// of the source tree: the full paths of that harness's files, sorted, so that a reader's test
// reads every one of them, those added later as well.
QStringList fuzzRegressionInputs(const QString& harness);
