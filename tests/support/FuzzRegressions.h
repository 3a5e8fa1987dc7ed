#pragma once

#include <QStringList>

// The inputs that fuzzing once found a reader failing on, kept under fuzz/regressions/<harness>/
// of the source tree: the full paths of that harness's files, sorted, so that a reader's test
// reads every one of them, those added later as well.
QStringList fuzzRegressionInputs(const QString& harness);

// The file an input gives a reader of one file: a bundle's first file ("@@file <name>" lines
// before each file's bytes, as the harnesses unpack them), or else the whole input.
QByteArray fuzzInputFirstFile(const QString& path);
