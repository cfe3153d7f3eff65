/*
 * Points each variable of the table at its place below a folder, either for this process through
 * saved EnvScopes or for a child's environment.
 */
#include "tests/common/RuntimeFolder.h"

#include <QDir>
#include <QFile>

namespace {

// The Windows directory is not made when named: it is made here.
constexpr const char* kWindowsDirectory = "/windir";

// An empty place names the folder itself: XDG_RUNTIME_DIR becomes the folder, ZELK_REGISTRY
// folder/registry.txt.
QString placeIn(const QString& folder, const RuntimeVariable& v) { return folder + QLatin1String(v.place); }

}  // namespace

const std::vector<RuntimeVariable>& runtimeVariables() {
    static const std::vector<RuntimeVariable> kVariables = {
        {"XDG_RUNTIME_DIR", ""},
        {"ZELK_WINDOWS", "/windows"},
        {"ZELK_REGISTRY", "/registry.txt"},
        {"ZELK_WINDIR", kWindowsDirectory},
    };
    return kVariables;
}

RuntimeFolder::RuntimeFolder() {
    // One EnvScope per variable in table order, so kept_[k] belongs to runtimeVariables()[k]
    // below.
    for (const RuntimeVariable& v : runtimeVariables()) kept_.push_back(std::make_unique<EnvScope>(v.name));
}

RuntimeFolder::RuntimeFolder(const QString& folder) : RuntimeFolder() {
    // The Windows directory is made before its variable points at it.
    QDir().mkpath(folder + QLatin1String(kWindowsDirectory));
    for (size_t k = 0; k < kept_.size(); ++k) kept_[k]->set(QFile::encodeName(placeIn(folder, runtimeVariables()[k])));
}

void RuntimeFolder::pointInto(QProcessEnvironment& env, const QString& folder) {
    QDir().mkpath(folder + QLatin1String(kWindowsDirectory));
    for (const RuntimeVariable& v : runtimeVariables()) env.insert(QLatin1String(v.name), placeIn(folder, v));
}
