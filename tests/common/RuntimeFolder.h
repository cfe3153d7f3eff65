#pragma once
// Where the programs keep what is not the board's: the single-copy locks,
// the node windows, the registry and the Windows directory. Each is named
// by a variable, and without it falls back on the user's runtime folder or
// home. A test process points every one of them into a folder of its own
// (test_main), and so does each server board while it lives: no test falls
// back on the user's own folders, nor meets another test's files there.
#include <QProcessEnvironment>
#include <QString>
#include <memory>
#include <vector>

#include "tests/common/EnvScope.h"

struct RuntimeVariable {
    const char* name;
    const char* place;  // below the runtime folder; empty: the folder itself
};

// Every variable through which a program reaches a folder outside its board.
const std::vector<RuntimeVariable>& runtimeVariables();

// The variables pointed into `folder` for this process until this goes,
// then put back as they were; without a folder they are only put back.
class RuntimeFolder {
public:
    RuntimeFolder();
    explicit RuntimeFolder(const QString& folder);
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    // The same for a program started with `env`.
    static void pointInto(QProcessEnvironment& env, const QString& folder);

private:
    std::vector<std::unique_ptr<EnvScope>> kept_;
};
